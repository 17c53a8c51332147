// Operations on lists and pairs: appending, keys, indexing, nested assignment.
#include "engine/containers.h"

#include "base/format.h"
#include "base/messages.h"
#include "engine/list_cycles.h"
#include "engine/text_form.h"

namespace vkr {

void ListAppend(List& list, Interpreter& in, Value value) {
  list.Append(std::move(value));
  NoteListMembers(in, list);
}

void PairAppend(Pair& pair, Interpreter& in, Value member, const Value& key) {
  const ValueKey held(in, key);
  const VkrPtr cell = in.NewRefCell(std::move(member));
  if (VkrPtr* entry = pair.map->Find(held.view())) {
    *entry = cell;
  } else {
    pair.map->Add(held.Owned(), cell);
  }
}

void WritePairMember(Interpreter& in, PairMap& map, const ValueKey& key, const Value& value) {
  VkrPtr* member = map.Find(key.view());
  if (Slot* cell = RewritableMemberCell(in, map, member)) {
    cell->value = value;
    return;
  }
  const VkrPtr cell = in.NewRefCell(value);  // `member` points into the map, which this leaves
  if (member) {
    *member = cell;
  } else {
    map.Add(key.Owned(), cell);
  }
}

// A new buffer can't hold itself: nothing refers to it yet, so it needs no watching.
List MakeList(Interpreter&, const std::vector<Value>& values) {
  List list;
  for (const Value& v : values) list.Append(v);
  return list;
}

List AppendedList(std::vector<Value> values) {
  if (values.empty()) return List{};
  Ref<ListBuffer> buffer = AppendedBuffer(values.size());
  for (Value& value : values) buffer->Add(std::move(value));
  return List(std::move(buffer), values.size());
}

Ref<ListBuffer> AppendedBuffer(size_t count) {
  // List::Append starts a buffer at four members and doubles it whenever it is full.
  size_t capacity = 4;
  while (capacity < count) capacity *= 2;
  return MakeRef<ListBuffer>(capacity);
}

void ValueKey::KeyOther(const Interpreter& in, const Value& key) {
  const Kind kind = key.kind();
  switch (kind) {
    case Kind::Int:
      if (key.IsSmallInt()) {
        view_ = PairKeyView::Number(kind, key.SmallIntValue());
        return;
      }
      if (key.AsInt().FitsInt64()) {
        view_ = PairKeyView::Number(kind, key.AsInt().Low64());
        return;
      }
      printed_ = IntText(key.AsInt());
      break;
    case Kind::Bool: view_ = PairKeyView::Number(kind, key.AsBool() ? 1 : 0); return;
    case Kind::Byte: view_ = PairKeyView::Number(kind, key.AsByte()); return;
    case Kind::Float: printed_ = FloatText(key.AsFloat()); break;
    case Kind::List: printed_ = ListString(key.AsList(), in); break;
    case Kind::Pair: printed_ = PairString(key.AsPair(), in); break;
    case Kind::Func: printed_ = "func." + key.AsFunc()->Name; break;
    default: break;
  }
  view_ = PairKeyView::Text(kind, printed_ ? std::string_view(*printed_) : std::string_view());
}

PairKey ValueKey::Owned() const {
  if (value_.Is(Kind::Str)) return PairKey(view_, value_.AsStrRecord());
  return PairKey(view_);
}

namespace {

// An int index as the signed number of its low 64 bits, counted from the end when negative.
int64_t AdjustIndex(const Int& index, size_t length) {
  int64_t i = index.Low64();
  if (i < 0) i += static_cast<int64_t>(length);
  return i;
}

IndexResult IndexListDepth(Interpreter& in, const List& list, const Value& index, int depth) {
  if (index.Is(Kind::Int)) {
    int64_t i = AdjustIndex(index.AsInt(), list.size());
    if (i < 0 || static_cast<uint64_t>(i) >= list.size()) return {Value(), msg::kImpossibleIndex};
    return {ReadMember(list[static_cast<size_t>(i)]), ""};
  }
  if (index.Is(Kind::List)) {
    if (depth > 1000) return {Value(), msg::kImpossibleIndex};  // an index list that holds itself
    const List& picks = index.AsList();
    List result;
    for (size_t k = 0; k < picks.size(); ++k) {
      IndexResult one = IndexListDepth(in, list, ReadMember(picks[k]), depth + 1);
      if (!one.error.empty()) return one;
      ListAppend(result, in, std::move(one.value));
    }
    return {Value(std::move(result)), ""};
  }
  return {Value(), msg::kUnsupportedIndexType};
}

std::string Unsupported(Kind kind) { return Format(msg::kUnsupportedTarget, KindName(kind)); }

// The path: `steps` indices, of which `step` is the next one, and the interpreter whose store
// takes new member cells.
struct Path {
  const Value* indices;
  size_t steps;
  Interpreter& home;
};

std::string DeepAssignFrom(Interpreter& in, const Value& target, const Value& value, Path path,
                           size_t step);

// Continues into a member as reading it gives it (a copy of a list or pair record shares the
// members with the one in the container).
std::string DeepAssignInto(Interpreter& in, const Value& inner, const Value& value, Path path,
                           size_t step) {
  if (!inner.Is(Kind::List) && !inner.Is(Kind::Pair)) return Unsupported(inner.kind());
  return DeepAssignFrom(in, inner, value, path, step);
}

std::string DeepAssignFrom(Interpreter& in, const Value& target, const Value& value, Path path,
                           size_t step) {
  const Value& index = path.indices[step];
  bool last = step + 1 == path.steps;
  if (target.Is(Kind::List)) {
    const List& list = target.AsList();
    if (!index.Is(Kind::Int)) return "";  // a non-int index into a list changes nothing
    int64_t i = AdjustIndex(index.AsInt(), list.size());
    if (i < 0 || static_cast<uint64_t>(i) >= list.size()) {
      return Format(msg::kImpossibleListIndex, static_cast<long long>(i),
                    static_cast<long long>(list.size()));
    }
    if (last) {
      list.buf->Put(static_cast<size_t>(i), value);  // in place: every view covering it sees it
      NoteListMembers(in, list);
      return "";
    }
    return DeepAssignInto(in, ReadMember(list[static_cast<size_t>(i)]), value, path, step + 1);
  }
  if (target.Is(Kind::Pair)) {
    const Pair& pair = target.AsPair();
    const ValueKey key(in, index);
    if (last) {
      WritePairMember(path.home, *pair.map, key, value);
      return "";
    }
    const VkrPtr* member = pair.map->Find(key.view());
    if (!member) return Unsupported(Kind::Noth);  // a missing key holds nothing to assign into
    return DeepAssignInto(in, in.GetAnyRef(*member), value, path, step + 1);
  }
  return Unsupported(target.kind());
}

}  // namespace

IndexResult IndexList(Interpreter& in, const List& list, const Value& index) {
  return IndexListDepth(in, list, index, 0);
}

std::string DeepAssign(Interpreter& in, const Value& target, const Value& value, const Value* path,
                       size_t steps, Interpreter* home) {
  if (steps == 0) return "";
  return DeepAssignFrom(in, target, value, Path{path, steps, home ? *home : in}, 0);
}

std::string DeepAssign(Interpreter& in, const Value& target, const Value& value,
                       const std::vector<Value>& path) {
  return DeepAssign(in, target, value, path.data(), path.size());
}

}  // namespace vkr
