// The compacting collector: keeps the cells that names reach and rewrites references to them.
#include "engine/collector.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {
namespace {

// A store never collects below this many cells: small stores stay cheap to run.
constexpr size_t kCollectFloor = 4096;

class Compactor {
 public:
  explicit Compactor(Interpreter& in)
      : in_(in), old_(*in.V), remap_(old_.slots().size(), kUnmoved) {}

  std::unique_ptr<Vars> Run() {
    auto fresh = std::make_unique<Vars>();
    fresh_ = fresh.get();
    for (const auto& [name, slot] : old_.names()) {
      if (IsTempSym(name)) continue;  // temporaries never survive a collection
      fresh_->Bind(name, Move(slot));
    }
    while (!pending_.empty()) {
      uint64_t cell = pending_.back();
      pending_.pop_back();
      Value held = fresh_->At(cell).value;  // a copy: moving members grows the new store
      Scan(held);
    }
    RewriteIds();
    fresh_->gcMax = old_.gcMax;
    fresh_->gcSize = fresh_->heapSize();
    return fresh;
  }

 private:
  static constexpr uint64_t kUnmoved = ~uint64_t{0};

  // Carries one old cell into the new store once; shared cells stay shared.
  uint64_t Move(uint64_t old) {
    if (old >= remap_.size()) return old;
    if (remap_[old] != kUnmoved) return remap_[old];
    const Slot& slot = old_.At(old);
    uint64_t moved = fresh_->NewSlot(slot.value, slot.shared);
    remap_[old] = moved;
    pending_.push_back(moved);
    return moved;
  }

  VkrPtr MoveRef(const VkrPtr& ref) {
    if (ref.Id != in_.Id) return ref;  // another interpreter's cell: not ours to move
    return VkrPtr{Move(ref.Addr), ref.Id};
  }

  // Rewrites the members a value holds. Buffers and maps are shared between views, so each is
  // rewritten in place once (a buffer up to the longest view seen), which keeps views sharing.
  void Scan(const Value& v) {
    switch (v.kind()) {
      case Kind::List: ScanList(v.AsList()); break;
      case Kind::Pair: ScanPair(v.AsPair()); break;
      case Kind::Span: ScanSpan(v.AsSpan()); break;
      default: break;
    }
  }

  void ScanList(const List& list) {
    if (!list.buf) return;
    size_t& done = lists_[list.buf.get()];
    for (size_t i = done; i < list.len && i < list.buf->items.size(); ++i) {
      list.buf->items[i] = MoveRef(list.buf->items[i]);
    }
    if (list.len > done) done = list.len;
  }

  void ScanPair(const Pair& pair) {
    if (!pair.map || !pairs_.insert(pair.map.get()).second) return;
    for (auto& entry : pair.map->entries) entry.second = MoveRef(entry.second);
  }

  void ScanSpan(const Span& span) {
    if (!span.run || !runs_.insert(span.run.get()).second) return;
    for (const Value& element : span.run->items) Scan(element);
  }

  // An id does not keep its target alive: one whose cell was dropped becomes a null reference.
  void RewriteIds() {
    for (Slot& slot : fresh_->slots()) {
      if (!slot.value.Is(Kind::Id)) continue;
      const VkrPtr& ref = slot.value.AsId();
      if (ref.Id != in_.Id) continue;
      bool kept = ref.Addr < remap_.size() && remap_[ref.Addr] != kUnmoved;
      slot.value = Value(kept ? VkrPtr{remap_[ref.Addr], in_.Id} : VkrPtr{});
    }
  }

  Interpreter& in_;
  Vars& old_;
  Vars* fresh_ = nullptr;
  std::vector<uint64_t> remap_;
  std::vector<uint64_t> pending_;
  std::unordered_map<const ListBuffer*, size_t> lists_;
  std::unordered_set<const PairMap*> pairs_;
  std::unordered_set<const SpanRun*> runs_;
};

// Collections are amortised: a store is compacted when it has doubled since the cells that
// survived the last collection (never below the floor), so the total work stays linear in the
// allocations. The step count collects early only when garbage has clearly piled up.
bool CollectionDue(const Vars& v) {
#ifdef VELKARO_GC_STRESS
  return true;
#endif
  size_t size = v.heapSize();
  if (v.collectSoon) return true;
  size_t live = v.gcSize;
  if (size >= std::max(kCollectFloor, 2 * live)) return true;
  bool steps_due = v.gcMax > 0 && v.gcCycle >= v.gcMax;
  return steps_due && size - live >= live / 4 + kCollectFloor / 4;
}

}  // namespace

void Collect(Interpreter& in) {
  std::unique_ptr<Vars> fresh = Compactor(in).Run();
  in.V = std::move(fresh);
}

void GCE(Interpreter& in) {
  Vars& v = *in.V;
  ++v.gcCycle;
  if (!CollectionDue(v)) return;
  Collect(in);
}

}  // namespace vkr
