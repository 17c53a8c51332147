// Operators, literals, indexing and value equality, driven through actions run by the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "engine/containers.h"
#include "engine/equality.h"
#include "engine/errors.h"
#include "engine/interpreter.h"
#include "engine/text_form.h"
#include "value/span.h"

namespace vkr {
namespace {

// Interns a name into the symbol every Save, Lookup and GetAny call below keys on.
Sym S(const std::string& name) { return Intern(name); }

// Each test builds its own interpreter from an empty program, so bindings saved by one test do not
// reach another.
std::shared_ptr<Interpreter> Script() {
  auto in = Interpreter::NewInterpreter("", "test.vkr");
  in->IgnoreErr = true;  // failures are read back from the last-error record
  return in;
}

// The action names its operands by variable name, not by value, so every operand must be saved in
// the interpreter before the action runs.
Action Act(std::string target, std::string type, std::vector<std::string> vars) {
  Action a;
  a.Target = std::move(target);
  a.Type = std::move(type);
  a.Variables = std::move(vars);
  // Each action carries a source line; failures are compared here only by error type and message,
  // so this line's text never shows up in the expected strings.
  a.Source = std::make_shared<SourceLine>(SourceLine{"test line", 0});
  // Resolve is called last, once Target, Type and Variables are filled in.
  a.Resolve();
  return a;
}

// Runs one action through the run loop (declaration check and target reset included) and gives
// "" when it succeeded, else the failure's error type and message.
std::string Exec(Interpreter& in, Action a) {
  // Clearing the record first keeps a failure left over from an earlier action from being reported
  // for this one.
  WriteLastError({});
  Node node{std::move(a)};
  // Success gives the empty string, which is why the tests check actions with ASSERT_EQ against
  // "".
  if (!Failed(in.RunNode(node, "_node_test"))) return "";
  // A failure is rendered as "type: message", for example "value: division by zero" for 1 / 0.
  LastError failure = ReadLastError();
  return failure.type + ": " + failure.message;
}

// A bound name renders as its kind name, a space and its text, e.g. an int seven gives "int 7". An
// unbound name gives "<undeclared>" rather than failing, so it compares like any other text.
std::string Text(Interpreter& in, const std::string& name) {
  const Value* v = in.Lookup(S(name));
  if (!v) return "<undeclared>";
  return std::string(KindName(v->kind())) + " " + Stringify(in, *v);
}

// Every call rebinds the one name "lit". A caller must copy the returned value out before making
// the next literal. The streamed text names the literal when its const action fails.
Value Literal(Interpreter& in, const std::string& text) {
  EXPECT_EQ(Exec(in, Act("lit", "const", {text})), "") << text;
  return in.GetAny(S("lit"));
}

// An empty expected value marks a text that must fail as an invalid literal. Byte literals wrap
// modulo 256: "b.300" gives 300 - 256 = 44, "b.256" gives 0, and "-b.300" gives -300 + 512 = 212.
// Ints grow past 64 bits, as the thirty-digit case shows.
TEST(Literals, KindsComeFromTheTextAlone) {
  auto in = Script();
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"007", "int 7"},
      {"-12", "int -12"},
      {"123456789012345678901234567890", "int 123456789012345678901234567890"},
      {"-0.50", "float -0.5"},
      {"2.5", "float 2.5"},
      {"b.255", "byte b.255"},
      {"b.256", "byte b.0"},
      {"b.300", "byte b.44"},
      {"b.99999999999999999999999999", "byte b.255"},  // 10^26 - 1 is 255 modulo 256
      {"-b.1", "byte b.255"},                          // the negated value modulo 256
      {"-b.300", "byte b.212"},
      {"true", "bool true"},
      {"false", "bool false"},
      {"\"hi there\"", "str hi there"},
      {"\"\"", "str "},
      {"1e5", "str e"},  // no number pattern: the text between its first and last character
      {"b.x", "str ."},
      {"-", ""},
      {"x", ""},
  };
  // Every case reuses the target "lit", so a case that succeeds overwrites the value left by the
  // one before it.
  for (const auto& c : cases) {
    const std::string failure = Exec(*in, Act("lit", "const", {c.text}));
    // An expected failure makes no value worth reading, so only the message is checked and the
    // value check is skipped.
    if (*c.value == '\0') {
      EXPECT_EQ(failure, std::string("syntax: invalid literal: ") + c.text);
      continue;
    }
    // ASSERT stops here rather than reading "lit", which would still hold the previous case's
    // value after an unexpected failure.
    ASSERT_EQ(failure, "") << c.text;
    EXPECT_EQ(Text(*in, "lit"), c.value) << c.text;
  }
}

