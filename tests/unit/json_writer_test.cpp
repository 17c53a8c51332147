// Tests of the JSON writer: structure, string escapes, number text and non-finite doubles.
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "stack_thread.h"

namespace vkr {
namespace {

// Wraps AppendJsonString around an empty string, so each case compares the whole output of one
// call, surrounding quotes included.
std::string Quoted(std::string_view bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in, want;
  };
  // The NUL case is built with an explicit length of 3, because building it from the literal alone
  // would stop at the first zero byte.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x1b[0m\x7f", "\"\\u001b[0m\x7f\""},  // DEL is no control character here
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"é€😀\uFFFD", "\"é€😀\uFFFD\""},  // valid UTF-8 passes unchanged, U+FFFD included
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},  // truncated: one per byte
      {"\xe2\x82"
       "A",
       R"("\ufffd\ufffdA")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\x80\x80", R"("\ufffd\ufffd")"},                      // stray continuation bytes
  };
  // The raw input is streamed into the failure message so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.in), c.want) << "input: " << c.in;
}

// JsonObject members come out sorted by name ("B", "e", "m", "n", "o", "z"), while
// JsonOrderedObject keeps insertion order ("Name", "Target", "Vars", "Node"). Empty containers
// write as [] and {}, and no whitespace appears anywhere.
TEST(JsonWriter, CompactStructureWithSortedAndOrderedMembers) {
  JsonObject inner{{"b", JsonArray{JsonNode::String("x"), JsonNode::Number(2.5)}},
                   {"a", JsonNode::Integer(1)}};
  JsonOrderedObject func{{"Name", JsonNode::String("f")},
                         {"Target", JsonNode::String("_temp_0")},
                         {"Vars", JsonNode::Null()},
                         {"Node", JsonNode::String("_node_3")}};
  JsonObject top{
      {"z", JsonNode(std::move(func))}, {"m", JsonNode(std::move(inner))}, {"B", JsonNode(true)},
      {"e", JsonNode(JsonArray{})},     {"o", JsonNode(JsonObject{})},     {"n", JsonNode(false)}};
  EXPECT_EQ(WriteJson(JsonNode(std::move(top))),
            R"({"B":true,"e":[],"m":{"a":1,"b":["x",2.5]},"n":false,"o":{},)"
            R"("z":{"Name":"f","Target":"_temp_0","Vars":null,"Node":"_node_3"}})");
}

// Sorting uses the raw bytes of the unescaped names, and escaping is applied only when writing.
// "<" (0x3C) comes before "Z" (0x5A) and "a" (0x61), and the two-byte é starting with 0xC3 comes
// last.
TEST(JsonWriter, MemberNamesAreEscapedAndByteOrdered) {
  JsonObject obj{{"\xc3\xa9", JsonNode::Integer(1)},
                 {"<", JsonNode::Integer(2)},
                 {"a", JsonNode::Integer(3)},
                 {"Z", JsonNode::Integer(4)}};
  EXPECT_EQ(WriteJson(JsonNode(std::move(obj))), "{\"\\u003c\":2,\"Z\":4,\"a\":3,\"é\":1}");
}

// The int64 minimum cannot be negated within int64, so it checks that writing the digits does not
// overflow. JsonInt carries decimal text longer than any machine integer and is written out digit
// for digit.
TEST(JsonWriter, IntegersOfAnySizeAreExact) {
  EXPECT_EQ(WriteJson(JsonNode::Integer(std::numeric_limits<int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(WriteJson(JsonNode(JsonInt{"123456789012345678901234567890"})),
            "123456789012345678901234567890");
}

// Each non-finite value sits inside an array after a valid element, so the whole document has to
// fail rather than just the number. kFail reports an error naming the value, while the default
// call and kWriteNull both write null in its place.
TEST(JsonWriter, NonFiniteDoubles) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    const char* message;
  } cases[] = {{inf, "json: unsupported value: +Inf"},
               {-inf, "json: unsupported value: -Inf"},
               {nan, "json: unsupported value: NaN"}};
  for (const auto& c : cases) {
    JsonNode node(JsonArray{JsonNode::Integer(1), JsonNode::Number(c.value)});
    const JsonWriteResult failed = WriteJson(node, NonFiniteDoubles::kFail);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error, c.message);
    EXPECT_EQ(WriteJson(node), "[1,null]");
    const JsonWriteResult lenient = WriteJson(node, NonFiniteDoubles::kWriteNull);
    EXPECT_TRUE(lenient.ok());
    EXPECT_EQ(lenient.text, "[1,null]");
  }
  // A finite value in kFail mode still succeeds, and 1e22 takes the exponent form.
  const JsonWriteResult fine = WriteJson(JsonNode::Number(1e22), NonFiniteDoubles::kFail);
  EXPECT_TRUE(fine.ok());
  EXPECT_EQ(fine.text, "1e+22");
}

