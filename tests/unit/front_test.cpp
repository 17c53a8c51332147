// Front end: code records, source preparation, layout into nodes, tokenizer and translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "front/action.h"
#include "front/compile.h"
#include "front/layout.h"
#include "front/source_prep.h"
#include "front/tokenizer.h"
#include "front/translate.h"

namespace vkr {
namespace {

// ---- helpers ----

int64_t NodeNumber(const std::string& name) { return std::stoll(name.substr(6)); }

// One action as "target <-[type]- a, b"; a syntax error as "!type: message".
std::string Render(const Action& a) {
  // A syntax error ignores Target and Variables and shows its Type and message, so an action of
  // Type "syntax" renders as "!syntax: syntax error: ..." and a bad if header as "!if: syntax
  // error: ...".
  if (a.op == Op::SyntaxError) return "!" + a.Type + ": " + a.message;
  // Target may be empty, as for "GC" and "sub" actions, so the rendered text can start with a
  // space, as in " <-[sub]- a, v, _temp_0".
  std::string out = a.Target + " <-[" + a.Type + "]- ";
  // Operands are joined with ", ". With no operands the text ends in "]- " and the loop below
  // strips the space, so a "GC" action renders as " <-[GC]-". An empty last operand leaves a
  // trailing ", ", which is trimmed to ",", as in "_temp_1 <-[list]- _temp_0,".
  for (size_t i = 0; i < a.Variables.size(); ++i) out += (i ? ", " : "") + a.Variables[i];
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Renders a node as one line per action, each ending in a line feed, so an empty node renders as
// "".
std::string Render(const Node& node) {
  std::string out;
  for (const Action& a : node) out += Render(a) + "\n";
  return out;
}

// The nodes of a compiled text in naming order, root last.
std::vector<std::pair<std::string, const Node*>> InOrder(const Compiled& c) {
  // Holds raw pointers into c.nodes, so the result is only usable while c lives.
  std::vector<std::pair<std::string, const Node*>> nodes;
  for (const auto& [name, node] : c.nodes) nodes.emplace_back(name, node.get());
  // Sorts by the number after "_node_" and not by the text, because text order would put
  // "_node_10" before "_node_9". The root has the highest number, so it comes last.
  std::sort(nodes.begin(), nodes.end(),
            [](const auto& a, const auto& b) { return NodeNumber(a.first) < NodeNumber(b.first); });
  return nodes;
}

// The actions of a one-line text, without the "GC" that ends the line.
std::string Line(std::string_view text) {
  // Compiles the one-line text, then reads its actions back from the root node.
  Compiled c = GetCode(text);
  const Node& root = *c.nodes.at(c.root);
  // The EXPECT records the failure, and the early return keeps back() and erase from running on an
  // empty node.
  EXPECT_FALSE(root.empty());
  if (root.empty()) return "";
  // On a one-line text the only "GC" is the last action, which makes it safe to cut it off by
  // length below.
  EXPECT_EQ(root.back().Type, "GC");
  std::string out = Render(root);
  // Takes off the rendered "GC" line, which is exactly " <-[GC]-\n" (9 characters) because its
  // target and operands are empty. So "x = 5" gives "_temp_0 <-[const]- 5\nx <-[=]- _temp_0\n".
  out.erase(out.size() - std::string(" <-[GC]-\n").size());
  return out;
}

// A whole compiled text, node by node, with node names relative to the first one handed out.
std::string Program(std::string_view text) {
  // Reads the counter before compiling, so the first name this compile hands out becomes N0. The
  // relative names depend on this compile's names being numbered upward from base.
  int64_t base = NodeCounterValue();
  Compiled c = GetCode(text);
  std::string out;
  // Rewrites every "_node_<digits>" in s as "N" plus the number minus base. With base 40,
  // "_node_42 <-[if]- a" becomes "N2 <-[if]- a".
  auto relative = [&](std::string s) {
    // The search resumes just past the start of the inserted label. The label holds no "_node_",
    // so every name is rewritten once and the loop ends.
    for (size_t at = s.find("_node_"); at != std::string::npos; at = s.find("_node_", at + 1)) {
      // 6 is the length of "_node_". The digits begin there and run to the first non-digit.
      size_t end = at + 6;
      while (end < s.size() && isdigit(static_cast<unsigned char>(s[end]))) ++end;
      int64_t n = std::stoll(s.substr(at + 6, end - at - 6)) - base;
      std::string label = "N";  // built in steps: the compiler warns falsely on "N" + to_string
      label += std::to_string(n);
      // Replaces the whole "_node_<digits>" run with the shorter label, so later positions in s
      // shift left.
      s.replace(at, end - at, label);
    }
    return s;
  };
  // Nodes appear in naming order, with the root marked " (root)" after its relative name.
  for (const auto& [name, node] : InOrder(c)) {
    out += relative(name) + (name == c.root ? " (root)" : "") + ":\n";
    // Each action is indented two spaces. A rendered " <-[GC]-" therefore shows as "   <-[GC]-"
    // with three leading spaces, as the expected programs spell it.
    for (const Action& a : *node) out += "  " + relative(Render(a)) + "\n";
  }
  return out;
}

// Joins each token's own text with no separator, giving strings such as "[WORD: a][OR][WORD: b]".
std::string TokenText(const Tokens& tokens) {
  std::string out;
  for (const Token& t : tokens) out += t.String();
  return out;
}

// ---- records ----

TEST(ActionTextForm, RoundTripKeepsCommasAndSemicolonsOfTheSource) {
  // String writes "action:" and then target, type and operands separated by commas, then ";" with
  // the line number, a comma and the source line as written. The source comes last, so its own
  // commas and semicolons survive the round trip.
  Action a;
  a.Target = "_temp_1";
  a.Type = "+";
  a.Variables = {"a", "_temp_0"};
  // The source holds commas and semicolons both outside and inside a quoted literal. These are
  // exactly the separators the text form uses.
  a.Source = std::make_shared<SourceLine>(SourceLine{"x = f(a, b); y = \"c;d,e\"", 41});
  std::string text = a.String();
  EXPECT_EQ(text, "action:_temp_1,+,a,_temp_0;41,x = f(a, b); y = \"c;d,e\"");

  // Parse splits the head at commas only up to the ";", then takes everything after the comma that
  // follows the line number as the source.
  Action back = Action::Parse(text);
  EXPECT_EQ(back.Target, "_temp_1");
  EXPECT_EQ(back.Type, "+");
  EXPECT_EQ(back.Variables, a.Variables);
  ASSERT_NE(back.Source, nullptr);
  EXPECT_EQ(back.Source->N, 41);
  EXPECT_EQ(back.Source->Source, a.Source->Source);
  // Parse resolves: the run loop reads the interned fields.
  EXPECT_EQ(back.op, Op::Add);
  // SymName turns an interned symbol back into its text. Comparing texts checks that Parse
  // interned the same names it read.
  EXPECT_EQ(SymName(back.target_sym), "_temp_1");
  ASSERT_EQ(back.operand_syms.size(), 2u);
  EXPECT_EQ(SymName(back.operand_syms[1]), "_temp_0");
}

TEST(ActionTextForm, NoOperandsWriteNothingAndReadBackOneEmptyOperand) {
  // With no operands, String writes an empty operand field. Parse reads that field back as one
  // empty operand, so the round trip is not exact.
  Action a;
  a.Type = "print";
  a.Source = std::make_shared<SourceLine>(SourceLine{"", 0});
  EXPECT_EQ(a.String(), "action:,print,;0,");
  Action back = Action::Parse(a.String());
  EXPECT_EQ(back.Variables, std::vector<std::string>{""});
  // "print" has no op of its own, so it resolves to Op::Call like any other called name.
  EXPECT_EQ(back.op, Op::Call);
}

TEST(ActionTextForm, ParseOfOddTexts) {
  // A line number that is not a number reads as 0, and a negative one is kept as written.
  EXPECT_EQ(Action::Parse("action:t,const,5;x,src").Source->N, 0);  // not a number
  EXPECT_EQ(Action::Parse("action:t,const,5;-3,src").Source->N, -3);
  Action head_only = Action::Parse("action:t");  // no ";": defined, if meaningless
  EXPECT_EQ(head_only.Target, "t");
  EXPECT_EQ(head_only.Type, "");
  // A text shorter than the "action:" head gives an empty target, not a failure.
  EXPECT_EQ(Action::Parse("act").Target, "");
}

// Any Type text without an op of its own resolves to Op::Call. That includes "", "syntax" and
// names like "print".
TEST(OpTable, TypesResolveAndOnlyTheSixAreExempt) {
  EXPECT_EQ(OpFromType("const"), Op::Const);
  EXPECT_EQ(OpFromType("<="), Op::LessEq);
  EXPECT_EQ(OpFromType("while_start"), Op::WhileStart);
  EXPECT_EQ(OpFromType("else"), Op::Else);
  EXPECT_EQ(OpFromType("print"), Op::Call);
  // The syntax-error kind has no Type text: no text reaches it.
  EXPECT_EQ(OpFromType(""), Op::Call);
  EXPECT_EQ(OpFromType("syntax"), Op::Call);

  // Of these twelve types, exactly six are declaration-exempt. "=", "sub", "if", "GC", "pool2" and
  // "x" are not.
  std::set<std::string> exempt;
  for (std::string t :
       {"for", "const", "pool", "error", "func", "process", "=", "sub", "if", "GC", "pool2", "x"}) {
    if (OpIsDeclarationExempt(OpFromType(t))) exempt.insert(t);
  }
  EXPECT_EQ(exempt, (std::set<std::string>{"for", "const", "pool", "error", "func", "process"}));
  // Calls and syntax errors are checked directly, since no Type text maps to Op::SyntaxError.
  EXPECT_FALSE(OpIsDeclarationExempt(Op::Call));
  EXPECT_FALSE(OpIsDeclarationExempt(Op::SyntaxError));
}

TEST(OpTable, OnlyBlockStatementsElseAndFuncRunTheirTargetsNode) {
  // Nine of these eighteen types run the node their target names. "while_start", "process",
  // "pool", "return" and the others do not, even where they head a block.
  std::set<std::string> blocks;
  for (std::string t :
       {"if", "else", "while", "while_start", "for", "repeat", "switch", "case", "func", "error",
        "except", "process", "pool", "pool2", "return", "GC", "=", "print"}) {
    if (OpRunsBlock(OpFromType(t))) blocks.insert(t);
  }
  EXPECT_EQ(blocks, (std::set<std::string>{"if", "else", "while", "for", "repeat", "switch", "case",
                                           "func", "error"}));
  EXPECT_FALSE(OpRunsBlock(Op::SyntaxError));
}

// The jumps of every if and while of a node as "pc: else_at loop_start" ("-" for none).
std::string Jumps(const Node& node) {
  // Shows kNoJump as "-", so an if without an else prints "12: -".
  auto index = [](uint32_t at) {
    return at == Action::kNoJump ? std::string("-") : std::to_string(at);
  };
  std::string out;
  for (size_t pc = 0; pc < node.size(); ++pc) {
    const Action& a = node[pc];
    // Only if and while actions carry jumps worth showing. Every other action is skipped.
    if (a.op != Op::If && a.op != Op::While) continue;
    out += std::to_string(pc) + ": " + index(a.else_at);
    // A while also shows loop_start, the index of its while_start action. An if has no loop start.
    if (a.op == Op::While) out += " " + index(a.loop_start);
    out += "\n";
  }
  return out;
}

TEST(Jumps, IfAndWhileAreLinkedToTheirElseAndWhileStartWhenCompiled) {
  // The text covers a while with an else, an if without one, an if followed by a malformed "else
  // x:", and a while without an else.
  Compiled c = GetCode(
      "i = 0\nwhile i < 3:\n    i = i + 1\nelse:\n    i = 9\nif i > 1:\n    i = 2\n"
      "if i:\n    i = 3\nelse x:\n    i = 4\nwhile i:\n    i = false\n");
  const Node& root = *c.nodes.at(c.root);
  // 0-2 "i = 0", 3 while_start, 4-6 the condition and while, 7 GC, 8 else, 9 GC, 10-12 the if
  // and 13 GC; 14 the if on i, 15 GC, 16 a malformed else (no else), 17 GC; 18 while_start,
  // 19 while, 20 GC.
  EXPECT_EQ(Jumps(root), "6: 8 3\n12: -\n14: -\n19: - 18\n");
  // Found the same way for an action built alone.
  for (size_t pc = 0; pc < root.size(); ++pc) {
    const Action& a = root[pc];
    if (a.op == Op::If || a.op == Op::While) {
      // FindElse recomputes the jump from the node and the index alone. It must agree with the
      // else_at the compile stored, for every if and while.
      EXPECT_EQ(FindElse(root, pc), a.else_at);
    }
    if (a.op == Op::While) {
      // FindLoopStart likewise recomputes the while_start index for each while.
      EXPECT_EQ(FindLoopStart(root, pc), a.loop_start);
    }
  }
  // Parse sees no node, so a parsed while keeps else_at as kUnlinked, which the test tells apart
  // from kNoJump.
  EXPECT_EQ(Action::Parse("action:_node_1,while,c;0,").else_at, Action::kUnlinked);
}

TEST(TokenTextForm, SymbolsShowTheirTypeAlone) {
  // A token shows as "[KIND: value]", or as "[KIND]" alone when its value is empty. An empty word
  // shows that way too.
  EXPECT_EQ((Token{Tok::Word, "x"}).String(), "[WORD: x]");
  EXPECT_EQ((Token{Tok::OPar, ""}).String(), "[O_PAR]");
  EXPECT_EQ((Token{Tok::Link, "_node_3"}).String(), "[LINK: _node_3]");
  EXPECT_EQ((Token{Tok::Word, ""}).String(), "[WORD]");
}

TEST(NodeNames, CounterHandsOutUniqueNamesFromSeveralThreads) {
  // TakeNodeName hands out the counter's current value and moves it on. The check is GE rather
  // than EQ, so it still passes if the counter has moved further.
  int64_t before = NodeCounterValue();
  EXPECT_EQ(TakeNodeName(), "_node_" + std::to_string(before));
  EXPECT_GE(NodeCounterValue(), before + 1);

  // Four threads each take 500 names. The union holds 2000 entries only if no name is handed out
  // twice.
  std::vector<std::vector<std::string>> taken(4);
  std::vector<std::thread> threads;
  for (auto& list : taken) {
    // Each thread appends to its own list only, so the lists themselves are not shared between
    // threads.
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i) list.push_back(TakeNodeName());
    });
  }
  // Joins every thread before the lists are read.
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST(NodeNames, PrintActsListsEveryNode) {
  // "x = 1" compiles to one root node holding a const, an "=" and a "GC".
  Compiled c = GetCode("x = 1");
  // CaptureStdout is gtest's internal hook for capturing what PrintActs writes to standard output.
  testing::internal::CaptureStdout();
  PrintActs(c.nodes);
  // PrintActs writes each node's name and a colon, then each action indented two spaces. Unlike
  // Render, it keeps the trailing space after "<-[GC]-".
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            c.root + ":\n  _temp_0 <-[const]- 1\n  x <-[=]- _temp_0\n   <-[GC]- \n");
}

