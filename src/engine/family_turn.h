// The turn that lets one task at a time run the interpreters of a family (a script and its
// processes).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vkr {

class Interpreter;

// A family: the interpreters that can reach each other's stores through parent links — a root,
// its calls and the processes it starts, which read the spawner's variables while it runs. Only
// the task holding the family's turn runs actions. Turns are handed out in the order they were
// asked for, so a task that gives its turn up at a line end cannot take it straight back while
// another task waits. Pool workers are copies without parents and get families of their own.
class Family {
 public:
  std::atomic<int> tasks{1};  // tasks of the family that may run at once

  // Blocks until the calling task has the turn.
  void Acquire();
  void Release();
  // Gives the turn to the next waiting task, then waits for it again; only when another task
  // waits and the current turn has lasted at least a quantum, so turns do not flip every line.
  void Share();
  // Whether another task waits for the turn.
  bool Contended() const {
    return next_.load(std::memory_order_relaxed) - serving_.load(std::memory_order_relaxed) > 1;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<uint64_t> next_{0};     // the ticket the next asker receives (written under lock_)
  std::atomic<uint64_t> serving_{0};  // the ticket that holds the turn (written under lock_)
  std::chrono::steady_clock::time_point since_;  // when the holder's turn began
};

// Holds the family's turn for its scope, unless the calling thread holds it already (nested
// runs, calls, blocks), in which case it does nothing. `Interpreter::Run` takes one, so every
// entry point (script, console entry, server request, process, pool worker) runs in its turn;
// code that reads or changes a store outside a run while processes may run takes one itself.
class FamilyTurn {
 public:
  explicit FamilyTurn(const Interpreter& in);
  explicit FamilyTurn(Family* family);
  ~FamilyTurn();
  FamilyTurn(const FamilyTurn&) = delete;
  FamilyTurn& operator=(const FamilyTurn&) = delete;

 private:
  Family* taken_ = nullptr;
};

// Gives the turn up for its scope, around work that waits for the outside world (sleep, console
// input, HTTP, host programs, file reads and writes), so the family's other tasks run meanwhile.
// Nothing read from a store before the section may be used by reference after it: other tasks
// may have grown or collected the store. Does nothing when the family has a single task.
class BlockingSection {
 public:
  explicit BlockingSection(const Interpreter& in);
  ~BlockingSection();
  BlockingSection(const BlockingSection&) = delete;
  BlockingSection& operator=(const BlockingSection&) = delete;

 private:
  Family* released_ = nullptr;
};

// A line end: lets a waiting task of the family run when the turn has lasted long enough.
void YieldFamilyTurn(const Interpreter& in);

// Whether the calling thread holds the family's turn.
bool HoldsTurn(const Family* family);

}  // namespace vkr
