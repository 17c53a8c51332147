// Translation of one logical line's tokens into actions, by reduction of a working token list.
//
// Each level (a line, a group's inside, a segment) goes through fixed phases in the order in
// which the reduction finds its constructs: statements of the first group, groups, pair
// literals, list literals, statements of the second group, return and increments, operators by
// precedence, calls from the last "!" back. Each phase makes one pass over the level's tokens,
// so a long line costs linear time per nesting level instead of a rescan per reduction.
#include "front/translate.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "base/format.h"
#include "base/kind_names.h"
#include "base/messages.h"
#include "front/source_prep.h"

namespace vkr {
namespace {

// Runs of "return return ..." recurse once per word; longer runs are rejected.
constexpr int kMaxReturnChain = 32;
// A safety net for any other recursion; the two limits above keep well below it.
constexpr int kMaxDepth = 4 * kMaxBracketNesting + 2 * kMaxReturnChain + 64;
// The levels of one line together go over at most this many tokens per token of the line (plus
// an allowance for short lines): an average nesting far deeper than code is ever written.
constexpr size_t kWorkPerToken = 16;
constexpr size_t kWorkAllowance = 1 << 16;

// Operators that form compound assignments (x += 1, x < = 5). The two-character comparisons do
// not: x <= y compares.
bool IsCompoundOperator(Tok t) { return TokLevel(t) != 0 && t != Tok::LessEq && t != Tok::GreatEq; }

// Keywords of the statements that own an indented block.
bool IsBlockKeyword(std::string_view word) {
  static constexpr std::string_view kKeywords[] = {"if",     "else",    "while", "for",
                                                   "repeat", "switch",  "case",  "func",
                                                   "error",  "process", "pool"};
  for (std::string_view k : kKeywords) {
    if (k == word) return true;
  }
  return false;
}

bool IsValueToken(const Token& t) { return t.Type == Tok::Word || t.Type == Tok::Const; }

// How a token reads in a message.
std::string Describe(const Token& t) {
  if (t.Type == Tok::Link) return msg::kAnIndentedBlock;
  if (IsValueToken(t)) return t.Value.empty() ? msg::kAnEmptyWord : t.Value;
  return std::string(TrimSpace(TokSymbol(t.Type)));
}

// The kind code of a typed array literal's kind name, or -1.
int KindCode(std::string_view name) {
  for (int code = 0; code < kSpanKindCode; ++code) {
    if (kKindNames[code] == name) return code;
  }
  return -1;
}

Tokens Slice(const Tokens& w, size_t begin, size_t end) {
  return Tokens(w.begin() + static_cast<std::ptrdiff_t>(begin),
                w.begin() + static_cast<std::ptrdiff_t>(end));
}

// The tokens [begin, end) of w, moved out (w keeps moved-from tokens there).
Tokens Take(Tokens& w, size_t begin, size_t end) {
  auto first = w.begin() + static_cast<std::ptrdiff_t>(begin);
  auto last = w.begin() + static_cast<std::ptrdiff_t>(end);
  return Tokens(std::make_move_iterator(first), std::make_move_iterator(last));
}

// CommaArgs over any iterator range (move iterators take the tokens instead of copying them).
template <typename It>
std::vector<Tokens> CommaSegments(It first, It last) {
  std::vector<Tokens> segs;
  Tokens current;
  int depth = 0;
  for (; first != last; ++first) {
    Tok type = (*first).Type;
    if (type == Tok::OPar || type == Tok::OCur || type == Tok::OBr) ++depth;
    if (type == Tok::CPar || type == Tok::CCur || type == Tok::CBr) --depth;
    if (type == Tok::Comm && depth == 0) {
      segs.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(*first);
    }
  }
  if (!current.empty()) segs.push_back(std::move(current));
  return segs;
}

// CommaArgs of w[begin, end), taking the tokens out of w.
std::vector<Tokens> TakeCommaArgs(Tokens& w, size_t begin, size_t end) {
  auto first = w.begin() + static_cast<std::ptrdiff_t>(begin);
  auto last = w.begin() + static_cast<std::ptrdiff_t>(end);
  return CommaSegments(std::make_move_iterator(first), std::make_move_iterator(last));
}

bool IsOpening(Tok t) { return t == Tok::OPar || t == Tok::OBr || t == Tok::OCur; }
bool IsClosing(Tok t) { return t == Tok::CPar || t == Tok::CBr || t == Tok::CCur; }

// Whether a token list holds an index operator outside every bracket.
bool HasTopLevelSub(const Tokens& seg) {
  int nesting = 0;
  for (const Token& t : seg) {
    if (IsOpening(t.Type)) ++nesting;
    if (IsClosing(t.Type)) --nesting;
    if (t.Type == Tok::Sub && nesting == 0) return true;
  }
  return false;
}

// The parts of a target cut at its top-level index operators.
std::vector<Tokens> SplitAtSub(const Tokens& seg) {
  std::vector<Tokens> parts(1);
  int nesting = 0;
  for (const Token& t : seg) {
    if (IsOpening(t.Type)) ++nesting;
    if (IsClosing(t.Type)) --nesting;
    if (t.Type == Tok::Sub && nesting == 0) {
      parts.emplace_back();
    } else {
      parts.back().push_back(t);
    }
  }
  return parts;
}

// "l'0 ++" and "p.n --" change the element: they become "l'0 = l'0 + 1" and "p.n = p.n - 1".
// A plain "n ++" stays the increment statement.
Tokens ElementIncrement(Tokens w) {
  if (w.size() < 4 || w[0].Type != Tok::Word) return w;
  Tok step = w.back().Type;
  if (step != Tok::PP && step != Tok::MM) return w;
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    Tok t = w[i].Type;
    if (t == Tok::Eq || t == Tok::PEq || t == Tok::Doll || t == Tok::Link || t == Tok::PP ||
        t == Tok::MM || t == Tok::Comm) {
      return w;
    }
  }
  Tokens target(w.begin(), w.end() - 1);
  if (!HasTopLevelSub(target)) return w;
  Tokens out = target;
  out.push_back({Tok::Eq, {}});
  out.insert(out.end(), target.begin(), target.end());
  out.push_back({step == Tok::PP ? Tok::Plus : Tok::Minus, {}});
  out.push_back({Tok::Const, "1"});
  return out;
}

bool Contains(const Tokens& w, Tok a, Tok b) {
  for (const Token& t : w) {
    if (t.Type == a || t.Type == b) return true;
  }
  return false;
}

// Header form of a statement with a block: keyword ... ":" Link.
bool IsHeader(const Tokens& w) {
  return w.size() >= 3 && w[0].Type == Tok::Word && w.back().Type == Tok::Link &&
         w[w.size() - 2].Type == Tok::Col;
}

struct BracketKind {
  Tok open, close;
  const char* open_text;
  const char* close_text;
};
constexpr BracketKind kParens{Tok::OPar, Tok::CPar, "(", ")"};
constexpr BracketKind kBraces{Tok::OCur, Tok::CCur, "{", "}"};
constexpr BracketKind kSquare{Tok::OBr, Tok::CBr, "[", "]"};

class Translator {
 public:
  Translator(const std::shared_ptr<const SourceLine>& source, std::string_view prefix,
             int64_t& counter, const std::shared_ptr<const SourceLine>& block_line)
      : source_(source),
        block_line_(block_line ? block_line : source),
        prefix_(prefix),
        counter_(counter) {
    shell_line_ = source && TrimSpace(source->Source).substr(0, 1) == "$";
  }

