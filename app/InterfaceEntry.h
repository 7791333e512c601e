// What the program and its interface library share: the library's entry points, by name
// and type. The library holds the windows, the views and the display; the program loads
// it only once it knows it is the instance (a later start hands its files over without
// it). Plain C types: each side links its own copy of the kit.
#pragma once

extern "C" {

/// What the program began for the instance before it runs it.
struct InstanceStart {
	/// Returns once the fontconfig configuration that the program reads on a thread of its
	/// own is read, with fontConfigRead as its argument; null when it reads none.
	void (*waitForFontConfig)(void* fontConfigRead);
	void* fontConfigRead;
};

/// Runs the instance to its end and gives the program's exit status. files: argv[0] and
/// then the files, as the application reads its command line.
using RunInstanceFunction = int (*)(int count, const char* const* files,
	const InstanceStart* start);
inline constexpr const char* kRunInstanceSymbol = "quindral_run_instance";

/// Shows text (why the program cannot start) in a window and waits for the user.
using ShowStartFailureFunction = void (*)(const char* text);
inline constexpr const char* kShowStartFailureSymbol = "quindral_show_start_failure";
}

/// The library's file name, beside the program in the build tree, in the program's
/// private folder once installed.
inline constexpr const char* kInterfaceLibraryName = "quindral-interface.so";
