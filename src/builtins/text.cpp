// Built-ins: convert, type, check_type, itc, cti, lower, upper, split, join, replace, abs, rand.
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/int_digits.h"
#include "base/messages.h"
#include "base/utf8_scan.h"
#include "builtins/catalogue.h"
#include "builtins/decoding.h"
#include "builtins/path_glob.h"
#include "engine/containers.h"
#include "engine/equality.h"
#include "engine/text_form.h"
#include "value/span.h"

namespace vkr {
namespace {

// ---- kinds ----

Result Type(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  in.Save(a.target_sym, Value::FromText(KindName(in.Type(a.operand_syms[0]))));
  return Result::Ok;
}

// Fails unless the first argument's kind is named by the second; further arguments are ignored.
Result CheckType(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 2, -1));
  const std::string expected = in.NamedStr(a.operand_syms[1]);
  const char* actual = KindName(in.Type(a.operand_syms[0]));
  if (expected == actual) return Result::Ok;
  return in.Error(a, Format(msg::kTypeMismatch, expected.c_str(), actual), msg::kType);
}

// ---- conversion ----

std::string HexBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// The text of a str as a byte span: "hex:" and "base64:" texts are decoded, any other text gives
// its own bytes.
Decoded TextBytes(const std::string& text) {
  constexpr std::string_view kHex = "hex:", kBase64 = "base64:";
  std::string_view view = text;
  if (view.substr(0, kHex.size()) == kHex) return DecodeHex(view.substr(kHex.size()));
  if (view.substr(0, kBase64.size()) == kBase64) return DecodeBase64(view.substr(kBase64.size()));
  return {text, ""};
}

// A conversion's value, or Nothing when the pair of kinds has no conversion.
struct Converted {
  Converted() = default;
  Converted(Value v) : value(std::move(v)) {}  // NOLINT: a value converts implicitly
  Converted(std::string message, const char* type) : error(std::move(message)), error_type(type) {}

  Value value;
  std::string error;  // with error_type, when the conversion failed
  const char* error_type = nullptr;
};

// The report of a text that does not read as a number of the kind.
Converted CannotConvert(const std::string& text, const char* kind) {
  const std::string_view pattern = msg::kCannotConvert;
  const size_t first = pattern.find("%s"), second = pattern.find("%s", first + 2);
  std::string message(pattern.substr(0, first));
  message += text;
  message += pattern.substr(first + 2, second - first - 2);
  message += kind;
  message += pattern.substr(second + 2);
  return Converted(std::move(message), msg::kValue);
}

// A number text without the blanks around it.
std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

Converted ToInt(const Value& from) {
  switch (from.kind()) {
    case Kind::Float: return {Value(from.AsFloat().TruncToInt())};
    case Kind::Byte: return {Value(Int(from.AsByte()))};
    case Kind::Str: {
      std::optional<Int> parsed = Int::Parse(TrimBlanks(from.AsStr()));
      if (!parsed) return CannotConvert(from.AsStr(), "int");
      return {Value(*parsed)};
    }
    default: return {};
  }
}

Converted ToFloat(const Value& from) {
  switch (from.kind()) {
    case Kind::Int: return {Value(Float::FromDouble(from.AsInt().ToDouble()))};
    case Kind::Byte: return {Value(Float::FromDouble(from.AsByte()))};
    case Kind::Str: {
      // Decimal or exponent notation: "12.50", "-1e-3", ".5".
      std::optional<Float> parsed = Float::ParseNumber(TrimBlanks(from.AsStr()));
      if (!parsed) return CannotConvert(from.AsStr(), "float");
      return {Value(*parsed)};
    }
    default: return {};
  }
}

Converted ToStr(const Interpreter& in, const Value& from, const std::string& sample) {
  switch (from.kind()) {
    case Kind::Int:
    case Kind::Float:
    case Kind::List:
    case Kind::Bool:
    case Kind::Byte: return {Value::FromText(Stringify(in, from))};
    case Kind::Span: {
      const Span& span = from.AsSpan();
      if (span.Dtype != Kind::Byte) return {Value::FromText(StringSpan(in, span))};
      std::string bytes = SpanBytes(span);
      return {Value::FromText(sample == "x" ? HexBytes(bytes) : bytes)};
    }
    default: return {};
  }
}