// Runs `x op y` on values made from literal texts; gives the result text or the failure.
std::string Binary(Interpreter& in, const std::string& x, const std::string& op,
                   const std::string& y) {
  // Each operand is saved right after its literal is made, because the next Literal call rebinds
  // "lit". The operands are bound as "x" and "y", which is why the arg_type messages read
  // "argument 1 (y)".
  in.Save(S("x"), Literal(in, x));
  in.Save(S("y"), Literal(in, y));
  const std::string failure = Exec(in, Act("r", op, {"x", "y"}));
  // The "error " prefix keeps a failure text from ever matching a result text such as "int 3".
  return failure.empty() ? Text(in, "r") : "error " + failure;
}

TEST(Operators, ArithmeticByKind) {
  auto in = Script();
  const struct {
    const char *x, *op, *y, *result;
  } cases[] = {
      // Euclidean quotient and remainder: the remainder is never negative.
      {"7", "//", "2", "int 3"},
      {"-7", "//", "2", "int -4"},
      {"7", "//", "-2", "int -3"},
      {"-7", "//", "-2", "int 4"},
      {"7", "%", "3", "int 1"},
      {"-7", "%", "3", "int 2"},
      {"7", "%", "-3", "int 1"},
      {"-7", "%", "-3", "int 2"},
      {"7", "/", "2", "float 3.5"},
      {"7.0", "//", "2.0", "int 3"},
      {"-7.0", "//", "2.0", "int -3"},
      {"-7.5", "%", "2.0", "float 0.5"},
      {"7.5", "%", "-2.0", "float 1.5"},
      {"1", "+", "2.5", "float 3.5"},
      {"b.200", "+", "b.100", "byte b.44"},
      {"b.5", "-", "b.10", "byte b.251"},
      {"b.16", "*", "b.17", "byte b.16"},
      {"b.7", "%", "b.3", "byte b.1"},
      {"b.7", "/", "b.2", "byte b.3"},
      {"b.7", "//", "b.2", "byte b.3"},
      {"b.2", "+", "3", "int 5"},
      {"b.2", "*", "1.5", "float 3"},
      {"2", "^", "10", "int 1024"},
      {"2", "^", "-3", "int 1"},
      {"0", "^", "0", "int 1"},
      {"-2", "^", "3", "int -8"},
      {"2", "^", "200", "int 1606938044258990275541962092341162602522202993782792835301376"},
      {"9223372036854775807", "+", "1", "int 9223372036854775808"},
      {"-9223372036854775808", "//", "-1", "int 9223372036854775808"},
      {"2.0", "^", "0.5", "float 1.414213562"},
      {"\"ab\"", "+", "\"cd\"", "str abcd"},
      {"1.0", "/", "0.0", "float +Inf"},
      {"-1.0", "/", "0.0", "float -Inf"},
      // Kinds the operator has no meaning for leave the target noth.
      {"true", "+", "true", "noth Nothing"},
      {"\"a\"", "-", "\"b\"", "noth Nothing"},
      {"b.2", "^", "b.3", "noth Nothing"},
      // Failures.
      {"1", "/", "0", "error value: division by zero"},
      {"1", "//", "0", "error value: division by zero"},
      {"1", "%", "0", "error value: division by zero"},
      {"b.1", "/", "b.0", "error value: division by zero"},
      {"b.1", "%", "b.0", "error value: division by zero"},
      {"0.0", "/", "0.0", "error value: division by zero"},
      {"1.5", "//", "0.0", "error value: division by zero"},
      {"1.5", "%", "0.0", "error value: division by zero"},
      {"-8.0", "^", "0.5", "error value: invalid power"},
      {"2", "^", "99999999999", "error value: power too large"},
      {"\"ab\"", "+", "1", "error arg_type: argument 1 (y) is int, must be one of: [\"str\"]!"},
      {"1", "+", "\"ab\"",
       "error arg_type: argument 1 (y) is str, must be one of: [\"int\", \"float\", \"byte\"]!"},
      {"1.5", "*", "true",
       "error arg_type: argument 1 (y) is bool, must be one of: [\"float\", \"int\", \"byte\"]!"},
      {"b.1", "-", "\"s\"",
       "error arg_type: argument 1 (y) is str, must be one of: [\"byte\", \"int\", \"float\"]!"},
      {"true", "+", "1", "error arg_type: argument 1 (y) is int, must be one of: [\"bool\"]!"},
  };
  // One interpreter serves every case; each Binary call rebinds x, y and r, so the streamed
  // operands name the failing case.
  for (const auto& c : cases) {
    EXPECT_EQ(Binary(*in, c.x, c.op, c.y), c.result) << c.x << " " << c.op << " " << c.y;
  }
}

// The targets differ from the operands, so a and b must still read 3 and 4 after 3 ^ 4 = 81 and 3
// + 4 = 7.
TEST(Operators, OperandsAreNeverChanged) {
  auto in = Script();
  in->Save(S("a"), Value(Int(3)));
  in->Save(S("b"), Value(Int(4)));
  ASSERT_EQ(Exec(*in, Act("c", "^", {"a", "b"})), "");
  ASSERT_EQ(Exec(*in, Act("d", "+", {"a", "b"})), "");
  EXPECT_EQ(Text(*in, "a"), "int 3");
  EXPECT_EQ(Text(*in, "b"), "int 4");
  EXPECT_EQ(Text(*in, "c"), "int 81");
  EXPECT_EQ(Text(*in, "d"), "int 7");
}

