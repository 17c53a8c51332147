// The variable store, references, containers, copies and the collector, seen through the API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "builtins/catalogue.h"
#include "engine/collector.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/interpreter.h"
#include "engine/list_cycles.h"
#include "engine/text_form.h"
#include "json/json_reader.h"

namespace vkr {
namespace {

Sym S(const char* name) { return Intern(name); }

std::shared_ptr<Interpreter> Script() { return Interpreter::NewInterpreter("", "test.vkr"); }

std::string Text(Interpreter& in, const char* name) { return Stringify(in, in.GetAny(S(name))); }

TEST(Store, ScriptInterpreterHoldsTheBuiltinsAndNothing) {
  auto in = Script();
  for (const std::string& name : BuiltinNames()) {
    ASSERT_EQ(in->Type(Intern(name)), Kind::Func) << name;
    EXPECT_EQ(in->NamedFunc(Intern(name))->Name, name);
  }
  EXPECT_TRUE(in->HoldsOwn(S("Nothing")));
  EXPECT_EQ(in->Type(S("Nothing")), Kind::Noth);
}

TEST(Store, SameKindSavesInPlaceAndKindChangesMoveTheName) {
  auto in = Script();
  in->Save(S("x"), Value(Int(1)));
  VkrPtr ref = in->RefToName(S("x"));  // someone else now sees x's cell
  in->Save(S("x"), Value(Int(2)));
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(ref)), "2");  // same kind: written in place
  in->Save(S("x"), Value::FromText("s"));
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(ref)), "2");  // kind change: x moved, the cell stayed
  EXPECT_EQ(Text(*in, "x"), "s");
}

TEST(Store, NothingZeroesAByteCellButLeavesOtherCellsToTheirReferences) {
  auto in = Script();
  in->Save(S("b"), Value(uint8_t{7}));
  VkrPtr byte_ref = in->RefToName(S("b"));
  in->Nothing(S("b"));
  EXPECT_EQ(in->TypeRef(byte_ref), Kind::Noth);
  in->Save(S("i"), Value(Int(7)));
  VkrPtr int_ref = in->RefToName(S("i"));
  in->Nothing(S("i"));
  EXPECT_EQ(in->TypeRef(int_ref), Kind::Int);
  EXPECT_EQ(in->Type(S("i")), Kind::Noth);
}

TEST(Store, ReadersWalkTheChainAndSavesStayLocal) {
  auto root = Script();
  root->Save(S("g"), Value(Int(5)));
  auto child = Interpreter::NewChild(root);
  EXPECT_EQ(Text(*child, "g"), "5");
  child->Save(S("g"), Value(Int(6)));
  EXPECT_EQ(Text(*child, "g"), "6");
  EXPECT_EQ(Text(*root, "g"), "5");
  EXPECT_EQ(child->NamedInt(S("never_bound")).ToString(), "0");
  EXPECT_EQ(child->NamedSpan(S("never_bound")).Length, 0u);
}

TEST(Containers, AppendsLengthenOnlyTheAppendersView) {
  auto in = Script();
  List a = MakeList(*in, {Value(Int(1)), Value(Int(2)), Value(Int(3))});
  List b = a;
  ListAppend(b, *in, Value(Int(4)));
  EXPECT_EQ(ListString(a, *in), "[1, 2, 3]");
  EXPECT_EQ(ListString(b, *in), "[1, 2, 3, 4]");
  ASSERT_EQ(DeepAssign(*in, Value(b), Value(Int(9)), {Value(Int(0))}), "");
  EXPECT_EQ(ListString(a, *in), "[9, 2, 3]");  // a replaced member is seen by every view
}

// An append to a view whose shared buffer is exactly full moves that view to a buffer of its own:
// the view it shared with keeps its members and its length, and its own later append is its own.
TEST(Containers, AppendToAFullSharedBufferLeavesTheOtherViewAsItWas) {
  auto in = Script();
  List a = MakeList(*in, {Value(Int(1)), Value(Int(2)), Value(Int(3)), Value(Int(4))});
  ASSERT_EQ(a.size(), a.buf->capacity());  // the case under test: no room left in the buffer
  List b = a;
  ListAppend(b, *in, Value(Int(5)));
  EXPECT_EQ(ListString(b, *in), "[1, 2, 3, 4, 5]");
  EXPECT_EQ(ListString(a, *in), "[1, 2, 3, 4]");
  EXPECT_EQ(a.buf->items().size(), 4u);  // nothing was written past the other view's end
  ListAppend(a, *in, Value(Int(6)));
  EXPECT_EQ(ListString(a, *in), "[1, 2, 3, 4, 6]");
  EXPECT_EQ(ListString(b, *in), "[1, 2, 3, 4, 5]");
}

