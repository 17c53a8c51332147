// Literal constants, pair building, deep saves, element assignment and the index operators.
#include <cstring>
#include <string_view>

#include "base/format.h"
#include "base/messages.h"
#include "base/utf8_scan.h"
#include "engine/containers.h"
#include "engine/handlers.h"
#include "engine/in_place.h"
#include "engine/list_cycles.h"

namespace vkr {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at `pos`.
size_t DigitRun(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - pos;
}

// Digits that fit an int64 whatever they are (at most 18 of them), read without allocating.
int64_t SmallDigits(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

Int ReadInt(std::string_view digits, bool negative) {
  if (digits.size() <= 18) {
    int64_t value = SmallDigits(digits);
    return Int(negative ? -value : value);
  }
  std::string text = negative ? "-" : "";
  text.append(digits);
  return *Int::Parse(text);
}

// A byte literal's digits taken modulo 256; a leading "-" negates the value first, so -b.1 is
// the byte 255 (digits of any length are fine).
uint8_t ReadByte(std::string_view digits, bool negative) {
  uint8_t low = digits.size() <= 18 ? static_cast<uint8_t>(SmallDigits(digits) & 0xFF)
                                    : ReadInt(digits, false).ToByte();
  return negative ? static_cast<uint8_t>(-low) : low;
}

// The value a literal text stands for: a float (digits "." digits), a byte ("b." digits), an
// int (digits), each with an optional leading "-"; true or false; otherwise a quoted text
// without its quotes. Gives false for a text too short to be quoted.
bool ReadLiteral(std::string_view text, Value* out) {
  const bool negative = !text.empty() && text[0] == '-';
  const size_t start = negative ? 1 : 0;
  const size_t digits = DigitRun(text, start);
  if (digits > 0 && start + digits == text.size()) {
    *out = ReadInt(text.substr(start, digits), negative);
    return true;
  }
  if (digits > 0 && text[start + digits] == '.') {
    const size_t after = start + digits + 1;
    const size_t fraction = DigitRun(text, after);
    if (fraction > 0 && after + fraction == text.size()) {
      *out = *Float::Parse(text);
      return true;
    }
  }
  if (digits == 0 && text.size() > start + 2 && text[start] == 'b' && text[start + 1] == '.') {
    const size_t after = start + 2;
    if (DigitRun(text, after) == text.size() - after) {
      *out = ReadByte(text.substr(after), negative);
      return true;
    }
  }
  if (text == "true" || text == "false") {
    *out = Value(text == "true");
    return true;
  }
  if (text.size() < 2) return false;
  *out = Value::FromText(std::string(text.substr(1, text.size() - 2)));
  return true;
}

// ---- str indexing ----

// The byte offset of character `n` (0-based), or text.size() when the text is shorter.
// Runs of plain ASCII are skipped eight bytes at a time.
size_t SkipChars(std::string_view text, uint64_t n) {
  size_t pos = 0;
  while (n > 0 && pos < text.size()) {
    if (n >= 8 && pos + 8 <= text.size()) {
      uint64_t block;
      std::memcpy(&block, text.data() + pos, 8);
      if ((block & 0x8080808080808080ULL) == 0) {
        pos += 8;
        n -= 8;
        continue;
      }
    }
    pos += DecodeUtf8(text, pos).length;
    --n;
  }
  return pos;
}

// Appends character `index` of the text (negative counts from the end); false when outside.
// A byte that begins no well-formed character is one character, read as U+FFFD.
bool AppendChar(std::string& out, std::string_view text, int64_t index, int64_t* count) {
  if (index < 0) {
    if (*count < 0) *count = static_cast<int64_t>(CountCodePoints(text));
    index += *count;
    if (index < 0) return false;
  }
  const size_t pos = SkipChars(text, static_cast<uint64_t>(index));
  if (pos >= text.size()) return false;
  const Utf8Char c = DecodeUtf8(text, pos);
  if (c.valid) {
    out.append(text.substr(pos, c.length));
  } else {
    AppendUtf8(out, kReplacementChar);
  }
  return true;
}

Result ImpossibleIndex(Interpreter& in, const Action& a) {
  return in.Error(a, msg::kImpossibleIndex, msg::kIndex);
}

// "'" gives the characters an int or a list of ints names; "''" checks them alike but gives
// nothing for an int and the empty str for a list.
Result IndexStr(Interpreter& in, const Action& a, const std::string& text, const Value& index) {
  int64_t count = -1;  // characters in the text, counted when a negative index needs it
  std::string picked;
  if (index.Is(Kind::Int)) {
    if (!AppendChar(picked, text, index.AsInt().Low64(), &count)) return ImpossibleIndex(in, a);
    if (a.op == Op::Alias) return Result::Ok;
  } else if (index.Is(Kind::List)) {
    const List& picks = index.AsList();
    for (size_t k = 0; k < picks.size(); ++k) {
      const Value& member = picks[k];
      if (!member.Is(Kind::Int)) return ImpossibleIndex(in, a);
      if (!AppendChar(picked, text, member.AsInt().Low64(), &count)) {
        return ImpossibleIndex(in, a);
      }
    }
    if (a.op == Op::Alias) picked.clear();
  } else {
    return in.Error(a, msg::kUnsupportedIndexType, msg::kIndex);
  }
  in.Save(a.target_sym, Value::FromText(std::move(picked)));
  return Result::Ok;
}

Result IndexListValue(Interpreter& in, const Action& a, List list, const Value& index) {
  IndexResult result = IndexList(in, list, index);
  if (!result.error.empty()) return in.Error(a, result.error, msg::kIndex);
  in.Save(a.target_sym, std::move(result.value));
  return Result::Ok;
}

// "'" reads the member; "''" makes the target another name of the member's cell when that cell
// is in this interpreter's own store, and reads it like "'" otherwise. The pair and the index may
// be values of the store: neither is used once the target is written.
Result IndexPair(Interpreter& in, const Action& a, const Pair& pair, const Value& index) {
  const ValueKey key(in, index);
  const VkrPtr* found = pair.map ? pair.map->Find(key.view()) : nullptr;
  if (!found) {
    return in.Error(a, Format(msg::kInvalidPairingKey, key.view().Spelled()), msg::kIndex);
  }
  const VkrPtr member = *found;
  Slot* own_cell = OwnMemberCell(in, &member);
  if (a.op == Op::Alias && own_cell) {
    pair.map->MarkAliased();
    own_cell->shared = true;
    in.BindToSlot(a.target_sym, member.Addr());
    return Result::Ok;
  }
  // A member in this store's own cell, the usual case, is read there as GetAnyRef would read it;
  // it is copied out before the save, which may grow the store.
  in.SaveTarget(a, own_cell ? ReadMember(own_cell->value) : in.GetAnyRef(member));
  return Result::Ok;
}

// The commonest writes, by one index with no target: a list member by an int, made in place in
// the shared buffer, and a member of a pair that this store binds, whose cell is rewritten in
// place when WritePairMember would do so. Gives false, having changed nothing, for the others.
bool WriteMemberInPlace(Interpreter& in, const Action& a, const Value& held) {
  const Value* value = in.Operand(a, 1);
  const Value* index = in.Operand(a, 2);
  if (!value || !index) return false;
  if (held.Is(Kind::List)) {
    if (!index->IsSmallInt()) return false;
    const List& list = held.AsList();
    const int64_t i = ListPosition(index->SmallIntValue(), list.size());
    if (i < 0) return false;
    list.buf->Put(static_cast<size_t>(i), *value);
    NoteListMembers(in, list);
    return true;
  }
  // A new member's cell would go to the store that binds the pair, which may be a caller's, and
  // could move the operands read here: such writes take the general path.
  if (!held.Is(Kind::Pair) || !held.AsPair().map || !in.FindBound(in.OperandOf(a, 0))) {
    return false;
  }
  const PairMap& map = *held.AsPair().map;
  const ValueKey key(in, *index);
  Slot* cell = RewritableMemberCell(in, map, map.Find(key.view()));
  if (!cell) return false;
  cell->value = *value;
  return true;
}

// Every write that WriteMemberInPlace does not make: the checks, a target, a path of indexes,
// a pair's new member. Kept out of line so that the in-place writes stay short.
[[gnu::noinline]] Result SubInFull(Interpreter& in, const Action& a, const Value* held) {
  // The checks report the first fault; operands that pass them need no check.
  if (!held || (!held->Is(Kind::List) && !held->Is(Kind::Pair))) {
    VKR_TRY(in.CheckArgN(a, 3, -1));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::List, Kind::Pair}));
  }
  Value container = in.GetAny(a.operand_syms[0]);
  Value value = in.GetAny(a.operand_syms[1]);
  // One index is the common case: it needs no vector.
  const size_t steps = a.operand_syms.size() - 2;
  Value index;
  std::vector<Value> path;
  if (steps == 1) {
    index = in.GetAny(a.operand_syms[2]);
  } else {
    path.reserve(steps);
    for (size_t k = 2; k < a.operand_syms.size(); ++k) path.push_back(in.GetAny(a.operand_syms[k]));
  }
  // A pair's new members go to the store of the interpreter that binds the container's name,
  // which may be a caller's: cells made in this call's store would be lost when it returns.
  Interpreter* home = in.Owner(a.operand_syms[0], nullptr);
  std::string error =
      DeepAssign(in, container, value, steps == 1 ? &index : path.data(), steps, home);
  if (!error.empty()) return in.Error(a, error, msg::kIndex);
  // The members changed in the shared buffer or map, so the record saved here shows them.
  if (!a.Target.empty()) in.Save(a.target_sym, std::move(container));
  return Result::Ok;
}

