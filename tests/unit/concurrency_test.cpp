// Tests of pool chunk bounds and of the family turn that serialises a script and its processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/family_turn.h"
#include "concurrency/pool.h"
#include "engine/interpreter.h"

namespace vkr {
namespace {

using Bounds = std::vector<size_t>;

TEST(PoolChunks, BoundsOfBothStatements) {
  const struct {
    size_t n, workers;
    Bounds pool, pool2;
  } cases[] = {
      {10, 4, {0, 3, 5, 8, 10}, {0, 2, 5, 7, 10}},
      {5, 2, {0, 3, 5}, {0, 2, 5}},  // 2.5 rounds away from zero
      {3, 4, {0, 1, 2, 2, 3}, {0, 0, 1, 2, 3}},
      {0, 3, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {7, 1, {0, 7}, {0, 7}},
      {6, 6, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " W=" + std::to_string(c.workers));
    EXPECT_EQ(PoolBounds(c.n, c.workers), c.pool);
    EXPECT_EQ(Pool2Bounds(c.n, c.workers), c.pool2);
  }
}

// Whatever n and W, the chunks cover 0..n once, in order: no member is lost or taken twice.
TEST(PoolChunks, ChunksTileTheList) {
  for (size_t workers : {1, 2, 3, 7, 16, 64}) {
    for (size_t n : {0, 1, 2, 5, 63, 64, 65, 1000, 999983}) {
      for (const Bounds& b : {PoolBounds(n, workers), Pool2Bounds(n, workers)}) {
        ASSERT_EQ(b.size(), workers + 1);
        EXPECT_EQ(b.front(), 0u);
        EXPECT_EQ(b.back(), n);
        for (size_t w = 0; w < workers; ++w) EXPECT_LE(b[w], b[w + 1]) << "n=" << n << " W=" << workers;
      }
    }
  }
}

// Records the order in which tasks report, from any thread.
class Journal {
 public:
  void Note(std::string event) {
    std::lock_guard guard(lock_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() {
    std::lock_guard guard(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

void WaitUntil(const std::function<bool()>& ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// A holder that shares its turn after a quantum lets the waiting task run before it continues.
TEST(FamilyTurn, SharingHandsTheTurnToTheWaitingTask) {
  Family family;
  Journal journal;
  family.Acquire();
  std::thread other([&] {
    family.Acquire();
    journal.Note("other");
    family.Release();
  });
  WaitUntil([&] { return family.Contended(); });
  journal.Note("holder");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  family.Share();
  journal.Note("holder again");
  family.Release();
  other.join();
  EXPECT_EQ(journal.Events(), (std::vector<std::string>{"holder", "other", "holder again"}));
}

// Turns nest per thread: a run inside a run of the same family does not wait for itself, and a
// blocking section gives the turn away only while the family has other tasks.
TEST(FamilyTurn, NestedTurnsAndBlockingSections) {
  auto in = Interpreter::NewBare();
  Family& family = *in->family;
  {
    FamilyTurn outer(*in);
    FamilyTurn inner(*in);  // would deadlock if it asked for a second turn
    EXPECT_TRUE(HoldsTurn(&family));
    {
      BlockingSection alone(*in);
      EXPECT_TRUE(HoldsTurn(&family));  // a single task keeps its turn
    }
    family.tasks = 2;
    std::atomic<bool> other_ran{false};
    std::thread other([&] {
      FamilyTurn turn(*in);
      other_ran = true;
    });
    {
      BlockingSection section(*in);
      EXPECT_FALSE(HoldsTurn(&family));
      other.join();  // can only finish because the section gave the turn away
    }
    EXPECT_TRUE(other_ran);
    EXPECT_TRUE(HoldsTurn(&family));
    family.tasks = 1;
  }
  EXPECT_FALSE(HoldsTurn(&family));
  EXPECT_FALSE(family.Contended());
}

}  // namespace
}  // namespace vkr
