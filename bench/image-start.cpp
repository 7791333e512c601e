// How long the kit takes to start an outside program from a process the size of the
// program's instance: load_image of the stand-in compressor (stamp), then the wait that
// sets it running, timed to the stand-in's first instruction (the clock it writes).
//
//   image-start-bench STAMP FOLDER [RUNS] [MEGABYTES] [THREADS]
//
// The process first touches MEGABYTES of memory (17 unless told) and starts THREADS
// threads that wait (6 unless told), as the instance holds when it starts a job. Prints
// one line per run: load_ms=<load_image's own time> running_ms=<to the stand-in's start>
// total_ms=<to its end>.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "kit/kernel/OS.h"

namespace {

long long Now()
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return (long long)now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: image-start-bench STAMP FOLDER [RUNS] [MEGABYTES] [THREADS]\n");
		return 2;
	}
	const std::string stamp = argv[1];
	const std::string folder = argv[2];
	const int runs = argc > 3 ? atoi(argv[3]) : 20;
	const size_t megabytes = argc > 4 ? size_t(atoi(argv[4])) : 17;
	const int threads = argc > 5 ? atoi(argv[5]) : 6;

	std::vector<char> held(megabytes << 20);
	for (size_t i = 0; i < held.size(); i += 4096)
		held[i] = char(i);
	std::mutex lock;
	std::condition_variable endChanged;
	bool end = false;
	std::vector<std::thread> idle;
	for (int i = 0; i < threads; i++) {
		idle.emplace_back([&] {
			std::unique_lock guard(lock);
			endChanged.wait(guard, [&] { return end; });
		});
	}

	for (int run = 0; run < runs; run++) {
		const std::string name = folder + "/run" + std::to_string(run);
		const char* args[] = {stamp.c_str(), folder.c_str(), name.c_str()};
		const long long start = Now();
		thread_id image = load_image(3, args, const_cast<const char**>(environ));
		const long long loaded = Now();
		if (image < 0) {
			fprintf(stderr, "load_image: %s\n", strerror_status(image));
			return 1;
		}
		status_t exitValue = -1;
		wait_for_thread(image, &exitValue);
		const long long ended = Now();
		long long running = 0;
		std::ifstream(name + ".stamp") >> running;
		if (exitValue != 0 || running == 0) {
			fprintf(stderr, "the stand-in failed (%d)\n", int(exitValue));
			return 1;
		}
		printf("load_ms=%.3f running_ms=%.3f total_ms=%.3f\n", (loaded - start) / 1e6,
			(running - start) / 1e6, (ended - start) / 1e6);
		unlink(name.c_str());
		unlink((name + ".stamp").c_str());
	}
	{
		std::lock_guard guard(lock);
		end = true;
	}
	endChanged.notify_all();
	for (std::thread& thread : idle)
		thread.join();
	return 0;
}