Converted ToList(Interpreter& in, const Value& from) {
  if (!from.Is(Kind::Span)) return {};
  const Span& span = from.AsSpan();
  List list;
  for (uint64_t j = 0; j < span.Length; ++j) ListAppend(list, in, SpanAt(span, j));
  return {Value(std::move(list))};
}

Converted ToByte(const Value& from) {
  switch (from.kind()) {
    case Kind::Int: return {Value(from.AsInt().ToByte())};
    case Kind::Float: return {Value(from.AsFloat().TruncToInt().ToByte())};
    default: return {};
  }
}

Converted ToSpan(const Value& from) {
  if (!from.Is(Kind::Str)) return {};
  Decoded decoded = TextBytes(from.AsStr());
  if (!decoded.error.empty()) return Converted(decoded.error, msg::kSys);
  return {Value(ByteSpan(decoded.bytes))};
}

// Converts argument 1 to the kind of the sample, argument 2.
Result Convert(Interpreter& in, const Action& a) {
  // The commonest conversion, an int that fits 64 bits to a str, as texts are built from
  // numbers: its digits, written at once. Two such operands pass the count check.
  const Value* from_held = a.operand_syms.size() == 2 ? in.Operand(a, 0) : nullptr;
  const Value* sample = from_held ? in.Operand(a, 1) : nullptr;
  if (sample && from_held->IsSmallInt() && sample->Is(Kind::Str)) {
    in.SaveTarget(a, Value::FromChars(IntDigits(from_held->SmallIntValue()).view()));
    return Result::Ok;
  }
  VKR_TRY(in.CheckArgN(a, 2, 2));
  // And back: a str that reads as an int, to an int (a str that does not takes the general path,
  // which reports it).
  if (from_held && sample && from_held->Is(Kind::Str) && sample->Is(Kind::Int)) {
    if (std::optional<Int> parsed = Int::Parse(TrimBlanks(from_held->AsStr()))) {
      in.SaveTarget(a, Value(*parsed));
      return Result::Ok;
    }
  }
  Value from = in.GetAny(a.operand_syms[0]);
  const Kind to = in.Type(a.operand_syms[1]);
  if (from.kind() == to) {
    in.Save(a.target_sym, std::move(from));
    return Result::Ok;
  }
  Converted c;
  switch (to) {
    case Kind::Int: c = ToInt(from); break;
    case Kind::Float: c = ToFloat(from); break;
    case Kind::Str: c = ToStr(in, from, in.NamedStr(a.operand_syms[1])); break;
    case Kind::List: c = ToList(in, from); break;
    case Kind::Byte: c = ToByte(from); break;
    case Kind::Span: c = ToSpan(from); break;
    default: break;
  }
  if (c.error_type) return in.Error(a, c.error, c.error_type);
  in.Save(a.target_sym, std::move(c.value));
  return Result::Ok;
}

// ---- characters ----

Result Itc(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Int}));
  const Int code = in.NamedInt(a.operand_syms[0]);
  if (code.Sign() < 0) return in.Error(a, msg::kNegativeItc, msg::kIndex);
  char32_t point = static_cast<uint32_t>(static_cast<uint64_t>(code.Low64()));
  if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) point = kReplacementChar;
  std::string text;
  AppendUtf8(text, point);
  in.Save(a.target_sym, Value::FromText(std::move(text)));
  return Result::Ok;
}

Result Cti(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  const std::string text = in.NamedStr(a.operand_syms[0]);
  if (text.empty()) return in.Error(a, msg::kEmptyCti, msg::kIndex);
  in.Save(a.target_sym, Value(Int(static_cast<int64_t>(DecodeUtf8(text, 0).code))));
  return Result::Ok;
}

