// Values to JSON (what rpost sends and server answers carry) and JSON text to values (jsonp).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/containers.h"
#include "engine/interpreter.h"
#include "engine/text_form.h"
#include "json/json_reader.h"
#include "json/json_values.h"

namespace vkr {
namespace {

// Short helper that builds a Str value from C text.
Value S(const char* text) { return Value::FromText(text); }

class JsonValuesTest : public ::testing::Test {
 protected:
  // Each test gets its own interpreter; lists, pairs and names built by the helpers belong to it.
  std::shared_ptr<Interpreter> in = Interpreter::NewBare();

  Value ListOf(std::vector<Value> items) { return Value(MakeList(*in, items)); }
  // PairAppend takes the value before the key, so each (key, value) entry is passed in swapped
  // order.
  Value PairOf(std::vector<std::pair<Value, Value>> entries) {
    Pair p = Pair::New();
    for (auto& [key, value] : entries) PairAppend(p, *in, value, key);
    return Value(p);
  }
  // Converts and then writes in one step, reporting the conversion error text if it fails; kMember
  // is the form used for values inside containers.
  std::string Json(const Value& v, JsonForm form = JsonForm::kMember) {
    JsonConversion c = ValueToJson(*in, v, form);
    EXPECT_TRUE(c.ok()) << c.error;
    return WriteJson(c.node);
  }
};

TEST_F(JsonValuesTest, EveryKindAsAMember) {
  auto fn = std::make_shared<Function>();
  fn->Name = "print";
  auto user = std::make_shared<Function>();
  user->Name = "f";
  user->Target = "_return_";
  user->Vars = {"a", "b"};
  user->Node = "_node_4";
  Span span{Kind::Int, nullptr, 2, 3};
  struct Case {
    Value value;
    const char* json;
  } cases[] = {
      {Value(Int(-42)), "-42"},
      {Value(*Int::Parse("18446744073709551617")), "18446744073709551617"},  // 2^64 + 1, exact
      {Value(Float::FromDouble(3)), "3"},
      {Value(Float::FromDouble(0.1)), "0.1"},
      {Value(Float::FromDouble(1e22)), "1e+22"},
      {S("<b>\"x\"\n"), R"("\u003cb\u003e\"x\"\n")"},
      {Value(true), "true"},
      {Value(uint8_t{255}), "255"},
      {Value(Noth{}), "0"},
      {Value(fn), R"({"Name":"print","Target":"","Vars":null,"Node":""})"},
      {Value(user), R"({"Name":"f","Target":"_return_","Vars":["a","b"],"Node":"_node_4"})"},
      {Value(VkrPtr{5, 7}), "null"},
      {Value(span), "null"},
  };
  // The printed form of the value is shown on failure, to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(Json(c.value), c.json) << Stringify(*in, c.value);
}

// Only with kTopLevel do an id and a span become records; the largest 64-bit Id is written
// exactly.
TEST_F(JsonValuesTest, IdsAndSpansNamedOnTheirOwnAreRecords) {
  EXPECT_EQ(Json(Value(VkrPtr{5, 18446744073709551615u}), JsonForm::kTopLevel),
            R"({"Addr":5,"Id":18446744073709551615})");
  EXPECT_EQ(Json(Value(Span{Kind::Byte, nullptr, 1, 4}), JsonForm::kTopLevel),
            R"({"Dtype":8,"Start":1,"Length":4})");
  // Inside a container they are null even when the container is named on its own.
  in->Save(Intern("x"), Value(Int(1)));
  // RefToName gives the id naming x; placed in a list, it and the span are written as null.
  Value list = ListOf({Value(in->RefToName(Intern("x"))), Value(Span{Kind::Int, nullptr, 0, 1})});
  EXPECT_EQ(Json(list, JsonForm::kTopLevel), "[null,null]");
}

// Only Str and Int keys survive, with Int keys written as text; the bool and float keys are
// dropped. Members are ordered by key text: "5" before "a", "a" before "a:b" as its prefix, then
// "b".
TEST_F(JsonValuesTest, PairsKeepIntAndStrKeysSortedByName) {
  Value inner = ListOf({S("x"), Value(Float::FromDouble(2.5))});
  Value pair = PairOf({{S("b"), inner},
                       {S("a"), Value(Int(1))},
                       {Value(Int(5)), S("five")},
                       {Value(true), S("bool key")},
                       {Value(Float::FromDouble(1.5)), S("float key")},
                       {S("a:b"), S("colon")}});
  EXPECT_EQ(Json(pair), R"({"5":"five","a":1,"a:b":"colon","b":["x",2.5]})");
  // Converting the pair directly must produce the same text as going through ValueToJson.
  JsonConversion direct = PairToJson(*in, pair.AsPair());
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(WriteJson(direct.node), Json(pair));
}

// The same list reached through two members is written twice; only a container that holds itself
// fails.
TEST_F(JsonValuesTest, AContainerHoldingItselfIsRefusedButSharedMembersAreNot) {
  Value shared = ListOf({Value(Int(1))});
  Value twice = ListOf({shared, shared});
  EXPECT_EQ(Json(twice), "[[1],[1]]");

  List loop = MakeList(*in, {Value(Int(1))});
  // The list's one member becomes the list itself.
  loop.Set(0, Value(loop));
  JsonConversion c = ListToJson(*in, loop);
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.error, "json: unsupported value: encountered a cycle");
  loop.Set(0, Value(Noth{}));  // the cycle is broken by hand: no family watches this buffer

