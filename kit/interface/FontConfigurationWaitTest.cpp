// The text engine asks fontconfig for nothing until the configuration, read elsewhere in
// the process, is read: then it is read once. A process of its own, as the set-up happens
// once per process.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "kit/interface/Font.h"
#include "kit/support/Fd.h"
#include "kit/support/testing/ScopedVariable.h"
#include "kit/support/testing/TempFolder.h"

namespace {

// The opens of the watched file queued on watch since the last call.
int TakeOpens(const kit::Fd& watch)
{
	int opens = 0;
	alignas(inotify_event) char buffer[4096];
	for (ssize_t got; (got = ::read(watch.Get(), buffer, sizeof buffer)) > 0;) {
		for (ssize_t at = 0; at < got;) {
			const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
			opens += (event->mask & IN_OPEN) != 0;
			at += ssize_t(sizeof(inotify_event) + event->len);
		}
	}
	return opens;
}

TEST(FontConfigurationWaitTest, TheSetUpWaitsForTheReadAndReadsNothingAgain)
{
	kit::testing::TempFolder folder("font-configuration");
	const std::string configuration = folder.Write("fonts.conf",
		"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
		"<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"
		"</fontconfig>\n");
	kit::testing::ScopedVariable file("FONTCONFIG_FILE", configuration);
	const kit::Fd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
	ASSERT_GE(watch.Get(), 0);
	ASSERT_GE(::inotify_add_watch(watch.Get(), configuration.c_str(), IN_OPEN), 0);

	// Written on the set-up's thread, read once the measurement, which waits for the
	// set-up, is done.
	int waits = 0;
	int opensBefore = -1;
	kit::StartFontSetUp({}, [&] {
		waits++;
		opensBefore = TakeOpens(watch);
		// The read the program makes on a thread of its own.
		FcInit();
	});
	font_height height;
	be_plain_font->GetHeight(&height);

	EXPECT_EQ(waits, 1);
	EXPECT_EQ(opensBefore, 0) << "fontconfig was asked before the read had ended";
	EXPECT_EQ(TakeOpens(watch), 1) << "the configuration was not read exactly once";
	EXPECT_GT(height.ascent, 5);
}

}  // namespace