// ---- source preparation ----

TEST(SourcePrep, SplitCodeResolvesEscapes) {
  // Each case pairs an input with the pieces split_code returns. Pieces alternate outside and
  // inside quotes, so a text that starts with a literal has an empty first piece.
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // For example, a"b"c gives "a", "b", "c", where the middle piece is the literal's contents with
  // its escapes resolved.
  const Case cases[] = {
      {R"(a"b"c)", {"a", "b", "c"}},
      {R"("say \"hi\"")", {"", "say \"hi\"", ""}},
      {R"("a\nb")", {"", "a\nb", ""}},
      {R"("a\\nb")", {"", "a\\nb", ""}},  // an escaped backslash, then n
      {R"("a\rb")", {"", "a\rb", ""}},
      {R"("a\tb")", {"", "a\\tb", ""}},  // unknown escapes stay as written
      {R"(x \" y)", {"x \" y"}},         // escapes work outside literals too
      {R"("open)", {"", "open"}},
      {"\\", {"\\"}},
  };
  // The input is streamed with each failure, so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(split_code(c.text), c.pieces) << c.text;
}

TEST(SourcePrep, InvalidUtf8BecomesReplacementCharacters) {
  // The three bytes are the UTF-8 form of the replacement character. Each failing case counts how
  // many of them replace the bad bytes.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(split_code("a\xFF"
                       "b")[0],
            "a" + fffd + "b");
  EXPECT_EQ(split_code("\xE2\x82")[0], fffd + fffd);                        // cut short
  EXPECT_EQ(split_code("\xC0\x80")[0], fffd + fffd);                        // overlong
  EXPECT_EQ(split_code("\xED\xA0\x80")[0], fffd + fffd + fffd);             // surrogate
  EXPECT_EQ(split_code("\xF4\x90\x80\x80")[0], fffd + fffd + fffd + fffd);  // beyond U+10FFFF
  // Valid multi-byte sequences pass through unchanged.
  EXPECT_EQ(split_code("h\xC3\xA9\xF0\x9F\x98\x80")[0], "h\xC3\xA9\xF0\x9F\x98\x80");
  // A NUL byte is kept, because the split works on the string's length and not on a terminator.
  EXPECT_EQ(split_code(std::string("a\0b", 3))[0], std::string("a\0b", 3));
  // Index 1 is the contents of the first literal, which are cleaned as well.
  EXPECT_EQ(split_code("\"\xFF\"")[1], fffd);  // inside literals too
}

TEST(SourcePrep, LiteralsBecomePlaceholdersAndCommentsGo) {
  // Literal contents are taken out first and numbered in text order as "_str_0", "_str_1" and so
  // on, with their quotes kept. A "#" inside a literal is therefore never seen as a comment.
  PreparedText p = remove_strings("x = \"a # b\" # comment\ny = \"\" + \"c\"");
  EXPECT_EQ(p.text, "x = \"_str_0\" # comment\ny = \"_str_1\" + \"_str_2\"");
  EXPECT_EQ(p.strings, (LiteralTable{"a # b", "", "c"}));
  // remove_comment cuts from "#" to the end of that line only. The space before the "#" stays and
  // the next line is kept.
  EXPECT_EQ(remove_comment(p.text), "x = \"_str_0\" \ny = \"_str_1\" + \"_str_2\"");
  // fill_strings puts each placeholder's contents back between its quotes.
  EXPECT_EQ(fill_strings("x = \"_str_0\" + \"_str_2\"", p.strings), "x = \"a # b\" + \"c\"");
  // An index beyond the table (9, with three literals) and a quoted text that is not a placeholder
  // both come back as empty literals.
  EXPECT_EQ(fill_strings("\"_str_9\" \"nope\"", p.strings), "\"\" \"\"");
}

