// Built-ins: list, span, range, append, len, has, where, keys, id, value, ternary, map, sort.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "base/utf8_scan.h"
#include "base/wide_int.h"
#include "builtins/catalogue.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/equality.h"
#include "engine/ordering.h"
#include "engine/settings.h"
#include "engine/stack_guard.h"
#include "value/span.h"

namespace vkr {
namespace {

// The most elements a script's span may hold: fewer in the sandbox, where many short runs share
// one process's memory.
uint64_t SpanLengthLimit() { return Sandbox() ? kMaxSandboxSpanLength : kMaxSpanLength; }

Sym NamedSym(const char* name) { return Intern(name); }
Sym Cmp0Sym() {
  static const Sym sym = NamedSym("_cmp_0");
  return sym;
}
Sym Cmp1Sym() {
  static const Sym sym = NamedSym("_cmp_1");
  return sym;
}
Sym ItemSym() {
  static const Sym sym = NamedSym("_item_");
  return sym;
}
Sym ReturnSym() {
  static const Sym sym = NamedSym("_return_");
  return sym;
}

// ---- building ----

Result ListOf(Interpreter& in, const Action& a) {
  List list;
  for (Sym arg : a.operand_syms) ListAppend(list, in, in.GetAny(arg));
  in.Save(a.target_sym, Value(std::move(list)));
  return Result::Ok;
}

// A span of the list's items; its kind is the first item's. Further arguments are ignored.
Result SpanOf(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, -1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::List}));
  const List items = in.NamedList(a.operand_syms[0]);
  if (items.size() == 0) return in.Error(a, msg::kEmptySpan, msg::kIndex);
  // Items are read as they are, so a list of spans gives a span of spans.
  const auto item = [&](size_t i) -> const Value& { return items[i]; };
  SpanResult made = NewSpan(static_cast<int64_t>(items.size()), item(0).kind(), SpanLengthLimit());
  if (!made.error.empty()) return in.Error(a, made.error, msg::kIndex);
  for (size_t i = 0; i < items.size(); ++i) {
    std::string error = SpanSet(made.span, static_cast<int64_t>(i), item(i));
    if (!error.empty()) return in.Error(a, error, msg::kIndex);
  }
  in.Save(a.target_sym, Value(std::move(made.span)));
  return Result::Ok;
}

// The bounds count the elements as 64-bit integers (their low 64 bits); the elements themselves
// are start + k * step with start and step as large as they are. The span computes its elements
// as they are read (NewIntRange), so a range costs no memory per element.
Result Range(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 3));
  for (size_t i = 0; i < a.operand_syms.size(); ++i) {
    VKR_TRY(in.CheckDtype(a, i, {Kind::Int}));
  }
  std::vector<Int> args;
  for (Sym arg : a.operand_syms) args.push_back(in.NamedInt(arg));
  const Int start = args.size() > 1 ? args[0] : Int(0);
  const Int& end = args.size() > 1 ? args[1] : args[0];
  const Int step = args.size() > 2 ? args[2] : Int(1);
  if (step.Low64() == 0) return in.Error(a, msg::kRangeStepZero, msg::kValue);
  const Int128 count =  // cut toward zero
      (static_cast<Int128>(end.Low64()) - start.Low64()) / step.Low64();
  if (count <= 0) {
    in.Save(a.target_sym, Value(Span{}));
    return Result::Ok;
  }
  const int64_t length = count > INT64_MAX ? INT64_MAX : static_cast<int64_t>(count);
  SpanResult made = NewIntRange(start, step, length, SpanLengthLimit());
  if (!made.error.empty()) return in.Error(a, made.error, msg::kIndex);
  in.Save(a.target_sym, Value(std::move(made.span)));
  return Result::Ok;
}