TEST(Operators, ConversionLeavesTheConvertedOperandInTempA) {
  auto in = Script();
  // For 1 + 2.5 the int operand is the one converted, leaving float 1 in "_temp_a". For b.7 == 7
  // the byte becomes int 7.
  EXPECT_EQ(Binary(*in, "1", "+", "2.5"), "float 3.5");
  EXPECT_EQ(Text(*in, "_temp_a"), "float 1");
  EXPECT_EQ(Binary(*in, "b.7", "==", "7"), "bool true");
  EXPECT_EQ(Text(*in, "_temp_a"), "int 7");
  // A name that is already "_temp_a" is not lost when the other operand is converted into it.
  in->Save(S("_temp_a"), Value(Float::FromDouble(2.0)));
  // "_temp_a" already holds float 2.0 when it is the second operand here. The result is false
  // because 1 is compared with that 2.0, so the stored value was not overwritten by the converted
  // one.
  in->Save(S("one"), Value(Int(1)));
  ASSERT_EQ(Exec(*in, Act("r", "==", {"one", "_temp_a"})), "");
  EXPECT_EQ(Text(*in, "r"), "bool false");
  in->Save(S("word"), Value::FromText("w"));
  in->Save(S("_temp_a"), Value::FromText("kept"));
  // EqualizeTypes gives back the pair of names to compare. An int and a str are left as they are
  // in either order, and "_temp_a" keeps "kept".
  auto names = EqualizeTypes(*in, S("one"), S("word"));  // int and str: nothing to reconcile
  EXPECT_EQ(names, std::make_pair(S("one"), S("word")));
  EXPECT_EQ(Text(*in, "_temp_a"), "str kept");
  names = EqualizeTypes(*in, S("word"), S("one"));
  EXPECT_EQ(names, std::make_pair(S("word"), S("one")));
  in->Save(S("half"), Value(Float::FromDouble(0.5)));
  // With a float and an int, the int side is replaced by the "_temp_a" name, which now holds the
  // int converted to float 1, here on the second side.
  names = EqualizeTypes(*in, S("half"), S("one"));
  EXPECT_EQ(names, std::make_pair(S("half"), TempASym()));
  EXPECT_EQ(Text(*in, "_temp_a"), "float 1");
}