TEST(Containers, IndexingAndNestedAssignmentErrors) {
  auto in = Script();
  List l = MakeList(*in, {Value(Int(1)), Value(Int(2)), Value(Int(3))});
  struct Case {
    Value index;
    std::string text, error;
  } cases[] = {
      {Value(Int(-1)), "3", ""},
      {Value(Int(3)), "", "impossible index"},
      {Value(Int(-4)), "", "impossible index"},
      {Value::FromText("k"), "", "unsupported index type"},
      {Value(MakeList(*in, {Value(Int(2)), Value(Int(0))})), "[3, 1]", ""},
  };
  for (const Case& c : cases) {
    IndexResult r = IndexList(*in, l, c.index);
    EXPECT_EQ(r.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(Stringify(*in, r.value), c.text);
    }
  }
  List two = MakeList(*in, {Value(Int(1)), Value(Int(2))});
  EXPECT_EQ(DeepAssign(*in, Value(two), Value(Int(0)), {Value(Int(5))}),
            "impossible index: 5 for list of length 2");
  EXPECT_EQ(DeepAssign(*in, Value(Int(1)), Value(Int(0)), {Value(Int(0))}),
            "unsupported assignment target: int");
}

// The key text a key stands for: "kind:text", with the colon alone before a span's.
std::string KeyText(const PairKeyView& key) {
  return std::string(key.kind == Kind::Span ? "" : KindName(key.kind)) + ":" + key.Spelled();
}

TEST(Containers, PairKeysAreTheSameExactlyWhenTheirKeyTextsAre) {
  auto in = Script();
  auto func = std::make_shared<Function>();
  func->Name = "f";
  const Int big = Int::Pow(Int(2), Int(70));
  const Float nan = Float::FromDouble(0.0) / Float::FromDouble(0.0);
  struct Case {
    Value value;
    std::string text;  // the key text the value stands for
  } cases[] = {
      {Value(Int(5)), "int:5"},
      {Value::FromText("5"), "str:5"},
      {Value(Float::FromDouble(5)), "float:5"},
      {Value(uint8_t{5}), "byte:b.5"},
      {Value::FromText("b.5"), "str:b.5"},
      {Value::FromChars("b.5"), "str:b.5"},  // the same text in characters of its own
      {Value(Int(1)), "int:1"},
      {Value(true), "bool:true"},
      {Value(false), "bool:false"},
      {Value(Int(0)), "int:0"},
      {Value::FromText("true"), "str:true"},
      {Value(Int(-1)), "int:-1"},
      {Value(Int(INT64_MAX)), "int:9223372036854775807"},
      {Value(Int(INT64_MIN)), "int:-9223372036854775808"},
      {Value(Int(INT64_MAX) + Int(1)), "int:9223372036854775808"},
      {Value(big), "int:1180591620717411303424"},
      {Value(*Int::Parse("1180591620717411303424")), "int:1180591620717411303424"},
      {Value::FromText("1180591620717411303424"), "str:1180591620717411303424"},
      {Value(Float::FromDouble(0.0)), "float:0"},
      {Value(Float::FromDouble(-0.0)), "float:-0"},
      {Value(Float::FromDouble(1.0)), "float:1"},
      {Value(Float::FromDouble(1.00000000001)), "float:1"},  // ten significant digits print
      {Value(Float::FromDouble(2.5)), "float:2.5"},
      {Value(nan), "float:" + FloatText(nan)},
      {Value(Float::FromDouble(NAN)), "float:" + FloatText(nan)},
      {Value(MakeList(*in, {Value(Int(1)), Value(Int(2))})), "list:[1, 2]"},
      {Value(MakeList(*in, {Value(Int(1)), Value(Int(2))})), "list:[1, 2]"},
      {Value(MakeList(*in, {Value::FromText("1"), Value(Int(2))})), "list:[\"1\", 2]"},
      {Value::FromText("[1, 2]"), "str:[1, 2]"},
      {Value(MakeList(*in, {})), "list:[]"},
      {Value(JsonPair(*in, "{\"a\": 1}")), "pair:{\"a\": 1}"},
      {Value(JsonPair(*in, "{\"a\": 1}")), "pair:{\"a\": 1}"},
      {Value(func), "func:func.f"},
      {Value::FromText("func.f"), "str:func.f"},
      {Value(Span{}), ":"},
      {Value(Noth{}), "noth:"},
      {Value(VkrPtr{1, 2}), "id:"},
      {Value(VkrPtr{3, 4}), "id:"},
      {Value::FromText(""), "str:"},
      {Value::FromText("a:b"), "str:a:b"},
  };
  for (const Case& x : cases) {
    const ValueKey kx(*in, x.value);
    EXPECT_EQ(KeyText(kx.view()), x.text);
    EXPECT_EQ(KeyText(kx.Owned().View()), x.text);
    for (const Case& y : cases) {
      const ValueKey ky(*in, y.value);
      EXPECT_EQ(kx.view() == ky.view(), x.text == y.text) << x.text << " against " << y.text;
      EXPECT_EQ(kx.Owned().View() == ky.view(), x.text == y.text)
          << x.text << " against " << y.text;
    }
  }
  // A pair holds one entry per key text, in the order the texts were first met.
  Pair p = Pair::New();
  for (size_t k = 0; k < std::size(cases); ++k) {
    PairAppend(p, *in, Value(Int(static_cast<int64_t>(k))), cases[k].value);
  }
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    if (std::find(texts.begin(), texts.end(), c.text) == texts.end()) texts.push_back(c.text);
  }
  ASSERT_EQ(p.map->size(), texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(KeyText(p.map->entries[k].first.View()), texts[k]);
  }
}

