// The jsonp built-in and the reading of JSON text into pairs and lists.
#include "builtins/json.h"

#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "builtins/catalogue.h"
#include "value/containers.h"

namespace vkr {
namespace {

using Json = nlohmann::json;

// Nesting deeper than this is taken as text that can't be read, so that a hostile text can't
// exhaust the native stack of the conversion below, on any task's thread.
constexpr int kMaxDepth = 1000;

std::optional<Json> Parse(std::string_view text) {
  Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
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

// jsonp TEXT: the pair of a JSON object text.
Result Jsonp(Interpreter& in, const Action& a) {
  if (Failed(in.CheckArgN(a, 1, -1))) return Result::Failed;
  if (Failed(in.CheckDtype(a, 0, {Kind::Str}))) return Result::Failed;
  in.Save(a.target, Value(JsonPair(in, in.NamedStr(a.vars[0]))));
  return Result::Ok;
}

}  // namespace

Pair JsonPair(Interpreter& in, std::string_view text) {
  std::optional<Json> doc = Parse(text);
  if (!doc || !doc->is_object() || TooDeep(*doc)) return Pair::New();
  return PairFromObject(in, *doc);
}

List JsonList(Interpreter& in, std::string_view text) {
  std::optional<Json> doc = Parse(text);
  if (!doc || !doc->is_array() || TooDeep(*doc)) return List{};
  return ListFromArray(in, *doc);
}

void RegisterJsonBuiltins(BuiltinRegistry& r) { r.Add("jsonp", Jsonp); }

}  // namespace vkr