// Strs order by bytes, so "b" > "abc", and é, whose first byte 0xc3 is above 'z' (0x7a), sorts
// after z. Mixed number kinds compare after conversion: 1 == 1.0 and b.255 == 255.0 are true. A
// str never equals an int and a bool never equals 1. Ordering two bools gives noth, while ordering
// an int against a str fails.
TEST(Operators, OrderingAndEquality) {
  auto in = Script();
  const struct {
    const char *x, *op, *y, *result;
  } cases[] = {
      {"1", "<", "2", "bool true"},
      {"2", "<=", "2", "bool true"},
      {"3", ">=", "4", "bool false"},
      {"1", "<", "1.5", "bool true"},
      {"b.200", ">", "b.100", "bool true"},
      {"b.1", "<", "1.5", "bool true"},
      {"\"abc\"", "<", "\"abd\"", "bool true"},
      {"\"b\"", ">", "\"abc\"", "bool true"},
      {"\"ab\"", "<=", "\"ab\"", "bool true"},
      {"\"\xc3\xa9\"", ">", "\"z\"", "bool true"},
      {"true", "<", "false", "noth Nothing"},
      {"1", "<", "\"a\"",
       "error arg_type: argument 1 (y) is str, must be one of: [\"int\", \"float\", \"byte\"]!"},
      {"1", "==", "1.0", "bool true"},
      {"\"1\"", "==", "1", "bool false"},
      {"b.1", "==", "1", "bool true"},
      {"b.255", "==", "255.0", "bool true"},
      {"true", "==", "1", "bool false"},
      {"1", "!=", "1.0", "bool false"},
      {"\"ab\"", "!=", "\"ab\"", "bool false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Binary(*in, c.x, c.op, c.y), c.result) << c.x << " " << c.op << " " << c.y;
  }
  // NaN is unordered and unequal, except to itself under the same name.
  in->Save(S("nan"), Value(Float::FromDouble(std::nan(""))));
  // Each ordering operator rebinds r, and every one must give false when both operands are NaN.
  for (const char* op : {"<", ">", "<=", ">="}) {
    ASSERT_EQ(Exec(*in, Act("r", op, {"nan", "nan"})), "");
    EXPECT_EQ(Text(*in, "r"), "bool false") << op;
  }
  // Both operands name the same binding here.
  ASSERT_EQ(Exec(*in, Act("r", "==", {"nan", "nan"})), "");
  EXPECT_EQ(Text(*in, "r"), "bool true");
}

// "and" and "or" check both sides, and the error names the first one that is not a bool: argument
// 0 (x) for 1 or true. "not" reads only y, so an int x of 0 is accepted while an int y fails.
TEST(Operators, LogicAndNotNeedBools) {
  auto in = Script();
  EXPECT_EQ(Binary(*in, "true", "and", "false"), "bool false");
  EXPECT_EQ(Binary(*in, "false", "or", "true"), "bool true");
  EXPECT_EQ(Binary(*in, "1", "or", "true"),
            "error arg_type: argument 0 (x) is int, must be one of: [\"bool\"]!");
  EXPECT_EQ(Binary(*in, "true", "and", "1"),
            "error arg_type: argument 1 (y) is int, must be one of: [\"bool\"]!");
  EXPECT_EQ(Binary(*in, "0", "not", "false"), "bool true");
  EXPECT_EQ(Binary(*in, "0", "not", "true"), "bool false");
  EXPECT_EQ(Binary(*in, "0", "not", "0"),
            "error arg_type: argument 1 (y) is int, must be one of: [\"bool\"]!");
}

// The target is also an operand. Since bool + bool makes no result, the operand's own value is
// replaced by noth and lost.
TEST(Operators, AnOperandTargetWithoutAResultBecomesNoth) {
  auto in = Script();
  in->Save(S("t"), Value(true));
  ASSERT_EQ(Exec(*in, Act("t", "+", {"t", "t"})), "");  // bool + bool: no result
  EXPECT_EQ(Text(*in, "t"), "noth Nothing");
}

// ++ and -- succeed on a float, but only an int changes: 41 goes to 42 and back, while 1.5 stays
// 1.5.
TEST(Operators, IncrementOnlyChangesInts) {
  auto in = Script();
  in->Save(S("i"), Value(Int(41)));
  in->Save(S("f"), Value(Float::FromDouble(1.5)));
  ASSERT_EQ(Exec(*in, Act("i", "++", {"i"})), "");
  ASSERT_EQ(Exec(*in, Act("f", "++", {"f"})), "");
  EXPECT_EQ(Text(*in, "i"), "int 42");
  EXPECT_EQ(Text(*in, "f"), "float 1.5");
  ASSERT_EQ(Exec(*in, Act("i", "--", {"i"})), "");
  EXPECT_EQ(Text(*in, "i"), "int 41");
}

// The child has no "total" of its own, so &= writes the root's binding and creates none in the
// child.
TEST(Operators, RefAssignWritesTheNearestBindingOfTheChain) {
  auto root = Script();
  root->Save(S("total"), Value(Int(1)));
  root->Save(S("v"), Value(Int(9)));
  auto child = Interpreter::NewChild(root);
  ASSERT_EQ(Exec(*child, Act("total", "&=", {"v"})), "");
  EXPECT_EQ(Text(*root, "total"), "int 9");
  EXPECT_FALSE(child->HoldsOwn(S("total")));
  // With a binding of its own the child writes that one.
  child->Save(S("total"), Value(Int(0)));
  child->Save(S("w"), Value::FromText("mine"));
  ASSERT_EQ(Exec(*child, Act("total", "&=", {"w"})), "");
  EXPECT_EQ(Text(*child, "total"), "str mine");
  EXPECT_EQ(Text(*root, "total"), "int 9");
  // A name bound nowhere in the chain fails as undeclared; &= does not create a binding.
  EXPECT_EQ(Exec(*child, Act("nowhere", "&=", {"v"})), "undeclared: undeclared variable name");
}

// Given no values, it makes an empty list, which the empty-list equality case relies on.
List Ints(Interpreter& in, std::initializer_list<int> values) {
  std::vector<Value> items;
  for (int v : values) items.emplace_back(Int(v));
  return MakeList(in, items);
}

TEST(Equality, ContainersCompareByContent) {
  auto in = Script();
  // Pairs compare by their key and value content, whatever order the entries were appended in. p
  // and q hold the same two entries in reverse order; r differs from p only in the kind of one
  // key.
  Pair p = Pair::New(), q = Pair::New(), r = Pair::New();
  PairAppend(p, *in, Value(Int(1)), Value::FromText("a"));
  PairAppend(p, *in, Value(Ints(*in, {1, 2})), Value(Int(1)));
  PairAppend(q, *in, Value(Ints(*in, {1, 2})), Value(Int(1)));  // other order, same content
  PairAppend(q, *in, Value(Int(1)), Value::FromText("a"));
  PairAppend(r, *in, Value(Int(1)), Value::FromText("a"));
  PairAppend(r, *in, Value(Ints(*in, {1, 2})), Value::FromText("1"));  // str key, not int
  EXPECT_TRUE(ValuesEqual(*in, Value(p), Value(q)));
  EXPECT_FALSE(ValuesEqual(*in, Value(p), Value(r)));
  EXPECT_TRUE(ValuesEqual(*in, Value(Ints(*in, {})), Value(Ints(*in, {}))));
  EXPECT_FALSE(ValuesEqual(*in, Value(Ints(*in, {1, 2})), Value(Ints(*in, {1, 3}))));
  // [1] and [1, 1] differ in length, so they are unequal even though each member of the shorter
  // list matches.
  EXPECT_FALSE(ValuesEqual(*in, Value(Ints(*in, {1})), Value(Ints(*in, {1, 1}))));
  // Members of different kinds differ even when numerically equal.
  List one_float = MakeList(*in, {Value(Float::FromDouble(1))});
  EXPECT_FALSE(ValuesEqual(*in, Value(Ints(*in, {1})), Value(one_float)));
  // noth, arr and id never equal anything, themselves included.
  EXPECT_FALSE(ValuesEqual(*in, Value(Noth{}), Value(Noth{})));
  // Two empty arrs are unequal, like two noths.
  EXPECT_FALSE(ValuesEqual(*in, Value(Array{}), Value(Array{})));
  // The reference is a pointer into this interpreter's store. It is unequal to itself, and a list
  // holding it is unequal to a list holding the same reference, so the rule carries through
  // containers.
  VkrPtr ref{1, in->Id()};
  EXPECT_FALSE(ValuesEqual(*in, Value(ref), Value(ref)));
  EXPECT_FALSE(
      ValuesEqual(*in, Value(MakeList(*in, {Value(ref)})), Value(MakeList(*in, {Value(ref)}))));
}

TEST(Equality, SpansCompareByElements) {
  auto in = Script();
  const auto span_of = [](Kind kind, std::vector<Value> values) {
    // span_of makes a span of the given element kind sized to the values and sets each element in
    // turn. An empty error string means the step succeeded.
    SpanResult made = NewSpan(static_cast<int64_t>(values.size()), kind, kMaxSpanLength);
    EXPECT_EQ(made.error, "");
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(SpanSet(made.span, static_cast<int64_t>(i), values[i]), "");
    }
    return Value(made.span);
  };
  const Value f1 = Value(Float::FromDouble(1.5)), f2 = Value(Float::FromDouble(2.5));
  EXPECT_TRUE(ValuesEqual(*in, span_of(Kind::Float, {f1, f2}), span_of(Kind::Float, {f1, f2})));
  // The same two floats in swapped order give unequal spans, so elements are compared position by
  // position.
  EXPECT_FALSE(ValuesEqual(*in, span_of(Kind::Float, {f1, f2}), span_of(Kind::Float, {f2, f1})));
  EXPECT_TRUE(ValuesEqual(*in, Value(ByteSpan("ab")), Value(ByteSpan("ab"))));
  EXPECT_FALSE(ValuesEqual(*in, Value(ByteSpan("ab")), Value(ByteSpan("ac"))));
  const Value l1 = Value(Ints(*in, {1, 2})), l2 = Value(Ints(*in, {1, 2}));
  EXPECT_TRUE(ValuesEqual(*in, span_of(Kind::List, {l1}), span_of(Kind::List, {l2})));
  // Spans of int 1 and of byte 1 are unequal, because the element kinds differ.
  EXPECT_FALSE(ValuesEqual(*in, span_of(Kind::Int, {Value(Int(1))}),
                           span_of(Kind::Byte, {Value(uint8_t{1})})));
  // A span of spans that holds itself.
  SpanResult a = NewSpan(2, Kind::Span, kMaxSpanLength), b = NewSpan(2, Kind::Span, kMaxSpanLength);
  // Each span stores itself at element 0. Equality of a and b must still finish and report true.
  ASSERT_EQ(SpanSet(a.span, 0, Value(a.span)), "");
  ASSERT_EQ(SpanSet(b.span, 0, Value(b.span)), "");
  EXPECT_TRUE(ValuesEqual(*in, Value(a.span), Value(b.span)));
  // Break the cycles so the runs can be freed.
  ASSERT_EQ(SpanSet(a.span, 0, Value(Span{})), "");
  // Resetting element 0 to an empty span breaks the cycle through b as well.
  ASSERT_EQ(SpanSet(b.span, 0, Value(Span{})), "");
}

