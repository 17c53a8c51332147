// Facts about this build and its host: the language version, the operating system, the processor.
#pragma once
#include <string>

namespace vkr {

// "4.3.5".
const char* VelkaroVersion();
// The operating system in lower case: "linux", "windows", "darwin", ...
std::string HostOs();
// The processor family in lower case: "amd64", "arm64", "386", ...
std::string HostArch();

}  // namespace vkr
