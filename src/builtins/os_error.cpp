// Texts of operating-system failures.
#include "builtins/os_error.h"

#include <cctype>
#include <cstring>

#include "base/format.h"
#include "base/messages.h"

namespace vkr {

std::string OsReason(int err) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  std::string reason = text ? text : msg::kUnknownHostError;
  for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return reason;
}

std::string OsError(std::string_view op, std::string_view path, int err) {
  return Format(msg::kHostPathFailed, op, path, OsReason(err));
}

}  // namespace vkr
