// SmallBlocks: memory for small counted objects, kept per thread in size classes for reuse.
#pragma once
#include <cstddef>

// The sanitizer builds leave every block to the system allocator, which they watch: a pooled
// block freed and handed out again would hide a use after free.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VKR_POOLED_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VKR_POOLED_SMALL_BLOCKS 0
#endif
#endif
#ifndef VKR_POOLED_SMALL_BLOCKS
#define VKR_POOLED_SMALL_BLOCKS 1
#endif

namespace vkr::small_blocks {

// Texts, list buffers, pair maps and boxed numbers are made and dropped by the million in loops
// that build strings, and a round trip through the system allocator costs some 300 instructions.
// Blocks of up to kMaxSize bytes are therefore served from per-thread lists of free blocks, one
// per size class (a multiple of kGranule bytes), refilled from slabs cut as needed. A freed block
// joins the list of the thread that frees it (a value a pool worker drops goes to the worker's);
// a thread's surplus, and every block it holds when it ends, go to a shared depot from which
// threads refill before they cut new slabs; so does the uncut rest of an ended thread's slab,
// which the next thread short of blocks cuts on. Slabs are never given back to the system: the
// memory of dropped small objects waits for the next ones.
constexpr size_t kGranule = 16;
constexpr size_t kMaxSize = 128;

// A block of at least `size` bytes, aligned to kGranule; larger sizes come from operator new.
void* Allocate(size_t size);
// Gives back a block Allocate gave for the same size.
void Free(void* block, size_t size);

// How many free blocks of the size's class this thread holds, and the depot, and how many uncut
// rests of slabs of the class the depot holds (for tests).
size_t ThreadFreeCount(size_t size);
size_t DepotFreeCount(size_t size);
size_t DepotSlabRests(size_t size);

}  // namespace vkr::small_blocks
