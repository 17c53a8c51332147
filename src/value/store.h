// The variable store of one interpreter: names bound to slots, each slot a cell holding a value.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/symbols.h"
#include "value/big_vector.h"
#include "value/name_table.h"
#include "value/value.h"

namespace vkr {

// One binding cell. `shared` is set once anything other than its one name can reach the cell
// (an id, an alias, a list or pair member): only then must a rebinding leave the cell in place
// for those references and move the name to a fresh cell. An unshared cell is reused in place,
// which no script can tell apart from a fresh one.
struct Slot {
  Slot() = default;
  Slot(Value&& v, bool s) : value(std::move(v)), shared(s) {}
  Value value;
  bool shared = false;
};

class Vars {
 public:
  // The slot bound to the name in this store, or nullptr.
  const uint64_t* Find(Sym name) const { return names_.Find(name); }
  void Bind(Sym name, uint64_t slot) { names_.Set(name, slot); }
  void Unbind(Sym name) { names_.Erase(name); }
  // The value is moved straight into the new cell: cells are made on every append and
  // moved at every collection, so no temporary is built on the way.
  uint64_t NewSlot(Value&& value, bool shared = false) {
    slots_.emplace_back(std::move(value), shared);
    return slots_.size() - 1;
  }
  bool ValidSlot(uint64_t slot) const { return slot < slots_.size(); }
  Slot& At(uint64_t slot) { return slots_[slot]; }
  const Slot& At(uint64_t slot) const { return slots_[slot]; }

  const NameTable& names() const { return names_; }
  BigVector<Slot>& slots() { return slots_; }
  const BigVector<Slot>& slots() const { return slots_; }
  size_t heapSize() const { return slots_.size(); }

  // Empties the store but keeps its memory, for reuse by another call.
  void Clear() {
    names_.Clear();
    slots_.clear();
    gcSize = 0;
  }
  size_t capacity() const { return slots_.capacity(); }

  // Cells that survived the last collection: the next one is due once the store has grown to
  // three times as many.
  uint64_t gcSize = 0;

 private:
  NameTable names_;
  BigVector<Slot> slots_;
};

// Stores bigger than this many cells are freed rather than pooled: a pool of huge stores would
// hold memory.
constexpr size_t kPooledCells = 1024;

// Stores for calls come from a per-thread pool of emptied stores, so a call does not allocate
// its name table and cells afresh.
std::unique_ptr<Vars> TakeVars();
// Empties the store and keeps it for a later TakeVars, unless it grew big.
void ReturnVars(std::unique_ptr<Vars> vars);

}  // namespace vkr
