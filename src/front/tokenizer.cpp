// Tokenizer: one logical line into tokens, with prefix signs, split numbers and member access
// rewritten.
#include "front/tokenizer.h"

#include <algorithm>

#include "front/source_prep.h"

namespace vkr {
namespace {

struct TokInfo {
  std::string_view name;
  std::string_view symbol;
  int level;
  std::string_view operator_type;
};

// Indexed by Tok.
constexpr TokInfo kTokInfo[] = {
#define TOK(name, text, symbol, level, type) {text, symbol, level, type},
#include "front/tokens.def"
#undef TOK
};

struct SymbolMatch {
  Tok type;
  size_t length;  // 0: no symbol here
};

// The symbols by their first character, each list longest first, so the first that the line
// starts with is the longest one.
struct SymbolsByFirstChar {
  std::vector<SymbolMatch> lists[256];

  SymbolsByFirstChar() {
    for (size_t t = 0; t < std::size(kTokInfo); ++t) {
      std::string_view symbol = kTokInfo[t].symbol;
      if (symbol.empty()) continue;
      lists[static_cast<unsigned char>(symbol[0])].push_back({static_cast<Tok>(t), symbol.size()});
    }
    auto longer = [](const SymbolMatch& a, const SymbolMatch& b) { return a.length > b.length; };
    for (auto& list : lists) std::stable_sort(list.begin(), list.end(), longer);
  }
};

// The longest symbol that the line starts with at position i.
SymbolMatch MatchSymbol(std::string_view line, size_t i) {
  static const SymbolsByFirstChar symbols;
  std::string_view rest = line.substr(i);
  for (const SymbolMatch& m : symbols.lists[static_cast<unsigned char>(rest[0])]) {
    if (rest.substr(0, m.length) == kTokInfo[static_cast<size_t>(m.type)].symbol) return m;
  }
  return {Tok::Word, 0};
}

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsQuoted(const Token& t) {
  return t.Type == Tok::Const && t.Value.size() >= 2 && t.Value.front() == '"' &&
         t.Value.back() == '"';
}

bool ClosesSegment(Tok t) {
  return t == Tok::CPar || t == Tok::CBr || t == Tok::CCur || t == Tok::Comm;
}

bool IsSign(Tok t) { return t == Tok::Minus || t == Tok::Not; }
bool IsOpener(Tok t) { return t == Tok::OPar || t == Tok::OBr || t == Tok::OCur; }

// For every opening bracket, the index of the bracket of its kind that closes it (or npos).
std::vector<size_t> MatchBrackets(const Tokens& t) {
  std::vector<size_t> match(t.size(), std::string::npos);
  std::vector<size_t> open[3];
  for (size_t i = 0; i < t.size(); ++i) {
    int kind = -1;
    bool opens = false;
    switch (t[i].Type) {
      case Tok::OPar: kind = 0, opens = true; break;
      case Tok::CPar: kind = 0; break;
      case Tok::OBr: kind = 1, opens = true; break;
      case Tok::CBr: kind = 1; break;
      case Tok::OCur: kind = 2, opens = true; break;
      case Tok::CCur: kind = 2; break;
      default: break;
    }
    if (kind < 0) continue;
    if (opens) {
      open[kind].push_back(i);
    } else if (!open[kind].empty()) {
      match[open[kind].back()] = i;
      open[kind].pop_back();
    }
  }
  return match;
}

}  // namespace

std::string_view TokName(Tok type) { return kTokInfo[static_cast<size_t>(type)].name; }
std::string_view TokSymbol(Tok type) { return kTokInfo[static_cast<size_t>(type)].symbol; }
int TokLevel(Tok type) { return kTokInfo[static_cast<size_t>(type)].level; }
std::string_view TokOperatorType(Tok type) {
  return kTokInfo[static_cast<size_t>(type)].operator_type;
}

bool IsOperatorType(std::string_view type) {
  for (const TokInfo& info : kTokInfo) {
    if (!info.operator_type.empty() && info.operator_type == type) return true;
  }
  return false;
}

std::string Token::String() const {
  std::string out = "[";
  out += TokName(Type);
  if (!Value.empty()) {
    out += ": ";
    out += Value;
  }
  out += ']';
  return out;
}

bool IsIntText(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return IsDigits(text);
}

bool IsConstText(std::string_view w) {
  if (w == "true" || w == "false" || IsIntText(w)) return true;
  if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
    return w.find('\n') == std::string_view::npos;  // "." of the pattern stops at line feeds
  }
  size_t dot = w.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view left = w.substr(0, dot), right = w.substr(dot + 1);
  return (left == "b" || IsIntText(left)) && IsDigits(right);
}

