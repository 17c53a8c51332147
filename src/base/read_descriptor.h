// Reading an open file descriptor to its end, with plain system calls.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vkr {

// Appends everything left to read from `fd` to `bytes`, retrying reads a signal cut short. Gives
// 0, or the errno of the read that failed. The descriptor stays open.
inline int ReadToEnd(int fd, std::string* bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      bytes->append(buffer, static_cast<size_t>(got));
    } else if (got == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace vkr
