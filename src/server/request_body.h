// Reading the body of a posted request: its framing checked, its size limited, its bytes as sent.
#pragma once
#include <httplib.h>

#include <cstddef>
#include <string>

namespace vkr {

// The largest body a request may carry, counted after any Content-Encoding is undone.
constexpr size_t kMaxRequestBody = size_t{16} << 20;

// Reads the whole body into `body`, whatever its Content-Type: a form-typed body is not parsed into
// parameters, so the mode comes from the URL alone. A multipart body gives no bytes. When the body
// can't be had (malformed framing, more than kMaxRequestBody bytes, a client gone mid-body) it
// sets the refusal status (400 or 413), asks for the connection to be closed, since the rest of the
// stream can no longer be trusted, and gives false.
bool ReadRequestBody(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& read, std::string* body);

}  // namespace vkr