  Node Run(Tokens tokens) {
    budget_ = kWorkPerToken * tokens.size() + kWorkAllowance;
    if (NestingDepth(tokens) > kMaxBracketNesting) {
      Fail(msg::kSyntax, msg::kBracketsTooDeep);
    } else {
      Acts(std::move(tokens), 0);
    }
    if (failed_) {
      Node one;
      one.push_back(SyntaxErrorAction(fail_type_, fail_what_, fail_at_ ? fail_at_ : source_));
      return one;
    }
    return std::move(out_);
  }

 private:
  std::shared_ptr<const SourceLine> source_;
  std::shared_ptr<const SourceLine> block_line_;  // first line of the line's block, if any
  std::shared_ptr<const SourceLine> fail_at_;     // where the error is reported, when not the line
  std::string_view prefix_;
  int64_t& counter_;
  bool shell_line_ = false;
  size_t budget_ = 0;  // tokens the levels of this line may still go over
  Node out_;
  bool failed_ = false;
  std::string fail_type_, fail_what_;
  // What each temporary stands for as written ("(", "[", "!f", ...), to name a stray token.
  std::unordered_map<std::string, std::string> origin_;

  static int NestingDepth(const Tokens& w) {
    int depth = 0, deepest = 0;
    for (const Token& t : w) {
      if (t.Type == Tok::OPar || t.Type == Tok::OBr || t.Type == Tok::OCur) {
        deepest = std::max(deepest, ++depth);
      } else if ((t.Type == Tok::CPar || t.Type == Tok::CBr || t.Type == Tok::CCur) && depth > 0) {
        --depth;
      }
    }
    return deepest;
  }

