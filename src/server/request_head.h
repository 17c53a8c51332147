// The head of an HTTP request, looked at before the HTTP layer reads it: where it ends, what it
// asks for and how its body is framed.
#pragma once
#include <cstddef>
#include <string_view>

namespace vkr {

// The most a request line and its header lines may take together, the empty line included.
constexpr size_t kMaxRequestHead = size_t{64} << 10;

// The length of the head at the start of `bytes` (through the empty line that ends it), or 0
// while that empty line has not arrived.
size_t RequestHeadLength(std::string_view bytes);

enum class HeadVerdict {
  kServe,              // for the HTTP layer to read (it refuses a malformed head itself)
  kMethodNotAllowed,   // a well-formed request whose method is not exactly "POST"
  kConflictingLength,  // Content-Length together with Transfer-Encoding: the body's end is unknown
  kBodyTooLarge,       // a Content-Length over `max_body`
};

// What to do with a complete head.
HeadVerdict JudgeRequestHead(std::string_view head, size_t max_body);

}  // namespace vkr