// A list gets a longer view (the argument keeps its own length); a span of numbers or bytes
// gets a fresh run one element longer.
Result Append(Interpreter& in, const Action& a) {
  // A list and one value pass the checks, which report the first fault of other operands.
  const Value* held = a.operand_syms.size() == 2 ? in.Operand(a, 0) : nullptr;
  if (!held || !held->Is(Kind::List)) {
    VKR_TRY(in.CheckArgN(a, 2, 2));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::List, Kind::Span}));
  }
  if (held->Is(Kind::List)) {
    List list = held->AsList();
    ListAppend(list, in, in.OperandValue(a, 1));
    in.SaveTarget(a, Value(std::move(list)));
    return Result::Ok;
  }
  const Span old = in.NamedSpan(a.operand_syms[0]);
  const Kind kind = old.Dtype;
  if (kind != Kind::Int && kind != Kind::Float && kind != Kind::Byte) {
    return in.Error(a, Format(msg::kSpanAppendKind, KindName(kind)), msg::kArgType);
  }
  VKR_TRY(in.CheckDtype(a, 1, {kind}));
  SpanResult made = NewSpan(static_cast<int64_t>(old.Length) + 1, kind, SpanLengthLimit());
  if (!made.error.empty()) return in.Error(a, made.error, msg::kIndex);
  SpanRun& run = *made.span.run;
  if (kind == Kind::Byte) {
    run.bytes.replace(0, old.Length, old.run->bytes, old.Start, old.Length);
  } else {
    for (uint64_t j = 0; j < old.Length; ++j) run.items[j] = SpanAt(old, j);
  }
  (void)SpanSet(made.span, static_cast<int64_t>(old.Length), in.GetAny(a.operand_syms[1]));
  in.Save(a.target_sym, Value(std::move(made.span)));
  return Result::Ok;
}

// ---- reading ----

// The number of code points of a text: a run of ASCII bytes at its start, the usual whole of
// it, is counted eight bytes at a time, each byte one code point.
size_t TextLength(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t ascii = 0;
  for (uint64_t word; ascii + 8 <= text.size(); ascii += 8) {
    std::memcpy(&word, text.data() + ascii, 8);
    if (word & kHighBits) break;
  }
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  return ascii + CountCodePoints(text.substr(ascii));
}

Result Len(Interpreter& in, const Action& a) {
  const Value* given = a.operand_syms.size() == 1 ? in.Operand(a, 0) : nullptr;
  if (!given || !(given->Is(Kind::Str) || given->Is(Kind::List))) {
    VKR_TRY(in.CheckArgN(a, 1, 1));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::Str, Kind::List, Kind::Span}));
  }
  const Value& v = *in.Operand(a, 0);
  uint64_t n = 0;
  switch (v.kind()) {
    case Kind::Str: n = TextLength(v.AsStr()); break;
    case Kind::List: n = v.AsList().size(); break;
    default: n = v.AsSpan().Length; break;
  }
  in.SaveTarget(a, Value::SmallInt(static_cast<int64_t>(n)));
  return Result::Ok;
}

// `kinds`: what the first argument may be, as the argument report lists them.
Result CheckSearch(Interpreter& in, const Action& a, std::initializer_list<Kind> kinds) {
  VKR_TRY(in.CheckArgN(a, 2, 2));
  VKR_TRY(in.CheckDtype(a, 0, kinds));
  if (in.Type(a.operand_syms[0]) == Kind::Str) VKR_TRY(in.CheckDtype(a, 1, {Kind::Str}));
  return Result::Ok;
}

// The position of the first occurrence of argument 2 in argument 1, or -1: a byte offset in a
// str, an item position in a list or span. Items are compared as "==" compares, through the
// working variables "_cmp_0" (the item) and "_cmp_1" (the value searched for).
int64_t Find(Interpreter& in, const Action& a) {
  const Value hay = in.GetAny(a.operand_syms[0]);
  if (hay.Is(Kind::Str)) {
    size_t at = hay.AsStr().find(in.NamedStr(a.operand_syms[1]));
    return at == std::string::npos ? -1 : static_cast<int64_t>(at);
  }
  in.Save(Cmp1Sym(), in.GetAny(a.operand_syms[1]));
  const auto matches = [&](Value item) {
    in.Save(Cmp0Sym(), std::move(item));
    return NamesEqual(in, Cmp0Sym(), Cmp1Sym());
  };
  if (hay.Is(Kind::List)) {
    const List& list = hay.AsList();
    for (size_t i = 0; i < list.size(); ++i) {
      if (matches(ReadMember(list[i]))) return static_cast<int64_t>(i);
    }
    return -1;
  }
  const Span& span = hay.AsSpan();
  for (uint64_t j = 0; j < span.Length; ++j) {
    if (matches(SpanAt(span, j))) return static_cast<int64_t>(j);
  }
  return -1;
}

