// The body of a server request: the code to run and the variables to answer with.
#include "server/run_request.h"

#include <nlohmann/json.hpp>

#include <string>

#include "base/format.h"
#include "base/messages.h"

namespace vkr {
namespace {

// A run request needs two levels; deeper bodies are refused as they are read, before a body of
// brackets can grow into a tree of many times its size.
constexpr int kMaxDepth = 1000;

struct TooDeep {};

// The reader's message without its "[json.exception.parse_error.101] " classification.
std::string ReaderMessage(const nlohmann::json::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.front() == '[') {
    size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

}  // namespace

bool DecodeRunRequest(const std::string& body, RunRequest* request, std::string* error) {
  nlohmann::json doc;
  // The depth of a container's start is the number of containers open around it.
  using Event = nlohmann::json::parse_event_t;
  auto limit_depth = [](int depth, Event event, nlohmann::json&) {
    bool opens = event == Event::object_start || event == Event::array_start;
    if (opens && depth >= kMaxDepth) throw TooDeep{};
    return true;
  };
  try {
    doc = nlohmann::json::parse(body, limit_depth);
  } catch (const nlohmann::json::exception& e) {
    *error = ReaderMessage(e);
    return false;
  } catch (const TooDeep&) {
    *error = Format(msg::kBodyTooDeep, kMaxDepth);
    return false;
  }
  if (!doc.is_object()) {
    *error = Format(msg::kBodyNotObject, doc.type_name());
    return false;
  }
  auto variables = doc.find("variables");
  if (variables != doc.end() && !variables->is_null()) {
    bool strings = variables->is_array();
    for (size_t i = 0; strings && i < variables->size(); ++i) strings = (*variables)[i].is_string();
    if (!strings) {
      *error = msg::kVariablesNotStrings;
      return false;
    }
    for (const auto& name : *variables) request->Variables.push_back(name.get<std::string>());
  }
  auto code = doc.find("code");
  if (code != doc.end() && !code->is_null()) {
    if (!code->is_string()) {
      *error = msg::kCodeNotString;
      return false;
    }
    request->Code = code->get<std::string>();
  }
  return true;
}

}  // namespace vkr
