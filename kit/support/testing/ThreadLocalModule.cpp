// A module with thread-local storage of its own, loaded at run time: glibc allocates its
// block with malloc on the block's first use in each thread.
#include <cstddef>

namespace {

// 33 bytes: malloc gives them a chunk of the 64-byte size class.
thread_local char tBlock[33];

}  // namespace

extern "C" void* kit_ThreadLocalBlock()
{
	return tBlock;
}
