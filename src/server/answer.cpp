// The JSON form of the variables a server answer carries.
#include "server/answer.h"

#include "front/symbols.h"
#include "value/text_form.h"

namespace vkr {
namespace {

// Lists and pairs may reach themselves through their members; past this depth a member is null.
constexpr int kMaxDepth = 512;

JsonNode Convert(const Interpreter& in, const Value& value, bool top, int depth);

JsonNode Member(const Interpreter& in, const VkrPtr& ref, int depth) {
  const Slot* slot = in.RefSlot(ref);
  if (!slot) return JsonNode(JsonInt{"0"});  // a dangling member reads as Nothing
  return Convert(in, slot->value, false, depth);
}

JsonNode ListJson(const Interpreter& in, const List& list, int depth) {
  JsonArray items;
  items.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) items.push_back(Member(in, list[i], depth));
  return JsonNode(std::move(items));
}

// Pair keys are "kind:text"; only int and str keys become members, named by their text.
JsonNode PairJson(const Interpreter& in, const Pair& pair, int depth) {
  JsonObject members;
  if (!pair.map) return JsonNode(std::move(members));
  for (const auto& [key, ref] : pair.map->entries) {
    size_t colon = key.find(':');
    if (colon == std::string::npos) continue;
    std::string_view kind(key.data(), colon);
    if (kind != "int" && kind != "str") continue;
    members.insert_or_assign(key.substr(colon + 1), Member(in, ref, depth));
  }
  return JsonNode(std::move(members));
}

JsonNode FuncJson(const Function& f) {
  JsonNode vars;  // null for a built-in
  if (!f.IsBuiltin()) {
    JsonArray names(f.Vars.begin(), f.Vars.end());
    vars = JsonNode(std::move(names));
  }
  return JsonNode(JsonOrderedObject{{"Name", JsonNode::String(f.Name)},
                                    {"Target", JsonNode::String(f.Target)},
                                    {"Vars", std::move(vars)},
                                    {"Node", JsonNode::String(f.Node)}});
}

JsonNode Unsigned(uint64_t v) { return JsonNode(JsonInt{std::to_string(v)}); }

JsonNode Convert(const Interpreter& in, const Value& value, bool top, int depth) {
  if (depth > kMaxDepth) return JsonNode::Null();
  switch (value.kind()) {
    case Kind::Noth: return JsonNode(JsonInt{"0"});
    case Kind::Int: return JsonNode(JsonInt{IntText(value.AsInt())});
    case Kind::Float: return JsonNode::Number(value.AsFloat().ToDouble());
    case Kind::Str: return JsonNode::String(value.AsStr());
    case Kind::Bool: return JsonNode(value.AsBool());
    case Kind::Byte: return JsonNode::Integer(value.AsByte());
    case Kind::List: return ListJson(in, value.AsList(), depth + 1);
    case Kind::Pair: return PairJson(in, value.AsPair(), depth + 1);
    case Kind::Func:
      return value.AsFunc() ? FuncJson(*value.AsFunc()) : JsonNode::Null();
    case Kind::Arr: {
      JsonArray items;
      if (value.AsArr().items) {
        for (const Value& item : *value.AsArr().items) {
          items.push_back(Convert(in, item, false, depth + 1));
        }
      }
      return JsonNode(std::move(items));
    }
    case Kind::Id: {
      if (!top) return JsonNode::Null();
      const VkrPtr& ref = value.AsId();
      return JsonNode(JsonOrderedObject{{"Addr", Unsigned(ref.Addr)}, {"Id", Unsigned(ref.Id)}});
    }
    case Kind::Span: {
      if (!top) return JsonNode::Null();
      const Span& span = value.AsSpan();
      return JsonNode(JsonOrderedObject{{"Dtype", Unsigned(static_cast<uint64_t>(span.Dtype))},
                                        {"Start", Unsigned(span.Start)},
                                        {"Length", Unsigned(span.Length)}});
    }
  }
  return JsonNode::Null();
}

}  // namespace

JsonNode AnswerValue(const Interpreter& in, const Value& value) {
  return Convert(in, value, true, 0);
}

JsonObject AnswerObject(const Interpreter& in, const std::vector<std::string>& names) {
  JsonObject answer;
  for (const std::string& name : names) {
    const Value* value = in.Lookup(Intern(name));
    answer.insert_or_assign(name, value ? AnswerValue(in, *value) : JsonNode::Null());
  }
  return answer;
}

}  // namespace vkr
