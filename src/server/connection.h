// One client connection of the server: its socket read through a buffer that outlives each
// request (so pipelined requests are kept), under the read time-outs, with a head size cap.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vkr {

// How long a client may take. A request (head and body) must arrive whole within
// kRequestReadTime of the moment the server starts waiting for it (the connection's opening, or
// the previous answer); no byte at all for kSilenceLimit ends the wait too, as does an idle
// kept-alive connection's silence.
constexpr std::chrono::seconds kRequestReadTime{20};
constexpr std::chrono::seconds kSilenceLimit{5};

class ClientConnection final : public httplib::Stream {
 public:
  explicit ClientConnection(socket_t sock) : sock_(sock) {}

  enum class Arrival {
    kHead,         // a whole head waits in the buffer
    kClosed,       // the client hung up, or stayed silent between requests
    kTimedOut,     // part of a head came, the rest not within the read time-out
    kHeadTooLarge  // kMaxRequestHead bytes came without the end of the head
  };
  // Starts the clock for the next request and waits for its head; `*head` then views it.
  Arrival AwaitHead(std::string_view* head);

  // Whether the client has gone: it closed its end or reset the connection. Bytes it sent ahead
  // (a pipelined request) mean it is still there. Safe from any thread while the socket is open.
  static bool Gone(socket_t sock);

  // Writes a refusal of our own (a plain text body) and asks for the connection to end.
  void Refuse(int status, std::string_view reason, std::string_view body, bool head_only);
  // Ends the connection so that the client reads the answer already written: the sending side
  // is shut, and what the client still sends is read and dropped for a while before closing.
  void CloseAfterAnswer();

  // The HTTP layer's view.
  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return sock_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Waits until the socket has bytes, the silence limit passes or the request's time is up.
  bool WaitReadable();
  // Receives what the socket holds into the buffer; false when the client closed or failed.
  bool Fill();

  socket_t sock_;
  std::string buffer_;   // bytes received and not yet read by the HTTP layer
  size_t consumed_ = 0;  // of buffer_
  Clock::time_point deadline_ = Clock::now() + kRequestReadTime;
};

}  // namespace vkr
