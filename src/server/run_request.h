// The body of a server request: the code to run and the variables to answer with.
#pragma once
#include <string>
#include <vector>

namespace vkr {

struct RunRequest {
  std::vector<std::string> Variables;
  std::string Code;
};

// Reads one JSON object with the members "variables" (array of strings) and "code" (string);
// other members are ignored, and a missing or null member stays empty. On failure gives false
// and the reason.
bool DecodeRunRequest(const std::string& body, RunRequest* request, std::string* error);

}  // namespace vkr
