// Reading a script file whole.
#include "base/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/messages.h"
#include "base/read_descriptor.h"

namespace vkr {
namespace {

// The system's description of an error, in lower case.
std::string LowerErrorText(int error) {
  std::string text = std::strerror(error);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Plain system calls read the file: a file stream would set up the C++ locales, a good part of
// the start of a short script.
bool ReadScriptFile(const std::string& path, std::string* text, std::string* reason) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *reason = msg::kIsADirectory;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = LowerErrorText(errno);
    return false;
  }
  std::string content;
  const int error = ReadToEnd(fd, &content);
  ::close(fd);
  if (error != 0) {
    *reason = msg::kReadFailed;
    return false;
  }
  *text = std::move(content);
  return true;
}

}  // namespace vkr