// Whether "'" can read the operands: a str, list or pair, by an int, list, str or bool.
bool Indexable(const Value* held, const Value* at) {
  if (!held || !at) return false;
  const Kind kind = held->kind(), by = at->kind();
  return (kind == Kind::Str || kind == Kind::List || kind == Kind::Pair) &&
         (by == Kind::Int || by == Kind::List || by == Kind::Str || by == Kind::Bool);
}

// Every read but the commonest: the checks, a pair, an index list, a str. Kept out of line so that
// reading a list member by an int stays short.
[[gnu::noinline]] Result IndexInFull(Interpreter& in, const Action& a, const Value* held,
                                     const Value* at) {
  // The checks report the first fault; operands that pass them need no check.
  if (!Indexable(held, at)) {
    VKR_TRY(in.CheckArgN(a, 2, 2));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::Str, Kind::List, Kind::Pair}));
    VKR_TRY(in.CheckDtype(a, 1, {Kind::Int, Kind::List, Kind::Str, Kind::Bool}));
  }
  if (held->Is(Kind::Pair)) return IndexPair(in, a, held->AsPair(), *at);
  if (held->Is(Kind::List) && at->Is(Kind::Int)) {
    // A member read by one int index: the member is copied out before the save, which may grow
    // the store and so move the records read here.
    IndexResult result = IndexList(in, held->AsList(), *at);
    if (!result.error.empty()) return in.Error(a, result.error, msg::kIndex);
    in.SaveTarget(a, std::move(result.value));
    return Result::Ok;
  }
  // Copies of the records: indexing may add cells to the store, which can move its values.
  const Value indexed = *held;
  const Value index = *at;
  switch (indexed.kind()) {
    case Kind::List: return IndexListValue(in, a, indexed.AsList(), index);
    default: return IndexStr(in, a, indexed.AsStr(), index);
  }
}

}  // namespace

