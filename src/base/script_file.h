// Reading a script file whole, for the programs that run one (velkaro, a server's start-up script).
#pragma once
#include <string>

namespace vkr {

// Reads the whole file into `text`. On failure gives false and the reason in lower case in
// `reason`: "is a directory", the system's description of the error that stopped the opening
// ("no such file or directory"), or "read failed".
bool ReadScriptFile(const std::string& path, std::string* text, std::string* reason);

}  // namespace vkr