  void Fail(std::string_view type, std::string what) {
    if (failed_) return;
    failed_ = true;
    fail_type_ = std::string(type);
    fail_what_ = std::move(what);
  }

  std::string TempName() { return std::string(prefix_) + std::to_string(counter_++); }

  // How a token reads in a message; a temporary by what it was made from: a group, literal or
  // call by its opening symbol or name, an operator's result by its left operand, a constant as
  // written. Only an error asks, so the actions are searched then.
  std::string Shown(const Token& t) const {
    if (t.Type != Tok::Word) return Describe(t);
    std::string name = t.Value;
    while (true) {
      if (auto it = origin_.find(name); it != origin_.end()) return it->second;
      auto made = std::find_if(out_.rbegin(), out_.rend(),
                               [&](const Action& a) { return a.Target == name; });
      if (made == out_.rend() || made->Variables.empty()) return Describe({Tok::Word, name});
      if (made->Type == "const") return made->Variables[0];
      if (made->Type == "sub" || !IsOperatorType(made->Type)) return Describe({Tok::Word, name});
      name = made->Variables[0];
    }
  }

  void Emit(std::string target, std::string_view type, std::vector<std::string> vars) {
    Action act;
    act.Target = std::move(target);
    act.Type = std::string(type);
    act.Variables = std::move(vars);
    act.Source = source_;
    out_.push_back(std::move(act));
  }

  // The name that holds a token's value: a word names itself, a constant goes into a new
  // temporary through a "const" action.
  std::string TokenValue(const Token& t) {
    if (t.Type == Tok::Word) return t.Value;
    if (t.Type == Tok::Const) {
      std::string temp = TempName();
      Emit(temp, "const", {t.Value});
      return temp;
    }
    Fail(msg::kSyntax, Format(msg::kExpectedValue, Describe(t)));
    return {};
  }

  // The text a name position takes: a word or constant as written.
  std::string NameOf(const Tokens& seg, std::string_view type, std::string_view what) {
    if (seg.size() != 1 || !IsValueToken(seg[0])) {
      Fail(type, std::string(what));
      return {};
    }
    return seg[0].Value;
  }

  // GetTargetAuto: translates a segment and names its value: the target of its last action,
  // else the value of the first token left after the reduction (so a group that computes
  // nothing, as in ((a)), names the word inside it).
  std::string ValueOf(Tokens seg, int depth, std::string_view empty_what) {
    if (failed_) return {};
    if (seg.empty()) {
      Fail(msg::kSyntax, std::string(empty_what));
      return {};
    }
    Token first = seg[0];
    size_t mark = out_.size();
    Tokens rest = Acts(std::move(seg), depth);
    if (failed_) return {};
    if (out_.size() > mark) return out_.back().Target;
    return TokenValue(rest.empty() ? first : rest[0]);
  }

  // One level: GetActs proper. Gives the tokens left after the reduction.
  Tokens Acts(Tokens w, int depth) {
    if (failed_) return {};
    if (depth > kMaxDepth) {
      Fail(msg::kSyntax, msg::kExpressionTooDeep);
      return {};
    }
    // Every level goes over its own tokens and its nested ones; lines that are long and nested
    // deep throughout would cost length times depth, so their total is bounded.
    if (w.size() > budget_) {
      Fail(msg::kSyntax, msg::kBracketsTooDeep);
      return {};
    }
    budget_ -= w.size();
    w = FixMinusPrefix(std::move(w));
    if (depth == 0) w = ElementIncrement(std::move(w));
    w = ModifierModifier(std::move(w));
    std::vector<Tokens> targets;
    bool reference = false;
    if (!SplitTargets(w, targets, reference)) return {};

    size_t mark = out_.size();
    if (shell_line_ || Contains(w, Tok::Doll, Tok::Doll)) {
      std::string temp = TempName();
      if (targets.empty()) {
        Emit(temp, "$", {});
      } else {
        Emit(targets[0][0].Value, "$$", {});
      }
      return {};
    }
    if (depth == 0 && !CheckLineShape(w)) return {};
    if (!CheckCallWithoutBang(w)) return {};
    Reduce(w, depth);
    if (failed_) return {};
    if (!CheckOneValueLeft(w)) return {};
    if (!targets.empty()) Assign(targets, reference, w, mark, depth);
    return w;
  }

