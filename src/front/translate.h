// Translation of one logical line's tokens into actions, by reduction of a working token list.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front/action.h"
#include "front/tokenizer.h"

namespace vkr {

// Brackets of a line may nest this deep; deeper lines are syntax errors (keeps recursion bounded).
inline constexpr int kMaxBracketNesting = 128;

// Translates the tokens of one logical line (ending with its Link token when it has a block).
// Temporaries are named temp_prefix + temp_counter, which advances with each one taken.
// The actions carry their text fields and `source`; they are not resolved yet (the caller
// restores literals first). A malformed line gives exactly one action with op Op::SyntaxError.
// `block_line` is the first line of the line's block, where a block that belongs to no
// statement is reported (the line itself when null).
Node GetActs(Tokens tokens, const std::shared_ptr<const SourceLine>& source,
             std::string_view temp_prefix, int64_t& temp_counter,
             const std::shared_ptr<const SourceLine>& block_line = nullptr);

// The segments of a token list cut at its top-level commas ("(", "[", "{" nest). A comma always
// ends a segment, even an empty one; an empty last segment is left out.
std::vector<Tokens> CommaArgs(std::span<const Token> tokens);

// A leading "-", "+" or "not " gets a constant 0 in front.
Tokens FixMinusPrefix(Tokens tokens);

// L op = R becomes L = L op R, for the first "=" or "&=" of the list.
Tokens ModifierModifier(Tokens tokens);

// The one action of a malformed line: op Op::SyntaxError, `message` "syntax error: " + what.
Action SyntaxErrorAction(std::string type, std::string_view what,
                         const std::shared_ptr<const SourceLine>& source);

}  // namespace vkr
