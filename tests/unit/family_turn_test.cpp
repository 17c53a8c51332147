// Tests of the family turn that serialises a script and its processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/family_turn.h"
#include "engine/interpreter.h"

namespace vkr {
namespace {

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
