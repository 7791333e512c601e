// The program's window with real jobs whose compressor reads at a known rate: the bar,
// its text and the window's title held against the compressor's own position.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/QuindralWindow.h"
#include "core/JobRequest.h"
#include "core/SettingsStore.h"
#include "kit/display/Display.h"
#include "kit/display/X11Display.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/storage/EntryRef.h"
#include "views/ACompressView.h"
#include "views/testing/SettingsTestSupport.h"
#include "core/testing/TestSettings.h"

namespace {

using settings_test::TempConfig;

constexpr int64 kFileSize = 10'000'000;
constexpr int kFiles = 4;
constexpr double kRate = 5'000'000;  // bytes a second: a job of 8 s
constexpr double kMostPointsOff = 5;
constexpr double kMostTimeOff = 0.25;
// Below this the time left is shown in whole seconds, coarser than a quarter.
constexpr double kLeastTimeChecked = 2'000'000;

struct Sample {
	double truePercent;
	double trueRemaining;  // microseconds
	ACompressView::ShownProgress shown;
	std::string title;
};

class ProgressX11Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (display == nullptr || *display == '\0')
			GTEST_SKIP() << "DISPLAY is not set: no X server to test against";
		// Text-like bytes that xz packs quickly, different in every file.
		for (int i = 0; i < kFiles; i++) {
			const std::string name = "part" + std::to_string(i) + ".txt";
			std::string bytes;
			bytes.reserve(size_t(kFileSize));
			for (int64 line = 0; int64(bytes.size()) < kFileSize; line++)
				bytes += "line " + std::to_string(line * (i + 3)) + " of the test input\n";
			bytes.resize(size_t(kFileSize));
			std::ofstream(fConfig / name) << bytes;
			fNames.push_back(name);
		}
		fReportPath = fConfig / "report";
		ASSERT_EQ(::mkfifo(fReportPath.c_str(), 0600), 0);
		fReport = ::open(fReportPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		ASSERT_GE(fReport, 0);
		::setenv("QUINDRAL_TEST_RATE", std::to_string(int64(kRate)).c_str(), 1);
		::setenv("QUINDRAL_TEST_REPORT", fReportPath.c_str(), 1);
		::setenv("QUINDRAL_TEST_RATE_COMPRESSOR", RATE_COMPRESSOR, 1);
	}

	void TearDown() override
	{
		if (fMessenger.LockTarget())
			fWindow->Quit();
		if (fReport >= 0)
			::close(fReport);
		::unsetenv("QUINDRAL_TEST_RATE");
		::unsetenv("QUINDRAL_TEST_REPORT");
		::unsetenv("QUINDRAL_TEST_RATE_COMPRESSOR");
	}

	// priority, when given, replaces the compressor's usual low one.
	void UseRule(const std::vector<std::string>& words, const char* extension,
		std::optional<int32> priority = std::nullopt)
	{
		BMessage settings = core::test::SettingsWithCommand(words, false);
		settings.ReplaceString("file extension", extension);
		if (priority)
			settings.ReplaceInt32("compression thread priority", *priority);
		ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
	}

	void Open()
	{
		std::vector<std::string> paths;
		for (const std::string& name : fNames)
			paths.push_back(fConfig / name);
		BMessage job = core::test::JobOf(paths);
		fWindow = new QuindralWindow(&job);
		fMessenger = BMessenger(fWindow);
		fWindow->Show();
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	}

	ACompressView* JobView() { return dynamic_cast<ACompressView*>(fWindow->ChildAt(1)); }

