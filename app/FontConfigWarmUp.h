// fontconfig's configuration read by the program on a thread of its own as soon as its
// interface library is loaded, while the instance starts (the single launch, the display,
// the application object), instead of after that on the font set-up's thread. The
// program links no fontconfig: it finds the library the interface loaded. A later start
// that hands its files over never gets here.
#pragma once

#include <mutex>
#include <thread>

class FontConfigWarmUp {
public:
	/// Starts the read. When no thread can be had, or fontconfig is not loaded, it does
	/// nothing, and the interface's font set-up reads the configuration itself.
	FontConfigWarmUp();
	/// Waits for the read to end.
	~FontConfigWarmUp();
	FontConfigWarmUp(const FontConfigWarmUp&) = delete;
	FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

	/// Returns once the read has ended (at once when none was started); from any thread,
	/// any number of times. Two first reads at once would each read the whole
	/// configuration: a later one, after this, finds it read.
	void Wait();
	/// Wait, for the interface library, which knows the object only as a C pointer.
	static void WaitFor(void* warmUp);

private:
	std::once_flag fJoined;
	std::thread fThread;
};