TEST(SourcePrep, LineBreaksOfALiteralMoveBehindIt) {
  // The literal spans three physical lines. Its two line breaks are moved after the placeholder,
  // so the line count of the text stays the same.
  PreparedText p = remove_strings("s = \"first\nsecond\nthird\" + t\n!print s");
  EXPECT_EQ(p.text, "s = \"_str_0\"\n\n + t\n!print s");
  EXPECT_EQ(p.strings[0], "first\nsecond\nthird");
  // A written "\n" is not a line break of the text.
  PreparedText q = remove_strings("t = \"a\\nb\"\nu");
  // The written escape is resolved only in the stored contents. It adds no break to the text.
  EXPECT_EQ(q.text, "t = \"_str_0\"\nu");
  EXPECT_EQ(q.strings[0], "a\nb");
  // An unclosed literal runs to the end.
  PreparedText r = remove_strings("x\n\"open\nmore");
  // An unclosed literal gets a placeholder with no closing quote. The text ends right after it,
  // without the literal's line break.
  EXPECT_EQ(r.text, "x\n\"_str_0");
  EXPECT_EQ(r.strings[0], "open\nmore");
}

TEST(SourcePrep, TrimRemovesAsciiAndUnicodeWhiteSpace) {
  // Each entry is trimmed at both ends. ASCII blanks and the multi-byte white space shown are
  // removed, leaving "" for an entry of white space only. The last entry is not white space and is
  // kept whole.
  EXPECT_EQ(trim_all({" \t a b \r\n", "\xC2\xA0x\xE3\x80\x80", "\xE2\x80\x89", "\xC2\xA9"}),
            (std::vector<std::string>{"a b", "x", "", "\xC2\xA9"}));
}

// ---- layout ----

TEST(Layout, LogicalLinesJoinOverBracketsAndQuotes) {
  // Lines join while a bracket is open, and continuation lines lose their leading blanks. Blank
  // and comment-only lines make no part. N is the zero-based number of a part's first physical
  // line, so "x = 1" is N 5.
  PreparedText p = remove_strings("!f (a,\n    b,\n  c)\n\n  # only a comment\nx = 1\ny = (2\n");
  // remove_comment runs first, so the comment line is blank by the time lines are split.
  std::vector<CodePart> parts = SplitLogicalLines(remove_comment(p.text), p.strings);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].Line, "!f (a,\nb,\nc)");
  EXPECT_EQ(parts[0].N, 0);
  EXPECT_TRUE(parts[0].Error.empty());
  EXPECT_EQ(parts[1].Line, "x = 1");
  EXPECT_EQ(parts[1].N, 5);
  EXPECT_EQ(parts[1].Indentation, 0);
  EXPECT_EQ(parts[2].Error, "( opened here is never closed");  // the unclosed tail
  EXPECT_EQ(parts[2].ErrorN, 6);

  // The literal's line break moves behind it, inside the open "(". Line keeps the placeholders,
  // and LineOG holds the same joined text with the literal contents put back.
  PreparedText q = remove_strings("s = (\"a\nb\" +\n\"c\")\n\tz");
  // No remove_comment here. The text has no "#", so the result is the same.
  std::vector<CodePart> more = SplitLogicalLines(q.text, q.strings);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].Line, "s = (\"_str_0\"\n+\n\"_str_1\")");
  EXPECT_EQ(more[0].LineOG, "s = (\"a\nb\"\n+\n\"c\")");
  EXPECT_EQ(more[1].N, 3);
  EXPECT_EQ(more[1].Indentation, 1);  // a tab is one step of the error line's place
  EXPECT_EQ(more[1].Error, "indent with spaces, not tabs");
}

TEST(Layout, UnclosedTailReportsWhereItOpened) {
  // Each case gives the text, the expected error, and the source and zero-based line number of the
  // line where the bracket or quote opened.
  struct Case {
    std::string text, error, source;
    int64_t n;
  };
  const Case cases[] = {
      {"x = 1\ny = [1,\n  (2,\n\n 3", "[ opened here is never closed", "y = [1,", 1},
      {"x = 1\ns = \"abc\ndef\n", "\" opened here is never closed", "s = \"abc", 1},
      {"s = \"one\"\nt = {\"k\": \"v\",\n", "{ opened here is never closed", "t = {\"k\": \"v\",",
       1},
      {"x = 1)\ny = (2\nz = (3", "( opened here is never closed", "z = (3",
       2},  // after a surplus ")"
  };
  // For each text, the root's next-to-last action is the syntax error and the last is its "GC".
  for (const Case& c : cases) {
    Compiled compiled = GetCode(c.text);
    const Node& root = *compiled.nodes.at(compiled.root);
    ASSERT_GE(root.size(), 2u) << c.text;
    // size() - 2 is safe after the ASSERT_GE above.
    const Action& bad = root[root.size() - 2];
    EXPECT_EQ(bad.op, Op::SyntaxError) << c.text;
    EXPECT_EQ(bad.message, "syntax error: " + c.error) << c.text;
    ASSERT_NE(bad.Source, nullptr);
    EXPECT_EQ(bad.Source->Source, c.source) << c.text;
    EXPECT_EQ(bad.Source->N, c.n) << c.text;
  }
  // Opened inside a block that may never run, the tail still reports at the top level.
  EXPECT_EQ(Program("func f:\n    !print 1\n    x = (1\n!print 2"),
            "N0:\n  _temp_0 <-[const]- 1\n  _temp_1 <-[print]- _temp_0\n   <-[GC]-\n"
            "N1 (root):\n  N0 <-[func]- f\n   <-[GC]-\n  !syntax: syntax error: ( opened here is "
            "never closed\n"
            "   <-[GC]-\n");
}

TEST(Layout, DeepestBlocksAreNamedFirst) {
  // The inner block under "if b" is named first (N0), its enclosing block next, and the root last.
  // Temporaries restart on each line, so every line's first value is _temp_0.
  EXPECT_EQ(Program("if a:\n    if b:\n        x = 1\n    y = 2\nz = 3"),
            "N0:\n"
            "  _temp_0 <-[const]- 1\n  x <-[=]- _temp_0\n   <-[GC]-\n"
            "N1:\n"
            "  N0 <-[if]- b\n   <-[GC]-\n  _temp_0 <-[const]- 2\n  y <-[=]- _temp_0\n   <-[GC]-\n"
            "N2 (root):\n"
            "  N1 <-[if]- a\n   <-[GC]-\n  _temp_0 <-[const]- 3\n  z <-[=]- _temp_0\n   <-[GC]-\n");
  // Blocks at one depth: in text order; blank and comment lines keep a block open.
  EXPECT_EQ(Program("if a:\n  x\n\n  # note\n  y\nif b:\n  z"),
            "N0:\n   <-[GC]-\n   <-[GC]-\nN1:\n   <-[GC]-\nN2 (root):\n"
            "  N0 <-[if]- a\n   <-[GC]-\n  N1 <-[if]- b\n   <-[GC]-\n");
}

// Two lines at different depths under one header form two runs, and both are compiled into nodes.
// The root holds only the error in place of the if action, so neither node is reached from it.
TEST(Layout, MixedIndentationUnderOneHeaderIsReportedAtTheLostBlock) {
  // The 8-space run is named first and would be lost: the header reports it.
  EXPECT_EQ(Program("if a:\n        x = 1\n    y = 2"),
            "N0:\n  _temp_0 <-[const]- 1\n  x <-[=]- _temp_0\n   <-[GC]-\n"
            "N1:\n  _temp_0 <-[const]- 2\n  y <-[=]- _temp_0\n   <-[GC]-\n"
            "N2 (root):\n  !syntax: syntax error: unexpected indentation\n   <-[GC]-\n");
  // Compiles again to read the error's Source, which Program does not print.
  Compiled c = GetCode("if a:\n        x = 1\n    y = 2");
  // The error replaced the header's actions, so it is the root's first action.
  const Action& bad = c.nodes.at(c.root)->front();
  EXPECT_EQ(bad.Source->N, 1);
  EXPECT_EQ(bad.Source->Source, "x = 1");
}

TEST(Layout, IndentedFirstLineSetsTheBaseLevel) {
  // "if z" is below the base level and counts as base level; its block nests under it.
  EXPECT_EQ(Program("    if a:\n        x\n    y\n  if z:\n      w"),
            "N0:\n   <-[GC]-\nN1:\n   <-[GC]-\nN2 (root):\n"
            "  N0 <-[if]- a\n   <-[GC]-\n   <-[GC]-\n  N1 <-[if]- z\n   <-[GC]-\n");
}

// The root holds five actions: const and "=" for the literal line, its "GC", the print, and the
// print's "GC". The CRLF blank line adds nothing.
TEST(Layout, EveryLineEndsWithGcAndKeepsItsSource) {
  Compiled c = GetCode("x = \"a\nb\"\r\n\r\n!print x # shown\n");
  const Node& root = *c.nodes.at(c.root);
  ASSERT_EQ(root.size(), 5u);
  // The literal's own line break is restored in the const operand, together with the quotes.
  EXPECT_EQ(root[0].Variables[0], "\"a\nb\"");  // the literal's line feed comes back
  EXPECT_EQ(root[0].Source->Source, "x = \"a\nb\"");
  EXPECT_EQ(root[0].Source->N, 0);
  EXPECT_EQ(root[1].Source, root[0].Source);  // one SourceLine per logical line
  EXPECT_EQ(root[3].Source->Source, "!print x");
  EXPECT_EQ(root[3].Source->N, 3);
  // Each "GC" has no target, no operands and no source line.
  for (size_t i : {2u, 4u}) {
    EXPECT_EQ(root[i].Type, "GC");
    EXPECT_EQ(root[i].op, Op::GC);
    EXPECT_TRUE(root[i].Target.empty() && root[i].Variables.empty());
    EXPECT_EQ(root[i].Source, nullptr);
  }
}

