// The head of an HTTP request, looked at before the HTTP layer reads it.
#include "server/request_head.h"

#include <cctype>
#include <string>

namespace vkr {
namespace {

// The next line of `text` from `*at` (without its line end), moving `*at` past it; false at the
// end of the text.
bool NextLine(std::string_view text, size_t* at, std::string_view* line) {
  if (*at >= text.size()) return false;
  size_t end = text.find('\n', *at);
  if (end == std::string_view::npos) end = text.size();
  *line = text.substr(*at, end - *at);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  *at = end + 1;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A request line of three words, the last an HTTP version: only such a request has a method
// worth judging; anything else is left to the HTTP layer, which refuses it.
bool WellFormedRequestLine(std::string_view line, std::string_view* method) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos || first == 0) return false;
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return false;
  if (line.find(' ', second + 1) != std::string_view::npos) return false;
  if (line.substr(second + 1).substr(0, 5) != "HTTP/") return false;
  *method = line.substr(0, first);
  return true;
}

// Whether a Content-Length value is a number over `limit` (digits only; other values are the
// HTTP layer's to refuse).
bool LengthOver(std::string_view value, size_t limit) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
  std::string limit_text = std::to_string(limit);
  if (value.size() != limit_text.size()) return value.size() > limit_text.size();
  return value > std::string_view(limit_text);
}

}  // namespace

size_t RequestHeadLength(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return 0;
    size_t length = end - at;
    bool empty = length == 0 || (length == 1 && bytes[at] == '\r');
    // The empty line ends the head; one before the request line is the request line's to refuse.
    if (empty && at > 0) return end + 1;
    at = end + 1;
  }
  return 0;
}

HeadVerdict JudgeRequestHead(std::string_view head, size_t max_body) {
  size_t at = 0;
  std::string_view line;
  std::string_view method;
  if (!NextLine(head, &at, &line) || !WellFormedRequestLine(line, &method))
    return HeadVerdict::kServe;
  if (method != "POST") return HeadVerdict::kMethodNotAllowed;
  bool has_length = false;
  bool has_transfer_encoding = false;
  bool too_large = false;
  while (NextLine(head, &at, &line) && !line.empty()) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the HTTP layer refuses the line
    std::string_view name = line.substr(0, colon);
    std::string_view value = Trim(line.substr(colon + 1));
    if (SameName(name, "Content-Length")) {
      has_length = true;
      too_large = too_large || LengthOver(value, max_body);
    } else if (SameName(name, "Transfer-Encoding")) {
      has_transfer_encoding = true;
    }
  }
  if (has_length && has_transfer_encoding) return HeadVerdict::kConflictingLength;
  if (too_large) return HeadVerdict::kBodyTooLarge;
  return HeadVerdict::kServe;
}

}  // namespace vkr
