// Interned names: every variable, node and action name the engine handles is a small number.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

using Sym = uint32_t;

// Gives the number of a name, adding the name on first sight. Safe from any thread.
Sym Intern(std::string_view name);
// The number of a name interned already; false for a name never seen (which no store can bind).
bool FindSym(std::string_view name, Sym* sym);
// The text of an interned name. The reference stays valid for the life of the process (a
// released name's text is then another name's).
const std::string& SymName(Sym sym);
// Whether the name begins with "_temp_": temporaries do not survive a collection.
bool IsTempSym(Sym sym);

// Whether an interpreter below the root of its chain (a call, a process, a sort key, ...) has ever
// bound the name. Until one has, no store but a root's can hold the name, so a lookup from deep
// inside a recursion goes straight to the root instead of walking every caller. The mark is
// never cleared: a stale mark only costs the walk.
bool BoundBelowRoot(Sym sym);
void MarkBoundBelowRoot(Sym sym);

namespace symbol_marks {
// The marks live in chunks made when their first name is interned, so a reader of a name it got
// from Intern always finds its chunk.
inline constexpr unsigned kChunkBits = 16;
inline constexpr size_t kChunks = 4096;
extern std::atomic<std::atomic<uint8_t>*> chunks[kChunks];
}  // namespace symbol_marks

inline bool BoundBelowRoot(Sym sym) {
  using namespace symbol_marks;
  return chunks[sym >> kChunkBits]
      .load(std::memory_order_acquire)[sym & ((1u << kChunkBits) - 1)]
      .load(std::memory_order_relaxed);
}

inline void MarkBoundBelowRoot(Sym sym) {
  using namespace symbol_marks;
  std::atomic<uint8_t>& mark =
      chunks[sym >> kChunkBits].load(std::memory_order_acquire)[sym & ((1u << kChunkBits) - 1)];
  if (!mark.load(std::memory_order_relaxed)) mark.store(1, std::memory_order_relaxed);
}

// A point in the table's history: names interned after it are new since then.
using SymMark = uint64_t;
SymMark MarkSyms();
// Forgets those of `syms` that were first interned after `mark`, so that their numbers serve
// new names (code that comes and goes, as a server's requests do, then leaves no names behind).
// The caller vouches that nothing (code, store, value or task) uses them any more.
void ReleaseSymsSince(SymMark mark, const std::vector<Sym>& syms);

}  // namespace vkr