TEST(Containers, PairsFindEveryKeyPastTheFewTheyScan) {
  auto in = Script();
  Pair p = Pair::New();
  constexpr int64_t kCount = 3000;
  for (int64_t k = 0; k < kCount; ++k) {
    PairAppend(p, *in, Value(Int(k)), Value(Int(k)));
    PairAppend(p, *in, Value(Int(-k)), Value::FromText(std::to_string(k)));
  }
  PairAppend(p, *in, Value(Int(7)), Value(Int(5)));  // an existing key keeps its place
  ASSERT_EQ(p.map->size(), static_cast<size_t>(2 * kCount));
  for (int64_t k = 0; k < kCount; ++k) {
    const VkrPtr* by_int = p.map->Find(ValueKey(*in, Value(Int(k))).view());
    const VkrPtr* by_str = p.map->Find(ValueKey(*in, Value::FromText(std::to_string(k))).view());
    ASSERT_NE(by_int, nullptr) << k;
    ASSERT_NE(by_str, nullptr) << k;
    EXPECT_EQ(Stringify(*in, in->GetAnyRef(*by_int)), k == 5 ? "7" : std::to_string(k));
    EXPECT_EQ(Stringify(*in, in->GetAnyRef(*by_str)), std::to_string(-k));
    EXPECT_EQ(KeyText(p.map->entries[2 * k].first.View()), "int:" + std::to_string(k));
  }
  EXPECT_EQ(p.map->Find(ValueKey(*in, Value(Int(kCount))).view()), nullptr);
  EXPECT_EQ(p.map->Find(ValueKey(*in, Value(uint8_t{1})).view()), nullptr);
  EXPECT_EQ(p.map->Find(ValueKey(*in, Value(Float::FromDouble(1))).view()), nullptr);
  Pair small = Pair::New();
  PairAppend(small, *in, Value(Int(1)), Value(Int(1)));
  PairAppend(small, *in, Value(Int(2)), Value::FromText("1"));
  EXPECT_EQ(PairString(small, *in), "{1: 1, \"1\": 2}");
}

