// A compressor for the progress tests that reads its input at a known rate and says how
// far it is, so that a test can hold the program's progress bar against the truth.
//
//   rate-compressor ARCHIVE FILE...   copies the files into ARCHIVE
//   rate-compressor --filter          copies standard input to standard output
//
// QUINDRAL_TEST_RATE is the rate in bytes a second. After each chunk it writes the
// microseconds since its start and the bytes read so far, "TIME POSITION\n", to the FIFO
// QUINDRAL_TEST_REPORT when it is set.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kChunk = 64 * 1024;

long long Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

class Pacer {
public:
	Pacer()
	{
		const char* rate = std::getenv("QUINDRAL_TEST_RATE");
		fRate = rate != nullptr ? std::atof(rate) : 1e6;
		if (const char* report = std::getenv("QUINDRAL_TEST_REPORT"))
			fReport = ::open(report, O_WRONLY | O_CLOEXEC);
		fStart = Now();
	}

	// Sleeps until position is due by the rate (on an absolute schedule, so that a late
	// turn is made up), then reports it.
	void Read(size_t bytes)
	{
		fPosition += static_cast<long long>(bytes);
		const long long due = fStart + static_cast<long long>(double(fPosition) / fRate * 1e6);
		for (long long now = Now(); now < due; now = Now())
			::usleep(static_cast<useconds_t>(due - now));
		if (fReport >= 0) {
			char line[64];
			const int length =
				std::snprintf(line, sizeof(line), "%lld %lld\n", Now() - fStart, fPosition);
			if (::write(fReport, line, size_t(length)) < 0 && errno != EAGAIN)
				fReport = -1;
		}
	}

private:
	double fRate = 1e6;
	int fReport = -1;
	long long fStart = 0;
	long long fPosition = 0;
};

bool Copy(int from, int to, Pacer& pacer)
{
	static char buffer[kChunk];
	for (;;) {
		const ssize_t got = ::read(from, buffer, sizeof(buffer));
		if (got < 0)
			return false;
		if (got == 0)
			return true;
		pacer.Read(size_t(got));
		for (ssize_t written = 0; written < got;) {
			const ssize_t put = ::write(to, buffer + written, size_t(got - written));
			if (put < 0)
				return false;
			written += put;
		}
	}
}

}  // namespace

int main(int argc, char** argv)
{
	Pacer pacer;
	if (argc == 2 && std::strcmp(argv[1], "--filter") == 0)
		return Copy(STDIN_FILENO, STDOUT_FILENO, pacer) ? 0 : 1;
	if (argc < 3) {
		std::fprintf(stderr, "usage: rate-compressor ARCHIVE FILE... | --filter\n");
		return 2;
	}
	const int archive = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (archive < 0) {
		std::fprintf(stderr, "cannot make %s: %s\n", argv[1], std::strerror(errno));
		return 1;
	}
	for (int i = 2; i < argc; i++) {
		const int input = ::open(argv[i], O_RDONLY | O_CLOEXEC);
		if (input < 0 || !Copy(input, archive, pacer)) {
			std::fprintf(stderr, "cannot read %s: %s\n", argv[i], std::strerror(errno));
			return 1;
		}
		::close(input);
	}
	return ::close(archive) == 0 ? 0 : 1;
}