// Maps every code point with the simple case mapping; bad bytes become U+FFFD.
template <utf8proc_int32_t (*Map)(utf8proc_int32_t)>
Result MapCase(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  const std::string text = in.NamedStr(a.operand_syms[0]);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    Utf8Char c = DecodeUtf8(text, pos);
    pos += c.length;
    AppendUtf8(out, static_cast<char32_t>(Map(static_cast<utf8proc_int32_t>(c.code))));
  }
  in.Save(a.target_sym, Value::FromText(std::move(out)));
  return Result::Ok;
}

// ---- texts ----

Result CheckStrs(Interpreter& in, const Action& a, int least, int most, size_t strs) {
  VKR_TRY(in.CheckArgN(a, least, most));
  for (size_t i = 0; i < strs; ++i) {
    VKR_TRY(in.CheckDtype(a, i, {Kind::Str}));
  }
  return Result::Ok;
}

// Whether the action has exactly two operands, of these kinds: such operands pass the checks,
// which are made only to report the first fault of others.
bool OperandsAre(const Interpreter& in, const Action& a, Kind first, Kind second) {
  if (a.operand_syms.size() != 2) return false;
  const Value* x = in.Operand(a, 0);
  const Value* y = in.Operand(a, 1);
  return x && y && x->Is(first) && y->Is(second);
}

// The pieces between the separators, as a list of strs; an empty separator cuts after every
// character. The pieces are counted first, so the list's buffer is made once, as large as
// appending them one by one would have left it.
List SplitText(std::string_view text, std::string_view sep) {
  if (sep.empty()) {
    std::vector<Value> pieces;
    for (size_t pos = 0; pos < text.size();) {
      const size_t length = DecodeUtf8(text, pos).length;
      pieces.push_back(Value::FromChars(text.substr(pos, length)));
      pos += length;
    }
    return AppendedList(std::move(pieces));
  }
  // A separator of one character, the usual one, is looked for as a character.
  const auto next = [&](size_t from) {
    return sep.size() == 1 ? text.find(sep[0], from) : text.find(sep, from);
  };
  size_t count = 1;
  if (sep.size() == 1) {
    count += static_cast<size_t>(std::count(text.begin(), text.end(), sep[0]));
  } else {
    for (size_t at = 0; (at = next(at)) != std::string_view::npos; at += sep.size()) ++count;
  }
  Ref<ListBuffer> buffer = AppendedBuffer(count);
  size_t start = 0;
  for (size_t at; (at = next(start)) != std::string_view::npos; start = at + sep.size()) {
    buffer->Add(Value::FromChars(text.substr(start, at - start)));
  }
  buffer->Add(Value::FromChars(text.substr(start)));
  return List(std::move(buffer), count);
}

// Split and join read their texts and list where the store holds them: nothing they do before
// saving the result changes the store.
Result Split(Interpreter& in, const Action& a) {
  if (!OperandsAre(in, a, Kind::Str, Kind::Str)) VKR_TRY(CheckStrs(in, a, 2, 2, 2));
  List list = SplitText(in.Operand(a, 0)->AsStr(), in.Operand(a, 1)->AsStr());
  in.SaveTarget(a, Value(std::move(list)));
  return Result::Ok;
}

Result Join(Interpreter& in, const Action& a) {
  if (!OperandsAre(in, a, Kind::List, Kind::Str)) {
    VKR_TRY(in.CheckArgN(a, 2, 2));
    VKR_TRY(in.CheckDtype(a, 0, {Kind::List}));
    VKR_TRY(in.CheckDtype(a, 1, {Kind::Str}));
  }
  const List& list = in.Operand(a, 0)->AsList();
  const std::string& sep = in.Operand(a, 1)->AsStr();
  size_t length = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Value& member = list[i];
    if (!member.Is(Kind::Str)) return in.Error(a, msg::kJoinNonStr, msg::kType);
    length += (i > 0 ? sep.size() : 0) + member.AsStr().size();
  }
  std::string text;
  text.reserve(length);
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += sep;
    text += list[i].AsStr();
  }
  in.SaveTarget(a, Value::FromText(std::move(text)));
  return Result::Ok;
}