TEST(Copies, DeepCopiesAreNewAtEveryLevelAndKeepCycles) {
  auto src = Script();
  List inner = MakeList(*src, {Value(Int(1))});
  List outer = MakeList(*src, {Value(inner), Value(VkrPtr{0, src->Id()})});
  auto dst = Interpreter::NewChild(src);
  List copy = CopyList(*dst, outer, *src);
  EXPECT_EQ(ListString(copy, *dst), "[[1], Nothing]");  // the id member arrives as Nothing
  ASSERT_EQ(DeepAssign(*dst, Value(copy), Value(Int(7)), {Value(Int(0)), Value(Int(0))}), "");
  EXPECT_EQ(ListString(outer, *src), "[[1], Nothing]");
  EXPECT_EQ(ListString(copy, *dst), "[[7], Nothing]");

  List cyclic = MakeList(*src, {Value(Int(1)), Value(Int(2))});
  ASSERT_EQ(DeepAssign(*src, Value(cyclic), Value(cyclic), {Value(Int(1))}), "");
  EXPECT_EQ(ListString(cyclic, *src), "[1, [...]]");
  List cycle_copy = CopyList(*dst, cyclic, *src);
  EXPECT_EQ(ListString(cycle_copy, *dst), "[1, [...]]");
}

// A store laid out for a unit binds the unit's names at their indices and every other name by
// name; both are found by name, unbound ones read the chain above, and a collection keeps the
// layout's bindings (its temporaries excepted).
TEST(Store, LaidOutNamesBindAtTheirIndicesAndFallBackToTheChain) {
  auto root = Script();
  root->Save(S("shared_name"), Value(Int(1)));
  auto layout = std::make_shared<SlotLayout>();
  const uint32_t own = layout->Add(S("shared_name"));
  const uint32_t temp = layout->Add(S("_temp_0"));
  auto call = Interpreter::NewChild(root);
  call->V->AdoptLayout(layout);
  EXPECT_EQ(call->V->FindAt(own), nullptr);
  EXPECT_EQ(Text(*call, "shared_name"), "1");   // not bound here yet: the caller's
  call->Save(S("shared_name"), Value(Int(2)));  // by name, into the layout's place
  ASSERT_NE(call->V->FindAt(own), nullptr);
  EXPECT_EQ(call->V->Find(S("shared_name")), call->V->FindAt(own));
  EXPECT_EQ(Text(*call, "shared_name"), "2");
  EXPECT_EQ(Text(*root, "shared_name"), "1");
  call->Save(S("_temp_0"), Value(Int(3)));
  call->Save(S("loaded_later"), Value(Int(4)));  // a name the unit never uses
  std::vector<std::string> names;
  call->V->ForEachName([&](Sym name, uint64_t) { names.push_back(SymName(name)); });
  EXPECT_EQ(names, (std::vector<std::string>{"shared_name", "_temp_0", "loaded_later"}));
  Collect(*call);
  EXPECT_EQ(call->V->layout(), layout.get());
  EXPECT_EQ(call->V->FindAt(temp), nullptr);
  EXPECT_EQ(Text(*call, "shared_name"), "2");
  EXPECT_EQ(Text(*call, "loaded_later"), "4");
  call->RemoveName(S("shared_name"));
  EXPECT_EQ(Text(*call, "shared_name"), "1");
  // A store filled by name before it runs a unit (a process's, a pool worker's) takes the
  // unit's layout with its bindings.
  auto worker = Interpreter::NewBare();
  worker->Save(S("shared_name"), Value(Int(5)));
  worker->Save(S("loaded_later"), Value(Int(6)));
  worker->V->AdoptLayout(layout);
  ASSERT_NE(worker->V->FindAt(own), nullptr);
  EXPECT_EQ(Text(*worker, "shared_name"), "5");
  EXPECT_EQ(Text(*worker, "loaded_later"), "6");
}

// A call's interpreter is reused once its call has returned, with a fresh Id, unless something
// (a process it started) still holds it; calls nested in it take interpreters of their own.
TEST(Store, CallInterpretersAreReusedOnlyWhenNothingHoldsThem) {
  auto root = Script();
  Interpreter* first = &Interpreter::NewCall(*root);
  first->Save(S("local"), Value(Int(1)));
  const VkrPtr ref = first->RefToName(S("local"));
  Interpreter& nested = Interpreter::NewCall(*first);
  EXPECT_NE(&nested, first);
  EXPECT_EQ(nested.Parent, first);
  EXPECT_EQ(nested.Lookup(S("local"))->AsInt().ToString(), "1");
  Interpreter::EndCall(nested);
  Interpreter::EndCall(*first);
  Interpreter& second = Interpreter::NewCall(*root);
  ASSERT_EQ(&second, first);
  EXPECT_FALSE(second.HoldsOwn(S("local")));
  EXPECT_EQ(second.RefSlot(ref), nullptr);
  EXPECT_EQ(second.Parent, root.get());
  std::shared_ptr<Interpreter> held = second.Self();  // as a process's parent link holds it
  Interpreter::EndCall(second);
  Interpreter& third = Interpreter::NewCall(*root);
  EXPECT_NE(&third, held.get());
  Interpreter::EndCall(third);
}

