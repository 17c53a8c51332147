// Whole-file reading.
#include "builtins/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/read_descriptor.h"
#include "builtins/os_error.h"

namespace vkr {

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  int fd;
  // The open is retried while a signal interrupts it (EINTR); any other failure is reported with
  // its errno.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = OsError("open", path, errno);
    return false;
  }
  bytes->clear();
  // ReadToEnd gives zero on success or an error number for the message; the descriptor is closed
  // on both paths.
  if (const int failed = ReadToEnd(fd, bytes); failed != 0) {
    *error = OsError("read", path, failed);
    ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace vkr