TEST(Layout, RootIsTheLastNameHandedOut) {
  // Even an empty text gets a root node, named with the counter value read before compiling, and
  // that root holds no actions, not even a "GC".
  int64_t before = NodeCounterValue();
  Compiled empty = GetCode("");
  EXPECT_EQ(empty.root, "_node_" + std::to_string(before));
  EXPECT_TRUE(empty.nodes.at(empty.root)->empty());
  // One block plus the root makes two nodes. The root took the last name, which is the counter
  // minus one.
  Compiled two = GetCode("if a:\n  b");
  EXPECT_EQ(two.nodes.size(), 2u);
  EXPECT_EQ(NodeNumber(two.root), NodeCounterValue() - 1);
}

// After compiling, op matches OpFromType(Type), and each interned symbol names the same text as
// its string field.
TEST(Layout, ActionsAreResolved) {
  Compiled c = GetCode("x = \"t\" + y\nif x:\n  !print x");
  for (const auto& [name, node] : c.nodes) {
    for (const Action& a : *node) {
      EXPECT_EQ(a.op, OpFromType(a.Type)) << a.Type;
      EXPECT_EQ(SymName(a.type_sym), a.Type);
      EXPECT_EQ(SymName(a.target_sym), a.Target);
      ASSERT_EQ(a.operand_syms.size(), a.Variables.size());
      for (size_t i = 0; i < a.operand_syms.size(); ++i)
        EXPECT_EQ(SymName(a.operand_syms[i]), a.Variables[i]);
    }
  }
}

// A function body and its blocks share one layout, parameters first and then "_return_"; the
// root and the process block have layouts of their own. Every target and operand of a laid-out
// action sits at the index its layout gives its name.
TEST(Slots, EachUnitLaysOutTheNamesItUses) {
  // The text has a function with an if block, a call at the top level, and a process block. These
  // give three kinds of layout to compare.
  Compiled c = GetCode(
      "func f a, b:\n  c = a + b\n  if c > 1:\n    return c\n"
      "x = !f 1, 2\nprocess r -> out:\n  r = x");
  // Finds the func and process header actions among the root's actions.
  const Action* func = nullptr;
  const Action* process = nullptr;
  for (const Action& a : *c.nodes.at(c.root)) {
    if (a.op == Op::Func) func = &a;
    if (a.op == Op::Process) process = &a;
  }
  ASSERT_TRUE(func && process);
  // The func action's Target is the name of its body node.
  const Node& body = *c.nodes.at(func->Target);
  // unit is a shared pointer to the layout. Actions of one unit share the same object, so
  // comparing raw pointers tells units apart.
  const SlotLayout* unit = body.front().unit.get();
  ASSERT_NE(unit, nullptr);
  // Slots 0 and 1 are the parameters in order, and slot 2 is "_return_".
  EXPECT_EQ(SymName(unit->NameAt(0)), "a");
  EXPECT_EQ(SymName(unit->NameAt(1)), "b");
  EXPECT_EQ(SymName(unit->NameAt(2)), "_return_");
  // The root's layout is a separate object from the function's.
  EXPECT_NE(unit, c.nodes.at(c.root)->front().unit.get());
  // Counts actions in every node that use the function's layout. This includes the if block's node
  // as well as the body.
  size_t in_body = 0;
  for (const auto& [name, node] : c.nodes) {
    for (const Action& a : *node) {
      if (a.unit.get() != unit) continue;
      ++in_body;
      // The slot stored for each target and operand maps back to the same symbol through the
      // layout.
      EXPECT_EQ(unit->NameAt(a.target_slot), a.target_sym);
      ASSERT_EQ(a.operand_slots.size(), a.operand_syms.size());
      for (size_t i = 0; i < a.operand_syms.size(); ++i) {
        EXPECT_EQ(unit->NameAt(a.operand_slots[i]), a.operand_syms[i]);
      }
    }
  }
  // The body's lines and the if block's line, each with its "GC".
  EXPECT_EQ(in_body, body.size() + 2);
  // "return c" and its "GC" are the two actions of the if block counted above. The process block's
  // layout is checked next.
  const Node& block = *c.nodes.at(process->Target);
  ASSERT_NE(block.front().unit, nullptr);
  // The process block has a layout of its own, different from both the function's and the root's.
  EXPECT_NE(block.front().unit.get(), unit);
  EXPECT_NE(block.front().unit, c.nodes.at(c.root)->front().unit);
}

// ---- tokenizer ----

TEST(Tokenizer, ScansWordsConstantsAndSymbols) {
  // " or " matches only with a blank on each side, so "aorb" and a trailing "or" stay words. A tab
  // does not separate words. "007" is a constant while "1e5" is a word. An empty word follows a
  // trailing comma.
  const std::pair<std::string, std::string> cases[] = {
      {"a or b", "[WORD: a][OR][WORD: b]"},
      {"aorb", "[WORD: aorb]"},
      {"a or", "[WORD: a][WORD: or]"},
      {"x<-1", "[WORD: x][L_ARR][CONST: 1]"},
      {"x <= y >= z", "[WORD: x][LESSEQ][WORD: y][GREATEQ][WORD: z]"},
      {"x+1", "[WORD: x][PLUS][CONST: 1]"},
      {"a\tb", "[WORD: a\tb]"},
      {"(\"_str_0\")", "[O_PAR][CONST: \"_str_0\"][C_PAR]"},
      {"[1,\n]", "[O_BR][CONST: 1][COMM][WORD][C_BR]"},
      {"true false 007 1e5", "[CONST: true][CONST: false][CONST: 007][WORD: 1e5]"},
      {"a &= b != c == d", "[WORD: a][PEQ][WORD: b][NISEQ][WORD: c][ISEQ][WORD: d]"},
      {"n ++ // 2", "[WORD: n][PP][DDIV][CONST: 2]"},
      {"r -> l", "[WORD: r][R_ARR][WORD: l]"},
      {"$ ls", "[DOLL][WORD: ls]"},
  };
  // Each case prints the tokens as text, with the input shown on failure.
  for (const auto& [text, tokens] : cases) EXPECT_EQ(TokenText(Tokenize(text)), tokens) << text;
}

// A dot between digits joins them into one constant, as in "1.5". In "1.2.3" the first dot splits
// and "2.3" joins. "b.7" stays one constant, while "c.7" becomes an index by name.
TEST(Tokenizer, NumbersJoinAtTheirDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.5", "[CONST: 1.5]"},
      {"b.7", "[CONST: b.7]"},
      {"1.x", "[CONST: 1][DOT][WORD: x]"},
      {"1.2.3", "[CONST: 1][DOT][CONST: 2.3]"},
      {"c.7", "[WORD: c][SUB][CONST: \"7\"]"},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(TokenText(Tokenize(text)), tokens) << text;
}

// A sign where a value starts becomes "( 0 - operand )", and the wrap covers the whole operand
// including its indexes and member names. After a value the sign is binary, as in "f -1". "not" is
// wrapped the same way with "not" in place of "-".
TEST(Tokenizer, PrefixSignsWrapTheirWholeOperand) {
  const std::pair<std::string, std::string> cases[] = {
      {"x = -y", "x = ( 0 - y )"},
      {"a * -b", "a * ( 0 - b )"},
      {"x = -1.5", "x = ( 0 - 1.5 )"},
      {"x = -b.7", "x = ( 0 - b.7 )"},
      {"-(2 + 3)", "- ( 2 + 3 )"},  // the first token is left to the translation
      {"x = -(2 + 3) * 4", "x = ( 0 - ( 2 + 3 ) ) * 4"},
      {"x = -a'1 + 1", "x = ( 0 - a ' 1 ) + 1"},
      {"x = -a'-1", "x = ( 0 - a ' ( 0 - 1 ) )"},
      {"x = -a'(i)'j", "x = ( 0 - a ' ( i ) ' j )"},
      {"x = -p.q.r", "x = ( 0 - p ' \"q\" ' \"r\" )"},
      {"x = - - y", "x = ( 0 - ( 0 - y ) )"},
      {"x = -3 ^ 2", "x = ( 0 - 3 ) ^ 2"},
      {"f -1", "f - 1"},
      {"(a) - b", "( a ) - b"},
      {"!print -3", "! print ( 0 - 3 )"},
      {"!print 5 -1", "! print 5 - 1"},
      {"!print 2, -1", "! print 2 , ( 0 - 1 )"},
      {"!print not x", "! print ( 0 not x )"},
      {"if not x", "if ( 0 not x )"},
      // A statement word starts a value; a sign after "'" takes the index alone.
      {"return -2 ^ 2", "return ( 0 - 2 ) ^ 2"},
      {"repeat -n:", "repeat ( 0 - n ) :"},
      {"x = m'-1'0", "x = m ' ( 0 - 1 ) ' 0"},
      {"x = -m'-1'-i", "x = ( 0 - m ' ( 0 - 1 ) ' ( 0 - i ) )"},
      {"x = m'-(i)'0", "x = m ' ( 0 - ( i ) ) ' 0"},
      {"x = -n.1", "x = ( 0 - n ' \"1\" )"},
      {"!print 1, -p.a.1", "! print 1 , ( 0 - p ' \"a\" ' \"1\" )"},
      {"x = 1 -", "x = 1 -"},
      {"x = -", "x = -"},
  };
  // Shows each token by its symbol text with blanks trimmed, or by its value when it has no
  // symbol, joined by single spaces. So "( 0 - y )" is read straight off the tokens.
  auto compact = [](const Tokens& tokens) {
    std::string out;
    for (const Token& t : tokens) {
      if (!out.empty()) out += ' ';
      std::string_view sym = TokSymbol(t.Type);
      // Trimming is needed because some symbols carry their own blanks, such as " or ".
      out += sym.empty() ? t.Value : std::string(TrimSpace(sym));
    }
    return out;
  };
  // Tokenize, unlike ScanTokens, also applies the sign wrapping checked here.
  for (const auto& [text, tokens] : cases) EXPECT_EQ(compact(Tokenize(text)), tokens) << text;
}