	// The compressor's latest report, waited for; false once it has closed the FIFO.
	bool NextReport(double* when, double* position)
	{
		std::string text;
		for (;;) {
			pollfd fd{fReport, POLLIN, 0};
			if (::poll(&fd, 1, 30000) <= 0)
				return false;
			char buffer[4096];
			const ssize_t got = ::read(fReport, buffer, sizeof(buffer));
			if (got <= 0)
				return false;
			text.append(buffer, size_t(got));
			// Everything that is there already: only the latest line is the truth now.
			while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
				const ssize_t more = ::read(fReport, buffer, sizeof(buffer));
				if (more <= 0)
					break;
				text.append(buffer, size_t(more));
			}
			const size_t end = text.rfind('\n');
			if (end == std::string::npos)
				continue;
			const size_t start = text.rfind('\n', end - 1);
			const std::string line = text.substr(start == std::string::npos ? 0 : start + 1,
				end - (start == std::string::npos ? 0 : start + 1));
			return std::sscanf(line.c_str(), "%lf %lf", when, position) == 2;
		}
	}

	// Samples the view at each report of the compressor, whose input is trueTotal bytes,
	// until it is done; a picture is taken at about half way.
	std::vector<Sample> Watch(double trueTotal, const std::string& picture)
	{
		std::vector<Sample> samples;
		bool pictured = picture.empty();
		double when = 0;
		double position = 0;
		while (NextReport(&when, &position)) {
			Sample sample;
			sample.truePercent = 100 * position / trueTotal;
			sample.trueRemaining = (trueTotal - position) / kRate * 1e6;
			if (!fWindow->Lock())
				break;
			if (ACompressView* view = JobView())
				sample.shown = view->GetShownProgress();
			sample.title = fWindow->Title();
			fWindow->Unlock();
			samples.push_back(sample);
			if (!pictured && sample.truePercent >= 48 && !sample.shown.text.empty()) {
				pictured = true;
				kit::testing::WaitIdle(fWindow);
				SavePicture(picture);
			}
		}
		return samples;
	}

	void SavePicture(const std::string& name)
	{
		const char* binary = std::getenv("QUINDRAL_BINARY_DIR");
		const std::string folder = std::string(binary != nullptr ? binary : ".") + "/test-output";
		std::filesystem::create_directories(folder);
		auto& x11 = static_cast<kit::X11Display&>(kit::Display::Get());
		EXPECT_EQ(x11.SaveScreenshot(kit::testing::HandleOf(fWindow), folder + "/" + name), B_OK);
	}

	// The bar rises and keeps near the truth, the time left too once shown, and the
	// title follows the bar. Each value shown is held against the truth of the moment it
	// was first seen: the window shows a sample until the next one, a fifth of a second
	// later or, on a loaded machine, later still, while the compressor reads on.
	void ExpectTrueToTheCompressor(const std::vector<Sample>& samples)
	{
		ASSERT_GE(samples.size(), 20u);
		float previous = 0;
		int checked = 0;
		int timesChecked = 0;
		float lastPercent = -1;
		bigtime_t lastRemaining = -2;
		for (const Sample& sample : samples) {
			const ACompressView::ShownProgress& shown = sample.shown;
			SCOPED_TRACE(testing::Message()
				<< "true " << sample.truePercent << " %, shown " << shown.percent << " %, \""
				<< shown.text << "\", title \"" << sample.title << "\"");
			if (!shown.running)
				continue;
			EXPECT_TRUE(shown.visible);
			EXPECT_GE(shown.percent, previous) << "the bar went back";
			previous = shown.percent;
			if (shown.total < 0) {
				EXPECT_TRUE(shown.pulsing);
				continue;
			}
			EXPECT_FALSE(shown.pulsing);
			int titlePercent = -1;
			EXPECT_EQ(std::sscanf(sample.title.c_str(), "%d %%", &titlePercent), 1);
			EXPECT_NEAR(titlePercent, shown.percent, 1.5);
			if (shown.percent != lastPercent) {
				lastPercent = shown.percent;
				EXPECT_NEAR(shown.percent, sample.truePercent, kMostPointsOff);
				checked++;
			}
			EXPECT_TRUE(shown.remaining < 0 || !shown.text.empty());
			if (shown.remaining != lastRemaining) {
				lastRemaining = shown.remaining;
				if (shown.remaining >= 0 && sample.trueRemaining >= kLeastTimeChecked) {
					EXPECT_NEAR(double(shown.remaining), sample.trueRemaining,
						kMostTimeOff * sample.trueRemaining);
					timesChecked++;
				}
			}
		}
		EXPECT_GE(checked, 15);
		EXPECT_GE(timesChecked, 8) << "the time left was shown late or not at all";
	}

	// After the end: the bar is full, the title plain.
	void ExpectFullAtTheEnd()
	{
		const bigtime_t deadline = system_time() + 30'000'000;
		for (;;) {
			ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
			ASSERT_TRUE(fWindow->Lock());
			const ACompressView::ShownProgress shown = JobView()->GetShownProgress();
			const std::string title = fWindow->Title();
			fWindow->Unlock();
			if (!shown.running) {
				EXPECT_TRUE(shown.visible);
				EXPECT_EQ(shown.percent, 100);
				EXPECT_EQ(title, "Quindral");
				return;
			}
			ASSERT_LT(system_time(), deadline) << "the job did not end";
			snooze(50'000);
		}
	}

	TempConfig fConfig;
	std::vector<std::string> fNames;
	std::string fReportPath;
	int fReport = -1;
	QuindralWindow* fWindow = nullptr;
	BMessenger fMessenger;
};

TEST_F(ProgressX11Test, BarAndTimeLeftFollowACompressorReadingAtAKnownRate)
{
	ASSERT_NO_FATAL_FAILURE(UseRule({RATE_COMPRESSOR, "FILENAME"}, ".zip"));
	ASSERT_NO_FATAL_FAILURE(Open());
	const std::vector<Sample> samples = Watch(double(kFiles * kFileSize), "progress-half-way.png");
	ExpectTrueToTheCompressor(samples);
	ExpectFullAtTheEnd();
}

// tar reads the files and feeds a pipeline (the rate-limited reader, then xz): the bytes
// are counted once, where tar read them. The reader's rate is the truth only while tar and
// xz keep up with it, which at the compressors' usual low priority they do not on a loaded
// machine: here the pipeline runs at the priority of the programs around it.
TEST_F(ProgressX11Test, APipelineOfTarAndXzIsAsTrue)
{
	ASSERT_NO_FATAL_FAILURE(UseRule({"/usr/bin/tar", "-cf", "FILENAME", "-I", XZ_AT_RATE},
		".tar.xz", B_NORMAL_PRIORITY));
	ASSERT_NO_FATAL_FAILURE(Open());
	// What the reader sees is the tar stream: a header before each file, the files
	// padded to 512 bytes, two empty blocks, all padded to 10 KiB records.
	double stream = 1024;
	for (int i = 0; i < kFiles; i++)
		stream += 512 + std::ceil(double(kFileSize) / 512) * 512;
	stream = std::ceil(stream / 10240) * 10240;
	const std::vector<Sample> samples = Watch(stream, "");
	ExpectTrueToTheCompressor(samples);
	ExpectFullAtTheEnd();
}

}  // namespace