TEST(Equality, SelfHoldingAndDeepContainersAreSafe) {
  auto in = Script();
  // a = [1, a] and b = [1, b]: equal, each a cycle through its own buffer.
  List a = Ints(*in, {1, 0}), b = Ints(*in, {1, 0}), c = Ints(*in, {2, 0});
  // Each list starts as [x, 0], and DeepAssign puts the list itself at index 1, giving [1, a], [1,
  // b] and [2, c]. a and c then differ at index 0.
  for (List* l : {&a, &b, &c}) {
    ASSERT_EQ(DeepAssign(*in, Value(*l), Value(*l), {Value(Int(1))}), "");
  }
  EXPECT_TRUE(ValuesEqual(*in, Value(a), Value(b)));
  EXPECT_FALSE(ValuesEqual(*in, Value(a), Value(c)));
  Pair p = Pair::New(), q = Pair::New();
  // Each pair holds itself under the key "self". One extra entry in q makes the two unequal.
  PairAppend(p, *in, Value(p), Value::FromText("self"));
  PairAppend(q, *in, Value(q), Value::FromText("self"));
  EXPECT_TRUE(ValuesEqual(*in, Value(p), Value(q)));
  PairAppend(q, *in, Value(Int(1)), Value::FromText("more"));
  EXPECT_FALSE(ValuesEqual(*in, Value(p), Value(q)));
  // Nesting far deeper than the call stack could follow.
  Value deep_x = Value(Ints(*in, {7})), deep_y = Value(Ints(*in, {7}));
  // Each round wraps the previous value in a one-member list, so both values end 50000 levels
  // above the same [7].
  for (int i = 0; i < 50000; ++i) {
    deep_x = Value(MakeList(*in, {deep_x}));
    deep_y = Value(MakeList(*in, {deep_y}));
  }
  // Both values have the same depth and the same innermost member, so they compare equal.
  EXPECT_TRUE(ValuesEqual(*in, deep_x, deep_y));
}

