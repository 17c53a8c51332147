// The variable store of one interpreter: names bound to slots, each slot a cell holding a value.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/name_table.h"
#include "base/slot_layout.h"
#include "base/symbols.h"
#include "value/big_vector.h"
#include "value/value.h"

namespace vkr {

// One binding cell. `shared` is set once anything other than its one name can reach the cell
// (an id, an alias, a list or pair member): only then must a rebinding leave the cell in place
// for those references and move the name to a fresh cell. An unshared cell is reused in place,
// which no script can tell apart from a fresh one.
struct Slot {
  Slot() = default;
  Slot(Value&& v, bool s) : value(std::move(v)), shared(s) {}
  Slot(const Value& v, bool s) : value(v), shared(s) {}
  Value value;
  bool shared = false;
};

// The names a store binds. A store that runs a unit of code is laid out for it: the unit's names
// are bound at fixed indices (`fixed_`, each a slot number or kUnbound), which its actions
// reach without hashing; every other name (code loaded at run time, built-ins, a process's
// inputs) is bound by name in `names_`. A name is never bound in both.
class Vars {
 public:
  static constexpr uint64_t kUnbound = ~uint64_t{0};

  // The slot bound to the name in this store, or nullptr.
  const uint64_t* Find(Sym name) const {
    if (layout_) {
      if (uint32_t at = layout_->Find(name); at != SlotLayout::kNone) return FindAt(at);
    }
    return names_.size() == 0 ? nullptr : names_.Find(name);
  }
  // The slot bound to the name at the layout's index, or nullptr.
  const uint64_t* FindAt(uint32_t at) const {
    return fixed_[at] == kUnbound ? nullptr : &fixed_[at];
  }
  void Bind(Sym name, uint64_t slot) {
    if (layout_) {
      if (uint32_t at = layout_->Find(name); at != SlotLayout::kNone) {
        fixed_[at] = slot;
        return;
      }
    }
    names_.Set(name, slot);
  }
  void BindAt(uint32_t at, uint64_t slot) { fixed_[at] = slot; }
  void Unbind(Sym name) {
    if (layout_) {
      if (uint32_t at = layout_->Find(name); at != SlotLayout::kNone) {
        fixed_[at] = kUnbound;
        return;
      }
    }
    names_.Erase(name);
  }

  // Lays a store that has none out for a unit of code: an empty one (a call's, a collection's new
  // store), or one whose names were bound by name first (a process's or a pool worker's, filled
  // before its block runs), whose bindings of the unit's names move to their indices.
  void AdoptLayout(std::shared_ptr<const SlotLayout> layout) {
    if (layout_ || !layout) return;
    layout_ = std::move(layout);
    fixed_.assign(layout_->size(), kUnbound);
    if (names_.size() == 0) return;
    for (uint32_t at = 0; at < fixed_.size(); ++at) {
      const Sym name = layout_->NameAt(at);
      if (const uint64_t* slot = names_.Find(name)) {
        fixed_[at] = *slot;
        names_.Erase(name);
      }
    }
  }
  const SlotLayout* layout() const { return layout_.get(); }
  const std::shared_ptr<const SlotLayout>& shared_layout() const { return layout_; }

  // The value is moved straight into the new cell: cells are made on every append and
  // moved at every collection, so no temporary is built on the way.
  uint64_t NewSlot(Value&& value, bool shared = false) {
    slots_.emplace_back(std::move(value), shared);
    return slots_.size() - 1;
  }
  // A new cell holding a copy of the value, which may be another cell of this store: it is
  // copied in place when the store has room, and first out of the store when it must grow.
  uint64_t NewSlotCopy(const Value& value) {
    if (slots_.size() == slots_.capacity()) {
      Value copy = value;
      return NewSlot(std::move(copy));
    }
    slots_.emplace_back(value, false);
    return slots_.size() - 1;
  }
  // A new unshared cell holding Nothing, made in place.
  uint64_t NewNothingSlot() {
    slots_.emplace_back();
    return slots_.size() - 1;
  }
  bool ValidSlot(uint64_t slot) const { return slot < slots_.size(); }
  Slot& At(uint64_t slot) { return slots_[slot]; }
  const Slot& At(uint64_t slot) const { return slots_[slot]; }

  // Calls f(name, slot) for every binding: the layout's names in index order, then the others
  // in table order.
  template <typename F>
  void ForEachName(F&& f) const {
    for (uint32_t at = 0; at < fixed_.size(); ++at) {
      if (fixed_[at] != kUnbound) f(layout_->NameAt(at), fixed_[at]);
    }
    names_.ForEach(f);
  }
  BigVector<Slot>& slots() { return slots_; }
  const BigVector<Slot>& slots() const { return slots_; }
  size_t heapSize() const { return slots_.size(); }

  // Empties the store but keeps its memory, for reuse by another call.
  void Clear() {
    layout_.reset();
    fixed_.clear();
    names_.Clear();
    slots_.clear();
    gcSize = 0;
  }
  size_t capacity() const { return slots_.capacity(); }

  // Cells that survived the last collection: the next one is due once the store has grown to
  // three times as many.
  uint64_t gcSize = 0;

 private:
  std::shared_ptr<const SlotLayout> layout_;
  std::vector<uint64_t> fixed_;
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
