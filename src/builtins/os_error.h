// Texts of operating-system failures as scripts see them: "open notes.txt: permission denied".
#pragma once
#include <string>
#include <string_view>

namespace vkr {

// The system's description of an errno value, in lower case ("no such file or directory").
std::string OsReason(int err);
// "OP PATH: REASON", naming the operation that failed and the path it was given.
std::string OsError(std::string_view op, std::string_view path, int err);

}  // namespace vkr