// With a pair, whether it has an entry under the key, found by the key in the pair's map (so
// exactly when indexing the pair with the key would not fail); otherwise whether Find finds the
// value.
Result Has(Interpreter& in, const Action& a) {
  if (const Value* held = a.operand_syms.size() == 2 ? in.Operand(a, 0) : nullptr;
      held && held->Is(Kind::Pair)) {
    const PairMap* map = held->AsPair().map.get();
    // The key is read where the store holds it: keying it changes nothing in the store.
    const Value* wanted = in.Operand(a, 1);
    const Value nothing;
    const bool found = map && map->Find(ValueKey(in, wanted ? *wanted : nothing).view());
    in.SaveTarget(a, Value(found));
    return Result::Ok;
  }
  VKR_TRY(CheckSearch(in, a, {Kind::Str, Kind::List, Kind::Span, Kind::Pair}));
  in.Save(a.target_sym, Value(Find(in, a) >= 0));
  return Result::Ok;
}

Result Where(Interpreter& in, const Action& a) {
  VKR_TRY(CheckSearch(in, a, {Kind::Str, Kind::List, Kind::Span}));
  in.Save(a.target_sym, Value(Int(Find(in, a))));
  return Result::Ok;
}

// The keys of int, str and bool kinds turned back into values, in the pair's order.
Result Keys(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Pair}));
  const Pair pair = in.NamedPair(a.operand_syms[0]);
  List keys;
  if (!pair.map) {
    in.Save(a.target_sym, Value(std::move(keys)));
    return Result::Ok;
  }
  for (const auto& [key, ref] : pair.map->entries) {
    switch (key.kind) {
      case Kind::Int:
        if (key.numeric) {
          ListAppend(keys, in, Value(Int(key.number)));
        } else if (std::optional<Int> i = Int::Parse(key.text.get())) {
          ListAppend(keys, in, Value(*i));  // an int beyond 64 bits keys by its digits
        }
        break;
      case Kind::Str: ListAppend(keys, in, Value(key.text)); break;
      case Kind::Bool: ListAppend(keys, in, Value(key.number != 0)); break;
      default: break;
    }
  }
  in.Save(a.target_sym, Value(std::move(keys)));
  return Result::Ok;
}

// ---- references and choice ----

// One argument: a reference to the variable. Two: argument 1's value written through the
// reference argument 2, into whichever interpreter of the chain owns the cell.
Result Id(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 2));
  if (a.operand_syms.size() == 1) {
    in.Save(a.target_sym, Value(in.RefToName(a.operand_syms[0])));
    return Result::Ok;
  }
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Id}));
  const VkrPtr ref = in.NamedId(a.operand_syms[1]);
  Interpreter* owner = in.ResolveOwner(ref);
  if (!owner || !owner->V->ValidSlot(ref.Addr())) return in.Error(a, msg::kBadId, msg::kId);
  Value v = in.GetAny(a.operand_syms[0]);
  // Members of a list or pair written into an ancestor must live where the cell lives.
  if (owner != &in) v = CopyValue(*owner, v, in);
  (void)owner->SaveRef(ref, std::move(v));
  return Result::Ok;
}

Result ValueOf(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  if (Failed(in.CheckDtype(a, 0, {Kind::Id}))) return in.Error(a, msg::kBadId, msg::kId);
  const VkrPtr ref = in.NamedId(a.operand_syms[0]);
  if (!in.RefSlot(ref)) return in.Error(a, msg::kBadId, msg::kId);
  in.Save(a.target_sym, in.GetAnyRef(ref));
  return Result::Ok;
}

Result Ternary(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 3, 3));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Bool}));
  in.Save(a.target_sym, in.GetAny(a.operand_syms[in.NamedBool(a.operand_syms[0]) ? 1 : 2]));
  return Result::Ok;
}

// ---- calling a function per item ----

// The single action that calls a built-in on "_item_" into "_return_", reported on the calling
// line under the name `type`.
Node ItemCall(const Action& a, const std::string& type) {
  Action call;
  call.Target = "_return_";
  call.Type = type;
  call.Variables = {"_item_"};
  call.Source = a.Source;
  call.Resolve();
  return Node{std::move(call)};
}

// The result a child left in "_return_", carried into the caller's store; Nothing without one.
Value TakeResult(Interpreter& in, const Interpreter& child) {
  if (!child.HoldsOwn(ReturnSym())) return Value(Noth{});
  return CopyValue(in, child.GetAny(ReturnSym()), child);
}