  // A line with a block is a statement header, and a statement keyword starts a header.
  bool CheckLineShape(const Tokens& w) {
    if (w.empty()) return true;
    const bool has_block = w.back().Type == Tok::Link;
    const bool first_is_word = w[0].Type == Tok::Word;
    const std::string& first = w[0].Value;
    const bool keyword = first_is_word && IsBlockKeyword(first);
    if (has_block) {
      if (IsHeader(w)) {
        if (!keyword) Fail(msg::kSyntax, Format(msg::kNotABlockStatement, first));
      } else if (keyword) {
        Fail(first, Format(msg::kMissingColon, first));
      } else {
        fail_at_ = block_line_;
        Fail(msg::kSyntax, msg::kUnexpectedIndentation);
      }
    } else if (keyword && w.size() >= 2) {
      if (w.back().Type == Tok::Col) Fail(first, Format(msg::kMissingBlock, first));
      else if (Contains(w, Tok::Col, Tok::Col)) Fail(first, Format(msg::kBlockBelowHeader, first));
      else Fail(first, Format(msg::kMissingColon, first));
    } else if (w.size() >= 2 && first_is_word && w.back().Type == Tok::Col) {
      Fail(msg::kSyntax, Format(msg::kNotABlockStatement, first));
    }
    return !failed_;
  }