// A word followed by a dot and a name becomes SUB with the name as a quoted constant. "r.in.deep"
// gives two indexes.
TEST(Tokenizer, MemberAccessBecomesAnIndexByName) {
  const std::pair<std::string, std::string> cases[] = {
      {"p.name", "[WORD: p][SUB][CONST: \"name\"]"},
      {"p.a + q.b", "[WORD: p][SUB][CONST: \"a\"][PLUS][WORD: q][SUB][CONST: \"b\"]"},
      {"r.in.deep", "[WORD: r][SUB][CONST: \"in\"][SUB][CONST: \"deep\"]"},
      // A dot before anything but a word only on the line's first dot after a word.
      {"int.[1]", "[WORD: int][SUB][CONST: \"\"][CONST: 1][C_BR]"},
      {"p.a + int.[1]", "[WORD: p][SUB][CONST: \"a\"][PLUS][WORD: int][DOT][O_BR][CONST: 1][C_BR]"},
      {"(a).b", "[O_PAR][WORD: a][C_PAR][DOT][WORD: b]"},
      // Constants after a dot are member names wherever they stand.
      {"p.1 + q.true", "[WORD: p][SUB][CONST: \"1\"][PLUS][WORD: q][SUB][CONST: \"true\"]"},
      {"p.b.1", "[WORD: p][SUB][CONST: \"b.1\"]"},
      {"r.a.1", "[WORD: r][SUB][CONST: \"a\"][SUB][CONST: \"1\"]"},
      {"p.x = p.1.5", "[WORD: p][SUB][CONST: \"x\"][EQ][WORD: p][SUB][CONST: \"1.5\"]"},
      {"p.a + q.\"_str_0\"", "[WORD: p][SUB][CONST: \"a\"][PLUS][WORD: q][SUB][CONST: \"_str_0\"]"},
      {"x = 3.x", "[WORD: x][EQ][CONST: 3][DOT][WORD: x]"},
      {"x.", "[WORD: x][DOT]"},
      {".x", "[DOT][WORD: x]"},
  };
  // Each case prints the tokens as text, with the input shown on failure.
  for (const auto& [text, tokens] : cases) EXPECT_EQ(TokenText(Tokenize(text)), tokens) << text;
}

// "not" splits off only at the start of a word. After a word it is binary, and after "(" or at the
// start of a bracket's line it is wrapped as "(0 not x)".
TEST(Tokenizer, NotIsAnOperatorOnlyWhereAWordBegins) {
  const std::pair<std::string, std::string> cases[] = {
      {"knot = 5", "[WORD: knot][EQ][CONST: 5]"},
      {"cannot not x", "[WORD: cannot][NOT][WORD: x]"},
      {"(not x)", "[O_PAR][O_PAR][CONST: 0][NOT][WORD: x][C_PAR][C_PAR]"},
      {"[\nnot x]", "[O_BR][O_PAR][CONST: 0][NOT][WORD: x][C_PAR][C_BR]"},
      {"[\n-1,\n]", "[O_BR][O_PAR][CONST: 0][MINUS][CONST: 1][C_PAR][COMM][WORD][C_BR]"},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(TokenText(Tokenize(text)), tokens) << text;
}

// Every kind from 0 through GreatEq that has symbol text is scanned alone. Each must give exactly
// one token of that kind with an empty value.
TEST(Tokenizer, EverySymbolOfTheTableScansAsItsKindAndTheLongestWins) {
  for (int k = 0; k <= static_cast<int>(Tok::GreatEq); ++k) {
    Tok kind = static_cast<Tok>(k);
    if (TokSymbol(kind).empty()) continue;
    EXPECT_EQ(ScanTokens(TokSymbol(kind)), (Tokens{{kind, {}}})) << TokName(kind);
  }
  // Where a shorter symbol is a prefix of a longer one, the longer wins: "<-" and "<=" before "<",
  // "->" and "--" before "-", "//" before "/", "==" before "=". A lone "!" scans as ACT.
  EXPECT_EQ(TokenText(ScanTokens("a<-b<=c<d->e--f-g!=h!i//j/k&=l==m=n++o+p")),
            "[WORD: a][L_ARR][WORD: b][LESSEQ][WORD: c][LESS][WORD: d][R_ARR][WORD: e][MM][WORD: "
            "f][MINUS]"
            "[WORD: g][NISEQ][WORD: h][ACT][WORD: i][DDIV][WORD: j][DIV][WORD: k][PEQ][WORD: "
            "l][ISEQ][WORD: m]"
            "[EQ][WORD: n][PP][WORD: o][PLUS][WORD: p]");
  // "&" is not a symbol alone, so it stays inside the word.
  EXPECT_EQ(TokenText(ScanTokens("a&b")), "[WORD: a&b]");
}

TEST(Tokenizer, SymbolTableLongestFirst) {
  // The table has 34 keys. The check uses ">" on sizes, so lengths never increase along the list,
  // and a longer key is always tried before any shorter one.
  std::vector<std::string_view> keys = sort_keys();
  EXPECT_EQ(keys.size(), 34u);
  EXPECT_EQ(keys.front(), " and ");
  EXPECT_TRUE(
      std::is_sorted(keys.begin(), keys.end(), [](auto a, auto b) { return a.size() > b.size(); }));
}

// ---- translation ----

TEST(Translate, ExpressionsFollowPrecedenceAndStepOrder) {
  // Each operator emits one action into a fresh temporary, numbered in emission order. Constants
  // get a const action, while names and "1e5"-like words are used directly. A bare name or literal
  // emits nothing. Equal-precedence operators apply left to right, so "2 ^ x ^ y" computes (2 ^ x)
  // ^ y.
  const std::pair<std::string, std::string> cases[] = {
      {"x = a + b * c", "_temp_0 <-[*]- b, c\n_temp_1 <-[+]- a, _temp_0\nx <-[=]- _temp_1\n"},
      {"x = 5", "_temp_0 <-[const]- 5\nx <-[=]- _temp_0\n"},
      {"x = y", "x <-[=]- y\n"},
      {"x &= y", "x <-[&=]- y\n"},
      {"x", ""},
      {"\"just text\"", ""},
      {"a or b and c", "_temp_0 <-[or]- a, b\n_temp_1 <-[and]- _temp_0, c\n"},
      {"a - b - c", "_temp_0 <-[-]- a, b\n_temp_1 <-[-]- _temp_0, c\n"},
      {"2 ^ x ^ y", "_temp_0 <-[const]- 2\n_temp_1 <-[^]- _temp_0, x\n_temp_2 <-[^]- _temp_1, y\n"},
      {"a * b + c * d",
       "_temp_0 <-[*]- a, b\n_temp_1 <-[*]- c, d\n_temp_2 <-[+]- _temp_0, _temp_1\n"},
      {"x <= y", "_temp_0 <-[<=]- x, y\n"},
      {"x >= 1", "_temp_0 <-[const]- 1\n_temp_1 <-[>=]- x, _temp_0\n"},
      {"x not y", "_temp_0 <-[not]- x, y\n"},  // "not " after a word is binary
      {"not x", "_temp_0 <-[const]- 0\n_temp_1 <-[not]- _temp_0, x\n"},
      {"-x", "_temp_0 <-[const]- 0\n_temp_1 <-[-]- _temp_0, x\n"},
      {"(a + b) * c", "_temp_0 <-[+]- a, b\n_temp_1 <-[*]- _temp_0, c\n"},
      {"((a)) + (((b)))", "_temp_0 <-[+]- a, b\n"},
      {"p.q", "_temp_0 <-[const]- \"q\"\n_temp_1 <-[']- p, _temp_0\n"},
  };
  // Line strips the final "GC", so an empty expectation means the line emitted nothing else.
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;
}

// A call's arguments are comma-separated full expressions. A nested call takes the rest of the
// line, so in "!f a, !g b, c" the c goes to g. "!!f x" calls f and then calls its result, whose
// temporary becomes the Type.
TEST(Translate, CallsBindLooserThanOperators) {
  const std::pair<std::string, std::string> cases[] = {
      {"!print a == b", "_temp_0 <-[==]- a, b\n_temp_1 <-[print]- _temp_0\n"},
      {"!f a + 1", "_temp_0 <-[const]- 1\n_temp_1 <-[+]- a, _temp_0\n_temp_2 <-[f]- _temp_1\n"},
      {"!f a, b * 2",
       "_temp_0 <-[const]- 2\n_temp_1 <-[*]- b, _temp_0\n_temp_2 <-[f]- a, _temp_1\n"},
      {"!f !g x", "_temp_0 <-[g]- x\n_temp_1 <-[f]- _temp_0\n"},
      {"!f a, !g b, c", "_temp_0 <-[g]- b, c\n_temp_1 <-[f]- a, _temp_0\n"},
      {"!f (!g a), 5", "_temp_0 <-[g]- a\n_temp_1 <-[const]- 5\n_temp_2 <-[f]- _temp_0, _temp_1\n"},
      {"!f", "_temp_0 <-[f]-\n"},
      {"!f a,", "_temp_0 <-[f]- a\n"},
      {"x = !len l", "_temp_0 <-[len]- l\nx <-[=]- _temp_0\n"},
      {"!!f x", "_temp_0 <-[f]- x\n_temp_1 <-[_temp_0]-\n"},
  };
  // Each case is compared without its final "GC".
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;
}

// A wrapped group is translated before the values around it. So in "!print 2, -1" the "0 - 1"
// comes before the const 2, and in "-(2 + 3)" the sum comes before the 0.
TEST(Translate, PrefixSignDecisions) {
  const std::pair<std::string, std::string> cases[] = {
      {"x = -1.5",
       "_temp_0 <-[const]- 0\n_temp_1 <-[const]- 1.5\n_temp_2 <-[-]- _temp_0, _temp_1\n"
       "x <-[=]- _temp_2\n"},
      {"!print -(2 + 3)",
       "_temp_0 <-[const]- 2\n_temp_1 <-[const]- 3\n_temp_2 <-[+]- _temp_0, _temp_1\n"
       "_temp_3 <-[const]- 0\n_temp_4 <-[-]- _temp_3, _temp_2\n_temp_5 <-[print]- _temp_4\n"},
      {"x = -2 ^ 2",
       "_temp_0 <-[const]- 0\n_temp_1 <-[const]- 2\n_temp_2 <-[-]- _temp_0, _temp_1\n"
       "_temp_3 <-[const]- 2\n_temp_4 <-[^]- _temp_2, _temp_3\nx <-[=]- _temp_4\n"},
      {"!print -3",
       "_temp_0 <-[const]- 0\n_temp_1 <-[const]- 3\n_temp_2 <-[-]- _temp_0, _temp_1\n"
       "_temp_3 <-[print]- _temp_2\n"},
      {"!print 5 -1",
       "_temp_0 <-[const]- 5\n_temp_1 <-[const]- 1\n_temp_2 <-[-]- _temp_0, _temp_1\n"
       "_temp_3 <-[print]- _temp_2\n"},
      {"!print 2, -1",
       "_temp_0 <-[const]- 0\n_temp_1 <-[const]- 1\n_temp_2 <-[-]- _temp_0, _temp_1\n"
       "_temp_3 <-[const]- 2\n_temp_4 <-[print]- _temp_3, _temp_2\n"},
  };
  // Each case is compared without its final "GC".
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;
}

// Lists become "list" actions and braces become "pair" actions, with keys and values alternating.
// In "int.[1, 2]" the array's temporary, _temp_2, is taken before its first operand's, _temp_3,
// which is emitted first.
TEST(Translate, Literals) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1, x]", "_temp_0 <-[const]- 1\n_temp_1 <-[list]- _temp_0, x\n"},
      {"x = []", "_temp_0 <-[list]-\nx <-[=]- _temp_0\n"},
      {"x = {\"k\": 1}",
       "_temp_0 <-[const]- \"k\"\n_temp_1 <-[const]- 1\n_temp_2 <-[pair]- _temp_0, _temp_1\n"
       "x <-[=]- _temp_2\n"},
      {"x = {}", "_temp_0 <-[pair]-\nx <-[=]- _temp_0\n"},
      {"x = {k: v, 1 + 1: [2]}",
       "_temp_0 <-[const]- 1\n_temp_1 <-[const]- 1\n_temp_2 <-[+]- _temp_0, _temp_1\n"
       "_temp_3 <-[const]- 2\n_temp_4 <-[list]- _temp_3\n"
       "_temp_5 <-[pair]- k, v, _temp_2, _temp_4\nx <-[=]- _temp_5\n"},
      // Groups, then pairs, then lists, each outermost first, left to right.
      {"[[1], {a: (b)}]",
       "_temp_0 <-[pair]- a, b\n_temp_1 <-[const]- 1\n_temp_2 <-[list]- _temp_1\n"
       "_temp_3 <-[list]- _temp_2, _temp_0\n"},
      {"x = [1,\n]", "_temp_0 <-[const]- 1\n_temp_1 <-[list]- _temp_0,\nx <-[=]- _temp_1\n"},
      {"y = p.a + int.[1, 2]",
       "_temp_0 <-[const]- 1\n_temp_1 <-[const]- 2\n_temp_3 <-[const]- b.1\n"
       "_temp_2 <-[array]- _temp_3, _temp_0, _temp_1\n_temp_4 <-[const]- \"a\"\n"
       "_temp_5 <-[']- p, _temp_4\n_temp_6 <-[+]- _temp_5, _temp_2\ny <-[=]- _temp_6\n"},
  };
  // Each case is compared without its final "GC".
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;
}

