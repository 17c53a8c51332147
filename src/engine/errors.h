// The last-error record shared by every interpreter of the process.
#pragma once
#include <string>

namespace vkr {

struct LastError {
  std::string type;
  std::string message;
  std::string action;
};

LastError ReadLastError();
void WriteLastError(const LastError& record);
// Empties the error type and message (the action type stays).
void ClearLastErrorMessage();

}  // namespace vkr