TEST(Equality, VariablesEqualSeesSameNamesAndSameCells) {
  auto in = Script();
  in->Save(S("n"), Value(Noth{}));
  // The same name is equal to itself even when it holds noth, which ValuesEqual would call
  // unequal; a different name is not.
  EXPECT_TRUE(VariablesEqual(*in, S("n"), S("n")));
  EXPECT_FALSE(VariablesEqual(*in, S("n"), S("Nothing")));
  // "''" makes a second name of a pair member's cell: both names then share one cell.
  Pair p = Pair::New();
  // The member is an arr, so ValuesEqual on its aliases is false while VariablesEqual, which sees
  // the shared cell, is true.
  PairAppend(p, *in, Value(Array{}), Value::FromText("k"));
  in->Save(S("p"), Value(p));
  in->Save(S("key"), Value::FromText("k"));
  ASSERT_EQ(Exec(*in, Act("m1", "''", {"p", "key"})), "");
  ASSERT_EQ(Exec(*in, Act("m2", "''", {"p", "key"})), "");
  EXPECT_TRUE(VariablesEqual(*in, S("m1"), S("m2")));
  EXPECT_FALSE(ValuesEqual(*in, in->GetAny(S("m1")), in->GetAny(S("m2"))));
}

TEST(Indexing, AliasWritesThroughToTheMemberUntilTheKindChanges) {
  auto in = Script();
  Pair p = Pair::New();
  PairAppend(p, *in, Value(Int(1)), Value::FromText("n"));
  in->Save(S("p"), Value(p));
  in->Save(S("key"), Value::FromText("n"));
  in->Save(S("two"), Value(Int(2)));
  in->Save(S("word"), Value::FromText("w"));
  // "''" binds t to the member's cell, so a deep write of int 2 to t shows up as {"n": 2}.
  ASSERT_EQ(Exec(*in, Act("t", "''", {"p", "key"})), "");
  ASSERT_EQ(Exec(*in, Act("", "deep", {"t", "two"})), "");
  EXPECT_EQ(PairString(p, *in), "{\"n\": 2}");
  // Writing a str breaks the alias instead: the member stays 2 and only t becomes "w".
  ASSERT_EQ(Exec(*in, Act("", "deep", {"t", "word"})), "");
  EXPECT_EQ(PairString(p, *in), "{\"n\": 2}");
  EXPECT_EQ(Text(*in, "t"), "str w");
  // "'" reads a copy of the member: saving over it leaves the member alone.
  ASSERT_EQ(Exec(*in, Act("u", "'", {"p", "key"})), "");
  // Neither write to u, of 2 then 3, reaches the pair, which still reads {"n": 2}.
  ASSERT_EQ(Exec(*in, Act("", "deep", {"u", "two"})), "");
  in->Save(S("three"), Value(Int(3)));
  ASSERT_EQ(Exec(*in, Act("", "deep", {"u", "three"})), "");
  EXPECT_EQ(PairString(p, *in), "{\"n\": 2}");
}