// "x op= e" applies op to x and the first operand only, so "x *= 2 + 3" is (x * 2) + 3. Element
// targets become "sub" with an empty target and operands container, value, indexes. An element's
// index is computed again for the store. "a, b = p" indexes p by 0 and 1.
TEST(Translate, Assignments) {
  const std::pair<std::string, std::string> cases[] = {
      {"x += 1", "_temp_0 <-[const]- 1\n_temp_1 <-[+]- x, _temp_0\nx <-[=]- _temp_1\n"},
      {"x *= 2 + 3",
       "_temp_0 <-[const]- 2\n_temp_1 <-[*]- x, _temp_0\n_temp_2 <-[const]- 3\n"
       "_temp_3 <-[+]- _temp_1, _temp_2\nx <-[=]- _temp_3\n"},
      {"a'0 += 1",
       "_temp_0 <-[const]- 0\n_temp_1 <-[']- a, _temp_0\n_temp_2 <-[const]- 1\n"
       "_temp_3 <-[+]- _temp_1, _temp_2\n_temp_4 <-[const]- 0\n <-[sub]- a, _temp_3, _temp_4\n"},
      {"a'1'k = v", "_temp_0 <-[const]- 1\n <-[sub]- a, v, _temp_0, k\n"},
      {"a'1 = 5", "_temp_0 <-[const]- 5\n_temp_1 <-[const]- 1\n <-[sub]- a, _temp_0, _temp_1\n"},
      {"a'(i + 1) = v",
       "_temp_0 <-[const]- 1\n_temp_1 <-[+]- i, _temp_0\n <-[sub]- a, v, _temp_1\n"},
      {"p.age = 30",
       "_temp_0 <-[const]- 30\n_temp_1 <-[const]- \"age\"\n <-[sub]- p, _temp_0, _temp_1\n"},
      {"a, b = p",
       "_temp_0 <-[const]- 0\na <-[']- p, _temp_0\n_temp_1 <-[const]- 1\nb <-[']- p, _temp_1\n"},
      {"a, b = !f x",
       "_temp_0 <-[f]- x\n_temp_1 <-[const]- 0\na <-[']- _temp_0, _temp_1\n"
       "_temp_2 <-[const]- 1\nb <-[']- _temp_0, _temp_2\n"},
      {"a, = 1", "_temp_0 <-[const]- 1\na <-[=]- _temp_0\n"},
      {"x < = 5", "_temp_0 <-[const]- 5\n_temp_1 <-[<]- x, _temp_0\nx <-[=]- _temp_1\n"},
      {"x <= 5", "_temp_0 <-[const]- 5\n_temp_1 <-[<=]- x, _temp_0\n"},
      {"x = (y = 2)", "_temp_0 <-[const]- 2\ny <-[=]- _temp_0\nx <-[=]- y\n"},
      {"x = 1e5", "x <-[=]- 1e5\n"},
      {"n ++", "n <-[++]- n\n"},
      {"n --", "n <-[--]- n\n"},
      // An element's increment changes the element.
      {"a'0 ++",
       "_temp_0 <-[const]- 0\n_temp_1 <-[']- a, _temp_0\n_temp_2 <-[const]- 1\n"
       "_temp_3 <-[+]- _temp_1, _temp_2\n_temp_4 <-[const]- 0\n <-[sub]- a, _temp_3, _temp_4\n"},
      {"p.n --",
       "_temp_0 <-[const]- \"n\"\n_temp_1 <-[']- p, _temp_0\n_temp_2 <-[const]- 1\n"
       "_temp_3 <-[-]- _temp_1, _temp_2\n_temp_4 <-[const]- \"n\"\n <-[sub]- p, _temp_3, "
       "_temp_4\n"},
      {"$ ls -la", "_temp_0 <-[$]-\n"},
      {"y = $ echo hi", "y <-[$$]-\n"},
  };
  // "x < = 5" with a blank is a compound "<" assignment, unlike "<=".
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;
}