// At 1e21 and above the exponent form is used, while 1e20 is written in full with 21 digits. 1e-6
// stays in decimal form and 1e-7 switches over. Exponents carry a sign but no leading zeros, and
// negative zero loses its sign.
TEST(JsonWriter, NumberLayoutAroundTheSwitchPoints) {
  const struct {
    double value;
    const char* want;
  } cases[] = {{0.0, "0"},
               {-0.0, "0"},
               {3.0, "3"},
               {0.1, "0.1"},
               {1e22, "1e+22"},
               {1e21, "1e+21"},
               {1e20, "100000000000000000000"},
               {1e-6, "0.000001"},
               {1e-7, "1e-7"},
               {1.5e300, "1.5e+300"},
               {-2.5e-8, "-2.5e-8"},
               {123.456, "123.456"}};
  for (const auto& c : cases) EXPECT_EQ(JsonNumberText(c.value), c.want);
}

// Expected texts for random and edge doubles, made independently of this writer (see
// data/gen_json_numbers.js).
TEST(JsonWriter, NumbersMatchTheGeneratedTable) {
  // The data file is found relative to this source file through __FILE__, so the test does not
  // depend on the working directory.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "json_numbers.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot open " << path;
  std::string bits_hex, want;
  int checked = 0, failed = 0;
  // Each record is the hex bit pattern of a double followed by its expected text. memcpy turns the
  // 64 bits into the double without breaking aliasing rules. Every mismatch is counted, but only
  // the first 20 are reported.
  while (in >> bits_hex >> want) {
    const uint64_t bits = std::stoull(bits_hex, nullptr, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    const std::string got = WriteJson(JsonNode::Number(value));
    if (got != want && ++failed <= 20)
      ADD_FAILURE() << bits_hex << ": got " << got << ", want " << want;
    ++checked;
  }
  EXPECT_GT(checked, 10000);  // the data file was read whole
  EXPECT_EQ(failed, 0);
}

// A tree nested far deeper than a small stack could follow by recursion is written in full.
TEST(JsonWriter, DeepNestingOnASmallStack) {
  // Each level is a two-element array: its first element becomes the next level, and its second is
  // {"k":true}. The deepest first element stays a default node and is written as null. The write
  // runs on a stack of 1 << 20 bytes, so it cannot use one call frame per level.
  constexpr int kDepth = 200000;
  JsonNode root;
  JsonNode* at = &root;
  for (int i = 0; i < kDepth; ++i) {
    at->data = JsonArray{JsonNode(), JsonNode(JsonObject{{"k", JsonNode(true)}})};
    // at points into the array just stored. The next iteration replaces only that element's data
    // and never resizes its array, so the pointer stays valid.
    at = &std::get<JsonArray>(at->data)[0];
  }
  std::string text;
  testing::RunOnStack(1 << 20, [&] { text = WriteJson(root); });
  std::string want;
  for (int i = 0; i < kDepth; ++i) want += '[';
  want += "null";
  for (int i = 0; i < kDepth; ++i) want += ",{\"k\":true}]";
  EXPECT_EQ(text, want);
  // Taken apart from the top, so the destructors do not recurse either.
  while (auto* items = std::get_if<JsonArray>(&root.data)) {
    JsonNode inner = std::move(items->front());
    root = std::move(inner);
  }
}

}  // namespace
}  // namespace vkr