  Pair p = Pair::New();
  // A pair holding itself under the key "self" is refused the same way.
  PairAppend(p, *in, Value(p), S("self"));
  EXPECT_FALSE(PairToJson(*in, p).ok());
}

// The writing depth limit lies between 900 and 2000 levels of lists.
TEST_F(JsonValuesTest, WritingRefusesNestingDeeperThanReadingAccepts) {
  Value deep = ListOf({});
  for (int i = 0; i < 2000; ++i) deep = ListOf({deep});
  JsonConversion c = ValueToJson(*in, deep, JsonForm::kMember);
  EXPECT_EQ(c.error, "json: unsupported value: nesting too deep");
  Value fine = ListOf({});
  for (int i = 0; i < 900; ++i) fine = ListOf({fine});
  EXPECT_TRUE(ValueToJson(*in, fine, JsonForm::kMember).ok());
}

// Converting an infinite float succeeds; the failure comes only from WriteJson with
// NonFiniteDoubles::kFail.
TEST_F(JsonValuesTest, NonFiniteFloatsFailAtWriting) {
  Value pair =
      PairOf({{S("x"), Value(Float::FromDouble(-std::numeric_limits<double>::infinity()))}});
  JsonConversion c = ValueToJson(*in, pair, JsonForm::kMember);
  ASSERT_TRUE(c.ok());
  JsonWriteResult written = WriteJson(c.node, NonFiniteDoubles::kFail);
  EXPECT_EQ(written.error, "json: unsupported value: -Inf");
}

// Every JSON number becomes a Float, even 5 and 12345678901, null becomes Nothing, and objects and
// arrays become pairs and lists.
TEST_F(JsonValuesTest, ReadingMakesFloatsStrsBoolsNothingListsAndPairs) {
  Pair p = JsonPair(*in, R"({"n": 5, "s": "h\u00e9", "t": true, "z": null,
                            "l": ["a", null, [1]], "o": {"k": 1.5}, "big": 12345678901})");
  EXPECT_EQ(PairString(p, *in),  // a pair's printed form leaves out members holding Nothing
            R"({"big": 1.23456789e+10, "l": ["a", Nothing, [1]], "n": 5, "o": {"k": 1.5}, )"
            R"("s": "hé", "t": true})");
  struct Member {
    const char* key;
    Kind kind;
  } members[] = {{"n", Kind::Float}, {"big", Kind::Float}, {"z", Kind::Noth},
                 {"l", Kind::List},  {"o", Kind::Pair},    {"s", Kind::Str}};
  for (const Member& m : members) {
    // Members are looked up by Str key, and TypeRef reports the kind of the value the stored id
    // refers to.
    const VkrPtr* ref = p.map->Find(PairKeyView::Text(Kind::Str, m.key));
    ASSERT_NE(ref, nullptr) << m.key;
    EXPECT_EQ(in->TypeRef(*ref), m.kind) << m.key;
  }
}

