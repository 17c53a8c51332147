// Reading a script file whole.
#include "base/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/messages.h"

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
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      *reason = msg::kReadFailed;
      return false;
    }
  }
  ::close(fd);
  *text = std::move(content);
  return true;
}

}  // namespace vkr
