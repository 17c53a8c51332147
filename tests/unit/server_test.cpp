// Server mode pieces: reading a run request, and the JSON answer built from variables.
#include <gtest/gtest.h>

#include <limits>

#include "base/symbols.h"
#include "engine/containers.h"
#include "engine/interpreter.h"
#include "json/json_writer.h"
#include "server/answer.h"
#include "server/request_head.h"
#include "server/run_request.h"

namespace vkr {
namespace {

TEST(RunRequest, Decoding) {
  struct Case {
    const char* body;
    bool ok;
    std::vector<std::string> variables;
    std::string code;
    const char* error_part;  // a piece of the reason when the body is refused
  };
  const Case cases[] = {
      {R"({"variables":["a","b","a"],"code":"x = 1","other":[1]})",
       true,
       {"a", "b", "a"},
       "x = 1",
       ""},
      {R"({})", true, {}, "", ""},
      {R"({"variables":null,"code":null})", true, {}, "", ""},
      {R"( {"code":"\u00e9\n"} )", true, {}, "\xc3\xa9\n", ""},
      {R"({"code":"x")", false, {}, "", "parse error"},
      {"", false, {}, "", "parse error"},
      {R"({"code":"x"} trailing)", false, {}, "", "parse error"},
      {R"([1])", false, {}, "", "not an object"},
      {R"("code")", false, {}, "", "not an object"},
      {R"({"variables":"a"})", false, {}, "", "\"variables\" is not an array of strings"},
      {R"({"variables":["a",1]})", false, {}, "", "\"variables\" is not an array of strings"},
      {R"({"code":["x"]})", false, {}, "", "\"code\" is not a string"},
  };
  for (const Case& c : cases) {
    RunRequest request;
    std::string error;
    bool ok = DecodeRunRequest(c.body, &request, &error);
    EXPECT_EQ(ok, c.ok) << c.body << " -> " << error;
    if (c.ok) {
      EXPECT_EQ(request.Variables, c.variables) << c.body;
      EXPECT_EQ(request.Code, c.code) << c.body;
    } else {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << c.body << " -> " << error;
      EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    }
  }
}

// Nesting is refused as it is read past 1000 levels, so a body of brackets can't grow into a tree
// many times its size; a million levels fail at once.
TEST(RunRequest, NestingLimit) {
  auto nested = [](int levels) {
    return R"({"code":"x = 1","other":)" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  RunRequest request;
  std::string error;
  EXPECT_TRUE(DecodeRunRequest(nested(1000), &request, &error)) << error;
  EXPECT_EQ(request.Code, "x = 1");
  for (int levels : {1001, 1000000}) {
    RunRequest refused;
    EXPECT_FALSE(DecodeRunRequest(nested(levels), &refused, &error)) << levels;
    EXPECT_EQ(error, "the body nests deeper than 1000 levels") << levels;
  }
}

// The head ends at its first empty line, with or without carriage returns; a lone line end
// before the request line does not end it.
TEST(RequestHead, Length) {
  struct Case {
    std::string_view bytes;
    size_t length;
  };
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nHost: a\r\n\r\nbody", 28},
      {"POST / HTTP/1.1\r\n\r\nPOST / HTTP/1.1\r\n\r\n", 19},
      {"POST / HTTP/1.1\n\n", 17},
      {"POST / HTTP/1.1\r\nHost: a\r\n", 0},
      {"POST / HTTP/1.1\r\nHost: a\r\n\r", 0},
      {"\r\nPOST / HTTP/1.1\r\n\r\n", 21},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestHeadLength(c.bytes), c.length) << c.bytes;
}

TEST(RequestHead, Verdicts) {
  struct Case {
    std::string_view head;
    HeadVerdict verdict;
  };
  using V = HeadVerdict;
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n", V::kServe},
      {"POST /?compile=1 HTTP/1.0\r\n\r\n", V::kServe},
      {"GET / HTTP/1.1\r\n\r\n", V::kMethodNotAllowed},
      {"post / HTTP/1.1\r\nContent-Length: 2\r\n\r\n", V::kMethodNotAllowed},
      {"Post / HTTP/1.1\r\n\r\n", V::kMethodNotAllowed},
      {"BREW / HTTP/1.1\r\n\r\n", V::kMethodNotAllowed},
      {"HEAD / HTTP/1.1\r\n\r\n", V::kMethodNotAllowed},
      // Malformed request lines are the HTTP layer's to refuse with 400.
      {"HELLO THERE\r\n\r\n", V::kServe},
      {"GET /\r\n\r\n", V::kServe},
      {"GET  / HTTP/1.1\r\n\r\n", V::kServe},
      {"POST / HTTP/1.1\r\ncontent-length: 5\r\nTRANSFER-ENCODING: chunked\r\n\r\n",
       V::kConflictingLength},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 99999999999\r\n\r\n",
       V::kConflictingLength},
      {"POST / HTTP/1.1\r\nContent-Length: 16777216\r\n\r\n", V::kServe},
      {"POST / HTTP/1.1\r\nContent-Length:  0016777216 \r\n\r\n", V::kServe},
      {"POST / HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", V::kBodyTooLarge},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", V::kBodyTooLarge},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 99999999\r\n\r\n",
       V::kBodyTooLarge},
      // Lengths that are no number are refused by the body reader, with 400.
      {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", V::kServe},
      {"POST / HTTP/1.1\r\nContent-Length: 1e9\r\n\r\n", V::kServe},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeRequestHead(c.head, size_t{16} << 20), c.verdict) << c.head;
  }
}

