// Operations on lists and pairs: appending, keys, indexing, nested assignment.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/interpreter.h"

namespace vkr {

// Appends the value to the list's view; `in` watches the buffer when the member is a list or span
// (list_cycles.h).
void ListAppend(List& list, Interpreter& in, Value value);
// The pair key a value gives, for one lookup or store while the value lives: ints that fit 64
// bits, bools and bytes key by number; a str keys by its own text, borrowed; a float, a bigger
// int, a list, a pair and a function key by their printed forms ("2.5", "[1, 2]", "func.f"),
// held here; the other kinds by their kind alone (a span's key text was the colon alone).
class ValueKey {
 public:
  // A str, the commonest key, is keyed here; the other kinds out of line.
  ValueKey(const Interpreter& in, const Value& key) : value_(key) {
    if (key.Is(Kind::Str)) {
      view_ = PairKeyView::OfStr(key.AsStrRecord());
    } else {
      KeyOther(in, key);
    }
  }
  ValueKey(const ValueKey&) = delete;  // the view may point into `printed_`
  ValueKey& operator=(const ValueKey&) = delete;

  const PairKeyView& view() const { return view_; }
  // The key an entry keeps: a str key shares the value's text.
  PairKey Owned() const;

 private:
  void KeyOther(const Interpreter& in, const Value& key);

  const Value& value_;
  std::optional<std::string> printed_;  // made only for the keys that key by printed form
  PairKeyView view_;
};

// The position an int index that fits 64 bits names in a list of `length` members (counted from
// the end when negative), or -1 when it names none.
inline int64_t ListPosition(int64_t index, size_t length) {
  const auto n = static_cast<int64_t>(length);
  if (index < 0) index += n;
  return index >= 0 && index < n ? index : -1;
}

// A member as reading it by index gives it: ids and spans are not carried out of lists, and read
// as Nothing.
inline Value ReadMember(const Value& member) {
  return member.Is(Kind::Id) || member.Is(Kind::Span) ? Value(Noth{}) : member;
}
// Sets the entry for the key to a reference to a new cell of `in` holding the member.
void PairAppend(Pair& pair, Interpreter& in, Value member, const Value& key);
// The cell of a pair's member (an entry of the map, or nullptr) when that cell is in `in`'s own
// store, where a read finds it without resolving the reference; nullptr for any other.
inline Slot* OwnMemberCell(Interpreter& in, const VkrPtr* member) {
  if (member && in.HasId(member->Id) && in.V->ValidSlot(member->Addr())) {
    return &in.V->At(member->Addr());
  }
  return nullptr;
}
// The cell of a pair's member that a write may rewrite in place: its own cell (OwnMemberCell),
// while no name aliases a member of the map; nullptr for any other. Only the entry reaches an
// unaliased member's cell, so rewriting the cell is not told apart from replacing it, and leaves
// no cell for the collector. Inline: counting in a pair rewrites a cell per step.
inline Slot* RewritableMemberCell(Interpreter& in, const PairMap& map, const VkrPtr* member) {
  return map.Aliased() ? nullptr : OwnMemberCell(in, member);
}
// Sets the key's member to the value: in the member's own cell when that cell is in `in`'s store
// and no name aliases a member of the map, else in a new cell of `in` (the entry is added after
// the others when the key is new).
void WritePairMember(Interpreter& in, PairMap& map, const ValueKey& key, const Value& value);

// The member at an int index (negative counts from the end) or the list of members at the
// positions an index list names. Errors: "impossible index", "unsupported index type".
struct IndexResult {
  Value value;
  std::string error;  // empty on success
};
IndexResult IndexList(Interpreter& in, const List& list, const Value& index);

// Assigns along a path of indices into nested lists and pairs. Gives an error text or "".
std::string DeepAssign(Interpreter& in, const Value& target, const Value& value,
                       const std::vector<Value>& path);
// The same along `steps` indices starting at `path`. New member cells of pairs are made in
// `home`'s store (an interpreter of `in`'s chain), by default `in`'s.
std::string DeepAssign(Interpreter& in, const Value& target, const Value& value, const Value* path,
                       size_t steps, Interpreter* home = nullptr);

// A new list holding the values in order.
List MakeList(Interpreter& in, const std::vector<Value>& values);
// A new list of the values, its buffer made once, with the room appending them one by one to an
// empty list leaves (the room decides which later appends move to a new buffer). The values
// hold no list or span, which a new buffer would not watch.
List AppendedList(std::vector<Value> values);
// An empty buffer with the room appending `count` members one by one to an empty list leaves;
// the caller adds the members, none of them a list or span.
Ref<ListBuffer> AppendedBuffer(size_t count);

}  // namespace vkr
