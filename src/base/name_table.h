// NameTable: a small open-addressing hash map from interned name to slot number.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/symbols.h"

namespace vkr {

// Variable lookups are the engine's most frequent operation, so names live in one flat array of
// (key, slot) pairs probed linearly: no node allocation, one cache line for most lookups.
class NameTable {
 public:
  // A table takes no memory until its first name: most stores of calls never bind one by name.
  NameTable() = default;

  const uint64_t* Find(Sym name) const {
    if (entries_.empty()) return nullptr;
    uint32_t key = name + 1;
    size_t mask = entries_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      const Entry& e = entries_[i];
      if (e.key == key) return &e.slot;
      if (e.key == kEmpty) return nullptr;
    }
  }

  void Set(Sym name, uint64_t slot) {
    if (entries_.empty()) Reset(8);
    if ((used_ + 1) * 4 > entries_.size() * 3) Grow();
    uint32_t key = name + 1;
    size_t mask = entries_.size() - 1;
    size_t tomb = SIZE_MAX;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Entry& e = entries_[i];
      if (e.key == key) {
        e.slot = slot;
        return;
      }
      if (e.key == kTomb && tomb == SIZE_MAX) tomb = i;
      if (e.key == kEmpty) {
        size_t at = tomb != SIZE_MAX ? tomb : i;
        if (at == i) ++used_;
        entries_[at] = Entry{key, slot};
        ++size_;
        return;
      }
    }
  }

  void Erase(Sym name) {
    if (entries_.empty()) return;
    uint32_t key = name + 1;
    size_t mask = entries_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Entry& e = entries_[i];
      if (e.key == key) {
        e.key = kTomb;
        --size_;
        return;
      }
      if (e.key == kEmpty) return;
    }
  }

  size_t size() const { return size_; }

  // Removes every binding; keeps the table's room unless it grew big.
  void Clear() {
    if (used_ == 0) return;  // nothing bound since the last clear: a pooled store taken twice
    if (entries_.size() > kKeptCapacity) {
      Reset(8);
    } else {
      std::fill(entries_.begin(), entries_.end(), Entry{});
      used_ = 0;
      size_ = 0;
    }
  }

  // Iterates the bindings as (name, slot) pairs, in table order.
  class Iterator {
   public:
    Iterator(const NameTable* t, size_t i) : t_(t), i_(i) { Skip(); }
    std::pair<Sym, uint64_t> operator*() const {
      const Entry& e = t_->entries_[i_];
      return {static_cast<Sym>(e.key - 1), e.slot};
    }
    Iterator& operator++() {
      ++i_;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    void Skip() {
      while (i_ < t_->entries_.size() &&
             (t_->entries_[i_].key == kEmpty || t_->entries_[i_].key == kTomb)) {
        ++i_;
      }
    }
    const NameTable* t_;
    size_t i_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, entries_.size()); }

  // Calls f(name, slot) for every binding, in table order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Entry& e : entries_) {
      if (e.key != kEmpty && e.key != kTomb) f(static_cast<Sym>(e.key - 1), e.slot);
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kTomb = UINT32_MAX;
  static constexpr size_t kKeptCapacity = 256;
  struct Entry {
    uint32_t key = kEmpty;
    uint64_t slot = 0;
  };

  static size_t Hash(uint32_t key) { return (key * 0x9E3779B1u) >> 7; }

  void Reset(size_t capacity) {
    entries_.assign(capacity, Entry{});
    used_ = 0;
    size_ = 0;
  }

  void Grow() {
    std::vector<Entry> old = std::move(entries_);
    size_t capacity = size_ * 4 >= old.size() ? old.size() * 2 : old.size();
    Reset(capacity);
    for (const Entry& e : old) {
      if (e.key != kEmpty && e.key != kTomb) Set(static_cast<Sym>(e.key - 1), e.slot);
    }
  }

  std::vector<Entry> entries_;
  size_t used_ = 0;  // entries not empty (live or tombstones)
  size_t size_ = 0;  // live entries
};

}  // namespace vkr
