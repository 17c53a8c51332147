// Reading a script file whole.
#include "base/script_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/messages.h"

namespace vkr {

bool ReadScriptFile(const std::string& path, std::string* text, std::string* reason) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *reason = msg::kIsADirectory;
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *reason = std::strerror(errno);
    for (char& c : *reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) {
    *reason = msg::kReadFailed;
    return false;
  }
  *text = content.str();
  return true;
}

}  // namespace vkr
