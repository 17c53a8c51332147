// Reading JSON text into new pairs and lists of the store.
#include "json/json_reader.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/messages.h"
#include "engine/containers.h"

namespace vkr {
namespace {

using Json = nlohmann::json;

// Nesting deeper than this is taken as text that can't be read, so that a hostile text can't
// exhaust the native stack of the conversion below, on any task's thread.
constexpr int kMaxDepth = 1000;

// The reader keeps no sign on an integer zero, so every number token that is exactly "-0" is
// rewritten "-0.0" before reading; strings are skipped. Empty when there is none.
std::string WithNegativeZerosAsFloats(std::string_view text) {
  std::string out;
  bool in_string = false, escaped = false, found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0' &&
               (i + 2 == text.size() || !std::strchr("0123456789.eE", text[i + 2]))) {
      out += "0.0";
      ++i;
      found = true;
    }
  }
  return found ? out : std::string();
}

// The reason the reader gives, without its own prefix: "line L, column C: what went wrong".
std::string ReaderReason(const Json::parse_error& e) {
  std::string what = e.what();
  const std::string marker = "parse error at ";
  const size_t at = what.find(marker);
  if (at != std::string::npos) return what.substr(at + marker.size());
  const size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

// The document of a JSON text, or nothing with `error` set to why it is not JSON.
std::optional<Json> Parse(std::string_view text, std::string* error) {
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    if (error) *error = Format(msg::kInvalidJson, ReaderReason(e));
    return std::nullopt;
  }
  const std::string adjusted = WithNegativeZerosAsFloats(text);
  if (!adjusted.empty()) doc = Json::parse(adjusted);  // valid, as the text was
  return doc;
}

// Whether any value lies deeper than the limit; walked with a list of its own, not the stack.
bool TooDeep(const Json& top) {
  std::vector<std::pair<const Json*, int>> pending{{&top, 0}};
  while (!pending.empty()) {
    auto [j, depth] = pending.back();
    pending.pop_back();
    if (depth > kMaxDepth) return true;
    if (j->is_object() || j->is_array()) {
      for (const Json& item : *j) pending.emplace_back(&item, depth + 1);
    }
  }
  return false;
}

Value FromJson(Interpreter& in, const Json& j);

Pair PairFromObject(Interpreter& in, const Json& object) {
  Pair pair = Pair::New();
  for (auto it = object.begin(); it != object.end(); ++it) {
    PairAppend(pair, in, FromJson(in, it.value()), Value::FromText(it.key()));
  }
  return pair;
}

List ListFromArray(Interpreter& in, const Json& array) {
  List list;
  for (const Json& item : array) ListAppend(list, in, FromJson(in, item));
  return list;
}

Value FromJson(Interpreter& in, const Json& j) {
  switch (j.type()) {
    case Json::value_t::string: return Value::FromText(j.get<std::string>());
    case Json::value_t::boolean: return Value(j.get<bool>());
    // Every number is read as a double, integers too.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return Value(Float::FromDouble(j.get<double>()));
    case Json::value_t::object: return Value(PairFromObject(in, j));
    case Json::value_t::array: return Value(ListFromArray(in, j));
    default: return Value(Noth{});
  }
}

}  // namespace

Pair JsonPair(Interpreter& in, std::string_view text, std::string* error) {
  std::optional<Json> doc = Parse(text, error);
  if (!doc || !doc->is_object()) return Pair::New();
  if (TooDeep(*doc)) {
    if (error) *error = Format(msg::kJsonReadTooDeep, kMaxDepth);
    return Pair::New();
  }
  return PairFromObject(in, *doc);
}

List JsonList(Interpreter& in, std::string_view text) {
  std::optional<Json> doc = Parse(text, nullptr);
  if (!doc || !doc->is_array() || TooDeep(*doc)) return List{};
  return ListFromArray(in, *doc);
}

}  // namespace vkr