std::vector<std::string_view> sort_keys() {
  std::vector<std::string_view> keys;
  for (const TokInfo& info : kTokInfo) {
    if (!info.symbol.empty()) keys.push_back(info.symbol);
  }
  std::stable_sort(keys.begin(), keys.end(), [](auto a, auto b) { return a.size() > b.size(); });
  return keys;
}

Tokens ScanTokens(std::string_view line) {
  Tokens out;
  out.reserve(line.size() / 4 + 4);
  size_t word_start = std::string_view::npos;
  // Whether a word is emitted is decided before trimming: white space alone gives an empty word.
  auto flush = [&](size_t end) {
    if (word_start == std::string_view::npos) return;
    std::string_view word = TrimSpace(line.substr(word_start, end - word_start));
    out.push_back({IsConstText(word) ? Tok::Const : Tok::Word, std::string(word)});
    word_start = std::string_view::npos;
  };
  // "not " is the operator only where a word can begin: "knot = 5" names knot.
  auto inside_word = [&](size_t i) {
    return word_start != std::string_view::npos &&
           !TrimSpace(line.substr(word_start, i - word_start)).empty();
  };
  size_t i = 0;
  while (i < line.size()) {
    SymbolMatch m = MatchSymbol(line, i);
    if (m.type == Tok::Not && inside_word(i)) m.length = 0;
    if (m.length > 0) {
      // White space alone before an opening symbol is no word: "[\n-1]" starts with -1. Before
      // a closing bracket or a comma it stays the empty word of a trailing comma.
      if (!ClosesSegment(m.type) && !inside_word(i)) word_start = std::string_view::npos;
      flush(i);
      out.push_back({m.type, {}});
      i += m.length;
    } else if (line[i] == ' ') {
      flush(i);
      ++i;
    } else {
      if (word_start == std::string_view::npos) word_start = i;
      ++i;
    }
  }
  flush(line.size());
  return out;
}

Tokens Tokenize(std::string_view line) {
  // Numbers are joined before signs are wrapped, so a sign takes the whole decimal (-1.5).
  return oop(unary(DotConst(ScanTokens(line))));
}

