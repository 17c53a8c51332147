// Lists that hold themselves: the watched buffers of each family and the pass that frees them.
#include "engine/list_cycles.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vkr {
namespace {

// Below this many watched buffers a family runs no pass.
constexpr size_t kFirstPass = 1024;

// A watched buffer is listed without being held, so its count stays exact; once its last view
// lets go it stays allocated as a dead entry until the list drops it.
struct Watched {
  ListBuffer* buffer;
  bool Alive() const { return !buffer->Dead(); }
};

struct FamilyWatch {
  std::weak_ptr<Family> family;
  std::vector<Watched> buffers;
  size_t next_pass = kFirstPass;
};

// Families are told apart by address; an ended family's watch is passed over once more and
// dropped when a new family takes its address. Lists never cross families by reference (pool
// workers and processes receive copies), so a family's pass reads only buffers of its own,
// while the family's turn is held.
struct Watches {
  std::mutex lock;
  std::unordered_map<const Family*, FamilyWatch> by_family;
};

Watches& AllWatches() {
  static Watches* watches = new Watches();  // never destroyed: it outlives every family
  return *watches;
}

// One pass over a set of watched buffers: a trial deletion. Every buffer and span run reachable
// from them through list and span members is a node; a node referred to more often than the
// other nodes refer to it is held from outside (a variable, a cell, a record being worked on),
// and so is every node it reaches. The other nodes only hold each other: their members are
// taken out, which frees them.
class CycleFinder {
 public:
  size_t Run(std::vector<Watched>& watched) {
    for (const Watched& w : watched) {
      if (w.Alive() && w.buffer->HoldsContainers()) {
        Enter(w.buffer, &w.buffer->members(), w.buffer->Holders());
      }
    }
    for (size_t n = 0; n < nodes_.size(); ++n) Edges(n, [this](size_t to) { ++nodes_[to].inner; });
    std::vector<size_t> live;
    for (size_t n = 0; n < nodes_.size(); ++n) {
      if (nodes_[n].uses > nodes_[n].inner) MarkLive(n, live);
    }
    while (!live.empty()) {
      const size_t n = live.back();
      live.pop_back();
      Edges(n, [&](size_t to) { MarkLive(to, live); });
    }
    std::vector<BigVector<Value>> taken;
    for (Node& node : nodes_) {
      if (!node.live) taken.emplace_back(std::move(*node.items));
    }
    const size_t freed = taken.size();
    taken.clear();  // the cycles' members go, and with them the buffers and runs
    std::erase_if(watched, [](const Watched& w) {
      if (!w.Alive()) {
        delete w.buffer;
        return true;
      }
      if (w.buffer->HoldsContainers()) return false;
      w.buffer->watched = false;  // it holds no container now
      return true;
    });
    return freed;
  }

 private:
  struct Node {
    BigVector<Value>* items;
    long uses;
    long inner = 0;
    bool live = false;
  };

  // Adds a node when first met; nodes are discovered transitively from the watched buffers.
  size_t Enter(const void* storage, BigVector<Value>* items, long uses) {
    auto [it, added] = index_.emplace(storage, nodes_.size());
    if (!added) return it->second;
    nodes_.push_back(Node{items, uses});
    // The members of the new node are walked by the loop over nodes_, never by recursion.
    return it->second;
  }

  // The node a member refers to, entering it when new; false for members that hold nothing
  // that could lead back.
  bool Target(const Value& member, size_t* to) {
    if (member.Is(Kind::List)) {
      ListBuffer* buf = member.AsList().buf.get();
      if (!buf || !buf->HoldsContainers()) return false;
      *to = Enter(buf, &buf->members(), buf->Holders());
      return true;
    }
    if (member.Is(Kind::Span)) {
      // Elements are all of the span's kind: only spans of lists or spans can lead back, and
      // their runs always store their elements.
      const Span& span = member.AsSpan();
      if (span.Dtype != Kind::List && span.Dtype != Kind::Span) return false;
      const std::shared_ptr<SpanRun>& run = span.run;
      if (!run || run->items.empty()) return false;
      *to = Enter(run.get(), &run->items, run.use_count());
      return true;
    }
    return false;
  }

  template <typename Visit>
  void Edges(size_t n, Visit visit) {
    BigVector<Value>& items = *nodes_[n].items;
    for (const Value& member : items) {
      size_t to = 0;
      if (Target(member, &to)) visit(to);
    }
  }

  void MarkLive(size_t n, std::vector<size_t>& live) {
    if (nodes_[n].live) return;
    nodes_[n].live = true;
    live.push_back(n);
  }

  std::unordered_map<const void*, size_t> index_;
  std::vector<Node> nodes_;
};

size_t PassOver(FamilyWatch& watch) {
  const size_t freed = CycleFinder().Run(watch.buffers);
  watch.next_pass = std::max(kFirstPass, 2 * watch.buffers.size());
  return freed;
}

// The watch of the caller's family; an ended family found at its address is passed over first.
FamilyWatch& WatchOf(Watches& all, Interpreter& in) {
  FamilyWatch& watch = all.by_family[in.family.get()];
  if (watch.family.expired()) {
    if (!watch.buffers.empty()) PassOver(watch);
    for (const Watched& w : watch.buffers) w.buffer->watched = false;  // freed as any other now
    watch.buffers.clear();
    watch.family = in.family;
  }
  return watch;
}

// Families that ended leave buffers that only cycles still hold.
void PassOverEndedFamilies(Watches& all) {
  for (auto it = all.by_family.begin(); it != all.by_family.end();) {
    FamilyWatch& watch = it->second;
    if (watch.family.expired()) PassOver(watch);
    it = watch.family.expired() && watch.buffers.empty() ? all.by_family.erase(it) : std::next(it);
  }
}

}  // namespace

void WatchList(Interpreter& in, const List& list) {
  if (!in.family) return;
  Watches& all = AllWatches();
  std::lock_guard<std::mutex> hold(all.lock);
  FamilyWatch& watch = WatchOf(all, in);
  list.buf->watched = true;
  watch.buffers.push_back(Watched{list.buf.get()});
  if (watch.buffers.size() < watch.next_pass) return;
  PassOver(watch);
  PassOverEndedFamilies(all);
}

size_t FreeListCycles(Interpreter& in) {
  if (!in.family) return 0;
  Watches& all = AllWatches();
  std::lock_guard<std::mutex> hold(all.lock);
  return PassOver(WatchOf(all, in));
}

}  // namespace vkr
