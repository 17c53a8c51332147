// The variable store of one interpreter: names bound to slots, each slot a cell holding a value.
#pragma once
#include <algorithm>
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
  // A layout index whose name this store never bound: its cell was made with the layout (see
  // AdoptLayout), holds Nothing and is reached by nothing, so the first binding takes it.
  static constexpr uint64_t kFresh = kUnbound - 1;

  // The slot bound to the name in this store, or nullptr.
  const uint64_t* Find(Sym name) const {
    if (layout_) {
      if (uint32_t at = layout_->Find(name); at != SlotLayout::kNone) return FindAt(at);
    }
    return FindByName(name);
  }
  // The slot bound to a name that is not one of the layout's, or nullptr.
  const uint64_t* FindByName(Sym name) const {
    return names_.size() == 0 ? nullptr : names_.Find(name);
  }
  // The slot bound to the name at the layout's index, or nullptr.
  const uint64_t* FindAt(uint32_t at) const { return fixed_[at] >= kFresh ? nullptr : &fixed_[at]; }
  // Binds the layout index to the cell made for it with the layout, when the name was never
  // bound here; gives that cell (holding Nothing), or nullptr when the name needs a new cell.
  Slot* BindFresh(uint32_t at) {
    if (fixed_[at] != kFresh) return nullptr;
    fixed_[at] = fresh_base_ + at;
    return &slots_[fixed_[at]];
  }
  // The cell made for the name with the layout, when the name is the layout's and was never
  // bound here, else kUnbound. The collector moves a name's cell there.
  uint64_t FreshCellOf(Sym name) const {
    if (!layout_) return kUnbound;
    const uint32_t at = layout_->Find(name);
    return at != SlotLayout::kNone && fixed_[at] == kFresh ? fresh_base_ + at : kUnbound;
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
  // before its block runs), whose bindings of the unit's names move to their indices. A cell is
  // made for each of the unit's other names at once, in one block, so that binding a name (every
  // temporary of a call is bound afresh) finds its cell ready.
  void AdoptLayout(std::shared_ptr<const SlotLayout> layout) {
    if (layout_ || !layout) return;
    layout_ = std::move(layout);
    fixed_.assign(layout_->size(), kFresh);
    MakeFreshCells();
    if (names_.size() == 0) return;
    for (uint32_t at = 0; at < fixed_.size(); ++at) {
      const Sym name = layout_->NameAt(at);
      if (const uint64_t* slot = names_.Find(name)) {
        fixed_[at] = *slot;
        names_.Erase(name);
      }
    }
  }
  // Lays an emptied store out for a call of the unit. A store kept from a call of the same unit
  // is ready as it is (Reset made its cells again); any other is emptied and laid out afresh.
  void LayOutForCall(const std::shared_ptr<const SlotLayout>& layout) {
    if (layout_ == layout) return;
    Clear();
    AdoptLayout(layout);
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
      if (fixed_[at] < kFresh) f(layout_->NameAt(at), fixed_[at]);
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
    fresh_base_ = 0;
  }
  // Empties the store for another call of the same unit: the layout stays, and every name of it
  // gets a fresh cell again (the cells made for the layout are emptied in place).
  void Reset() {
    names_.Clear();
    gcSize = 0;
    const size_t made = fixed_.size();
    if (!layout_ || fresh_base_ != 0 || slots_.size() < made) {
      slots_.clear();
      fresh_base_ = 0;
      if (layout_) {
        std::fill(fixed_.begin(), fixed_.end(), kFresh);
        MakeFreshCells();
      }
      return;
    }
    if (slots_.size() != made) slots_.resize(made);
    // A made cell whose index is still fresh was never written: only those of the names bound
    // (a call binds those of the path it took) are emptied.
    Slot* cells = slots_.data();
    uint64_t* fixed = fixed_.data();
    for (size_t at = 0; at < made; ++at) {
      if (fixed[at] == kFresh) continue;
      fixed[at] = kFresh;
      cells[at].value.Clear();
      cells[at].shared = false;
    }
  }
  size_t capacity() const { return slots_.capacity(); }

  // Cells that survived the last collection: the next one is due once the store has grown to
  // three times as many.
  uint64_t gcSize = 0;

 private:
  void MakeFreshCells() {
    fresh_base_ = slots_.size();
    slots_.resize(fresh_base_ + fixed_.size());
  }

  std::shared_ptr<const SlotLayout> layout_;
  std::vector<uint64_t> fixed_;
  uint64_t fresh_base_ = 0;  // the cell of layout index 0 among the cells made with the layout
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
