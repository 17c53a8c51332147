// The family turn: a first-come ticket lock, the per-thread record of held turns, and yielding.
#include "engine/family_turn.h"

#include <algorithm>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {
namespace {

// How long a task keeps the turn before a line end hands it to a waiting task. Long enough that
// handing over (two thread wake-ups) costs little, short enough that a task polling for a
// process's result sees it promptly.
constexpr auto kTurnQuantum = std::chrono::milliseconds(2);

// The families whose turn the calling thread holds, innermost last. A thread holds more than one
// when a run of one family starts a run of another (a pool spawner gathering worker results).
std::vector<Family*>& Held() {
  thread_local std::vector<Family*> held;
  return held;
}

void MarkHeld(Family* family) { Held().push_back(family); }

void UnmarkHeld(Family* family) {
  auto& held = Held();
  auto it = std::find(held.rbegin(), held.rend(), family);
  if (it != held.rend()) held.erase(std::next(it).base());
}

}  // namespace

void Family::Acquire() {
  std::unique_lock guard(lock_);
  const uint64_t ticket = next_.fetch_add(1, std::memory_order_relaxed);
  changed_.wait(guard, [&] { return serving_.load(std::memory_order_relaxed) == ticket; });
  since_ = std::chrono::steady_clock::now();
}

void Family::Release() {
  {
    std::lock_guard guard(lock_);
    serving_.fetch_add(1, std::memory_order_relaxed);
  }
  changed_.notify_all();
}

void Family::Share() {
  if (!Contended() || std::chrono::steady_clock::now() - since_ < kTurnQuantum) return;
  Release();
  Acquire();
}

bool HoldsTurn(const Family* family) {
  const auto& held = Held();
  return std::find(held.rbegin(), held.rend(), family) != held.rend();
}

FamilyTurn::FamilyTurn(const Interpreter& in) : FamilyTurn(in.family.get()) {}

FamilyTurn::FamilyTurn(Family* family) {
  if (!family || HoldsTurn(family)) return;
  family->Acquire();
  MarkHeld(family);
  taken_ = family;
}

FamilyTurn::~FamilyTurn() {
  if (!taken_) return;
  UnmarkHeld(taken_);
  taken_->Release();
}

BlockingSection::BlockingSection(const Interpreter& in) {
  Family* family = in.family.get();
  if (!family || family->tasks.load(std::memory_order_relaxed) <= 1 || !HoldsTurn(family)) return;
  UnmarkHeld(family);
  family->Release();
  released_ = family;
}

BlockingSection::~BlockingSection() {
  if (!released_) return;
  released_->Acquire();
  MarkHeld(released_);
}

void YieldFamilyTurn(const Interpreter& in) {
  Family* family = in.family.get();
  if (family && HoldsTurn(family)) family->Share();
}

}  // namespace vkr
