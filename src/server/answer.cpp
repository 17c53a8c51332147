// The JSON object of the variables a server answer carries.
#include "server/answer.h"

#include "base/symbols.h"
#include "json/json_values.h"

namespace vkr {

JsonObject AnswerObject(const Interpreter& in, const std::vector<std::string>& names) {
  JsonObject answer;
  for (const std::string& name : names) {
    // A name never interned is bound nowhere; looking it up must not intern it, or every name
    // a client asks for would stay in the table.
    Sym sym;
    const Value* value = FindSym(name, &sym) ? in.Lookup(sym) : nullptr;
    JsonNode member;  // null
    if (value) {
      JsonConversion converted = ValueToJson(in, *value, JsonForm::kTopLevel);
      if (converted.ok()) member = std::move(converted.node);
    }
    answer.insert_or_assign(name, std::move(member));
  }
  return answer;
}

}  // namespace vkr
