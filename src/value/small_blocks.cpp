// SmallBlocks: per-thread lists of free small blocks, refilled from a shared depot and from slabs.
#include "value/small_blocks.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace vkr::small_blocks {
namespace {

constexpr size_t kClasses = kMaxSize / kGranule;
// Slabs are cut into blocks of one class as they are handed out. A thread's first slab of a class
// is small; each next one is twice as big, up to a huge page, so that a thread making millions of
// small objects takes a page fault per two megabytes rather than per four kilobytes, and one making
// a few wastes little.
constexpr size_t kSlabBytes = size_t{64} << 10;
constexpr size_t kHugeSlabBytes = size_t{2} << 20;
constexpr uint8_t kSlabDoublings = 5;  // kSlabBytes << 5 == kHugeSlabBytes
// A thread keeps at most this many free blocks of a class; past it, kBatch of them go to the
// depot, so a thread that drops what others made does not hoard the memory.
constexpr size_t kKeepLimit = 1024;
constexpr size_t kBatch = kKeepLimit / 2;

// Blocks cut from a slab at a time.
constexpr size_t kCutAtOnce = 16;

size_t ClassOf(size_t size) { return (size - 1) / kGranule; }
size_t ClassBytes(size_t c) { return (c + 1) * kGranule; }

struct FreeBlock {
  FreeBlock* next;
};

// Free blocks of one class, linked through their first word.
struct Chain {
  FreeBlock* head = nullptr;
  size_t count = 0;

  void Push(void* block) {
    auto* b = static_cast<FreeBlock*>(block);
    b->next = head;
    head = b;
    ++count;
  }
  void* Pop() {
    FreeBlock* b = head;
    head = b->next;
    --count;
    return b;
  }
  // Keeps the first n blocks, the last freed and likeliest in the cache, and gives the others as a
  // chain of their own.
  Chain SplitAfter(size_t n) {
    FreeBlock* last = head;
    for (size_t i = 1; i < n; ++i) last = last->next;
    Chain rest{last->next, count - n};
    last->next = nullptr;
    count = n;
    return rest;
  }
};

// The uncut rest of a slab, from which blocks of one class are cut as they are needed.
struct SlabRest {
  char* bump = nullptr;
  char* end = nullptr;
};

// The chains threads gave up, and the uncut rests of their slabs, per class. Made once and never
// destroyed: blocks are freed during static destruction too.
struct Depot {
  std::mutex lock;
  std::vector<Chain> chains[kClasses];
  std::vector<SlabRest> rests[kClasses];
  size_t counts[kClasses] = {};
  // Whether a class has chains, read without the lock: a thread that cuts blocks from its slab
  // one after another asks at every block, and most often the depot has none.
  std::atomic<bool> stocked[kClasses] = {};

