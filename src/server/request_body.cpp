// Reading the body of a posted request: its framing checked, its size limited, its bytes as sent.
#include "server/request_body.h"

namespace vkr {
namespace {

// Every Content-Length must be a plain decimal number, and repeated ones must agree: otherwise
// the message's end is unknown (and a proxy in front may have framed it differently).
bool ContentLengthValid(const httplib::Request& req) {
  size_t count = req.get_header_value_count("Content-Length");
  if (count == 0) return true;
  std::string first = req.get_header_value("Content-Length", 0);
  if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return false;
  for (size_t i = 1; i < count; ++i) {
    if (req.get_header_value("Content-Length", i) != first) return false;
  }
  return true;
}

void Refuse(httplib::Response& res, int status) {
  res.status = status;
  res.set_header("Connection", "close");
}

}  // namespace

bool ReadRequestBody(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& read, std::string* body) {
  if (!ContentLengthValid(req)) {
    Refuse(res, 400);
    return false;
  }
  // The HTTP layer refuses a Content-Length over its limit itself; a chunked or compressed body
  // is only measured here, as it arrives.
  bool too_large = false;
  auto append = [&](const char* data, size_t length) {
    if (length > kMaxRequestBody - body->size()) {
      too_large = true;
      return false;
    }
    body->append(data, length);
    return true;
  };
  bool read_whole = req.is_multipart_form_data()
                        ? read([](const httplib::MultipartFormData&) { return true; },
                               [](const char*, size_t) { return true; })
                        : read(append);
  if (read_whole) return true;
  body->clear();
  Refuse(res, too_large || res.status == 413 ? 413 : 400);
  return false;
}

}  // namespace vkr
