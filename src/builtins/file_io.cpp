// Whole-file reading.
#include "builtins/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "builtins/os_error.h"

namespace vkr {

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = OsError("open", path, errno);
    return false;
  }
  bytes->clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes->append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      *error = OsError("read", path, errno);
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace vkr