TEST(Indexing, SubRewritesAMembersCellUntilANameAliasesOne) {
  auto in = Script();
  Pair p = Pair::New();
  PairAppend(p, *in, Value(Int(1)), Value::FromText("n"));
  PairAppend(p, *in, Value(Int(1)), Value::FromText("m"));
  in->Save(S("p"), Value(p));
  in->Save(S("key"), Value::FromText("n"));
  in->Save(S("other"), Value::FromText("m"));
  in->Save(S("two"), Value(Int(2)));
  in->Save(S("word"), Value::FromText("w"));
  // The member's cell pointer is kept so later steps can check whether sub reused it or made a new
  // one.
  const VkrPtr first = p.map->entries[0].second;
  // Only the entry reaches the member's cell: the new value goes into it, of any kind.
  ASSERT_EQ(Exec(*in, Act("", "sub", {"p", "two", "key"})), "");
  // With no alias yet, sub rewrites the cell in place, even changing its kind from int to str. The
  // pointer stays the same and the other member is untouched.
  ASSERT_EQ(Exec(*in, Act("", "sub", {"p", "word", "key"})), "");
  EXPECT_EQ(p.map->entries[0].second, first);
  EXPECT_EQ(PairString(p, *in), "{\"n\": \"w\", \"m\": 1}");
  // Once a name aliases a member, members get new cells and the name keeps what it aliased.
  ASSERT_EQ(Exec(*in, Act("t", "''", {"p", "key"})), "");
  // After t aliases the member, sub gives it a new cell. The pointer changes and t keeps "w" while
  // the pair shows 2 for both keys.
  ASSERT_EQ(Exec(*in, Act("", "sub", {"p", "two", "key"})), "");
  ASSERT_EQ(Exec(*in, Act("", "sub", {"p", "two", "other"})), "");
  EXPECT_NE(p.map->entries[0].second, first);
  EXPECT_EQ(PairString(p, *in), "{\"n\": 2, \"m\": 2}");
  EXPECT_EQ(Text(*in, "t"), "str w");
  // A callee writing into its caller's pair writes into the caller's store: the member's own
  // cell, and a new member's cell there too, so both outlive the call.
  auto child = Interpreter::NewChild(in);
  Pair q = Pair::New();
  PairAppend(q, *in, Value(Int(1)), Value::FromText("n"));
  in->Save(S("q"), Value(q));
  const VkrPtr parents = q.map->entries[0].second;
  // Writing through the child keeps the member's cell, which the caller's store then reads as 2.
  // The new "m" entry's cell id is one the caller's interpreter holds.
  ASSERT_EQ(Exec(*child, Act("", "sub", {"q", "two", "key"})), "");
  ASSERT_EQ(Exec(*child, Act("", "sub", {"q", "two", "other"})), "");
  EXPECT_EQ(q.map->entries[0].second, parents);
  EXPECT_EQ(Stringify(*in, in->GetAnyRef(parents)), "2");
  ASSERT_EQ(q.map->entries.size(), 2u);
  EXPECT_TRUE(in->HasId(q.map->entries[1].second.Id));
}

TEST(Indexing, AliasOfAMemberOwnedByAnotherInterpreterIsARead) {
  auto root = Script();
  Pair p = Pair::New();
  PairAppend(p, *root, Value(Int(1)), Value::FromText("n"));
  root->Save(S("p"), Value(p));
  root->Save(S("key"), Value::FromText("n"));
  auto child = Interpreter::NewChild(root);
  // The child also reads failures back from the last-error record instead of stopping on them.
  child->IgnoreErr = true;
  child->Save(S("two"), Value(Int(2)));
  // The member belongs to the root, so the child's "''" binds a copy: t reads int 1, and the deep
  // write of 2 leaves the pair at {"n": 1}.
  ASSERT_EQ(Exec(*child, Act("t", "''", {"p", "key"})), "");
  EXPECT_EQ(Text(*child, "t"), "int 1");
  ASSERT_EQ(Exec(*child, Act("", "deep", {"t", "two"})), "");
  EXPECT_EQ(PairString(p, *root), "{\"n\": 1}");
  // A member whose owner is in no interpreter of the chain reads as noth.
  Pair lost = Pair::New();
  // The stored pointer's id differs from the root's in its lowest bit, so it can never match the
  // root's own id.
  lost.map->Set(PairKey(PairKeyView::Text(Kind::Str, "n")), VkrPtr{0, root->Id() ^ 1});
  child->Save(S("lost"), Value(lost));
  // Both the copying and the aliasing index give noth here and do not fail.
  for (const char* op : {"'", "''"}) {
    ASSERT_EQ(Exec(*child, Act("t", op, {"lost", "key"})), "");
    EXPECT_EQ(Text(*child, "t"), "noth Nothing") << op;
  }
}

