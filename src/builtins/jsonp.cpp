// The jsonp built-in: the pair a JSON object text stands for.
#include <string>
#include <utility>

#include "base/messages.h"
#include "builtins/catalogue.h"
#include "json/json_reader.h"

namespace vkr {
namespace {

// jsonp TEXT: the pair of a JSON object text; text that is not JSON is a value error.
Result Jsonp(Interpreter& in, const Action& a) {
  VKR_TRY(in.CheckArgN(a, 1, -1));
  VKR_TRY(in.CheckDtype(a, 0, {Kind::Str}));
  std::string error;
  Pair pair = JsonPair(in, in.NamedStr(a.operand_syms[0]), &error);
  if (!error.empty()) return in.Error(a, error, msg::kValue);
  in.Save(a.target_sym, Value(std::move(pair)));
  return Result::Ok;
}

}  // namespace

void RegisterJsonBuiltins(BuiltinRegistry& r) { r.Add("jsonp", Jsonp); }

}  // namespace vkr
