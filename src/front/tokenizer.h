// Tokenizer: one logical line into tokens, with prefix signs, split numbers and member access
// rewritten.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// Token kinds (front/tokens.def). Word, Const and Link carry a text; the others are symbols.
enum class Tok : uint8_t {
#define TOK(name, text, symbol, level, type) name,
#include "front/tokens.def"
#undef TOK
};

// The upper-case name of a token kind ("WORD", "O_PAR", ...).
std::string_view TokName(Tok type);
// The text a symbol is written with ("(", " or ", "not ", ...); empty for Word, Const and Link.
std::string_view TokSymbol(Tok type);
// The precedence level of an operator token (1 binds tightest), 0 for other tokens.
int TokLevel(Tok type);
// The action Type an operator token compiles to ("+", "'", "or", ...); empty for other tokens.
std::string_view TokOperatorType(Tok type);
// Whether an action Type is the one of an operator token.
bool IsOperatorType(std::string_view type);

struct Token {
  Tok Type = Tok::Word;
  std::string Value;  // the word, the constant's text, or the node name of a Link

  // "[TYPE: value]", or "[TYPE]" when the value is empty. For debugging.
  std::string String() const;
  bool operator==(const Token& other) const = default;
};

using Tokens = std::vector<Token>;

// Whether a whole word is a constant: true, false, an integer, a decimal, a byte constant
// "b.N", or a quoted placeholder.
bool IsConstText(std::string_view word);
// Whether a text is an integer: an optional "-" and digits.
bool IsIntText(std::string_view text);

// The symbol texts, longest first.
std::vector<std::string_view> sort_keys();

// Cuts a prepared logical line into tokens and applies the passes DotConst, unary and oop.
Tokens Tokenize(std::string_view line);
// The scan alone, without the passes.
Tokens ScanTokens(std::string_view line);

// A prefix "-" or "not " becomes a subtraction from 0 (or "0 not x") in parentheses around its
// whole operand; right after "'" around the index alone (m'-1'0 is (m'-1)'0). A sign is a prefix
// where no operand ends before it, after a call name, and after a statement word that starts a
// value (return -2 ^ 2).
Tokens unary(Tokens tokens);
// Numbers and byte constants split at their dot become one constant again.
Tokens DotConst(Tokens tokens);
// Member access a.name becomes an index by the text "name"; a constant after the dot is a name
// as written (p.1, p.true).
Tokens oop(Tokens tokens);

}  // namespace vkr
