// The leak check that ends each program of the AddressSanitizer build, run beside a block
// of dynamic thread-local storage placed where the runtime misjudges its extent.
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

constexpr size_t kBlockSize = 33;  // that of the module's block, so the same size class
constexpr uintptr_t kPage = 4096;

// Reachable, so that the check finds no leak in them.
std::array<void*, 4096> sTaken;

TEST(LeakCheckTest, SurvivesADynamicThreadLocalBlockThatStartsAPage)
{
	void* module = ::dlopen(KIT_THREAD_LOCAL_MODULE, RTLD_NOW);
	ASSERT_NE(module, nullptr) << ::dlerror();
	auto block = reinterpret_cast<void* (*)()>(::dlsym(module, "kit_ThreadLocalBlock"));
	ASSERT_NE(block, nullptr);

	// Take chunks of the block's size class until the next one, by the allocator's step
	// between the last two, starts 16 bytes into a page (after the chunk's header).
	size_t taken = 0;
	auto next = [&] {
		if (taken < 2)
			return uintptr_t(0);
		return uintptr_t(sTaken[taken - 1]) * 2 - uintptr_t(sTaken[taken - 2]);
	};
	while (taken < sTaken.size() && (taken < 2 || next() % kPage != 16))
		sTaken[taken++] = std::malloc(kBlockSize);
	const uintptr_t at = uintptr_t(block());  // glibc allocates the block here
	ASSERT_EQ(at % kPage, 16u) << "the block is not where the runtime misjudges it";

	// The check scans every thread's blocks, as at the end of each program.
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
	for (size_t i = 0; i < taken; i++)
		std::free(sTaken[i]);
}

}  // namespace
