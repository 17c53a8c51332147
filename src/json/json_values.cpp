// Values of the store as JSON trees.
#include "json/json_values.h"

#include <unordered_set>
#include <utility>

#include "base/messages.h"
#include "engine/text_form.h"
#include "value/view_key.h"

namespace vkr {
namespace {

// Deeper nesting than this is refused rather than risking the native stack of a worker thread.
constexpr int kMaxDepth = 1000;

// Converts a store value into a JsonNode tree by recursion, one Converter per conversion. The
// first failure is kept in error_ and stops further work. path_ holds the lists and pairs
// currently being converted, so a container that holds itself is caught as a cycle.
class Converter {
 public:
  explicit Converter(const Interpreter& in) : in_(in) {}

  // Once an error is set, every further call returns null, so the rest of the tree is skipped. The
  // top value has depth 0 and each member adds one, so a value at depth 1001 fails with the
  // too-deep message. Nothing becomes the integer 0. Ids and spans become records only in the
  // top-level form; members are always converted with kMember, so nested ones become null.
  JsonNode Convert(const Value& v, JsonForm form, int depth) {
    if (!error_.empty()) return JsonNode();
    if (depth > kMaxDepth) return Fail(msg::kJsonTooDeep);
    switch (v.kind()) {
      case Kind::Noth: return JsonNode(JsonInt{"0"});
      case Kind::Int: return JsonNode(JsonInt{IntText(v.AsInt())});
      case Kind::Float: return JsonNode(v.AsFloat().ToDouble());
      case Kind::Str: return JsonNode(v.AsStr());
      case Kind::Bool: return JsonNode(v.AsBool());
      case Kind::Byte: return JsonNode::Integer(v.AsByte());
      case Kind::List: return ConvertList(v.AsList(), depth);
      case Kind::Pair: return ConvertPair(v.AsPair(), depth);
      case Kind::Arr: return ConvertArray(v.AsArr(), depth);
      case Kind::Func: return ConvertFunc(*v.AsFunc());
      case Kind::Id: return form == JsonForm::kTopLevel ? IdRecord(v.AsId()) : JsonNode();
      case Kind::Span: return form == JsonForm::kTopLevel ? SpanRecord(v.AsSpan()) : JsonNode();
    }
    return JsonNode();
  }

  JsonNode ConvertList(const List& list, int depth) {
    // The list's buffer, offset 0 and size make up its path key.
    ViewKey key{list.buf.get(), 0, list.size()};
    if (!Enter(key)) return JsonNode();
    JsonArray items;
    items.reserve(list.size());
    // The loop stops at the first error; the partial items are thrown away by Finish.
    for (size_t i = 0; i < list.size() && error_.empty(); ++i) {
      items.push_back(Member(list[i], depth));
    }
    // The key is removed on the way out. A list reached twice through different branches, and not
    // inside itself, is therefore converted twice rather than taken as a cycle.
    path_.erase(key);
    return JsonNode(std::move(items));
  }

  JsonNode ConvertPair(const Pair& pair, int depth) {
    JsonObject members;
    // A pair with no map gives {} without entering the path.
    if (!pair.map) return JsonNode(std::move(members));
    ViewKey key{pair.map.get(), 0, 0};
    if (!Enter(key)) return JsonNode();
    for (const auto& [held, ref] : pair.map->entries) {
      if (!error_.empty()) break;
      // Only int and str keys name members.
      if (held.kind != Kind::Int && held.kind != Kind::Str) continue;
      // When two kept keys spell the same name, the entry met later in map order replaces the
      // earlier one.
      members.insert_or_assign(held.Spelled(), Member(ref, depth));
    }
    path_.erase(key);
    return JsonNode(std::move(members));
  }

  const std::string& error() const { return error_; }

 private:
  // A pair member read through its reference; a reference to no cell reads as Nothing.
  JsonNode Member(const VkrPtr& ref, int depth) {
    const Slot* slot = in_.RefSlot(ref);
    // A reference to no cell is written as 0, the same as Nothing in Convert.
    if (!slot) return JsonNode(JsonInt{"0"});
    return Member(slot->value, depth);
  }

  JsonNode Member(const Value& member, int depth) {
    return Convert(member, JsonForm::kMember, depth + 1);
  }

  JsonNode ConvertArray(const Array& array, int depth) {
    JsonArray items;
    if (array.items) {
      for (const Value& item : *array.items) {
        items.push_back(Convert(item, JsonForm::kMember, depth + 1));
      }
    }
    return JsonNode(std::move(items));
  }

  // Functions are written the same way at any depth. "Vars" stays null for a built-in.
  static JsonNode ConvertFunc(const Function& fn) {
    JsonNode vars;
    if (!fn.IsBuiltin()) {
      JsonArray names;
      for (const std::string& name : fn.Vars) names.emplace_back(name);
      vars = JsonNode(std::move(names));
    }
    return JsonNode(JsonOrderedObject{{"Name", JsonNode(fn.Name)},
                                      {"Target", JsonNode(fn.Target)},
                                      {"Vars", std::move(vars)},
                                      {"Node", JsonNode(fn.Node)}});
  }

  // Writes exact decimal digits, so 64-bit values above 2^53 are not rounded through a double.
  static JsonNode Unsigned(uint64_t v) { return JsonNode(JsonInt{std::to_string(v)}); }

  static JsonNode IdRecord(const VkrPtr& ref) {
    return JsonNode(JsonOrderedObject{{"Addr", Unsigned(ref.Addr())}, {"Id", Unsigned(ref.Id)}});
  }

  static JsonNode SpanRecord(const Span& span) {
    return JsonNode(JsonOrderedObject{{"Dtype", Unsigned(static_cast<uint64_t>(span.Dtype))},
                                      {"Start", Unsigned(span.Start)},
                                      {"Length", Unsigned(span.Length)}});
  }

  // Returns false and records the cycle message when the key is already on the current path.
  bool Enter(const ViewKey& key) {
    if (path_.insert(key).second) return true;
    Fail(msg::kJsonCycle);
    return false;
  }

  // Only the first message is kept; later failures leave it as it is.
  JsonNode Fail(const char* message) {
    if (error_.empty()) error_ = message;
    return JsonNode();
  }

  const Interpreter& in_;
  // The containers on the way from the top to the value being converted: meeting one again means
  // the value holds itself.
  std::unordered_set<ViewKey, ViewKeyHash> path_;
  std::string error_;
};

// On any error the built node is discarded, so callers get either a whole tree or a null node with
// the reason.
JsonConversion Finish(Converter& c, JsonNode node) {
  if (!c.error().empty()) return JsonConversion{JsonNode(), c.error()};
  return JsonConversion{std::move(node), ""};
}

}  // namespace

JsonConversion ValueToJson(const Interpreter& in, const Value& value, JsonForm form) {
  Converter c(in);
  JsonNode node = c.Convert(value, form, 0);
  return Finish(c, std::move(node));
}

// Starts directly at the pair with depth 0, so no top-level form applies.
JsonConversion PairToJson(const Interpreter& in, const Pair& pair) {
  Converter c(in);
  JsonNode node = c.ConvertPair(pair, 0);
  return Finish(c, std::move(node));
}

JsonConversion ListToJson(const Interpreter& in, const List& list) {
  Converter c(in);
  JsonNode node = c.ConvertList(list, 0);
  return Finish(c, std::move(node));
}

}  // namespace vkr