// Replaces the first `limit` occurrences (all when limit < 0), searched from the left without
// overlapping. An empty pattern matches before every character and at the end.
std::string ReplaceText(const std::string& text, const std::string& old, const std::string& with,
                        int64_t limit) {
  std::string out;
  int64_t done = 0;
  const auto more = [&] { return limit < 0 || done < limit; };
  if (old.empty()) {
    size_t pos = 0;
    while (more()) {
      out += with;
      ++done;
      if (pos >= text.size()) break;
      size_t length = DecodeUtf8(text, pos).length;
      out.append(text, pos, length);
      pos += length;
    }
    out.append(text, pos, std::string::npos);
    return out;
  }
  size_t start = 0;
  for (size_t at; more() && (at = text.find(old, start)) != std::string::npos; ++done) {
    out.append(text, start, at - start);
    out += with;
    start = at + old.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

Result Replace(Interpreter& in, const Action& a) {
  VKR_TRY(CheckStrs(in, a, 3, 4, 3));
  if (a.operand_syms.size() == 4) VKR_TRY(in.CheckDtype(a, 3, {Kind::Int}));
  const int64_t limit = a.operand_syms.size() == 4 ? in.NamedInt(a.operand_syms[3]).Low64() : -1;
  in.Save(a.target_sym, Value::FromText(ReplaceText(in.NamedStr(a.operand_syms[0]),
                                                    in.NamedStr(a.operand_syms[1]),
                                                    in.NamedStr(a.operand_syms[2]), limit)));
  return Result::Ok;
}

// ---- numbers and paths ----

Result AbsPath(Interpreter& in, const Action& a) {
  std::string path = in.NamedStr(a.operand_syms[0]);
  if (path.empty() || path[0] != '/') {
    std::vector<char> cwd(PATH_MAX);
    if (!getcwd(cwd.data(), cwd.size())) return in.Error(a, std::strerror(errno), msg::kSys);
    path = CleanPath(std::string(cwd.data()) + "/" + path);
  }
  in.Save(a.target_sym, Value::FromText(std::move(path)));
  return Result::Ok;
}

// The absolute value of a number replaces the argument variable's own value as well: the
// variable is rebound where it lives, so other variables holding the same number keep theirs.
Result Abs(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, 1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str, Kind::Int, Kind::Float}));
  const Value v = in.GetAny(a.operand_syms[0]);
  if (v.Is(Kind::Str)) return AbsPath(in, a);
  const Value result = v.Is(Kind::Int) ? Value(v.AsInt().Abs()) : Value(v.AsFloat().Abs());
  if (Interpreter* owner = in.Owner(a.operand_syms[0], nullptr))
    owner->Save(a.operand_syms[0], result);
  in.Save(a.target_sym, result);
  return Result::Ok;
}

// A uniform double in [0, 1) from the process-wide generator.
double UniformUnit() {
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard guard(lock);
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

double AsDouble(const Value& v) {
  // An int is taken through its 64-bit value.
  return v.Is(Kind::Int) ? static_cast<double>(v.AsInt().Low64()) : v.AsFloat().ToDouble();
}

Result Rand(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 2, 2));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Float, Kind::Int}));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Float, Kind::Int}));
  // An int beside a float is brought to a float first, as arithmetic does.
  Equalized e = Equalize(in, a.operand_syms[0], a.operand_syms[1]);
  const double lo = AsDouble(e.x), hi = AsDouble(e.y);
  in.Save(a.target_sym, Value(Float::FromDouble(UniformUnit() * (hi - lo) + lo)));
  return Result::Ok;
}

}  // namespace

void RegisterTextBuiltins(BuiltinRegistry& r) {
  r.Add("convert", Convert);
  r.Add("type", Type);
  r.Add("check_type", CheckType);
  r.Add("itc", Itc);
  r.Add("cti", Cti);
  r.Add("lower", MapCase<utf8proc_tolower>);
  r.Add("upper", MapCase<utf8proc_toupper>);
  r.Add("split", Split);
  r.Add("join", Join);
  r.Add("replace", Replace);
  r.Add("abs", Abs);
  r.Add("rand", Rand);
}

}  // namespace vkr
