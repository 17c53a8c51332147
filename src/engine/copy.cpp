// Deep copies of lists and pairs between interpreters, and the copy of a whole interpreter.
#include "engine/copy.h"

#include <unordered_map>
#include <vector>

#include "engine/library.h"
#include "engine/list_cycles.h"

namespace vkr {
namespace {

// One deep copy: containers already copied map to their copies, so shared and cyclic members
// stay shared and cyclic in the receiving store. A container's copy is made empty when it is first
// met and filled from a work list, not by recursion, so nesting of any depth costs memory in
// proportion to the data and never the native stack.
class Copier {
 public:
  Copier(Interpreter& dst, const Interpreter& src) : dst_(dst), src_(src) {}

  List CopyListValue(const List& list) {
    List copy = ListShell(list);
    Drain();
    return copy;
  }

  Pair CopyPairValue(const Pair& pair) {
    Pair copy = PairShell(pair);
    Drain();
    return copy;
  }

  Value CopyAny(const Value& v) {
    if (v.Is(Kind::List)) return Value(CopyListValue(v.AsList()));
    if (v.Is(Kind::Pair)) return Value(CopyPairValue(v.AsPair()));
    return v;
  }

 private:
  // A container whose copy exists but whose members are still to be copied into it.
  struct Fill {
    List from_list, to_list;
    Pair from_pair, to_pair;
  };

  // The copy of a list, empty members and all, registered so a second meeting finds it.
  List ListShell(const List& list) {
    if (!list.buf) return List{};
    const size_t length = list.size();
    auto key = std::make_pair(static_cast<const void*>(list.buf.get()), length);
    if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    auto buffer = MakeRef<ListBuffer>(length);
    for (size_t i = 0; i < length; ++i) buffer->Add(Value(Noth{}));
    List copy(std::move(buffer), length);
    lists_.emplace(key, copy);
    if (length > 0) work_.push_back(Fill{list, copy, {}, {}});
    return copy;
  }

  Pair PairShell(const Pair& pair) {
    if (!pair.map) return Pair::New();
    if (auto it = pairs_.find(pair.map.get()); it != pairs_.end()) return it->second;
    Pair copy = Pair::New();
    pairs_.emplace(pair.map.get(), copy);
    if (pair.map->size() > 0) work_.push_back(Fill{{}, {}, pair, copy});
    return copy;
  }

  // Copies members until every container met has been filled.
  void Drain() {
    while (!work_.empty()) {
      Fill fill = std::move(work_.back());
      work_.pop_back();
      if (fill.from_list.buf) {
        for (size_t i = 0; i < fill.from_list.size(); ++i) {
          fill.to_list.Set(i, Member(fill.from_list[i]));
        }
        // A copy of a list that holds itself holds itself.
        NoteListMembers(dst_, fill.to_list);
      } else {
        // The copy starts empty and the keys are distinct: each is added as it is.
        const PairMap& from = *fill.from_pair.map;
        PairMap& to = *fill.to_pair.map;
        to.entries.reserve(from.size());
        for (const auto& [key, ref] : from.entries) to.Add(key, dst_.NewRefCell(Member(ref)));
      }
    }
  }

  // A pair member's value as it arrives; a reference to no cell gives Nothing.
  Value Member(const VkrPtr& ref) {
    const Slot* slot = src_.RefSlot(ref);
    return slot ? Member(slot->value) : Value(Noth{});
  }

  // A member's value as it arrives: containers copied (filled later), ids and spans Nothing.
  Value Member(const Value& v) {
    switch (v.kind()) {
      case Kind::List: return Value(ListShell(v.AsList()));
      case Kind::Pair: return Value(PairShell(v.AsPair()));
      case Kind::Id:
      case Kind::Span: return Value(Noth{});
      default: return v;
    }
  }

  struct KeyHash {
    size_t operator()(const std::pair<const void*, size_t>& k) const {
      return std::hash<const void*>()(k.first) ^ (k.second * 0x9e3779b97f4a7c15ULL);
    }
  };

  Interpreter& dst_;
  const Interpreter& src_;
  std::vector<Fill> work_;
  std::unordered_map<std::pair<const void*, size_t>, List, KeyHash> lists_;
  std::unordered_map<const void*, Pair> pairs_;
};

}  // namespace

List CopyList(Interpreter& dst, const List& list, const Interpreter& src) {
  return Copier(dst, src).CopyListValue(list);
}

Pair CopyPair(Interpreter& dst, const Pair& pair, const Interpreter& src) {
  return Copier(dst, src).CopyPairValue(pair);
}

Value CopyValue(Interpreter& dst, const Value& value, const Interpreter& src) {
  return Copier(dst, src).CopyAny(value);
}

void Copy2(Interpreter& dst, const Interpreter& src) {
  dst.IgnoreErr = src.IgnoreErr;
  dst.Code = src.Code;
  dst.File = src.File;
  SeedBuiltins(dst);
  Copier copier(dst, src);
  src.V->ForEachName([&](Sym name, uint64_t slot) {
    const Value& v = src.V->At(slot).value;
    if (v.Is(Kind::Span)) return;  // a span's elements belong to the store it was made in
    dst.Save(name, copier.CopyAny(v));
  });
}

std::shared_ptr<Interpreter> Copy(const Interpreter& src) {
  auto copy = Interpreter::NewBare();
  Copy2(*copy, src);
  return copy;
}

}  // namespace vkr