  // print("hi") is the one stray group that means something elsewhere: say how a call is written.
  // A word right before "(" is no call name unless "!" stands before it (a statement word that
  // begins the line takes its header in parentheses).
  bool CheckCallWithoutBang(const Tokens& w) {
    for (size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i].Type != Tok::Word || w[i + 1].Type != Tok::OPar) continue;
      if (i > 0 && w[i - 1].Type == Tok::Act) continue;
      const std::string& name = w[i].Value;
      if (i == 0 && (IsBlockKeyword(name) || name == "return")) continue;
      Fail(msg::kSyntax, Format(msg::kUnexpectedAfterName, name, name));
      return false;
    }
    return true;
  }

  // After the reduction a level is one value (or nothing): anything beside it is a stray token.
  // White space alone between a bracket and a line break scans as an empty word; it is no value.
  bool CheckOneValueLeft(Tokens& w) {
    if (w.size() < 2) return true;
    std::erase_if(w, [](const Token& t) { return t.Type == Tok::Word && t.Value.empty(); });
    if (w.size() < 2) return true;
    Fail(msg::kSyntax, Format(msg::kUnexpectedAfterValue, Shown(w[1])));
    return false;
  }

  // Takes the targets of the first "=" or "&=" (and the "=") off the front of w.
  bool SplitTargets(Tokens& w, std::vector<Tokens>& targets, bool& reference) {
    size_t eq = 0;
    while (eq < w.size() && w[eq].Type != Tok::Eq && w[eq].Type != Tok::PEq) ++eq;
    if (eq == w.size()) return true;
    if (eq == 0) {
      Fail(msg::kSyntax, Format(msg::kNothingOnLeft, w[0].Type == Tok::PEq ? "&=" : "="));
      return false;
    }
    reference = w[eq].Type == Tok::PEq;
    targets = CommaArgs(std::span<const Token>(w).subspan(0, eq));
    for (const Tokens& seg : targets) {
      if (seg.empty()) Fail(msg::kSyntax, msg::kEmptyTarget);
      else if (!IsValueToken(seg[0]))
        Fail(msg::kSyntax, Format(msg::kCannotAssignTo, Describe(seg[0])));
      else CheckTarget(seg);
      if (failed_) return false;
    }
    w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq) + 1);
    return true;
  }

  // A target is a name, or a name and its indexes: l[0] = 5 or x y = 1 would assign to l or x.
  void CheckTarget(const Tokens& seg) {
    const Tokens base = HasTopLevelSub(seg) ? SplitAtSub(seg)[0] : seg;
    if (base.size() < 2) return;
    const std::string& name = base[0].Value;
    if (base[1].Type == Tok::OBr)
      return Fail(msg::kSyntax, Format(msg::kElementTarget, name, name));
    Fail(msg::kSyntax, Format(msg::kUnexpectedAfterTarget, Describe(base[1]), name));
  }

  void Reduce(Tokens& w, int depth) {
    if (IsHeader(w)) FirstGroupStatement(w, depth);
    if (failed_) return;
    Brackets(w, kParens, depth);
    if (failed_) return;
    Brackets(w, kBraces, depth);
    if (failed_) return;
    Brackets(w, kSquare, depth);
    if (failed_) return;
    if (IsHeader(w)) SecondGroupStatement(w, depth);
    if (failed_) return;
    if (!w.empty() && w[0].Type == Tok::Word && w[0].Value == "return") Return(w, depth);
    if (failed_) return;
    IncDec(w);
    Operators(w);
    if (failed_) return;
    Calls(w, depth);
  }

  // ---- statements ----

  void FirstGroupStatement(Tokens& w, int depth) {
    const std::string keyword = w[0].Value;
    const std::string node = w.back().Value;
    Tokens header = Slice(w, 1, w.size() - 2);
    if (keyword == "repeat" || keyword == "if" || keyword == "while") {
      if (header.empty()) {
        return Fail(keyword,
                    Format(keyword == "repeat" ? msg::kNeedsCount : msg::kNeedsCondition, keyword));
      }
      if (keyword == "while") Emit(node, "while_start", {});
      std::string value = ValueOf(std::move(header), depth + 1, "");
      if (failed_) return;
      Emit(node, keyword, {value});
      w = {{Tok::Word, value}};
    } else if (keyword == "error") {
      std::vector<Tokens> segs = CommaArgs(header);
      std::vector<std::string> names;
      if (segs.size() == 1 || segs.size() == 2) {
        for (const Tokens& seg : segs) names.push_back(NameOf(seg, "error", msg::kErrorNames));
      }
      if (failed_) return;
      Emit(node, "error", std::move(names));
      w = {{Tok::Word, node}};
    } else if (keyword == "process") {
      Process(w, header, node);
    } else if (keyword == "for") {
      For(w, header, node, depth);
    } else if (keyword == "pool") {
      Pool(w, node);
    }
  }

  static bool ArrowAtEdge(const Tokens& seg) {
    return !seg.empty() && (seg.front().Type == Tok::RArr || seg.back().Type == Tok::RArr);
  }

  void Process(Tokens& w, const Tokens& header, const std::string& node) {
    std::vector<Tokens> segs = CommaArgs(header);
    size_t clause = segs.size();
    for (size_t i = 0; i < segs.size(); ++i) {
      if (ArrowAtEdge(segs[i])) return Fail("process", Format(msg::kNamesOnEachSide, "->"));
      const Tokens& s = segs[i];
      if (clause == segs.size() && s.size() == 3 && s[1].Type == Tok::RArr) clause = i;
    }
    if (clause == segs.size()) return Fail("process", msg::kProcessResultClause);
    const Tokens& c = segs[clause];
    if (!IsValueToken(c[0]) || !IsValueToken(c[2])) {
      return Fail("process", Format(msg::kNamesOnEachSide, "->"));
    }
    std::vector<std::string> names = {c[0].Value, c[2].Value};
    for (size_t i = 0; i < segs.size(); ++i) {
      if (i != clause) names.push_back(NameOf(segs[i], "process", msg::kProcessNames));
    }
    if (failed_) return;
    std::string list = c[2].Value;
    Emit(node, "process", std::move(names));
    w = {{Tok::Word, list}};
  }

  void For(Tokens& w, const Tokens& header, const std::string& node, int depth) {
    std::vector<Tokens> segs = CommaArgs(header);
    if (segs.empty()) return Fail("for", msg::kForClause);
    std::vector<std::string> operands;
    for (Tokens& seg : segs) {
      size_t arrow = 0;
      while (arrow < seg.size() && seg[arrow].Type != Tok::RArr) ++arrow;
      if (arrow == seg.size()) return Fail("for", msg::kForClause);
      if (arrow == 0 || arrow + 1 == seg.size())
        return Fail("for", Format(msg::kNamesOnEachSide, "->"));
      if (!IsValueToken(seg[arrow + 1])) return Fail("for", Format(msg::kNamesOnEachSide, "->"));
      std::string name = seg[arrow + 1].Value;
      seg.resize(arrow);
      operands.push_back(ValueOf(std::move(seg), depth + 1, ""));
      if (failed_) return;
      operands.push_back(std::move(name));
    }
    Emit(node, "for", std::move(operands));
    w.clear();
  }

  void Pool(Tokens& w, const std::string& node) {
    // Only the neighbours of the arrows count; they must lie between the keyword and the ":".
    std::vector<std::string> operands;
    auto arrows = [&](Tok arrow) {
      for (size_t p = 1; p + 2 < w.size(); ++p) {
        if (w[p].Type != arrow) continue;
        if (p < 2 || p + 4 > w.size() || !IsValueToken(w[p - 1]) || !IsValueToken(w[p + 1])) {
          return Fail("pool", Format(msg::kNamesOnEachSide, TokSymbol(arrow)));
        }
        operands.push_back(w[p - 1].Value);
        operands.push_back(w[p + 1].Value);
      }
    };
    arrows(Tok::RArr);
    operands.push_back("Nothing");
    arrows(Tok::LArr);
    if (failed_) return;
    Emit(node, "pool", std::move(operands));
    w.clear();
  }

  void SecondGroupStatement(Tokens& w, int depth) {
    const std::string keyword = w[0].Value;
    const std::string node = w.back().Value;
    if (keyword == "func") {
      if (w[1].Type != Tok::Word) return Fail("func", msg::kFuncName);
      std::vector<std::string> operands = {w[1].Value};
      for (const Tokens& seg : CommaArgs(std::span<const Token>(w).subspan(2, w.size() - 4))) {
        operands.push_back(NameOf(seg, "func", msg::kFuncParameters));
      }
      if (failed_) return;
      Emit(node, "func", std::move(operands));
      w = {{Tok::Word, node}};
    } else if (keyword == "switch" || keyword == "case") {
      Tokens header = Slice(w, 1, w.size() - 2);
      std::vector<std::string> operands;
      if (!header.empty()) {
        operands.push_back(ValueOf(std::move(header), depth + 1, ""));
      } else if (keyword == "switch") {
        // A switch without a value matches the cases whose condition is true.
        operands.push_back(TempName());
        Emit(operands[0], "const", {"true"});
      }
      if (failed_) return;
      Emit(node, keyword, operands);
      w.clear();
      if (!operands.empty()) w.push_back({Tok::Word, operands[0]});
    } else if (keyword == "else") {
      if (w.size() > 3) return Fail("else", msg::kElseCondition);
      Emit(node, "else", {});
      w.clear();
    }
  }

  void Return(Tokens& w, int depth) {
    size_t chain = 0;
    while (chain < w.size() && w[chain].Type == Tok::Word && w[chain].Value == "return") ++chain;
    if (chain > kMaxReturnChain) return Fail("return", msg::kTooManyReturns);
    std::vector<std::string> values;
    for (Tokens& seg : TakeCommaArgs(w, 1, w.size())) {
      values.push_back(ValueOf(std::move(seg), depth + 1, msg::kReturnEmptyValue));
      if (failed_) return;
    }
    std::string temp = TempName();
    origin_[temp] = "return";
    Emit(temp, "return", std::move(values));
    w = {{Tok::Word, temp}};
  }

  void IncDec(Tokens& w) {
    if (w.size() != 2 || w[0].Type != Tok::Word) return;
    if (w[1].Type != Tok::PP && w[1].Type != Tok::MM) return;
    std::string name = w[0].Value;
    Emit(name, w[1].Type == Tok::PP ? "++" : "--", {name});
    w = {{Tok::Word, name}};
  }

  // ---- groups and literals ----

  // Reduces every outermost bracket of one kind, left to right.
  void Brackets(Tokens& w, const BracketKind& kind, int depth) {
    if (!Contains(w, kind.open, kind.close)) return;
    Tokens out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i].Type == kind.close) {
        return Fail(msg::kSyntax, Format(msg::kNoMatchingOpen, kind.close_text, kind.open_text));
      }
      if (w[i].Type != kind.open) {
        out.push_back(std::move(w[i]));
        continue;
      }
      size_t close = i + 1;
      for (int nesting = 1; close < w.size(); ++close) {
        if (w[close].Type == kind.open) ++nesting;
        if (w[close].Type == kind.close && --nesting == 0) break;
      }
      if (close == w.size()) return Fail(msg::kSyntax, Format(msg::kNotClosed, kind.open_text));
      std::string value;
      if (kind.open == Tok::OPar) {
        value = ValueOf(Take(w, i + 1, close), depth + 1, msg::kEmptyParentheses);
      } else if (kind.open == Tok::OCur) {
        value = PairLiteral(TakeCommaArgs(w, i + 1, close), depth);
      } else {
        value = ListLiteral(TakeCommaArgs(w, i + 1, close), out, depth);
      }
      if (failed_) return;
      if (value.starts_with(prefix_)) origin_[value] = kind.open_text;
      out.push_back({Tok::Word, std::move(value)});
      i = close;
    }
    w = std::move(out);
  }

  std::string PairLiteral(std::vector<Tokens> segments, int depth) {
    std::vector<std::string> operands;
    for (Tokens& seg : segments) {
      size_t colon = 0;
      while (colon < seg.size() && seg[colon].Type != Tok::Col) ++colon;
      if (colon == seg.size()) {
        Fail(msg::kSyntax, msg::kPairEntryNoColon);
        return {};
      }
      operands.push_back(ValueOf(Take(seg, 0, colon), depth + 1, msg::kPairEntryNoKey));
      operands.push_back(
          ValueOf(Take(seg, colon + 1, seg.size()), depth + 1, msg::kPairEntryNoValue));
      if (failed_) return {};
    }
    std::string temp = TempName();
    Emit(temp, "pair", std::move(operands));
    return temp;
  }

  // `before` holds the reduced tokens in front of the "[": a kind name and a "." there make a
  // typed array literal, and are taken out of it.
  std::string ListLiteral(std::vector<Tokens> segments, Tokens& before, int depth) {
    std::vector<std::string> elements;
    for (Tokens& seg : segments) {
      elements.push_back(ValueOf(std::move(seg), depth + 1, msg::kEmptyElement));
      if (failed_) return {};
    }
    std::string result = TempName();
    int kind = -1;
    if (before.size() >= 2 && before.back().Type == Tok::Dot)
      kind = KindCode(before[before.size() - 2].Value);
    if (kind < 0) {
      Emit(result, "list", std::move(elements));
      return result;
    }
    before.resize(before.size() - 2);
    std::string kind_temp = TempName();
    Emit(kind_temp, "const", {"b." + std::to_string(kind)});
    elements.insert(elements.begin(), kind_temp);
    Emit(result, "array", std::move(elements));
    return result;
  }

  // ---- operators and calls ----

  void Operators(Tokens& w) {
    unsigned levels = 0;
    for (const Token& t : w) levels |= 1u << TokLevel(t.Type);
    if ((levels & ~1u) == 0) return;
    // A linked list over w: reducing "a op b" keeps a's slot and unlinks op and b.
    const size_t none = static_cast<size_t>(-1);
    std::vector<size_t> next(w.size()), prev(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
      next[i] = i + 1 < w.size() ? i + 1 : none;
      prev[i] = i > 0 ? i - 1 : none;
    }
    size_t head = 0;
    for (int level = 1; level <= 7; ++level) {
      if (!(levels & (1u << level))) continue;
      for (size_t i = head; i != none; i = next[i]) {
        if (TokLevel(w[i].Type) != level) continue;
        std::string_view type = TokOperatorType(w[i].Type);
        size_t l = prev[i], r = next[i];
        if (l == none || !IsValueToken(w[l])) {
          Fail(msg::kSyntax, Format(msg::kNoLeftOperand, type));
          return;
        }
        if (r == none || !IsValueToken(w[r])) {
          Fail(msg::kSyntax, Format(msg::kNoRightOperand, type));
          return;
        }
        std::string left = TokenValue(w[l]);
        std::string right = TokenValue(w[r]);
        std::string temp = TempName();
        Emit(temp, type, {std::move(left), std::move(right)});
        w[l] = {Tok::Word, std::move(temp)};
        next[l] = next[r];
        if (next[r] != none) prev[next[r]] = l;
        i = l;
      }
    }
    Tokens out;
    for (size_t i = head; i != none; i = next[i]) out.push_back(std::move(w[i]));
    w = std::move(out);
  }

  void Calls(Tokens& w, int depth) {
    size_t pos = w.size();
    while (pos > 0) {
      size_t c = pos;
      while (c > 0 && w[c - 1].Type != Tok::Act) --c;
      if (c == 0) return;
      --c;  // the last "!" before pos
      if (c + 1 >= w.size()) return Fail(msg::kSyntax, msg::kNoFunctionName);
      if (!IsValueToken(w[c + 1]))
        return Fail(msg::kSyntax, Format(msg::kNeedsFunctionName, Describe(w[c + 1])));
      std::string name = w[c + 1].Value;
      std::vector<std::string> args;
      for (Tokens& seg : TakeCommaArgs(w, c + 2, w.size())) {
        args.push_back(ValueOf(std::move(seg), depth + 1, msg::kEmptyArgument));
        if (failed_) return;
      }
      std::string temp = TempName();
      origin_[temp] = "!" + name;
      Emit(temp, name, std::move(args));
      w.resize(c);
      w.push_back({Tok::Word, std::move(temp)});
      pos = c;
    }
  }

  // ---- assignment ----

  void Assign(const std::vector<Tokens>& targets, bool reference, const Tokens& w, size_t mark,
              int depth) {
    bool indexed = false;
    for (const Tokens& seg : targets) indexed = indexed || HasTopLevelSub(seg);
    if (indexed) {
      if (w.empty()) return Fail(msg::kSyntax, msg::kNothingToAssign);
      for (const Tokens& seg : targets) {
        std::vector<Tokens> parts = SplitAtSub(seg);
        if (parts.size() < 2) continue;
        if (parts[0].empty()) return Fail(msg::kSyntax, msg::kIndexedTargetName);
        std::vector<std::string> operands = {parts[0][0].Value};
        operands.push_back(ValueOf({w[0]}, depth + 1, ""));
        for (size_t k = 1; k < parts.size(); ++k) {
          operands.push_back(
              ValueOf(std::move(parts[k]), depth + 1, msg::kIndexedTargetEmptyIndex));
          if (failed_) return;
        }
        Emit("", "sub", std::move(operands));
      }
      return;
    }
    std::string value;
    if (out_.size() > mark) {
      value = out_.back().Target;
    } else if (w.empty()) {
      return Fail(msg::kSyntax, msg::kNothingToAssign);
    } else {
      value = TokenValue(w[0]);
      if (failed_) return;
    }
    if (targets.size() == 1) {
      Emit(targets[0][0].Value, reference ? "&=" : "=", {value});
      return;
    }
    for (size_t k = 0; k < targets.size(); ++k) {
      std::string temp = TempName();
      Emit(temp, "const", {std::to_string(k)});
      Emit(targets[k][0].Value, "'", {value, temp});
    }
  }
};

}  // namespace

