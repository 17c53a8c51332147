// SlotLayout: the names one unit of code binds (a function body with its blocks, or a compiled
// text's root with its blocks), each at a fixed index of the store that runs the unit.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/name_table.h"
#include "base/symbols.h"

namespace vkr {

class SlotLayout {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // The index of the name, given to it on first sight.
  uint32_t Add(Sym name) {
    if (uint32_t at = Find(name); at != kNone) return at;
    const auto at = static_cast<uint32_t>(names_.size());
    names_.push_back(name);
    index_.Set(name, at);
    return at;
  }
  // The index of the name, or kNone when the unit never names it.
  uint32_t Find(Sym name) const {
    const uint64_t* at = index_.Find(name);
    return at ? static_cast<uint32_t>(*at) : kNone;
  }
  Sym NameAt(uint32_t at) const { return names_[at]; }
  uint32_t size() const { return static_cast<uint32_t>(names_.size()); }

  // A function body's "_return_", which its call reads back, and its return statements write,
  // without hashing the name; kNone in the layouts of other units.
  uint32_t return_at = kNone;
  // The name of the node the unit starts from: a function body's own node. The unit's actions
  // hold the layout, so whatever holds them holds this name too.
  std::string first_node;
  // The layout of the root of the text the unit was compiled with (null in that root's own
  // layout): a call in the unit of a name only the root binds finds it there by index (see
  // Action::root_type_slot) while the chain's root store is laid out for that root.
  std::shared_ptr<const SlotLayout> root;

  // Marks every name of the unit as bound below the root of a chain, the first time a store
  // below a root is laid out for the unit: its names are then bound there without each binding
  // marking its name again.
  void MarkNamesBelowRoot() const {
    if (names_marked_.load(std::memory_order_acquire)) return;
    for (Sym name : names_) MarkBoundBelowRoot(name);
    names_marked_.store(true, std::memory_order_release);
  }

 private:
  std::vector<Sym> names_;
  NameTable index_;
  mutable std::atomic<bool> names_marked_{false};
};

}  // namespace vkr