// A block header's action has its block node as target and the header values as operands. The
// while condition's actions sit between while_start and while. A switch without a value gets const
// true. Process lists its clause names before the others.
TEST(Translate, StatementHeaders) {
  const std::pair<std::string, std::string> cases[] = {
      {"if x < 3:\n  a\nelse:\n  b",
       "N0:\n   <-[GC]-\nN1:\n   <-[GC]-\nN2 (root):\n  _temp_0 <-[const]- 3\n  _temp_1 <-[<]- x, "
       "_temp_0\n"
       "  N0 <-[if]- _temp_1\n   <-[GC]-\n  N1 <-[else]-\n   <-[GC]-\n"},
      {"repeat 3:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  _temp_0 <-[const]- 3\n  N0 <-[repeat]- _temp_0\n   "
       "<-[GC]-\n"},
      {"while x < 3:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[while_start]-\n  _temp_0 <-[const]- 3\n"
       "  _temp_1 <-[<]- x, _temp_0\n  N0 <-[while]- _temp_1\n   <-[GC]-\n"},
      {"while not done:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[while_start]-\n  _temp_0 <-[const]- 0\n"
       "  _temp_1 <-[not]- _temp_0, done\n  N0 <-[while]- _temp_1\n   <-[GC]-\n"},
      {"for items -> it:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[for]- items, it\n   <-[GC]-\n"},
      {"for 10 -> i, [1] -> j:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  _temp_0 <-[const]- 10\n  _temp_1 <-[const]- 1\n"
       "  _temp_2 <-[list]- _temp_1\n  N0 <-[for]- _temp_0, i, _temp_2, j\n   <-[GC]-\n"},
      {"process r -> out:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[process]- r, out\n   <-[GC]-\n"},
      {"process a, r -> out, b:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[process]- r, out, a, b\n   <-[GC]-\n"},
      {"pool data -> item, res <- out:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[pool]- data, item, Nothing, res, out\n   <-[GC]-\n"},
      {"error:\n  a", "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[error]-\n   <-[GC]-\n"},
      {"error failed, info:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[error]- failed, info\n   <-[GC]-\n"},
      {"error a, b, c:\n  a", "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[error]-\n   <-[GC]-\n"},
      {"func f:\n  a", "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[func]- f\n   <-[GC]-\n"},
      {"func add a, b:\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  N0 <-[func]- add, a, b\n   <-[GC]-\n"},
      {"switch:\n  case:\n    a\n  case 2:\n    b",
       "N0:\n   <-[GC]-\nN1:\n   <-[GC]-\nN2:\n  N0 <-[case]-\n   <-[GC]-\n  _temp_0 <-[const]- 2\n"
       "  N1 <-[case]- _temp_0\n   <-[GC]-\nN3 (root):\n  _temp_0 <-[const]- true\n  N2 "
       "<-[switch]- _temp_0\n   <-[GC]-\n"},
      {"switch (v * 3):\n  a",
       "N0:\n   <-[GC]-\nN1 (root):\n  _temp_0 <-[const]- 3\n  _temp_1 <-[*]- v, _temp_0\n"
       "  N0 <-[switch]- _temp_1\n   <-[GC]-\n"},
  };
  // Headers are compared through Program because they create nodes.
  for (const auto& [text, program] : cases) EXPECT_EQ(Program(text), program) << text;

  // "return" takes comma-separated values, or none, like a call's arguments.
  EXPECT_EQ(Line("return a, b + 1"),
            "_temp_0 <-[const]- 1\n_temp_1 <-[+]- b, _temp_0\n_temp_2 <-[return]- a, _temp_1\n");
  EXPECT_EQ(Line("return"), "_temp_0 <-[return]-\n");
  EXPECT_EQ(Line("return 5"), "_temp_0 <-[const]- 5\n_temp_1 <-[return]- _temp_0\n");
}

// A malformed line becomes a single syntax error in place of all its actions. Header keywords give
// their own Type, as in "!if", and everything else gives "!syntax".
TEST(Translate, MalformedLinesBecomeOneSyntaxErrorAction) {
  const std::pair<std::string, std::string> cases[] = {
      {"x = * 2", "!syntax: syntax error: operator * has no left operand\n"},
      {"x = 2 +", "!syntax: syntax error: operator + has no right operand\n"},
      {"x = 1 -", "!syntax: syntax error: operator - has no right operand\n"},
      {"x = 2 + !f 1", "!syntax: syntax error: operator + has no right operand\n"},
      {". x", "!syntax: syntax error: operator . has no left operand\n"},
      {"x.", "!syntax: syntax error: operator . has no right operand\n"},
      {"x = 1)", "!syntax: syntax error: ) has no matching (\n"},
      {"x = 1]", "!syntax: syntax error: ] has no matching [\n"},
      {"}", "!syntax: syntax error: } has no matching {\n"},
      {"x = ( [ ) ]", "!syntax: syntax error: [ is never closed\n"},
      {"x = ()", "!syntax: syntax error: nothing between ( and )\n"},
      {"x = {a}", "!syntax: syntax error: pair entry has no ':'\n"},
      {"x = {a: }", "!syntax: syntax error: pair entry has no value after ':'\n"},
      {"x = [1,,2]", "!syntax: syntax error: empty element between commas\n"},
      {"x = !", "!syntax: syntax error: ! has no function name\n"},
      {"!f a,,b", "!syntax: syntax error: empty argument between commas\n"},
      {"= 5", "!syntax: syntax error: = has nothing on its left\n"},
      {"a,,b = 1", "!syntax: syntax error: empty target before =\n"},
      {"x =", "!syntax: syntax error: nothing to assign on the right of =\n"},
      {"'a = 1", "!syntax: syntax error: cannot assign to '\n"},
      {"!f (x = 1)", "!syntax: syntax error: cannot assign to !\n"},
      {"x = ,", "!syntax: syntax error: expected a value, found ,\n"},
      {"return a,,b", "!syntax: syntax error: return has an empty value between commas\n"},
      // Nothing may stand beside a value: stray words, literals, groups, calls and symbols.
      {"!print \"a\" \"b\"", "!syntax: syntax error: unexpected \"b\" after the value\n"},
      {"x = 1 2", "!syntax: syntax error: unexpected 2 after the value\n"},
      {"x = 1 2 + 3", "!syntax: syntax error: unexpected 2 after the value\n"},
      {"x = a [1]", "!syntax: syntax error: unexpected [ after the value\n"},
      {"x = a !f 1", "!syntax: syntax error: unexpected !f after the value\n"},
      {"!print (1, zz), (2)", "!syntax: syntax error: unexpected , after the value\n"},
      {"!f 1 !g 2", "!syntax: syntax error: unexpected !g after the value\n"},
      {"x = y = 2", "!syntax: syntax error: unexpected = after the value\n"},
      {"x + 1 ++", "!syntax: syntax error: unexpected ++ after the value\n"},
      {"x<-1", "!syntax: syntax error: unexpected <- after the value\n"},
      {"x = 1 :", "!syntax: syntax error: unexpected : after the value\n"},
      {"return a b", "!syntax: syntax error: unexpected b after the value\n"},
      {"print(\"hi\")",
       "!syntax: syntax error: unexpected ( after print; a call is written !print a, b\n"},
      {"!print len(s)",
       "!syntax: syntax error: unexpected ( after len; a call is written !len a, b\n"},
      // A target is a name with its indexes.
      {"l[0] = 5",
       "!syntax: syntax error: unexpected [ after the target l; an element is written l'i\n"},
      {"x y = 1", "!syntax: syntax error: unexpected y after the target x\n"},
      {"a b'0 = 1", "!syntax: syntax error: unexpected b after the target a\n"},
      // A keyword begins a header: ":" at its end, its block on the lines below.
      {"if not x", "!if: syntax error: missing : at the end of the if header\n"},
      {"while x > 1", "!while: syntax error: missing : at the end of the while header\n"},
      {"repeat 2:", "!repeat: syntax error: the repeat header has no indented block under it\n"},
      {"if x: !print 1",
       "!if: syntax error: the if block goes on the lines below the header, indented\n"},
      {"elif x:",
       "!syntax: syntax error: elif is not a statement; blocks open under if, else, while, for, "
       "repeat, switch, case, func, error, process and pool\n"},
  };
  // Each case is compared without its final "GC".
  for (const auto& [text, acts] : cases) EXPECT_EQ(Line(text), acts) << text;

  // These texts have a block under the header. The root's last two actions must be the error and
  // its "GC", with the error carrying a source line but no target or operands.
  const std::pair<std::string, std::string> headers[] = {
      {"if x:\n  a\nelse if y:\n  b",
       "!else: syntax error: else takes no condition; put an if inside the else block"},
      {"if:\n  a", "!if: syntax error: if needs a condition"},
      {"repeat:\n  a", "!repeat: syntax error: repeat needs a count"},
      {"while:\n  a", "!while: syntax error: while needs a condition"},
      {"for x:\n  a", "!for: syntax error: for needs a clause: source -> name"},
      {"for:\n  a", "!for: syntax error: for needs a clause: source -> name"},
      {"for -> x:\n  a", "!for: syntax error: -> needs a name on each side"},
      {"for x ->:\n  a", "!for: syntax error: -> needs a name on each side"},
      {"process a, b:\n  a",
       "!process: syntax error: process needs a result clause: result -> list"},
      {"process r ->, out:\n  a", "!process: syntax error: -> needs a name on each side"},
      {"func:\n  a", "!func: syntax error: func needs a name"},
      {"func f a,,b:\n  a", "!func: syntax error: func parameters are names separated by commas"},
      {"pool -> x:\n  a", "!pool: syntax error: -> needs a name on each side"},
      {"pool x <-:\n  a", "!pool: syntax error: <- needs a name on each side"},
      {"func f a b:\n  a", "!func: syntax error: func parameters are names separated by commas"},
      {"error e f:\n  a", "!error: syntax error: error takes names separated by commas"},
      {"if x == 1\n  a", "!if: syntax error: missing : at the end of the if header"},
      {"else\n  a", "!else: syntax error: missing : at the end of the else header"},
      {"elif x:\n  a",
       "!syntax: syntax error: elif is not a statement; blocks open under if, else, while, "
       "for, repeat, switch, case, func, error, process and pool"},
      {"$ ls\n  a", "!syntax: syntax error: a line with $ is a shell command and opens no block"},
  };
  for (const auto& [text, error] : headers) {
    Compiled c = GetCode(text);
    const Node& root = *c.nodes.at(c.root);
    ASSERT_GE(root.size(), 2u) << text;
    const Action& bad = root[root.size() - 2];
    EXPECT_EQ(Render(bad), error) << text;
    EXPECT_EQ(bad.op, Op::SyntaxError);
    ASSERT_NE(bad.Source, nullptr);
    EXPECT_TRUE(bad.Target.empty() && bad.Variables.empty());
    EXPECT_EQ(root.back().Type, "GC");
  }
}

