// One client connection of the server, read through a buffer under the read time-outs.
#include "server/connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "server/request_head.h"

namespace vkr {
namespace {

constexpr size_t kReceiveSize = 16 << 10;
// How long a connection is drained after a refusal, so the client gets to read it.
constexpr std::chrono::seconds kDrainTime{5};

// Clamps a passed moment to 0 rather than a negative count, since poll takes a negative time-out
// as "wait forever"; a deadline 30 ms gone gives 0, a poll that returns at once.
int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      when - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Repeats the poll when a signal cuts it short, starting the full wait again; any reported event,
// a hang-up included, counts as ready, and the next recv tells what it was.
bool PollFor(socket_t sock, short events, int milliseconds) {
  pollfd p{sock, events, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace

bool ClientConnection::Gone(socket_t sock) {
  pollfd p{sock, POLLIN, 0};
  // A zero time-out: nothing pending means the client is still connected.
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  char byte;
  // Peeks without consuming, so pipelined bytes stay on the socket for Fill to read later.
  ssize_t n = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool ClientConnection::WaitReadable() {
  auto silence_ends = Clock::now() + kSilenceLimit;
  // The wait ends at whichever comes first; with the deadline 3 s away it waits at most 3 s, with
  // 12 s left at most 5 s.
  return PollFor(sock_, POLLIN, MillisecondsUntil(std::min(silence_ends, deadline_)));
}

bool ClientConnection::Fill() {
  // Drops fully read bytes so the buffer does not grow over a long kept-alive connection.
  if (consumed_ > 0 && consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  }
  size_t had = buffer_.size();
  buffer_.resize(had + kReceiveSize);
  ssize_t n;
  do {
    n = ::recv(sock_, buffer_.data() + had, kReceiveSize, 0);
  } while (n < 0 && errno == EINTR);
  // Shrinks back to the bytes actually received; a close or failure leaves the buffer as it was.
  buffer_.resize(had + std::max<ssize_t>(n, 0));
  return n > 0;
}

ClientConnection::Arrival ClientConnection::AwaitHead(std::string_view* head) {
  deadline_ = Clock::now() + kRequestReadTime;
  // What the previous request left is the start of this one.
  buffer_.erase(0, consumed_);
  consumed_ = 0;
  for (;;) {
    // Searching only the first kMaxRequestHead bytes means a head ending past the cap is never
    // found, so the size check below refuses it.
    std::string_view waiting = std::string_view(buffer_).substr(0, kMaxRequestHead);
    if (size_t length = RequestHeadLength(waiting)) {
      *head = waiting.substr(0, length);
      return Arrival::kHead;
    }
    if (buffer_.size() >= kMaxRequestHead) return Arrival::kHeadTooLarge;
    // Silence with nothing buffered is an idle connection ending; a partial head means the client
    // stalled mid-request.
    if (!WaitReadable()) return buffer_.empty() ? Arrival::kClosed : Arrival::kTimedOut;
    if (!Fill()) return Arrival::kClosed;
  }
}

void ClientConnection::Refuse(int status, std::string_view reason, std::string_view body,
                              bool head_only) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  answer += "Connection: close\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  answer += "Content-Type: text/plain; charset=utf-8\r\n";
  answer += "X-Content-Type-Options: nosniff\r\n\r\n";
  if (!head_only) answer += body;
  (void)write(answer.data(), answer.size());
}

void ClientConnection::CloseAfterAnswer() {
  ::shutdown(sock_, SHUT_WR);
  auto stop = Clock::now() + kDrainTime;
  char scrap[kReceiveSize];
  while (PollFor(sock_, POLLIN, MillisecondsUntil(stop))) {
    ssize_t n = ::recv(sock_, scrap, sizeof scrap, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
}

bool ClientConnection::is_readable() const {
  // Buffered bytes count as readable without asking the socket.
  return consumed_ < buffer_.size() || PollFor(sock_, POLLIN, 0);
}

bool ClientConnection::is_writable() const {
  return PollFor(sock_, POLLOUT, static_cast<int>(CPPHTTPLIB_WRITE_TIMEOUT_SECOND * 1000));
}

ssize_t ClientConnection::read(char* ptr, size_t size) {
  if (consumed_ == buffer_.size()) {
    // Fills only when everything buffered is consumed; a stall, deadline or close gives -1 to the
    // HTTP layer.
    if (!WaitReadable() || !Fill()) return -1;
  }
  size_t n = std::min(size, buffer_.size() - consumed_);
  std::copy_n(buffer_.data() + consumed_, n, ptr);
  consumed_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ClientConnection::write(const char* ptr, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
    ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    sent += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(sent);
}

namespace {
// For any other family the port is left untouched and the ip comes out empty.
void Address(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
}
}  // namespace

void ClientConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    Address(addr, ip, port);
}

void ClientConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    Address(addr, ip, port);
}

}  // namespace vkr
