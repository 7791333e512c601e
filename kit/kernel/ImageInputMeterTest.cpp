// The input meter on real shell pipelines: bytes read from files count once, bytes passed
// through pipes between the programs do not count again, and ended programs keep theirs.
#include "kit/kernel/ImageInputMeter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kernel/OS.h"
#include "kit/support/testing/TempFolder.h"

namespace {

constexpr int64 kInputSize = 4 << 20;
// What the shell and the tools read besides the input: their libraries' headers, locale.
constexpr int64 kSlack = 256 << 10;

class ImageInputMeterTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fFolder.Path().empty());
		fInput = fFolder.Path() + "/input";
		std::ofstream(fInput) << std::string(kInputSize, 'x');
		for (const char* gate : {"/gate1", "/gate2"}) {
			fGates.push_back(fFolder.Path() + gate);
			ASSERT_EQ(::mkfifo(fGates.back().c_str(), 0600), 0);
		}
	}

	void TearDown() override
	{
		if (fImage > 0) {
			kill_thread(fImage);
			status_t ignored;
			wait_for_thread(fImage, &ignored);
		}
	}

	// Runs script under /bin/sh with the input, an output path and the two gates as $1..$4.
	void Run(const std::string& script)
	{
		const std::string output = fFolder.Path() + "/output";
		const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", fInput.c_str(), output.c_str(),
			fGates[0].c_str(), fGates[1].c_str()};
		fImage = load_image(8, argv, nullptr);
		ASSERT_GT(fImage, 0);
		ASSERT_EQ(resume_thread(fImage), B_OK);
	}

	// Samples a few times a second, as the program does, until the count reaches at least
	// least; the last count.
	int64 SampleUntil(kit::ImageInputMeter& meter, int64 least)
	{
		const bigtime_t deadline = system_time() + 20'000'000;
		int64 count = meter.Sample();
		while (count < least && system_time() < deadline) {
			snooze(20'000);
			count = meter.Sample();
		}
		return count;
	}

	// Lets the script past a `read x < gate`.
	void Open(int gate) { std::ofstream(fGates[gate]) << "go\n"; }

	kit::testing::TempFolder fFolder;
	std::string fInput;
	std::vector<std::string> fGates;
	thread_id fImage = 0;
};

TEST_F(ImageInputMeterTest, CountsWhatOneProgramReadsFromItsFiles)
{
	kit::ImageInputMeter meter(0);
	EXPECT_EQ(meter.Sample(), 0) << "no image";
	Run("cat \"$1\" > /dev/null; read x < \"$3\"");
	kit::ImageInputMeter watched(fImage);
	const int64 count = SampleUntil(watched, kInputSize);
	EXPECT_GE(count, kInputSize);
	EXPECT_LT(count, kInputSize + kSlack);
	Open(0);
	status_t exitValue;
	ASSERT_EQ(wait_for_thread(fImage, &exitValue), B_OK);
	fImage = 0;
	EXPECT_EQ(watched.Sample(), count) << "an ended image keeps its last count";
}

// The writer holds the pipe open until the first gate opens, so that both ends are seen;
// then the pipeline ends and the shell reaps it, adding its programs' counts to its own.
TEST_F(ImageInputMeterTest, CountsAPipelineOnceAlsoAfterItsProgramsEnded)
{
	Run("{ cat \"$1\"; read x < \"$3\"; } | cat > \"$2\"; read y < \"$4\"");
	kit::ImageInputMeter meter(fImage);
	int64 count = SampleUntil(meter, kInputSize);
	EXPECT_GE(count, kInputSize);
	EXPECT_LT(count, kInputSize + kSlack);
	EXPECT_GE(meter.CountProcesses(), 3);
	EXPECT_LT(meter.CountReaders(), meter.CountProcesses()) << "the last cat is a filter";

	Open(0);
	// Until only the shell is left, waiting at the second gate.
	const bigtime_t deadline = system_time() + 20'000'000;
	while (meter.CountProcesses() > 1 && system_time() < deadline) {
		snooze(20'000);
		count = meter.Sample();
	}
	EXPECT_EQ(meter.CountProcesses(), 1);
	EXPECT_LT(count, kInputSize + kSlack) << "the reaped programs were counted again";
	EXPECT_EQ(std::filesystem::file_size(fFolder.Path() + "/output"), uint64(kInputSize));
	Open(1);
}

// A filter that has ended holds no descriptors any more, but stays among the processes
// until its parent reaps it: it still counts as the filter it was. Here its parent never
// reaps it (it has become a cat waiting at the second gate); the writer closes the pipe
// at the first gate, which ends the filter, and ends itself at a third, which changes the
// processes while the filter lies there unreaped.
TEST_F(ImageInputMeterTest, AFilterThatEndedStaysOneUntilReaped)
{
	const int watch = ::inotify_init1(IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	ASSERT_GE(::inotify_add_watch(watch, fFolder.Path().c_str(), IN_CLOSE_WRITE), 0);
	// A third gate: the writer's second wait must not find the first still open.
	const std::string gate3 = fFolder.Path() + "/gate3";
	ASSERT_EQ(::mkfifo(gate3.c_str(), 0600), 0);
	const std::string writer =
		"{ cat \"$1\"; read x < \"$3\"; exec >&-; read x < '" + gate3 + "'; }";
	// The filter reads the pipe through descriptor 3: a command put in the background
	// reads /dev/null unless told otherwise.
	const std::string filter =
		"{ exec 3<&0 </dev/null; cat <&3 > \"$2\" 3<&- & exec cat \"$4\" >/dev/null 3<&-; }";
	Run(writer + " | " + filter);
	kit::ImageInputMeter meter(fImage);
	int64 count = SampleUntil(meter, kInputSize);
	EXPECT_LT(count, kInputSize + kSlack);

	// The filter closes the output as it ends.
	Open(0);
	for (bool closed = false; !closed;) {
		pollfd ready{watch, POLLIN, 0};
		ASSERT_EQ(::poll(&ready, 1, 20'000), 1) << "the filter did not end";
		alignas(inotify_event) char events[4096];
		const ssize_t got = ::read(watch, events, sizeof(events));
		ASSERT_GT(got, 0);
		for (ssize_t at = 0; at < got;) {
			const auto* event = reinterpret_cast<const inotify_event*>(events + at);
			closed = closed || (event->len > 0 && std::string(event->name) == "output");
			at += ssize_t(sizeof(inotify_event) + event->len);
		}
	}
	::close(watch);
	count = meter.Sample();
	const int32 withWriter = meter.CountProcesses();

	std::ofstream(gate3) << "go\n";
	const bigtime_t deadline = system_time() + 20'000'000;
	while (meter.CountProcesses() >= withWriter && system_time() < deadline) {
		snooze(20'000);
		count = meter.Sample();
	}
	EXPECT_EQ(meter.CountProcesses(), withWriter - 1) << "the writer did not end";
	EXPECT_LT(count, kInputSize + kSlack) << "the ended filter was counted as a reader";
	Open(1);
	status_t exitValue;
	ASSERT_EQ(wait_for_thread(fImage, &exitValue), B_OK);
	fImage = 0;
}

}  // namespace
