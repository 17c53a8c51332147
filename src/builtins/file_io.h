// Whole-file reading for the built-ins that load files.
#pragma once
#include <string>

namespace vkr {

// Reads the whole file into `bytes`. On failure gives false and the OS message in `error`
// ("open PATH: no such file or directory", "read PATH: is a directory").
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

}  // namespace vkr
