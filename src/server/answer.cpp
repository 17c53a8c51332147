// The JSON object of the variables a server answer carries.
#include "server/answer.h"

#include "front/symbols.h"
#include "server/json_values.h"

namespace vkr {

JsonObject AnswerObject(const Interpreter& in, const std::vector<std::string>& names) {
  JsonObject answer;
  for (const std::string& name : names) {
    const Value* value = in.Lookup(Intern(name));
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