// Names first seen after a mark can be released, and their numbers then serve new names; names
// older than the mark, and names not asked for, stay. Finding a name never interns it.
TEST(Symbols, ReleaseSinceMark) {
  Sym old_name = Intern("released_test_old");
  SymMark mark = MarkSyms();
  Sym fresh = Intern("released_test_fresh");
  Sym kept = Intern("released_test_kept");
  ReleaseSymsSince(mark, {old_name, fresh});
  Sym found = 0;
  EXPECT_FALSE(FindSym("released_test_fresh", &found));
  EXPECT_FALSE(FindSym("released_test_never", &found));
  EXPECT_TRUE(FindSym("released_test_kept", &found));
  EXPECT_EQ(found, kept);
  EXPECT_EQ(Intern("released_test_old"), old_name);
  EXPECT_EQ(Intern("released_test_kept"), kept);
  EXPECT_EQ(SymName(kept), "released_test_kept");
  Sym reused = Intern("released_test_new");
  EXPECT_EQ(reused, fresh);
  EXPECT_EQ(SymName(reused), "released_test_new");
  EXPECT_EQ(Intern("released_test_fresh") == fresh, false);
}

Sym S(const char* name) { return Intern(name); }

FuncPtr MakeFunction(std::string name, std::vector<std::string> vars, std::string node) {
  auto f = std::make_shared<Function>();
  f->Name = std::move(name);
  f->Vars = std::move(vars);
  f->Target = node;
  f->Node = std::move(node);
  return f;
}

TEST(Answer, ValueForms) {
  auto in = Interpreter::NewBare();
  in->Save(S("big"), Value(*Int::Parse("-18446744073709551617")));
  in->Save(S("half"), Value(Float::FromDouble(0.5)));
  in->Save(S("inf"), Value(Float::FromDouble(std::numeric_limits<double>::infinity())));
  in->Save(S("text"), Value::FromText("<a>"));
  in->Save(S("byte"), Value(uint8_t{200}));
  in->Save(S("yes"), Value(true));
  in->Nothing(S("none"));
  VkrPtr ref = in->RefToName(S("big"));
  in->Save(S("ref"), Value(ref));
  Span span;
  span.Dtype = Kind::Int;
  span.run = std::make_shared<SpanRun>();
  span.run->items = {Value(Int(1)), Value(Int(2)), Value(Int(3))};
  span.Start = 1;
  span.Length = 2;
  in->Save(S("span"), Value(span));
  in->Save(S("user"), Value(MakeFunction("twice", {"v"}, "_node_7")));
  in->Save(S("builtin"), Value(MakeFunction("print", {}, "")));
  // Ids and spans inside lists are null; only a variable named on its own gives their record.
  List list = MakeList(*in, {Value(ref), Value(span), in->GetAny(S("builtin")), Value(Int(-3))});
  in->Save(S("list"), Value(list));
  Pair pair = Pair::New();
  PairAppend(pair, *in, Value::FromText("s"), Value::FromText("b"));
  PairAppend(pair, *in, Value(Int(1)), Value(Int(10)));
  PairAppend(pair, *in, Value(Int(2)), Value(true));                    // bool key: left out
  PairAppend(pair, *in, Value(Int(3)), Value(Float::FromDouble(2.5)));  // float key: left out
  PairAppend(pair, *in, Value(list), Value::FromText("a"));
  in->Save(S("pair"), Value(pair));

  std::vector<std::string> names = {"pair", "list", "builtin", "user",    "span",
                                    "ref",  "none", "yes",     "byte",    "text",
                                    "inf",  "half", "big",     "missing", "big"};
  std::string want =
      R"({"big":-18446744073709551617,"builtin":{"Name":"print","Target":"","Vars":null,"Node":""},)"
      R"("byte":200,"half":0.5,"inf":null,"list":[null,null,{"Name":"print","Target":"","Vars":null,)"
      R"("Node":""},-3],"missing":null,"none":0,"pair":{"10":1,"a":[null,null,{"Name":"print",)"
      R"("Target":"","Vars":null,"Node":""},-3],"b":"s"},"ref":{"Addr":)" +
      std::to_string(ref.Addr()) + R"(,"Id":)" + std::to_string(ref.Id) +
      R"(},"span":{"Dtype":1,"Start":1,"Length":2},"text":"\u003ca\u003e",)"
      R"("user":{"Name":"twice","Target":"_node_7","Vars":["v"],"Node":"_node_7"},"yes":true})";
  EXPECT_EQ(WriteJson(JsonNode(AnswerObject(*in, names))), want);
}

TEST(Answer, ValueThatHoldsItselfIsNull) {
  auto in = Interpreter::NewBare();
  List list = MakeList(*in, {Value(Int(1))});
  list.Set(0, Value(list));  // member 0 is the list itself
  in->Save(S("loop"), Value(list));
  in->Save(S("fine"), Value(Int(1)));
  EXPECT_EQ(WriteJson(JsonNode(AnswerObject(*in, {"loop", "fine"}))), R"({"fine":1,"loop":null})");
  list.Set(0, Value(Noth{}));  // the cycle is broken by hand: no family watches this buffer
}

}  // namespace
}  // namespace vkr