  void Give(size_t c, Chain chain) {
    if (chain.count == 0) return;
    std::lock_guard<std::mutex> hold(lock);
    counts[c] += chain.count;
    chains[c].push_back(chain);
    stocked[c].store(true, std::memory_order_relaxed);
  }
  Chain Take(size_t c) {
    if (!stocked[c].load(std::memory_order_relaxed)) return {};
    std::lock_guard<std::mutex> hold(lock);
    if (chains[c].empty()) return {};
    Chain chain = chains[c].back();
    chains[c].pop_back();
    counts[c] -= chain.count;
    stocked[c].store(!chains[c].empty(), std::memory_order_relaxed);
    return chain;
  }
  // A rest is kept as it is, never cut into a chain: cutting would write into every page of it.
  void GiveRest(size_t c, SlabRest rest) {
    if (rest.bump + ClassBytes(c) > rest.end) return;
    std::lock_guard<std::mutex> hold(lock);
    rests[c].push_back(rest);
  }
  SlabRest TakeRest(size_t c) {
    std::lock_guard<std::mutex> hold(lock);
    if (rests[c].empty()) return {};
    SlabRest rest = rests[c].back();
    rests[c].pop_back();
    return rest;
  }
};

Depot& TheDepot() {
  static Depot* depot = new Depot;
  return *depot;
}

// A thread's free blocks and the unused rest of its current slab, per class. Trivially built and
// destroyed, so reading it costs no initialisation check; the farewell below empties it when the
// thread ends.
struct ClassBlocks {
  Chain free;
  char* bump = nullptr;
  char* bump_end = nullptr;
  uint8_t slabs_cut = 0;  // how many slabs the thread made for the class, up to kSlabDoublings
};
struct ThreadBlocks {
  ClassBlocks classes[kClasses];
  bool registered = false;  // the farewell is armed
  bool gone = false;        // the farewell ran: blocks freed now go straight to the depot
};
thread_local ThreadBlocks blocks;

struct Farewell {
  bool armed = false;
  ~Farewell() {
    Depot& depot = TheDepot();
    for (size_t c = 0; c < kClasses; ++c) {
      ClassBlocks& own = blocks.classes[c];
      depot.Give(c, own.free);
      depot.GiveRest(c, SlabRest{own.bump, own.bump_end});
      own = ClassBlocks{};
    }
    blocks.registered = false;
    blocks.gone = true;
  }
};
thread_local Farewell farewell;

void Arm() {
  farewell.armed = true;  // the first use builds it, which has its destructor run at thread end
  blocks.registered = true;
}

// A thread's next slab, after it made `made` of the class: the biggest are aligned to a huge page
// and offered to the kernel as one (a hint: without huge pages the slab still works).
SlabRest NewSlab(uint8_t made) {
  const size_t bytes = kSlabBytes << made;
  void* slab = nullptr;
  if (bytes >= kHugeSlabBytes && (slab = std::aligned_alloc(kHugeSlabBytes, bytes))) {
    madvise(slab, bytes, MADV_HUGEPAGE);
  } else {
    slab = ::operator new(bytes);
  }
  char* start = static_cast<char*>(slab);
  return SlabRest{start, start + bytes};
}

[[gnu::noinline]] void* Refill(size_t c) {
  const size_t bytes = ClassBytes(c);
  if (blocks.gone) {
    Chain one = TheDepot().Take(c);
    if (one.count == 0) return ::operator new(bytes);
    void* block = one.Pop();
    TheDepot().Give(c, one);
    return block;
  }
  if (!blocks.registered) Arm();
  ClassBlocks& own = blocks.classes[c];
  own.free = TheDepot().Take(c);
  if (own.free.count > 0) return own.free.Pop();
  if (own.bump + bytes > own.bump_end) {
    // The rest of a slab that an ended thread was cutting, else a new slab.
    SlabRest rest = TheDepot().TakeRest(c);
    if (!rest.bump) {
      rest = NewSlab(own.slabs_cut);
      if (own.slabs_cut < kSlabDoublings) ++own.slabs_cut;
    }
    own.bump = rest.bump;
    own.bump_end = rest.end;
  }
  // A few blocks are cut at once, so that the next allocations find them on the free list.
  for (size_t k = 1; k < kCutAtOnce && own.bump + 2 * bytes <= own.bump_end; ++k) {
    own.free.Push(own.bump);
    own.bump += bytes;
  }
  void* block = own.bump;
  own.bump += bytes;
  return block;
}

[[gnu::noinline]] void FreeSlow(void* block, size_t c) {
  if (blocks.gone) {
    Chain one;
    one.Push(block);
    TheDepot().Give(c, one);
    return;
  }
  Arm();
  blocks.classes[c].free.Push(block);
}

// A thread's chain grew past its limit: the blocks freed longest ago go to the depot.
[[gnu::noinline]] void GiveSurplus(size_t c, Chain& free) {
  TheDepot().Give(c, free.SplitAfter(kKeepLimit - kBatch));
}

}  // namespace

// The slow paths above are kept out of line, so that taking a block from the thread's chain, or
// giving one back, saves no registers.
void* Allocate(size_t size) {
  if (!VKR_POOLED_SMALL_BLOCKS || size == 0 || size > kMaxSize) return ::operator new(size);
  Chain& free = blocks.classes[ClassOf(size)].free;
  if (free.count > 0) return free.Pop();
  return Refill(ClassOf(size));
}

void Free(void* block, size_t size) {
  if (!VKR_POOLED_SMALL_BLOCKS || size == 0 || size > kMaxSize) {
    ::operator delete(block);
    return;
  }
  const size_t c = ClassOf(size);
  if (!blocks.registered) {
    FreeSlow(block, c);
    return;
  }
  Chain& free = blocks.classes[c].free;
  free.Push(block);
  if (free.count > kKeepLimit) GiveSurplus(c, free);
}

size_t ThreadFreeCount(size_t size) { return blocks.classes[ClassOf(size)].free.count; }

size_t DepotFreeCount(size_t size) {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  return depot.counts[ClassOf(size)];
}

size_t DepotSlabRests(size_t size) {
  Depot& depot = TheDepot();
  std::lock_guard<std::mutex> hold(depot.lock);
  return depot.rests[ClassOf(size)].size();
}

}  // namespace vkr::small_blocks
