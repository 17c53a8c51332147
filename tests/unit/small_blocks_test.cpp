// Small blocks: blocks of every size class are aligned and apart, freed blocks are reused, and a
// thread's surplus and its blocks at its end go to the depot that other threads refill from.
#include "value/small_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "value/value.h"

namespace vkr {
namespace {

using small_blocks::Allocate;
using small_blocks::DepotFreeCount;
using small_blocks::Free;
using small_blocks::kGranule;
using small_blocks::kMaxSize;
using small_blocks::ThreadFreeCount;

// Runs the body on a thread of its own, so that it starts with empty lists of free blocks.
template <typename Body>
void OnNewThread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(SmallBlocks, BlocksOfEverySizeAreAlignedWritableAndApart) {
  OnNewThread([] {
    std::vector<std::pair<uintptr_t, size_t>> live;
    for (size_t size = 1; size <= kMaxSize + 64; size += 7) {
      for (int k = 0; k < 50; ++k) {
        void* block = Allocate(size);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % kGranule, 0u);
        std::memset(block, static_cast<int>(size), size);
        live.emplace_back(reinterpret_cast<uintptr_t>(block), size);
      }
    }
    std::sort(live.begin(), live.end());
    for (size_t i = 1; i < live.size(); ++i) {
      EXPECT_GE(live[i].first, live[i - 1].first + live[i - 1].second);
    }
    for (const auto& [at, size] : live) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(at);
      EXPECT_EQ(bytes[0], static_cast<unsigned char>(size));
      EXPECT_EQ(bytes[size - 1], static_cast<unsigned char>(size));
      Free(reinterpret_cast<void*>(at), size);
    }
  });
}

TEST(SmallBlocks, AFreedBlockIsReusedForAnySizeOfItsClass) {
  if (!VKR_POOLED_SMALL_BLOCKS) GTEST_SKIP() << "sanitizer builds use the system allocator";
  OnNewThread([] {
    void* first = Allocate(40);
    Free(first, 40);
    const size_t held = ThreadFreeCount(40);
    EXPECT_GE(held, 1u);
    void* again = Allocate(48);  // 33 to 48 bytes share a class
    EXPECT_EQ(again, first);
    EXPECT_EQ(ThreadFreeCount(48), held - 1);
    void* other = Allocate(64);
    EXPECT_NE(other, first);
    Free(again, 48);
    Free(other, 64);
  });
}

TEST(SmallBlocks, SurplusAndTheBlocksOfAnEndedThreadGoToTheDepot) {
  if (!VKR_POOLED_SMALL_BLOCKS) GTEST_SKIP() << "sanitizer builds use the system allocator";
  constexpr size_t kSize = 16;
  constexpr size_t kCount = 3000;
  size_t kept = 0, depot_at_end = 0;
  OnNewThread([&] {
    std::vector<void*> blocks;
    for (size_t i = 0; i < kCount; ++i) blocks.push_back(Allocate(kSize));
    const size_t depot_before = DepotFreeCount(kSize);
    const size_t held = ThreadFreeCount(kSize);  // cut from a slab ahead of need
    for (void* block : blocks) Free(block, kSize);
    kept = ThreadFreeCount(kSize);
    // A thread keeps a bounded number; the rest went to the depot while it freed them.
    EXPECT_LE(kept, 1024u);
    EXPECT_EQ(DepotFreeCount(kSize) - depot_before + kept, kCount + held);
    // The blocks freed last stay with the thread, the first ones to be handed out again.
    EXPECT_EQ(Allocate(kSize), blocks.back());
    Free(blocks.back(), kSize);
    depot_at_end = DepotFreeCount(kSize);
  });
  // The ended thread gave up what it kept.
  const size_t depot_after = DepotFreeCount(kSize);
  EXPECT_GE(depot_after, depot_at_end + kept);
  OnNewThread([&] {
    void* block = Allocate(kSize);
    EXPECT_LT(DepotFreeCount(kSize), depot_after);  // refilled from the depot, not a new slab
    Free(block, kSize);
  });
}

TEST(SmallBlocks, TheUncutRestOfAnEndedThreadsSlabIsCutByTheNextThread) {
  if (!VKR_POOLED_SMALL_BLOCKS) GTEST_SKIP() << "sanitizer builds use the system allocator";
  constexpr size_t kSize = 96;
  uintptr_t first = 0;
  OnNewThread([&] {
    // Blocks enough that this thread cuts a slab of its own.
    std::vector<void*> blocks;
    const size_t in_depot = DepotFreeCount(kSize);
    for (size_t i = 0; i <= in_depot + 64; ++i) blocks.push_back(Allocate(kSize));
    first = reinterpret_cast<uintptr_t>(blocks.back());
    for (void* block : blocks) Free(block, kSize);
  });
  const size_t rests = small_blocks::DepotSlabRests(kSize);
  EXPECT_GE(rests, 1u);
  OnNewThread([&] {
    // Once the depot's chains are used up, the next block is cut from the ended thread's rest
    // (the last one given), above the blocks it cut itself and within its slab, which is at most
    // two megabytes long.
    std::vector<void*> blocks;
    while (DepotFreeCount(kSize) > 0 || ThreadFreeCount(kSize) > 0)
      blocks.push_back(Allocate(kSize));
    const auto cut = reinterpret_cast<uintptr_t>(Allocate(kSize));
    EXPECT_EQ(small_blocks::DepotSlabRests(kSize), rests - 1);
    EXPECT_GT(cut, first);
    EXPECT_LT(cut, first + (size_t{2} << 20));
    Free(reinterpret_cast<void*>(cut), kSize);
    for (void* block : blocks) Free(block, kSize);
  });
}

TEST(SmallBlocks, TextsMadeOnOneThreadAreDroppedOnAnother) {
  std::vector<Value> texts;
  OnNewThread([&] {
    for (int i = 0; i < 5000; ++i) texts.push_back(Value::FromText("text " + std::to_string(i)));
  });
  OnNewThread([&] {
    std::vector<Value> dropped = std::move(texts);
    EXPECT_EQ(dropped[4999].AsStr(), "text 4999");
  });
  OnNewThread([] {
    const Value made = Value::FromText("made again");
    EXPECT_EQ(made.AsStr(), "made again");
  });
}

}  // namespace
}  // namespace vkr