// The indented run has no header above it. The root holds five actions, with the error fourth, so
// "!print x" contributes none of its own.
TEST(Translate, BlockUnderNoStatementIsReportedAtItsFirstLine) {
  Compiled c = GetCode("x = 1\n!print x\n    y = 2\n    z = 3");
  const Node& root = *c.nodes.at(c.root);
  ASSERT_EQ(root.size(), 5u);
  const Action& bad = root[3];
  EXPECT_EQ(Render(bad), "!syntax: syntax error: unexpected indentation");
  ASSERT_NE(bad.Source, nullptr);
  EXPECT_EQ(bad.Source->N, 2);
  EXPECT_EQ(bad.Source->Source, "y = 2");
}

// The bad expression spans two physical lines joined by the open "(". The root is three actions
// for x, the error and its "GC", then three actions for z.
TEST(Translate, SyntaxErrorActionCarriesItsLine) {
  Compiled c = GetCode("x = 1\n\ny = (2 +\n3 +)\nz = 2");
  const Node& root = *c.nodes.at(c.root);
  ASSERT_EQ(root.size(), 8u);
  const Action& bad = root[3];
  EXPECT_EQ(bad.op, Op::SyntaxError);
  EXPECT_EQ(bad.Type, "syntax");
  EXPECT_EQ(SymName(bad.type_sym), "syntax");
  EXPECT_TRUE(bad.Target.empty() && bad.Variables.empty());
  EXPECT_EQ(bad.Source->N, 2);
  EXPECT_EQ(bad.Source->Source, "y = (2 +\n3 +)");
  EXPECT_EQ(root[4].Type, "GC");
  EXPECT_EQ(root[5].Target, "_temp_0");  // the next line compiles normally
}

TEST(Translate, TemporariesRestartOnEveryLineAndTakeThePrefix) {
  // The second argument is the prefix for temporaries. Numbering restarts on each line, so both
  // lines use _temp_r7_0.
  Compiled c = GetCode("x = 1\ny = 2", "_temp_r7_");
  EXPECT_EQ(Render(*c.nodes.at(c.root)),
            "_temp_r7_0 <-[const]- 1\nx <-[=]- _temp_r7_0\n <-[GC]-\n"
            "_temp_r7_0 <-[const]- 2\ny <-[=]- _temp_r7_0\n <-[GC]-\n");
}

// Literals come back with their quotes and resolved escapes, and a literal's commas and semicolons
// stay inside one operand.
TEST(Translate, LiteralsComeBackInOperandsOnly) {
  EXPECT_EQ(Line("x = \"a\" + \"\""),
            "_temp_0 <-[const]- \"a\"\n_temp_1 <-[const]- \"\"\n_temp_2 <-[+]- _temp_0, _temp_1\n"
            "x <-[=]- _temp_2\n");
  EXPECT_EQ(Line("!print \"say \\\"hi\\\"\", \"a,b;c\""),
            "_temp_0 <-[const]- \"say \"hi\"\"\n_temp_1 <-[const]- \"a,b;c\"\n_temp_2 <-[print]- "
            "_temp_0, _temp_1\n");
}

// ---- robustness ----

// Checks the shape every compile must have, whatever the text.
void ExpectWellFormed(const Compiled& c, const std::string& text) {
  // An ASSERT failure returns only from this helper, which is why the caller checks
  // HasFatalFailure.
  ASSERT_TRUE(c.nodes.count(c.root)) << text;
  for (const auto& [name, node] : c.nodes) {
    ASSERT_TRUE(node != nullptr);
    // An empty node is allowed, since an empty text gives an empty root. Any other node must end
    // with "GC".
    if (!node->empty()) {
      EXPECT_EQ(node->back().Type, "GC") << text;
    }
    for (const Action& a : *node) {
      EXPECT_EQ(a.operand_syms.size(), a.Variables.size());
      if (a.op == Op::SyntaxError) {
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with "syntax error: ".
        EXPECT_EQ(a.message.rfind("syntax error: ", 0), 0u);
        EXPECT_NE(a.Source, nullptr);
      } else {
        // Syntax errors are exempt from this check, because their Type, such as "syntax" or "if",
        // does not resolve to Op::SyntaxError.
        EXPECT_EQ(a.op, OpFromType(a.Type));
      }
    }
  }
}

TEST(Robustness, RandomTextsCompile) {
  // The pieces mix brackets, quotes, escapes, operators, keywords, line breaks, tabs, invalid
  // UTF-8 and a NUL. Random joins of them hit the error paths.
  const std::vector<std::string> pieces = {"(",
                                           ")",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "\"",
                                           "\\",
                                           "'",
                                           ".",
                                           ",",
                                           ":",
                                           "!",
                                           "-",
                                           "+",
                                           "*",
                                           "/",
                                           "//",
                                           "^",
                                           "%",
                                           "<",
                                           ">",
                                           "=",
                                           "&=",
                                           "<-",
                                           "->",
                                           "++",
                                           "--",
                                           "$",
                                           "#",
                                           " ",
                                           "  ",
                                           "\n",
                                           "\n    ",
                                           "\t",
                                           "\r\n",
                                           " or ",
                                           " and ",
                                           "not ",
                                           "if",
                                           "else",
                                           "while",
                                           "for",
                                           "repeat",
                                           "switch",
                                           "case",
                                           "func",
                                           "return",
                                           "error",
                                           "process",
                                           "pool",
                                           "x",
                                           "y",
                                           "b",
                                           "int",
                                           "1",
                                           "2.5",
                                           "true",
                                           "\xFF",
                                           "\xE2\x82",
                                           std::string(1, '\0')};
  // A fixed seed makes every run build the same texts, so a failing text recurs.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Each text joins 0 to 39 pieces.
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    ExpectWellFormed(GetCode(text), text);
    // Stops after the first fatal failure instead of repeating it for thousands of rounds.
    if (HasFatalFailure()) return;
  }
  // Raw bytes of length 0 to 199. Each byte is the low part of a 32-bit draw, and the failure
  // label is fixed because such text does not print readably.
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 200, '\0');
    for (char& ch : text) ch = static_cast<char>(rng());
    ExpectWellFormed(GetCode(text), "random bytes");
  }
}

TEST(Robustness, DeepNestingIsBoundedNotRecursed) {
  // 100000 unclosed brackets of each kind must still compile to a well-formed result.
  for (const char* open : {"(", "[", "{"}) {
    std::string deep = "x = ";
    for (int i = 0; i < 100000; ++i) deep += open;
    deep += "1\nx = 1";  // the open bracket swallows the rest: the line is dropped
    ExpectWellFormed(GetCode(deep), "deep");
  }
  // 200000 balanced "(" pairs exceed the depth limit and give one error, while 100 "[" pairs stay
  // within it.
  std::string closed = "x = " + std::string(200000, '(') + "1" + std::string(200000, ')');
  EXPECT_EQ(Line(closed), "!syntax: syntax error: brackets nested too deeply\n");
  std::string fine = "x = " + std::string(100, '[') + "1" + std::string(100, ']');
  EXPECT_EQ(Line(fine).find("syntax error"), std::string::npos);
  // Each prefix sign wraps its operand in a group, so 100000 of them reach the same depth limit.
  std::string signs = "x = ";
  for (int i = 0; i < 100000; ++i) signs += "- ";
  EXPECT_EQ(Line(signs + "1"), "!syntax: syntax error: brackets nested too deeply\n");
  // 100000 "return" words in a row give a return error instead of nesting without bound.
  std::string returns;
  for (int i = 0; i < 100000; ++i) returns += "return ";
  EXPECT_EQ(Line(returns), "!return: syntax error: too many nested returns\n");
}

TEST(Robustness, LongLinesCompile) {
  // 1 and then 20000 "+ a" terms give one const, 20000 additions, "=" and "GC". Names need no
  // const action.
  std::string sum = "x = 1";
  for (int i = 0; i < 20000; ++i) sum += " + a";
  Compiled c = GetCode(sum);
  EXPECT_EQ(c.nodes.at(c.root)->size(), 20003u);  // const, the additions, "=", "GC"

  // 20001 ones give 20001 const actions, then the list at index 20001 with 20001 operands, then
  // "=" and "GC", for 20004 in all.
  std::string list = "x = [";
  for (int i = 0; i < 20000; ++i) list += "1, ";
  list += "1]";
  Compiled l = GetCode(list);
  EXPECT_EQ(l.nodes.at(l.root)->size(), 20004u);
  EXPECT_EQ(l.nodes.at(l.root)->at(20001).Variables.size(), 20001u);

  // A literal of 2^20 bytes comes back whole in the const operand, plus its two quotes.
  std::string text = "s = \"" + std::string(1 << 20, 'a') + "\"";
  Compiled s = GetCode(text);
  EXPECT_EQ(s.nodes.at(s.root)->at(0).Variables[0].size(), (1u << 20) + 2);
}

TEST(Robustness, CompilesFromSeveralThreadsAtOnce) {
  // Four threads compile the same text at once, each writing only its own result.
  std::vector<Compiled> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) {
    threads.emplace_back(
        [&r] { r = GetCode("if a:\n  x = 1\n  if b:\n    y = [1, {\"k\": 2}]\nz = !f 3"); });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> names;
  for (const Compiled& r : results) {
    for (const auto& [name, node] : r.nodes) names.insert(name);
    // Each compile has three nodes: the root and the blocks under "if a" and "if b".
    ASSERT_EQ(r.nodes.size(), 3u);
    // The root holds the if action and its "GC", then const, call, "=" and "GC" for "z = !f 3".
    EXPECT_EQ(r.nodes.at(r.root)->size(), 6u);
  }
  // Four compiles of three nodes each give twelve distinct names only if no name was handed out
  // twice across threads.
  EXPECT_EQ(names.size(), 12u);  // every compile named its own nodes
}

}  // namespace
}  // namespace vkr
