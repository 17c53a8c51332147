// The compacting collector: keeps the cells that names reach and rewrites references to them.
#include "engine/collector.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "engine/interpreter.h"

namespace vkr {
namespace {

class Compactor {
 public:
  explicit Compactor(Interpreter& in)
      : in_(in), old_(*in.V), remap_(old_.slots().size(), kUnmoved) {}

  std::unique_ptr<Vars> Run() {
    auto fresh = std::make_unique<Vars>();
    fresh_ = fresh.get();
    // Room for every cell surviving, so the new store never grows (and copies itself) midway;
    // pages past the survivors are never touched, so the spare room costs no memory.
    fresh_->slots().reserve(old_.slots().size());
    fresh_->UseLayout(old_.shared_layout());
    old_.ForEachName([&](Sym name, uint64_t slot) {
      // Temporaries do not survive a collection, except while loaded code runs inside a line
      // that still needs its own.
      if (IsTempSym(name) && in_.loads_running == 0) return;
      fresh_->Bind(name, Move(slot));
    });
    while (!pending_.empty()) {
      uint64_t cell = pending_.back();
      pending_.pop_back();
      // Only the container's handle is copied: moving its members grows the new store.
      const Value& held = fresh_->At(cell).value;
      switch (held.kind()) {
        case Kind::List: ScanList(List(held.AsList())); break;
        case Kind::Pair: ScanPair(Pair(held.AsPair())); break;
        case Kind::Span: ScanSpan(Span(held.AsSpan())); break;
        default: break;
      }
    }
    RewriteIds();
    fresh_->gcSize = fresh_->heapSize();
    return fresh;
  }

 private:
  static constexpr uint64_t kUnmoved = ~uint64_t{0};

  // Carries one old cell into the new store once; shared cells stay shared.
  uint64_t Move(uint64_t old) {
    if (old >= remap_.size()) return old;
    if (remap_[old] != kUnmoved) return remap_[old];
    // The old store is dropped after the collection, so its values are moved, not copied.
    Slot& slot = old_.At(old);
    Kind kind = slot.value.kind();
    uint64_t moved = fresh_->NewSlot(std::move(slot.value), slot.shared);
    remap_[old] = moved;
    if (kind == Kind::List || kind == Kind::Pair || kind == Kind::Span) pending_.push_back(moved);
    return moved;
  }

  VkrPtr MoveRef(const VkrPtr& ref) {
    if (!in_.HasId(ref.Id)) return ref;  // another interpreter's cell: not ours to move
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
      if (!in_.HasId(ref.Id)) continue;
      bool kept = ref.Addr < remap_.size() && remap_[ref.Addr] != kUnmoved;
      slot.value = Value(kept ? VkrPtr{remap_[ref.Addr], in_.Id()} : VkrPtr{});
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

// With VELKARO_GC_STATS set, the processor time spent collecting and the program's whole
// processor time are written to standard error at exit, for the benchmarks that check
// collections stay amortised. Processor time, not elapsed time, so that other programs sharing
// the machine do not blur the share.
class CollectionClock {
 public:
  CollectionClock() {
    if (std::getenv("VELKARO_GC_STATS")) {
      std::atexit([] {
        std::fputs(Format(msg::kCollectionTotals,
                          static_cast<unsigned long long>(Clock().count.load()),
                          static_cast<double>(Clock().nanos.load()) / 1e9, ProcessSeconds())
                       .c_str(),
                   stderr);
      });
    }
  }
  static CollectionClock& Clock() {
    static CollectionClock* clock = new CollectionClock();
    return *clock;
  }
  static uint64_t ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
  }
  static double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> nanos{0};
};

}  // namespace

void Collect(Interpreter& in) {
  const uint64_t started = CollectionClock::ThreadNanos();
  std::unique_ptr<Vars> fresh = Compactor(in).Run();
  in.V = std::move(fresh);
  CollectionClock& clock = CollectionClock::Clock();
  clock.count.fetch_add(1, std::memory_order_relaxed);
  clock.nanos.fetch_add(CollectionClock::ThreadNanos() - started, std::memory_order_relaxed);
}

void GCE(Interpreter& in) {
  if (CollectionDue(*in.V)) Collect(in);
}

}  // namespace vkr