void PrepareCode(NodeMap& nodes) {
  std::unordered_map<std::string, std::shared_ptr<Node>> prepared;
  for (auto& [name, node] : nodes) {
    auto copy = std::make_shared<Node>(*node);
    for (Action& a : *copy) {
      Value value;
      if (a.op == Op::Const && a.Variables.size() == 1 && ReadLiteral(a.Variables[0], &value)) {
        a.literal = std::make_shared<const Value>(std::move(value));
        a.assigns = a.reset_target;
      }
    }
    prepared.emplace(name, copy);
    node = std::move(copy);
  }
  // A block statement names a node compiled with it, and never an enclosing one, so these
  // links form no cycle.
  for (auto& [name, node] : prepared) {
    for (Action& a : *node) {
      if (!OpRunsBlock(a.op)) continue;
      if (auto it = prepared.find(a.Target); it != prepared.end()) a.block = it->second;
    }
  }
  for (auto& [name, node] : prepared) DecideInPlace(*node);
}

Result OpConst(Interpreter& in, const Action& a, Frame&) {
  if (a.literal) {
    in.Save(a.target_sym, *LoadedLiteral(a));
    return Result::Ok;
  }
  if (a.Variables.size() != 1) return in.CheckArgN(a, 1, 1);
  Value value;
  if (!ReadLiteral(a.Variables[0], &value)) {
    return in.Error(a, Format(msg::kInvalidLiteral, a.Variables[0]), msg::kSyntax);
  }
  in.Save(a.target_sym, std::move(value));
  return Result::Ok;
}

Result OpPair(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() % 2 != 0) return in.Error(a, msg::kPairOddOperands, msg::kArgCount);
  Pair pair = Pair::New();
  for (size_t k = 0; k < a.operand_syms.size(); k += 2) {
    PairAppend(pair, in, in.GetAny(a.operand_syms[k + 1]), in.GetAny(a.operand_syms[k]));
  }
  in.Save(a.target_sym, Value(std::move(pair)));
  return Result::Ok;
}

Result OpDeep(Interpreter& in, const Action& a, Frame&) {
  if (a.operand_syms.size() < 2) return in.CheckArgN(a, 2, -1);
  in.Save(a.operand_syms[0], in.GetAny(a.operand_syms[1]));
  return Result::Ok;
}

Result OpSub(Interpreter& in, const Action& a, Frame&) {
  const Value* held = a.operand_syms.size() >= 3 ? in.Operand(a, 0) : nullptr;
  if (held && a.operand_syms.size() == 3 && a.Target.empty() && WriteMemberInPlace(in, a, *held)) {
    return Result::Ok;
  }
  return SubInFull(in, a, held);
}

Result OpIndex(Interpreter& in, const Action& a, Frame&) {
  const Value* held = a.operand_syms.size() == 2 ? in.Operand(a, 0) : nullptr;
  const Value* at = held ? in.Operand(a, 1) : nullptr;
  // The commonest read, a list member by an int that fits 64 bits. The member is copied out
  // before the save, which may grow the store.
  if (at && held->Is(Kind::List) && at->IsSmallInt()) {
    const List& list = held->AsList();
    const int64_t i = ListPosition(at->SmallIntValue(), list.size());
    if (i >= 0) {
      in.SaveTarget(a, ReadMember(list[static_cast<size_t>(i)]));
      return Result::Ok;
    }
  }
  // A pair by any key that "'" accepts is read in place: IndexPair takes the member's reference
  // before it saves anything.
  if (at && held->Is(Kind::Pair) && Indexable(held, at)) {
    return IndexPair(in, a, held->AsPair(), *at);
  }
  return IndexInFull(in, a, held, at);
}

}  // namespace vkr
