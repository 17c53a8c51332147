// Code layout and the front end's entry point: from a whole text to its node map.
#include "front/layout.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "front/compile.h"
#include "front/tokenizer.h"
#include "front/translate.h"

namespace vkr {
namespace {

// Running bracket and quote totals over the non-blank physical lines of one text.
struct BracketCounts {
  int64_t open_square = 0, close_square = 0, open_paren = 0, close_paren = 0;
  int64_t open_curly = 0, close_curly = 0, quotes = 0;

  void Add(std::string_view line) {
    for (char c : line) {
      switch (c) {
        case '[': ++open_square; break;
        case ']': ++close_square; break;
        case '(': ++open_paren; break;
        case ')': ++close_paren; break;
        case '{': ++open_curly; break;
        case '}': ++close_curly; break;
        case '"': ++quotes; break;
        default: break;
      }
    }
  }

  bool LineGoesOn() const {
    return close_curly < open_curly || close_square < open_square || close_paren < open_paren ||
           quotes % 2 != 0;
  }
};

CodePart MakePart(const std::vector<std::string_view>& pending, int64_t first_line, const LiteralTable& strings) {
  CodePart part;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (i > 0) part.Line += '\n';
    part.Line += TrimSpace(pending[i]);
  }
  part.LineOG = fill_strings(part.Line, strings);
  std::string_view first = pending[0];
  part.Indentation = static_cast<int64_t>(std::min(first.find_first_not_of(' '), first.size()));
  part.N = first_line;
  return part;
}

std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t pair = text.find("\r\n", start);
    if (pair == std::string_view::npos) pair = text.size();
    out.append(text.substr(start, pair - start));
    start = pair + 1;  // keeps the line feed of the pair
  }
  return out;
}

// Puts literal contents back into operands written as a quoted placeholder.
void RestoreLiterals(Action& act, const LiteralTable& strings) {
  for (std::string& v : act.Variables) {
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    if (const std::string* content = FindLiteral(strings, std::string_view(v).substr(1, v.size() - 2))) {
      v = "\"" + *content + "\"";
    }
  }
}

Action GcAction() {
  Action gc;
  gc.Type = "GC";
  gc.Resolve();
  return gc;
}

Node TranslateNode(const std::vector<CodePart>& parts, const LiteralTable& strings, std::string_view temp_prefix) {
  Node node;
  for (const CodePart& part : parts) {
    Tokens tokens = Tokenize(part.Line);
    if (!part.TargetNode.empty()) tokens.push_back({Tok::Link, part.TargetNode});
    auto source = std::make_shared<SourceLine>();
    source->Source = part.LineOG;
    source->N = part.N;
    if (!tokens.empty() && tokens[0].Type == Tok::Doll) tokens.resize(1);
    int64_t temps = 0;  // every logical line numbers its temporaries from 0
    Node acts = GetActs(std::move(tokens), source, temp_prefix, temps);
    for (Action& act : acts) {
      RestoreLiterals(act, strings);
      bool syntax_error = act.op == Op::SyntaxError;
      act.Resolve();
      if (syntax_error) {
        act.op = Op::SyntaxError;
        act.SetRunFlags();
      }
    }
    if (node.empty()) {
      node = std::move(acts);  // a huge first line is not copied
    } else {
      node.insert(node.end(), std::make_move_iterator(acts.begin()), std::make_move_iterator(acts.end()));
    }
    node.push_back(GcAction());
  }
  return node;
}

}  // namespace

std::vector<CodePart> SplitLogicalLines(std::string_view prepared, const LiteralTable& strings) {
  std::vector<CodePart> parts;
  BracketCounts counts;
  std::vector<std::string_view> pending;
  int64_t first_line = 0;
  int64_t number = 0;
  for (size_t start = 0; start <= prepared.size(); ++number) {
    size_t end = std::min(prepared.find('\n', start), prepared.size());
    std::string_view line = prepared.substr(start, end - start);
    start = end + 1;
    if (TrimSpace(line).empty()) continue;
    counts.Add(line);
    if (pending.empty()) first_line = number;
    pending.push_back(line);
    if (counts.LineGoesOn()) continue;
    parts.push_back(MakePart(pending, first_line, strings));
    pending.clear();
  }
  return parts;  // lines still pending sit in an unclosed bracket or literal: dropped
}

NodeLayout NestBlocks(std::vector<CodePart> parts) {
  const size_t n = parts.size();
  const int64_t base = n > 0 ? parts[0].Indentation : 0;
  std::vector<int64_t> level(n);
  for (size_t i = 0; i < n; ++i) level[i] = std::max<int64_t>(0, parts[i].Indentation - base);

  // A block is every part of one level under one header, the header being the nearest earlier
  // part of a smaller level. Nesting the deepest runs first gives exactly these groups.
  struct Block {
    int64_t level;
    size_t header;
    std::vector<size_t> members;
    std::string name;
  };
  std::vector<Block> blocks;
  std::map<std::pair<size_t, int64_t>, size_t> block_of;
  std::vector<size_t> root_members;
  std::vector<size_t> smaller;  // indices of strictly increasing level: candidates for a header
  for (size_t i = 0; i < n; ++i) {
    while (!smaller.empty() && level[smaller.back()] >= level[i]) smaller.pop_back();
    if (level[i] == 0 || smaller.empty()) {
      root_members.push_back(i);
    } else {
      auto [it, added] = block_of.try_emplace({smaller.back(), level[i]}, blocks.size());
      if (added) blocks.push_back({level[i], smaller.back(), {}, {}});
      blocks[it->second].members.push_back(i);
    }
    smaller.push_back(i);
  }

  std::vector<size_t> order(blocks.size());
  for (size_t b = 0; b < order.size(); ++b) order[b] = b;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (blocks[a].level != blocks[b].level) return blocks[a].level > blocks[b].level;
    return blocks[a].members[0] < blocks[b].members[0];
  });
  for (size_t b : order) {
    blocks[b].name = TakeNodeName();
    parts[blocks[b].header].TargetNode = blocks[b].name;  // the header keeps the last name set
  }

  NodeLayout layout;
  auto take = [&](const std::vector<size_t>& members) {
    std::vector<CodePart> list;
    list.reserve(members.size());
    for (size_t i : members) list.push_back(std::move(parts[i]));
    return list;
  };
  for (size_t b : order) layout.nodes.emplace_back(blocks[b].name, take(blocks[b].members));
  layout.root = TakeNodeName();
  layout.nodes.emplace_back(layout.root, take(root_members));
  return layout;
}

Compiled GetCode(std::string_view text, std::string_view temp_prefix) {
  PreparedText prepared = remove_strings(WithoutCarriageReturns(text));
  std::string code = remove_comment(prepared.text);
  NodeLayout layout = NestBlocks(SplitLogicalLines(code, prepared.strings));

  Compiled result;
  result.root = layout.root;
  for (auto& [name, parts] : layout.nodes) {
    result.nodes[name] = std::make_shared<const Node>(TranslateNode(parts, prepared.strings, temp_prefix));
  }
  return result;
}

}  // namespace vkr