TEST(Indexing, StrsByCharacter) {
  auto in = Script();
  // The text has twelve characters, indexed 0 to 11: h, é, l, l, o, space, w, the stray byte, r,
  // l, d and !. So 12 and -13 fall outside it, -1 is "!" and -12 is "h".
  in->Save(S("s"), Value::FromText("h\xc3\xa9llo w\xffrld!"));  // é, then a stray byte
  // A single index reads one character, and the stray byte at 7 reads as the replacement character
  // EF BF BD. "''" of a single character gives noth. A list index joins the characters it names,
  // so [0, 4] gives "ho" and [4, -12] gives "oh". "''" of a list gives an empty str. One bad
  // member, a str or 40, fails the whole list.
  const struct {
    std::vector<Value> index;  // one int, or the members of an index list
    bool list;
    const char* single;  // the "'" result, or an error message
    const char* alias;   // the "''" result
  } cases[] = {
      {{Value(Int(1))}, false, "str \xc3\xa9", "noth Nothing"},
      {{Value(Int(-1))}, false, "str !", "noth Nothing"},
      {{Value(Int(-12))}, false, "str h", "noth Nothing"},
      {{Value(Int(7))}, false, "str \xef\xbf\xbd", "noth Nothing"},
      {{Value(Int(9))}, false, "str l", "noth Nothing"},
      {{Value(Int(12))}, false, "index: impossible index", "index: impossible index"},
      {{Value(Int(-13))}, false, "index: impossible index", "index: impossible index"},
      {{Value(Int(0)), Value(Int(4))}, true, "str ho", "str "},
      {{Value(Int(4)), Value(Int(-12))}, true, "str oh", "str "},
      {{}, true, "str ", "str "},
      {{Value(Int(0)), Value::FromText("1")},
       true,
       "index: impossible index",
       "index: impossible index"},
      {{Value(Int(0)), Value(Int(40))}, true, "index: impossible index", "index: impossible index"},
  };
  for (const auto& c : cases) {
    // i holds either the lone int or a list built from the case's members.
    in->Save(S("i"), c.list ? Value(MakeList(*in, c.index)) : c.index[0]);
    for (const char* op : {"'", "''"}) {
      const std::string failure = Exec(*in, Act("r", op, {"s", "i"}));
      const std::string got = failure.empty() ? Text(*in, "r") : failure;
      EXPECT_EQ(got, std::string(op) == "''" ? c.alias : c.single)
          << op << " " << Stringify(*in, in->GetAny(S("i")));
    }
  }
  // The "'" operand check accepts str and bool indices, as the operand-checks table shows. These
  // fail later as unsupported index types for a str.
  for (Value index : {Value::FromText("0"), Value(true)}) {
    in->Save(S("i"), index);
    EXPECT_EQ(Exec(*in, Act("r", "'", {"s", "i"})), "index: unsupported index type");
  }
}

TEST(Indexing, OperandChecks) {
  auto in = Script();
  in->Save(S("n"), Value(Int(5)));
  in->Save(S("l"), Value(Ints(*in, {1, 2})));
  in->Save(S("f"), Value(Float::FromDouble(0)));
  in->Save(S("one"), Value(Int(1)));
  // The message and type are kept apart to match Exec's "type: message" form, and the action's
  // type is streamed to name a failing case.
  const struct {
    Action action;
    const char* message;
    const char* type;
  } cases[] = {
      {Act("r", "'", {"n", "one"}),
       "argument 0 (n) is int, must be one of: [\"str\", \"list\", \"pair\"]!", "arg_type"},
      {Act("r", "'", {"l", "f"}),
       "argument 1 (f) is float, must be one of: [\"int\", \"list\", \"str\", \"bool\"]!",
       "arg_type"},
      {Act("r", "'", {"l"}), "1 arguments were provided, expected 2!", "arg_count"},
      {Act("r", "sub", {"n", "one", "one"}),
       "argument 0 (n) is int, must be one of: [\"list\", \"pair\"]!", "arg_type"},
      {Act("r", "sub", {"l", "one"}), "2 arguments were provided, expected not less than 3!",
       "arg_count"},
      {Act("r", "sub", {"l", "one", "n"}), "impossible index: 5 for list of length 2", "index"},
      {Act("r", "pair", {"one", "n", "l"}), "pair needs a value for every key", "arg_count"},
      {Act("", "deep", {"n"}), "1 arguments were provided, expected not less than 2!", "arg_count"},
  };
  // The three-argument pair call fails as arg_count, and so does a sub whose index 5 is past a
  // list of length 2.
  for (const auto& c : cases) {
    EXPECT_EQ(Exec(*in, c.action), std::string(c.type) + ": " + c.message) << c.action.Type;
  }
  // None of the failed actions changed their operands.
  EXPECT_EQ(Text(*in, "n"), "int 5");
  EXPECT_EQ(Text(*in, "l"), "list [1, 2]");
}

TEST(Indexing, SubSavesTheSharedContainer) {
  auto in = Script();
  List rows = MakeList(*in, {Value(Ints(*in, {1, 2})), Value(Pair::New())});
  in->Save(S("rows"), Value(rows));
  in->Save(S("v"), Value(Int(9)));
  in->Save(S("zero"), Value(Int(0)));
  in->Save(S("one"), Value(Int(1)));
  in->Save(S("key"), Value::FromText("k"));
  // With several indices, sub walks down the nesting. This call writes 9 at rows[0][1], and the
  // next adds key "k" with 9 to the pair at rows[1].
  ASSERT_EQ(Exec(*in, Act("out", "sub", {"rows", "v", "zero", "one"})), "");
  ASSERT_EQ(Exec(*in, Act("out", "sub", {"rows", "v", "one", "key"})), "");
  // Both rows and out show the updated nesting after the two writes.
  EXPECT_EQ(Text(*in, "rows"), "list [[1, 9], {\"k\": 9}]");
  EXPECT_EQ(Text(*in, "out"), "list [[1, 9], {\"k\": 9}]");
}

}  // namespace
}  // namespace vkr
