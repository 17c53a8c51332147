// Texts of operating-system failures.
#include "builtins/os_error.h"

#include <cctype>
#include <cstring>

namespace vkr {

std::string OsReason(int err) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  std::string reason = text ? text : "unknown error";
  for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return reason;
}

std::string OsError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += OsReason(err);
  return text;
}

}  // namespace vkr
