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
// verified, and there is no time limit. Any status is an answer.
HttpAnswer HttpGet(const std::string& url);
HttpAnswer HttpPost(const std::string& url, const std::string& content_type,
                    const std::string& body);

}  // namespace vkr
