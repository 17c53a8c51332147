// The JSON tree handed to peers and its exact compact text form.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vkr {

struct JsonNode;

// An integer written exactly as its decimal digits (ints of any size, "-" before negatives).
struct JsonInt {
  std::string digits;
};
using JsonArray = std::vector<JsonNode>;
// Members written in ascending byte order of their names; a name appears once.
using JsonObject = std::map<std::string, JsonNode>;
// Members written in the order given (the fixed records of functions, ids and spans).
using JsonOrderedObject = std::vector<std::pair<std::string, JsonNode>>;

struct JsonNode {
  // std::monostate is JSON null; std::string holds raw bytes, which need not be valid UTF-8.
  using Data = std::variant<std::monostate, bool, JsonInt, double, std::string, JsonArray,
                            JsonObject, JsonOrderedObject>;
  Data data;

  JsonNode() = default;
  // Any alternative converts implicitly, with std::variant's rules (a text never becomes a bool).
  template <typename T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, JsonNode> && std::is_constructible_v<Data, T>)
      JsonNode(T&& value)
      : data(std::forward<T>(value)) {}  // NOLINT

  static JsonNode Null() { return JsonNode(); }
  static JsonNode Integer(int64_t v) { return JsonNode(JsonInt{std::to_string(v)}); }
  static JsonNode Number(double v) { return JsonNode(v); }
  static JsonNode String(std::string s) { return JsonNode(std::move(s)); }
};

// What to do with an infinite or NaN double, which JSON cannot express.
enum class NonFiniteDoubles {
  kFail,       // the write fails with "json: unsupported value: +Inf" (or "-Inf", "NaN")
  kWriteNull,  // the number is written as null
};

struct JsonWriteResult {
  std::string text;   // the JSON text when ok
  std::string error;  // the failure message, empty when ok
  bool ok() const { return error.empty(); }
};

// Compact JSON text of the tree; non-finite doubles are written as null.
std::string WriteJson(const JsonNode& node);
// Compact JSON text of the tree, with the chosen handling of non-finite doubles.
[[nodiscard]] JsonWriteResult WriteJson(const JsonNode& node, NonFiniteDoubles mode);

// The JSON text of a finite double: the shortest digits that read back to the same double, laid
// out in plain decimal when 1e-6 <= |x| < 1e21 or x is zero (negative zero is "0"), otherwise in
// exponent form ("1e+21", "1.5e-7").
std::string JsonNumberText(double value);
// The quoted JSON string for raw bytes, with the escapes peers expect; appended to out.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace vkr