TEST(Collector, KeepsWhatNamesReachAndDropsTheRest) {
  auto in = Script();
  in->Save(S("keep"), Value(MakeList(*in, {Value(Int(1)), Value::FromText("a")})));
  in->Save(S("alias"), in->GetAny(S("keep")));
  in->Save(S("_temp_0"), Value(Int(3)));
  in->Save(S("gone"), Value(Int(4)));
  in->Save(S("ref_kept"), Value(in->RefToName(S("keep"))));
  in->Save(S("ref_lost"), Value(in->RefToName(S("gone"))));
  in->Save(S("gone"), Value::FromText("now a str"));  // the int cell is unreachable by name
  for (int i = 0; i < 100; ++i) in->NewRefCell(Value(Int(i)));  // anonymous garbage
  Collect(*in);
  EXPECT_FALSE(in->HoldsOwn(S("_temp_0")));
  EXPECT_EQ(Text(*in, "keep"), "[1, \"a\"]");
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(in->NamedId(S("ref_kept")))), "[1, \"a\"]");
  EXPECT_TRUE(in->NamedId(S("ref_lost")).IsNull());
  // Views that shared a buffer still share it.
  List alias = in->NamedList(S("alias"));
  ASSERT_EQ(DeepAssign(*in, Value(alias), Value(Int(5)), {Value(Int(0))}), "");
  EXPECT_EQ(Text(*in, "keep"), "[5, \"a\"]");
  EXPECT_LT(in->V->heapSize(), 100u);
}

// Members are held by value, so no member is a cell; a pair held by a list still keeps its
// members in cells, which the collector finds through the list, moves and rewrites. An id held
// by a list is rewritten like an id held by a variable.
TEST(Collector, ListMembersStayAndThePairsTheyHoldKeepTheirCells) {
  auto in = Script();
  Pair pair = Pair::New();
  PairAppend(pair, *in, Value::FromText("kept"), Value::FromText("k"));
  in->Save(S("target"), Value(Int(7)));
  const VkrPtr target = in->RefToName(S("target"));
  in->Save(S("rows"), Value(MakeList(*in, {Value(Int(1)), Value(MakeList(*in, {Value(pair)})),
                                           Value(target)})));
  for (int i = 0; i < 5000; ++i) in->NewRefCell(Value(Int(i)));  // garbage before the cells
  const VkrPtr before = *pair.map->Find(ValueKey(*in, Value::FromText("k")).view());
  const size_t cells_before = in->V->heapSize();
  Collect(*in);
  EXPECT_LT(in->V->heapSize(), cells_before - 4000);
  const VkrPtr after = *pair.map->Find(ValueKey(*in, Value::FromText("k")).view());
  EXPECT_NE(after.Addr(), before.Addr());  // moved down over the garbage, and rewritten
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(after)), "kept");
  EXPECT_EQ(Text(*in, "rows"), "[1, [{\"k\": \"kept\"}], Nothing]");
  const List rows = in->NamedList(S("rows"));
  ASSERT_TRUE(rows[2].Is(Kind::Id));
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(rows[2].AsId())), "7");
  EXPECT_EQ(rows[2].AsId(), in->RefToName(S("target")));
}

