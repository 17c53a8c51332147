// SlotLayout: the names one unit of code binds (a function body with its blocks, or a compiled
// text's root with its blocks), each at a fixed index of the store that runs the unit.
#pragma once
#include <cstdint>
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

 private:
  std::vector<Sym> names_;
  NameTable index_;
};

}  // namespace vkr