std::vector<Tokens> CommaArgs(std::span<const Token> tokens) {
  return CommaSegments(tokens.begin(), tokens.end());
}

Tokens FixMinusPrefix(Tokens tokens) {
  if (!tokens.empty() &&
      (tokens[0].Type == Tok::Minus || tokens[0].Type == Tok::Plus || tokens[0].Type == Tok::Not)) {
    tokens.insert(tokens.begin(), Token{Tok::Const, "0"});
  }
  return tokens;
}

Tokens ModifierModifier(Tokens tokens) {
  size_t eq = 0;
  while (eq < tokens.size() && tokens[eq].Type != Tok::Eq && tokens[eq].Type != Tok::PEq) ++eq;
  if (eq == tokens.size() || eq == 0 || !IsCompoundOperator(tokens[eq - 1].Type)) return tokens;
  size_t op = eq - 1;
  Tokens out;
  out.reserve(tokens.size() + op + 1);
  out.insert(out.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(op));
  out.push_back(tokens[eq]);
  out.insert(out.end(), tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(op));
  out.push_back(tokens[op]);
  out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(eq) + 1, tokens.end());
  return out;
}

Action SyntaxErrorAction(std::string type, std::string_view what,
                         const std::shared_ptr<const SourceLine>& source) {
  Action act;
  act.Type = std::move(type);
  act.Source = source;
  act.message = Format(msg::kSyntaxError, what);
  act.op = Op::SyntaxError;
  return act;
}

Node GetActs(Tokens tokens, const std::shared_ptr<const SourceLine>& source,
             std::string_view temp_prefix, int64_t& temp_counter,
             const std::shared_ptr<const SourceLine>& block_line) {
  return Translator(source, temp_prefix, temp_counter, block_line).Run(std::move(tokens));
}

}  // namespace vkr