// A list that holds itself keeps its buffer alive by itself; its family's pass frees it once no
// variable holds it, and leaves alone the ones still held.
TEST(ListCycles, APassFreesListsThatOnlyHoldThemselves) {
  auto in = Script();
  const ListBuffer* dropped = nullptr;
  {
    List a = MakeList(*in, {Value(Int(1))});
    List b = MakeList(*in, {Value(Int(2))});
    ASSERT_EQ(DeepAssign(*in, Value(a), Value(a), {Value(Int(0))}), "");  // a holds a
    ASSERT_EQ(DeepAssign(*in, Value(b), Value(b), {Value(Int(0))}), "");
    dropped = a.buf.get();
    in->Save(S("b"), Value(b));
  }
  // Counting alone keeps the cycle: a's only holder is its own member.
  EXPECT_FALSE(dropped->Dead());
  EXPECT_EQ(dropped->Holders(), 1u);
  EXPECT_EQ(FreeListCycles(*in), 1u);  // a is freed; b is held by a variable
  EXPECT_EQ(Text(*in, "b"), "[[...]]");
  in->Save(S("b"), Value(Int(0)));
  EXPECT_EQ(FreeListCycles(*in), 1u);
  EXPECT_EQ(FreeListCycles(*in), 0u);  // nothing is left to free
}

// A laid-out store makes a cell for each of the unit's names with the layout. The first binding of
// a name takes it without growing the store; a name bound again after its cell was given away
// to a reference gets a new cell; a call's store emptied for the next call of the unit (Reset)
// frees what its cells held and unbinds every name; a collection moves a bound name into the
// new store's made cell and rewrites ids to it.
TEST(Store, MadeCellsServeFirstBindingsOnlyAndAreMadeAgainForTheNextCall) {
  auto root = Script();
  auto layout = std::make_shared<SlotLayout>();
  const uint32_t x = layout->Add(S("made_x"));
  const uint32_t t = layout->Add(S("_temp_0"));
  auto call = Interpreter::NewChild(root);
  call->LayOutForCall(layout);
  const size_t cells = call->V->heapSize();
  EXPECT_EQ(cells, 2u);
  EXPECT_TRUE(BoundBelowRoot(S("made_x")));  // a lookup from below must walk the chain
  call->Save(Interpreter::Binding{S("made_x"), x}, Value::FromText("first"));
  call->Nothing(Interpreter::Binding{S("_temp_0"), t});
  EXPECT_EQ(call->V->heapSize(), cells);  // both took their made cells
  EXPECT_EQ(Text(*call, "made_x"), "first");
  EXPECT_EQ(call->Type(S("_temp_0")), Kind::Noth);

  VkrPtr ref = call->RefToName(S("made_x"));
  call->RemoveName(S("made_x"));
  call->Save(Interpreter::Binding{S("made_x"), x}, Value(Int(2)));
  EXPECT_EQ(call->V->heapSize(), cells + 1);  // the made cell is the reference's now
  EXPECT_EQ(Stringify(*call, call->GetAnyRef(ref)), "first");
  EXPECT_EQ(Text(*call, "made_x"), "2");

  Value held = Value(MakeList(*call, {Value(Int(1))}));
  const ListBuffer* buffer = held.AsList().buf.get();
  call->Save(S("_temp_0"), held);
  EXPECT_EQ(buffer->Holders(), 2u);
  call->V->Reset();
  call->LayOutForCall(layout);  // the same unit: kept as it is
  EXPECT_EQ(buffer->Holders(), 1u);
  EXPECT_EQ(call->V->heapSize(), cells);
  EXPECT_EQ(call->V->FindAt(x), nullptr);
  EXPECT_EQ(call->V->FindAt(t), nullptr);

  call->Save(Interpreter::Binding{S("made_x"), x}, Value(Int(7)));
  VkrPtr kept = call->RefToName(S("made_x"));
  call->Save(S("unlaid"), Value(kept));
  Collect(*call);
  ASSERT_NE(call->V->FindAt(x), nullptr);
  EXPECT_EQ(*call->V->FindAt(x), x);  // into the new store's made cell
  EXPECT_EQ(call->V->FindAt(t), nullptr);
  EXPECT_EQ(Stringify(*call, call->GetAnyRef(call->NamedId(S("unlaid")))), "7");

  auto other = std::make_shared<SlotLayout>();
  other->Add(S("made_y"));
  call->V->Reset();
  call->LayOutForCall(other);  // another unit: laid out afresh
  EXPECT_EQ(call->V->layout(), other.get());
  EXPECT_EQ(call->V->heapSize(), 1u);
  EXPECT_EQ(call->V->Find(S("made_x")), nullptr);
}

}  // namespace
}  // namespace vkr