Tokens DotConst(Tokens t) {
  if (std::none_of(t.begin(), t.end(), [](const Token& k) { return k.Type == Tok::Dot; })) return t;
  // Dots are handled from the last to the first; `out` holds the handled right part reversed,
  // so its back is the token right after the current dot (possibly already joined).
  Tokens out;
  out.reserve(t.size());
  for (size_t k = t.size(); k-- > 0;) {
    if (t[k].Type == Tok::Dot && k > 0 && !out.empty()) {
      const Token& prev = t[k - 1];
      Token& next = out.back();
      bool next_int = next.Type == Tok::Const && IsIntText(next.Value);
      if (next_int && prev.Type == Tok::Const && IsIntText(prev.Value)) {
        next.Value = prev.Value + "." + next.Value;
        --k;
        continue;
      }
      if (next_int && prev.Type == Tok::Word && prev.Value == "b") {
        next.Value = "b." + next.Value;
        --k;
        continue;
      }
    }
    out.push_back(std::move(t[k]));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Statement words after which a value starts: a sign there is a prefix sign.
bool StartsValue(const Token& t) {
  static constexpr std::string_view kWords[] = {"return", "if",   "while", "repeat",
                                                "switch", "case", "for"};
  return t.Type == Tok::Word &&
         std::find(std::begin(kWords), std::end(kWords), t.Value) != std::end(kWords);
}

Tokens unary(Tokens t) {
  const size_t n = t.size();
  if (n < 2 || std::none_of(t.begin() + 1, t.end(), [](const Token& k) { return IsSign(k.Type); }))
    return t;
  std::vector<size_t> match = MatchBrackets(t);

  // An operand is an atom (a word, a constant or a closed bracket group) followed by index
  // suffixes ("'" and its index, "." and a member name), or a prefix sign with its own operand.
  // An index written with a sign right after "'" is the sign and the atom alone: m'-1'0 is
  // (m'-1)'0. All three tables are filled right to left, so what they refer to is known; no
  // recursion.
  //   atom_end[j]:  one past the atom at j (j + 1 for any single token);
  //   chain_end[j]: one past the run of suffixes that starts at j (j itself when none does);
  //   end[j]:       one past the operand that starts at j.
  std::vector<size_t> atom_end(n + 1, n), chain_end(n + 1, n), end(n + 1, n);
  auto is_primary = [&](size_t j) {
    Tok ty = t[j].Type;
    return ty == Tok::Word || ty == Tok::Const || IsSign(ty) ||
           (IsOpener(ty) && match[j] != std::string::npos);
  };
  // One past the index that starts right after a "'" at j - 1.
  auto index_end = [&](size_t j) {
    if (!IsSign(t[j].Type)) return atom_end[j];
    return j + 1 < n ? atom_end[j + 1] : j + 1;
  };
  for (size_t j = n; j-- > 0;) {
    Tok ty = t[j].Type;
    atom_end[j] = IsOpener(ty) && match[j] != std::string::npos ? match[j] + 1 : j + 1;
    chain_end[j] = j;
    if (ty == Tok::Sub && j + 1 < n && is_primary(j + 1)) {
      chain_end[j] = chain_end[index_end(j + 1)];
    } else if (ty == Tok::Dot && j + 1 < n &&
               (t[j + 1].Type == Tok::Word || t[j + 1].Type == Tok::Const)) {
      chain_end[j] = chain_end[j + 2];
    }
    if (IsSign(ty)) {
      end[j] = j + 1 < n ? end[j + 1] : j + 1;
    } else if (ty == Tok::Word || ty == Tok::Const || atom_end[j] > j + 1) {
      end[j] = chain_end[atom_end[j]];
    } else {
      end[j] = j + 1;
    }
  }

  // Left to right: a sign is a prefix sign when what comes before it cannot end an operand, or
  // when it follows the name of a call ("!print -3") or a statement word ("return -2 ^ 2").
  std::vector<uint32_t> opens(n, 0), closes(n, 0);
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!IsSign(t[i].Type)) continue;
    Tok prev = t[i - 1].Type;
    bool wrapped_before = closes[i - 1] > 0;
    bool ends_operand =
        wrapped_before || prev == Tok::Word || prev == Tok::Const || prev == Tok::CPar;
    bool after_call_name =
        !wrapped_before && prev == Tok::Word && i >= 2 && t[i - 2].Type == Tok::Act;
    bool after_statement = i == 1 && StartsValue(t[0]);
    if (ends_operand && !after_call_name && !after_statement) continue;
    ++opens[i];
    ++closes[(prev == Tok::Sub ? index_end(i) : end[i + 1]) - 1];
  }

  Tokens out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    for (uint32_t o = 0; o < opens[k]; ++o) {
      out.push_back({Tok::OPar, {}});
      out.push_back({Tok::Const, "0"});
    }
    out.push_back(std::move(t[k]));
    for (uint32_t c = 0; c < closes[k]; ++c) out.push_back({Tok::CPar, {}});
  }
  return out;
}

Tokens oop(Tokens t) {
  // Every dot between a word (or a member name made here) and a word or constant is member
  // access (p.1, p.true, r.a.1); a dot followed by anything else only when it is the line's
  // first dot after a word. A quoted constant is the member name as it stands.
  std::vector<bool> member(t.size(), false);
  bool first_seen = false;
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i].Type != Tok::Dot) continue;
    bool after_word = t[i - 1].Type == Tok::Word;
    if (!after_word && !member[i - 1]) continue;
    bool first = after_word && !first_seen;
    if (after_word) first_seen = true;
    if (i + 1 >= t.size() || t[i + 1].Type == Tok::Link) continue;
    bool name_follows = t[i + 1].Type == Tok::Word || t[i + 1].Type == Tok::Const;
    if (!name_follows && !first) continue;
    t[i].Type = Tok::Sub;
    if (!IsQuoted(t[i + 1])) t[i + 1].Value = "\"" + t[i + 1].Value + "\"";
    t[i + 1].Type = Tok::Const;
    member[i + 1] = true;
    ++i;
  }
  return t;
}

}  // namespace vkr