// Valid JSON that is not an object yields an empty pair and no error; invalid text yields an empty
// pair and a message giving line and column.
TEST_F(JsonValuesTest, ReadingAnythingButTheRightTopValueGivesAnEmptyContainer) {
  for (const char* text : {"[1,2]", "5", "\"s\"", "null", " true "}) {
    std::string error;
    EXPECT_EQ(JsonPair(*in, text, &error).map->size(), 0u) << text;
    EXPECT_EQ(error, "") << text;  // valid JSON that is not an object is no error
  }
  const struct {
    const char* text;
    const char* error;
  } invalid[] = {
      {"not json",
       "invalid JSON: line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: 'no'"},
      {"",
       "invalid JSON: line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"{\"a\":1} extra",
       "invalid JSON: line 1, column 9: syntax error while parsing value - invalid literal; last "
       "read: '1} e'; expected end of input"},
      {"{\"a\":\n -01}",
       "invalid JSON: line 2, column 4: syntax error while parsing object - unexpected number "
       "literal; expected '}'"},
  };
  for (const auto& c : invalid) {
    std::string error;
    EXPECT_EQ(JsonPair(*in, c.text, &error).map->size(), 0u) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string error;
  (void)JsonPair(*in, "{\"a\":\"\xff\"}", &error);  // invalid UTF-8 in a string
  EXPECT_EQ(error.rfind("invalid JSON: line 1, column 7: ", 0), 0u) << error;
  // JsonList is the mirror case: an object where a list is wanted gives an empty list.
  EXPECT_EQ(JsonList(*in, "{}").size(), 0u);
  EXPECT_EQ(ListString(JsonList(*in, R"([1, "a", {"b": false}])"), *in),
            R"([1, "a", {"b": false}])");
}

TEST_F(JsonValuesTest, ReadsMinusZeroAsTheNegativeZeroFloat) {
  // Every spelling of minus zero, -0, -0.0 and -0e2, reads as negative zero, while the key "-0"
  // and the text inside the string stay as they are.
  Pair p = JsonPair(*in, R"({"a": -0, "b": [-0, 0, -0.0, -0e2, -0.5], "c": "-0 \" -0", "-0": 1})");
  EXPECT_EQ(PairString(p, *in),
            R"({"-0": 1, "a": -0, "b": [-0, 0, -0, -0, -0.5], "c": "-0 " -0"})");
  const VkrPtr* ref = p.map->Find(PairKeyView::Text(Kind::Str, "a"));
  ASSERT_NE(ref, nullptr);
  const Value zero = in->GetAnyRef(*ref);
  ASSERT_TRUE(zero.Is(Kind::Float));
  // -0 and 0 compare equal, so only the sign bit shows the negative zero survived.
  EXPECT_TRUE(std::signbit(zero.AsFloat().ToDouble()));
}

TEST_F(JsonValuesTest, ReadingRefusesNestingDeepEnoughToExhaustTheStack) {
  // 200000 nested arrays would exhaust the stack if parsed without a limit; the reader stops at
  // 1000 levels, and 900 still parses into a pair with one member.
  std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::string error;
  EXPECT_EQ(JsonPair(*in, deep, &error).map->size(), 0u);
  EXPECT_EQ(error, "invalid JSON: nested more than 1000 levels deep");
  std::string fine = "{\"a\":" + std::string(900, '[') + std::string(900, ']') + "}";
  EXPECT_EQ(JsonPair(*in, fine).map->size(), 1u);
}

}  // namespace
}  // namespace vkr
