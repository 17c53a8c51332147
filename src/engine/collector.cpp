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
#include "value/span.h"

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
    fresh_->AdoptLayout(old_.shared_layout());
    old_.ForEachName([&](Sym name, uint64_t slot) {
      // Temporaries do not survive a collection, except while loaded code runs inside a line
      // that still needs its own.
      if (IsTempSym(name) && in_.loads_running == 0) return;
      fresh_->Bind(name, Move(slot, fresh_->FreshCellOf(name)));
    });
    // Cells and list buffers met are visited from work lists, not by recursion, so nesting of
    // any depth costs no native stack.
    while (!pending_.empty() || !pending_lists_.empty()) {
      if (!pending_lists_.empty()) {
        ListBuffer* buffer = pending_lists_.back();
        pending_lists_.pop_back();
        VisitMembers(*buffer);
        continue;
      }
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
    // List members visited count toward the next collection's distance, a quarter as much as a
    // cell (a visit reads a member where a move copies a cell), so that a store of few cells
    // holding big lists of pairs or lists is not walked again at every few thousand new cells.
    fresh_->gcSize = fresh_->heapSize() + members_visited_ / 4;
    return fresh;
  }

 private:
  static constexpr uint64_t kUnmoved = ~uint64_t{0};

  // Carries one old cell into the new store once; shared cells stay shared. A cell bound to a name
  // of the layout goes into the cell the new store made for that name (`made`), when it has one.
  uint64_t Move(uint64_t old, uint64_t made = Vars::kUnbound) {
    if (old >= remap_.size()) return old;
    if (remap_[old] != kUnmoved) return remap_[old];
    // The old store is dropped after the collection, so its values are moved, not copied.
    Slot& slot = old_.At(old);
    Kind kind = slot.value.kind();
    uint64_t moved = made;
    if (made == Vars::kUnbound) {
      moved = fresh_->NewSlot(std::move(slot.value), slot.shared);
    } else {
      fresh_->At(made) = Slot(std::move(slot.value), slot.shared);
    }
    remap_[old] = moved;
    if (kind == Kind::List || kind == Kind::Pair || kind == Kind::Span) pending_.push_back(moved);
    return moved;
  }

  VkrPtr MoveRef(const VkrPtr& ref) {
    if (!in_.HasId(ref.Id)) return ref;  // another interpreter's cell: not ours to move
    return VkrPtr{Move(ref.Addr()), ref.Id};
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

  // A list's members are values in its buffer: they stay where they are, and only the cells
  // they lead to (through pairs, and lists and spans holding pairs) are moved. A buffer is
  // visited once, whole, past every view's end too, since views in other stores may reach
  // further; one whose members never referred to anything is not visited at all.
  void ScanList(const List& list) {
    ListBuffer* buffer = list.buf.get();
    if (!buffer || !buffer->HoldsReferences() || !lists_.insert(buffer).second) return;
    pending_lists_.push_back(buffer);
  }

  void VisitMembers(ListBuffer& buffer) {
    bool refers = false;
    for (Value& member : buffer.members()) {
      switch (member.kind()) {
        case Kind::Id: member_ids_.push_back(&member); break;
        case Kind::List:
        case Kind::Pair:
        case Kind::Span: Scan(member); break;
        default: continue;
      }
      refers = true;
    }
    members_visited_ += buffer.items().size();
    if (!refers) buffer.ClearReferences();
  }

  void ScanPair(const Pair& pair) {
    if (!pair.map || !pairs_.insert(pair.map.get()).second) return;
    for (auto& entry : pair.map->entries) entry.second = MoveRef(entry.second);
  }

  // Elements are all of the span's kind: only spans of lists, pairs and spans lead to cells.
  // Their runs always store their elements; runs of other kinds (ranges among them, whose
  // elements may be computed) are not read.
  void ScanSpan(const Span& span) {
    if (!RunAlwaysStored(span.Dtype)) return;
    if (!span.run || !runs_.insert(span.run.get()).second) return;
    for (const Value& element : span.run->items) Scan(element);
  }

  // An id does not keep its target alive: one whose cell was dropped becomes a null reference.
  // Ids held in cells and ids held as list members alike.
  void RewriteIds() {
    for (Slot& slot : fresh_->slots()) RewriteId(slot.value);
    for (Value* member : member_ids_) RewriteId(*member);
  }

  void RewriteId(Value& v) {
    if (!v.Is(Kind::Id)) return;
    const VkrPtr& ref = v.AsId();
    if (!in_.HasId(ref.Id)) return;
    bool kept = ref.Addr() < remap_.size() && remap_[ref.Addr()] != kUnmoved;
    v = Value(kept ? VkrPtr{remap_[ref.Addr()], in_.Id()} : VkrPtr{});
  }

  Interpreter& in_;
  Vars& old_;
  Vars* fresh_ = nullptr;
  std::vector<uint64_t> remap_;
  std::vector<uint64_t> pending_;
  std::unordered_set<const ListBuffer*> lists_;
  std::vector<ListBuffer*> pending_lists_;
  std::vector<Value*> member_ids_;
  size_t members_visited_ = 0;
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
