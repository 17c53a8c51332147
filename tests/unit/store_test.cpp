// The variable store, references, containers, copies and the collector, seen through the API.
#include <gtest/gtest.h>

#include "builtins/catalogue.h"
#include "engine/collector.h"
#include "engine/containers.h"
#include "engine/copy.h"
#include "engine/interpreter.h"
#include "engine/list_cycles.h"
#include "engine/text_form.h"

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

TEST(Containers, PairKeysKeepKindsApart) {
  auto in = Script();
  EXPECT_EQ(PairKey(*in, Value(Int(5))), "int:5");
  EXPECT_EQ(PairKey(*in, Value::FromText("5")), "str:5");
  EXPECT_EQ(PairKey(*in, Value(uint8_t{7})), "byte:b.7");
  EXPECT_EQ(PairKey(*in, Value(true)), "bool:true");
  EXPECT_EQ(PairKey(*in, Value(Span{})), ":");
  Pair p = Pair::New();
  PairAppend(p, *in, Value(Int(1)), Value(Int(1)));
  PairAppend(p, *in, Value(Int(2)), Value::FromText("1"));
  EXPECT_EQ(PairString(p, *in), "{1: 1, \"1\": 2}");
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
  const VkrPtr before = *pair.map->Find("str:k");
  const size_t cells_before = in->V->heapSize();
  Collect(*in);
  EXPECT_LT(in->V->heapSize(), cells_before - 4000);
  const VkrPtr after = *pair.map->Find("str:k");
  EXPECT_NE(after.Addr, before.Addr);  // moved down over the garbage, and rewritten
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
  std::weak_ptr<ListBuffer> dropped, kept;
  {
    List a = MakeList(*in, {Value(Int(1))});
    List b = MakeList(*in, {Value(Int(2))});
    ASSERT_EQ(DeepAssign(*in, Value(a), Value(a), {Value(Int(0))}), "");  // a holds a
    ASSERT_EQ(DeepAssign(*in, Value(b), Value(b), {Value(Int(0))}), "");
    dropped = a.buf;
    kept = b.buf;
    in->Save(S("b"), Value(b));
  }
  EXPECT_FALSE(dropped.expired());  // counting alone keeps the cycle
  EXPECT_EQ(FreeListCycles(*in), 1u);
  EXPECT_TRUE(dropped.expired());
  ASSERT_FALSE(kept.expired());
  EXPECT_EQ(Text(*in, "b"), "[[...]]");
  in->Save(S("b"), Value(Int(0)));
  EXPECT_EQ(FreeListCycles(*in), 1u);
  EXPECT_TRUE(kept.expired());
}

}  // namespace
}  // namespace vkr
