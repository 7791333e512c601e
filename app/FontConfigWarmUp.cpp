#include "app/FontConfigWarmUp.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace {

// The library by its soname, as the interface library links it.
constexpr const char* kFontConfigLibrary = "libfontconfig.so.1";

// FcInit: reads the configuration the user's environment names (FONTCONFIG_FILE,
// FONTCONFIG_PATH, the user's own files) and the font caches; later calls return at once.
using InitFunction = int (*)();

void ReadConfiguration(InitFunction init)
{
	pthread_setname_np(pthread_self(), "FontConfigRead");
	init();
}

}  // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
	// Not before the interface library's load: a read beside the loader, which maps
	// memory in the same process all along, slowed the load by about as much as it
	// saved. The library is the one the interface loaded; nothing is loaded here.
	void* library = ::dlopen(kFontConfigLibrary, RTLD_NOW | RTLD_NOLOAD);
	if (library == nullptr)
		return;
	auto init = reinterpret_cast<InitFunction>(::dlsym(library, "FcInit"));
	if (init == nullptr)
		return;
	// The signals stay with the threads that wait for them.
	sigset_t all, previous;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, &previous);
	try {
		fThread = std::thread(ReadConfiguration, init);
	} catch (const std::system_error&) {
		// No thread to be had: the font set-up reads the configuration as it always can.
	}
	pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

FontConfigWarmUp::~FontConfigWarmUp()
{
	Wait();
}

void FontConfigWarmUp::Wait()
{
	std::call_once(fJoined, [this] {
		if (fThread.joinable())
			fThread.join();
	});
}

void FontConfigWarmUp::WaitFor(void* warmUp)
{
	static_cast<FontConfigWarmUp*>(warmUp)->Wait();
}
