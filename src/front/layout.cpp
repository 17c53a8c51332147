// Code layout and the front end's entry point: from a whole text to its node map.
#include "front/layout.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

#include "base/format.h"
#include "base/messages.h"
#include "front/bracket_counts.h"
#include "front/compile.h"
#include "front/slots.h"
#include "front/tokenizer.h"
#include "front/translate.h"

namespace vkr {
namespace {

// A line of pending physical lines, with the number of each.
struct Pending {
  std::vector<std::string_view> lines;
  std::vector<int64_t> numbers;
};

// Makes `part` a syntax error reported at physical line `n` with `source` as its text.
void MarkError(CodePart& part, std::string message, int64_t n, std::string source) {
  part.Error = std::move(message);
  part.ErrorN = n;
  part.ErrorSource = std::move(source);
}

CodePart MakePart(const Pending& pending, const LiteralTable& strings) {
  CodePart part;
  for (size_t i = 0; i < pending.lines.size(); ++i) {
    if (i > 0) part.Line += '\n';
    part.Line += TrimSpace(pending.lines[i]);
  }
  part.LineOG = fill_strings(part.Line, strings);
  std::string_view first = pending.lines[0];
  std::string_view indent = first.substr(0, std::min(first.find_first_not_of(" \t"), first.size()));
  part.Indentation = static_cast<int64_t>(std::min(first.find_first_not_of(' '), first.size()));
  part.N = pending.numbers[0];
  if (indent.find('\t') != std::string_view::npos) {
    // A tab has no width everyone agrees on. The line keeps its place under the lines above it
    // (each blank or tab one step) and reports the tab when it runs.
    part.Indentation = static_cast<int64_t>(indent.size());
    MarkError(part, msg::kTabIndentation, part.N, part.LineOG);
  }
  return part;
}

// The text of the physical line where an unclosed literal opens: up to the literal's first line
// end, as the user wrote it.
std::string OpeningLineOfLiteral(std::string_view line, const LiteralTable& strings) {
  std::string text = fill_strings(std::string(line) + "\"", strings);
  size_t line_end = text.find('\n');
  if (line_end != std::string::npos) return text.substr(0, line_end);
  text.pop_back();
  return text;
}

// A tail that the end of the text leaves open: one part that reports, at the line where it
// opened, the literal or the outermost bracket that is never closed.
CodePart UnclosedPart(const Pending& pending, const BracketCounts& counts,
                      const LiteralTable& strings) {
  CodePart part = MakePart(pending, strings);
  // The tail swallows every line to the end of the text, those of the top level too: it reports
  // at the top level, so a block that never runs cannot hide it.
  part.Indentation = 0;
  const std::vector<std::string_view>& lines = pending.lines;
  if (counts.quotes % 2 != 0) {
    // An unclosed literal runs to the end of the text, so its quote is the last one.
    size_t at = lines.size() - 1;
    while (at > 0 && lines[at].find('"') == std::string_view::npos) --at;
    MarkError(part, Format(msg::kNeverClosed, "\""), pending.numbers[at],
              OpeningLineOfLiteral(TrimSpace(lines[at]), strings));
    return part;
  }
  struct Open {
    char symbol;
    size_t line;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (char c : lines[i]) {
      if (c == '(' || c == '[' || c == '{') open.push_back({c, i});
      if ((c == ')' || c == ']' || c == '}') && !open.empty()) open.pop_back();
    }
  }
  Open first = open.empty() ? Open{counts.OpenBracket(), 0} : open.front();
  MarkError(part, Format(msg::kNeverClosed, std::string(1, first.symbol)),
            pending.numbers[first.line],
            fill_strings(std::string(TrimSpace(lines[first.line])), strings));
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
    if (const std::string* content =
            FindLiteral(strings, std::string_view(v).substr(1, v.size() - 2))) {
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

// Puts literal contents back into a syntax error's message, where a token is named as written.
void RestoreLiteralsInMessage(std::string& message, const LiteralTable& strings) {
  constexpr std::string_view kOpen = "\"_str_";
  for (size_t at = message.find(kOpen); at != std::string::npos; at = message.find(kOpen, at + 1)) {
    size_t close = message.find('"', at + 1);
    if (close == std::string::npos) return;
    const std::string* content =
        FindLiteral(strings, std::string_view(message).substr(at + 1, close - at - 1));
    if (content == nullptr) continue;
    message.replace(at + 1, close - at - 1, *content);
    at += content->size() + 1;
  }
}

// The first line of every block, where a block that belongs to no statement is reported.
using BlockLines = std::unordered_map<std::string, std::shared_ptr<const SourceLine>>;

Node PartActs(const CodePart& part, std::string_view temp_prefix, const BlockLines& block_lines) {
  auto source = std::make_shared<SourceLine>();
  source->Source = part.LineOG;
  source->N = part.N;
  if (!part.Error.empty()) {
    auto at = std::make_shared<SourceLine>();
    at->Source = part.ErrorSource;
    at->N = part.ErrorN;
    return {SyntaxErrorAction(msg::kSyntax, part.Error, at)};
  }
  Tokens tokens = Tokenize(part.Line);
  std::shared_ptr<const SourceLine> block_line;
  if (!part.TargetNode.empty()) {
    tokens.push_back({Tok::Link, part.TargetNode});
    if (auto it = block_lines.find(part.TargetNode); it != block_lines.end())
      block_line = it->second;
  }
  bool shell =
      std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.Type == Tok::Doll; });
  if (shell && !part.TargetNode.empty())
    return {SyntaxErrorAction(msg::kSyntax, msg::kShellLineBlock, source)};
  if (!tokens.empty() && tokens[0].Type == Tok::Doll) tokens.resize(1);
  int64_t temps = 0;  // every logical line numbers its temporaries from 0
  return GetActs(std::move(tokens), source, temp_prefix, temps, block_line);
}

Node TranslateNode(const std::vector<CodePart>& parts, const LiteralTable& strings,
                   std::string_view temp_prefix, const BlockLines& block_lines) {
  Node node;
  for (const CodePart& part : parts) {
    Node acts = PartActs(part, temp_prefix, block_lines);
    for (Action& act : acts) {
      RestoreLiterals(act, strings);
      bool syntax_error = act.op == Op::SyntaxError;
      if (syntax_error) RestoreLiteralsInMessage(act.message, strings);
      act.Resolve();
      if (syntax_error) {
        act.op = Op::SyntaxError;
        act.SetRunFlags();
      }
    }
    if (node.empty()) {
      node = std::move(acts);  // a huge first line is not copied
    } else {
      node.insert(node.end(), std::make_move_iterator(acts.begin()),
                  std::make_move_iterator(acts.end()));
    }
    node.push_back(GcAction());
  }
  return node;
}

}  // namespace

std::vector<CodePart> SplitLogicalLines(std::string_view prepared, const LiteralTable& strings) {
  std::vector<CodePart> parts;
  BracketCounts counts;
  Pending pending;
  int64_t number = 0;
  for (size_t start = 0; start <= prepared.size(); ++number) {
    size_t end = std::min(prepared.find('\n', start), prepared.size());
    std::string_view line = prepared.substr(start, end - start);
    start = end + 1;
    if (TrimSpace(line).empty()) continue;
    counts.Add(line);
    pending.lines.push_back(line);
    pending.numbers.push_back(number);
    if (counts.LineGoesOn()) continue;
    parts.push_back(MakePart(pending, strings));
    pending = {};
  }
  if (!pending.lines.empty()) parts.push_back(UnclosedPart(pending, counts, strings));
  return parts;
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
  std::map<size_t, size_t> kept_block;  // header -> the block it keeps
  for (size_t b : order) {
    blocks[b].name = TakeNodeName();
    parts[blocks[b].header].TargetNode = blocks[b].name;  // the header keeps the last name set
    kept_block[blocks[b].header] = b;
  }
  // Blocks in text order: the first one a header does not keep would never run.
  for (size_t b = 0; b < blocks.size(); ++b) {
    CodePart& header = parts[blocks[b].header];
    if (kept_block[blocks[b].header] == b || !header.Error.empty()) continue;
    const CodePart& lost = parts[blocks[b].members[0]];
    MarkError(header, msg::kUnexpectedIndentation, lost.N, lost.LineOG);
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

  BlockLines block_lines;
  for (const auto& [name, parts] : layout.nodes) {
    if (parts.empty()) continue;
    auto first = std::make_shared<SourceLine>();
    first->Source = parts[0].LineOG;
    first->N = parts[0].N;
    block_lines.emplace(name, std::move(first));
  }

  std::unordered_map<std::string, Node> nodes;
  for (auto& [name, parts] : layout.nodes) {
    nodes[name] = TranslateNode(parts, prepared.strings, temp_prefix, block_lines);
  }
  AssignSlots(nodes, layout.root);
  for (auto& [name, node] : nodes) LinkJumps(node);
  Compiled result;
  result.root = layout.root;
  for (auto& [name, node] : nodes)
    result.nodes[name] = std::make_shared<const Node>(std::move(node));
  return result;
}

}  // namespace vkr