// Runs a user function's body on one item in a fresh child, so nothing (a `return`'s halt, the
// body's variables) carries over to the next item. The item is copied in as an argument is.
// A function without parameters runs without the item. The run nests like a call, so recursion
// through map or sort meets the recursion limit.
Result RunUserOnItem(Interpreter& in, const Action& a, const Function& fn, const Value& item,
                     Value* result) {
  if (NestingExhausted(in.depth)) return in.Error(a, msg::kRecursionDepth, msg::kRecursion);
  std::shared_ptr<Interpreter> child = Interpreter::NewChild(in.Self());
  child->depth = in.depth + 1;
  if (!fn.Vars.empty()) child->Save(Intern(fn.Vars[0]), CopyValue(*child, item, in));
  const bool failed = Failed(child->Run(fn.Node));
  in.ErrSource = child->ErrSource;
  if (!failed) *result = TakeResult(in, *child);
  child->Destroy();
  return failed ? Result::Failed : Result::Ok;
}

Result Map(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 2, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::List}));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Func}));
  const List items = in.NamedList(a.operand_syms[0]);
  const FuncPtr fn = in.NamedFunc(a.operand_syms[1]);
  List results;
  if (fn->IsBuiltin()) {
    // One child for every item: a built-in keeps nothing between calls but its result.
    std::shared_ptr<Interpreter> child = Interpreter::NewChild(in.Self());
    const Node call = ItemCall(a, fn->Name);
    for (size_t i = 0; i < items.size(); ++i) {
      child->Save(ItemSym(), ReadMember(items[i]));
      if (Failed(child->RunNode(call, "action"))) {
        in.ErrSource = child->ErrSource;
        return Result::Failed;
      }
      ListAppend(results, in, TakeResult(in, *child));
    }
    child->Destroy();
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      Value result;
      VKR_TRY(RunUserOnItem(in, a, *fn, ReadMember(items[i]), &result));
      ListAppend(results, in, std::move(result));
    }
  }
  in.Save(a.target_sym, Value(std::move(results)));
  return Result::Ok;
}

// The key of every item, each computed in a child of its own.
Result SortKeys(Interpreter& in, const Action& a, const Function& fn, const List& items,
                std::vector<Value>* keys) {
  const Node call = fn.IsBuiltin() ? ItemCall(a, a.Variables[1]) : Node{};
  for (size_t i = 0; i < items.size(); ++i) {
    const Value item = ReadMember(items[i]);
    Value key;
    if (fn.IsBuiltin()) {
      std::shared_ptr<Interpreter> child = Interpreter::NewChild(in.Self());
      child->Save(ItemSym(), item);
      const bool failed = Failed(child->RunNode(call, "action"));
      in.ErrSource = child->ErrSource;
      if (failed) return Result::Failed;
      key = TakeResult(in, *child);
      child->Destroy();
    } else {
      VKR_TRY(RunUserOnItem(in, a, fn, item, &key));
    }
    keys->push_back(std::move(key));
  }
  return Result::Ok;
}

// Without a function the argument list itself is reordered. With one, the items are ordered by
// their keys and, for equal keys, by themselves, into a new list.
Result Sort(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::List}));
  List items = in.NamedList(a.operand_syms[0]);
  if (a.operand_syms.size() == 1) {
    std::string error = SortList(in, items);
    if (!error.empty()) return in.Error(a, error, msg::kValue);
    in.Save(a.target_sym, Value(std::move(items)));
    return Result::Ok;
  }
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Func}));
  const FuncPtr fn = in.NamedFunc(a.operand_syms[1]);
  if (!fn->IsBuiltin() && fn->Vars.size() != 1) {
    return in.Error(a, msg::kUndeclaredFunction, msg::kUndeclared);
  }
  std::vector<Value> keys;
  VKR_TRY(SortKeys(in, a, *fn, items, &keys));
  List keyed;
  for (size_t i = 0; i < items.size(); ++i) {
    ListAppend(keyed, in, Value(MakeList(in, {keys[i], ReadMember(items[i])})));
  }
  std::string error = SortList(in, keyed);
  if (!error.empty()) return in.Error(a, error, msg::kValue);
  List sorted;
  for (size_t i = 0; i < keyed.size(); ++i) {
    sorted.Append(keyed[i].AsList()[1]);  // the item as the keyed entry holds it
  }
  in.Save(a.target_sym, Value(std::move(sorted)));
  return Result::Ok;
}

}  // namespace

void RegisterCollectionBuiltins(BuiltinRegistry& r) {
  r.Add("list", ListOf);
  r.Add("span", SpanOf);
  r.Add("range", Range);
  r.Add("append", Append);
  r.Add("len", Len);
  r.Add("has", Has);
  r.Add("where", Where);
  r.Add("keys", Keys);
  r.Add("id", Id);
  r.Add("value", ValueOf);
  r.Add("ternary", Ternary);
  r.Add("map", Map);
  r.Add("sort", Sort);
}

}  // namespace vkr
