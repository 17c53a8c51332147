// The HTTP client of rget and rpost: one request, the whole answer.
#pragma once
#include <string>

namespace vkr {

struct HttpAnswer {
  long status = 0;    // the HTTP status code of the final answer
  std::string body;   // the whole body, as sent
  std::string error;  // the client's message when no answer arrived
  bool ok() const { return error.empty(); }
};

// Redirects are followed (at most 10), a proxy named by the environment is used, TLS peers are
// verified. A request gives up when no connection is made within the connect time-out (10 s) or
// the whole exchange takes longer than the total time-out (300 s); the environment variables
// VELKARO_CONNECT_TIMEOUT and VELKARO_HTTP_TIMEOUT set them in seconds, 0 for no limit. Any
// status is an answer.
HttpAnswer HttpGet(const std::string& url);
HttpAnswer HttpPost(const std::string& url, const std::string& content_type,
                    const std::string& body);

}  // namespace vkr
