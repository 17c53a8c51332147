// Compact JSON text of a JsonNode tree: exact integers, shortest doubles, escaped strings.
#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/messages.h"
#include "base/utf8_scan.h"

namespace vkr {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Lays out the shortest round-trip decimal digits of a double, d1..dk with the value
// 0.d1..dk * 10^n: positional for magnitudes from 1e-6 up to below 1e21, d1.d2..dke+X or
// d1.d2..dke-X beyond.
std::string LayOutDigits(bool negative, std::string_view digits, int n) {
  const int k = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  if (k <= n && n <= 21) {  // an integer: digits then zeros
    out.append(digits);
    out.append(n - k, '0');
  } else if (0 < n && n <= 21) {  // point inside the digits
    out.append(digits.substr(0, n));
    out += '.';
    out.append(digits.substr(n));
  } else if (-6 < n && n <= 0) {  // small: leading zeros after the point
    out += "0.";
    out.append(-n, '0');
    out.append(digits);
  } else {  // exponent form
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits.substr(1));
    }
    const int e = n - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
  }
  return out;
}

// Writes a tree with an explicit stack of the arrays and objects still open, so a deeply nested
// tree takes memory in proportion to its depth and never the native stack.
class Writer {
 public:
  explicit Writer(NonFiniteDoubles mode) : mode_(mode) {}

  void Write(const JsonNode& node) {
    Begin(node);
    while (!open_.empty()) Step();
  }
  std::string& text() { return out_; }
  const std::string& error() const { return error_; }

 private:
  // An array or object being written and how far: the members of ordered objects and arrays
  // are counted, those of sorted objects followed with an iterator.
  struct Open {
    const JsonNode* node;
    size_t next = 0;
    JsonObject::const_iterator member;
  };

  // Writes a value, or the opening bracket of an array or object with members to come.
  void Begin(const JsonNode& node) {
    std::visit([this, &node](const auto& v) { BeginValue(node, v); }, node.data);
  }

  void BeginValue(const JsonNode&, std::monostate) { out_ += "null"; }
  void BeginValue(const JsonNode&, bool b) { out_ += b ? "true" : "false"; }
  void BeginValue(const JsonNode&, const JsonInt& i) { out_ += i.digits; }
  void BeginValue(const JsonNode&, const std::string& s) { AppendJsonString(out_, s); }
  void BeginValue(const JsonNode&, double d) {
    if (std::isfinite(d)) {
      out_ += JsonNumberText(d);
      return;
    }
    out_ += "null";
    if (mode_ == NonFiniteDoubles::kFail && error_.empty()) {
      error_ = Format(msg::kJsonUnsupportedNumber, std::isnan(d) ? "NaN" : d > 0 ? "+Inf" : "-Inf");
    }
  }
  void BeginValue(const JsonNode& node, const JsonArray&) {
    out_ += '[';
    open_.push_back(Open{&node, 0, {}});
  }
  void BeginValue(const JsonNode& node, const JsonObject& members) {
    out_ += '{';
    open_.push_back(Open{&node, 0, members.begin()});
  }
  void BeginValue(const JsonNode& node, const JsonOrderedObject&) {
    out_ += '{';
    open_.push_back(Open{&node, 0, {}});
  }

  // Writes the next member of the innermost open array or object, or closes it. Begin may grow
  // the stack, so nothing of the top frame is used after it.
  void Step() {
    Open& top = open_.back();
    const bool first = top.next == 0;
    if (const auto* items = std::get_if<JsonArray>(&top.node->data)) {
      if (top.next == items->size()) return Close(']');
      if (!first) out_ += ',';
      Begin((*items)[top.next++]);
    } else if (const auto* members = std::get_if<JsonObject>(&top.node->data)) {
      if (top.member == members->end()) return Close('}');
      const auto& [name, value] = *top.member++;
      ++top.next;
      Member(first, name, value);
    } else {
      const auto& ordered = std::get<JsonOrderedObject>(top.node->data);
      if (top.next == ordered.size()) return Close('}');
      const auto& [name, value] = ordered[top.next++];
      Member(first, name, value);
    }
  }

  void Member(bool first, const std::string& name, const JsonNode& value) {
    if (!first) out_ += ',';
    AppendJsonString(out_, name);
    out_ += ':';
    Begin(value);
  }

  void Close(char bracket) {
    out_ += bracket;
    open_.pop_back();
  }

  NonFiniteDoubles mode_;
  std::string out_;
  std::string error_;
  std::vector<Open> open_;
};

}  // namespace

std::string JsonNumberText(double value) {
  if (value == 0) return "0";  // negative zero too
  char buf[64];
  // Scientific form with no precision gives the shortest round-tripping digits: d.ddde±XX.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return LayOutDigits(negative, digits, exponent + 1);
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Char ch = DecodeUtf8(bytes, pos);
    const char32_t c = ch.code;
    if (!ch.valid) {
      out += "\\ufffd";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Angle brackets and ampersands are escaped so the text is safe inside HTML.
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == 0x2028 || c == 0x2029) {
      // Line and paragraph separators are escaped too: where JSON is pasted into program text
      // they can end a line.
      out += c == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(bytes.substr(pos, ch.length));
    }
    pos += ch.length;
  }
  out += '"';
}

std::string WriteJson(const JsonNode& node) {
  Writer writer(NonFiniteDoubles::kWriteNull);
  writer.Write(node);
  return std::move(writer.text());
}

JsonWriteResult WriteJson(const JsonNode& node, NonFiniteDoubles mode) {
  Writer writer(mode);
  writer.Write(node);
  if (!writer.error().empty()) return {"", writer.error()};
  return {std::move(writer.text()), ""};
}

}  // namespace vkr
