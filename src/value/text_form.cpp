// The text of every value: print forms, list and pair forms, span and array forms.
#include "value/text_form.h"

#include <cstdio>
#include <unordered_set>

namespace vkr {
namespace {

// Containers being printed right now, so a list or pair that holds itself prints "[...]"/"{...}".
class Printing {
 public:
  // Enter reports false when the container is already open, because inserting a duplicate pointer
  // fails. Only containers on the current path of nesting are open: a list that appears twice side
  // by side prints in full both times, and only one that holds itself prints "[...]".
  bool Enter(const void* container) { return open_.insert(container).second; }
  void Leave(const void* container) { open_.erase(container); }

 private:
  std::unordered_set<const void*> open_;
};

// Declared ahead because MemberText and these two call one another for nested members.
std::string ListText(const List& list, const Interpreter& in, Printing& printing);
std::string PairText(const Pair& pair, const Interpreter& in, Printing& printing);

// The text of a value inside a list, a pair or a span: strs quoted, no-text kinds "Nothing".
std::string MemberText(const Value& v, const Interpreter& in, Printing& printing) {
  // Strs are quoted here, unlike at the top level. Spans, arrs, ids and Nothing all fall to the
  // default, so such a member prints "Nothing".
  switch (v.kind()) {
    case Kind::Int: return IntText(v.AsInt());
    case Kind::Float: return FloatText(v.AsFloat());
    case Kind::Str: return "\"" + v.AsStr() + "\"";
    case Kind::List: return ListText(v.AsList(), in, printing);
    case Kind::Pair: return PairText(v.AsPair(), in, printing);
    case Kind::Bool: return v.AsBool() ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(v.AsByte());
    case Kind::Func: return "func." + v.AsFunc()->Name;
    default: return "Nothing";
  }
}

std::string ListText(const List& list, const Interpreter& in, Printing& printing) {
  if (list.size() == 0) return "[]";
  // Keyed by the shared buffer, so two list views over one buffer count as the same container. An
  // empty list returns before this and is never registered.
  if (!printing.Enter(list.buf.get())) return "[...]";
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ", ";
    // A member is a reference resolved through the interpreter; one that resolves to no slot
    // prints "Nothing".
    const Slot* slot = in.RefSlot(list[i]);
    text += slot ? MemberText(slot->value, in, printing) : "Nothing";
  }
  // Leaving after the loop lets a later sibling, or a later occurrence elsewhere, print in full
  // again.
  printing.Leave(list.buf.get());
  return text + "]";
}

// Only members of these kinds appear in a pair's text; the rest are skipped.
bool HasText(Kind kind) {
  return kind != Kind::Noth && kind != Kind::Arr && kind != Kind::Id && kind != Kind::Span;
}

// Keys are split at the first colon into kind and text: "str:ab" prints "\"ab\"", "int:5" prints
// "5". A key with no colon has an empty text.
std::string PrintedKey(const std::string& key) {
  size_t colon = key.find(':');
  std::string kind = key.substr(0, colon);
  std::string text = colon == std::string::npos ? "" : key.substr(colon + 1);
  return kind == "str" ? "\"" + text + "\"" : text;
}

std::string PairText(const Pair& pair, const Interpreter& in, Printing& printing) {
  if (!pair.map || pair.map->size() == 0) return "{}";
  // The map pointer marks the pair as open, the same way the buffer marks a list.
  if (!printing.Enter(pair.map.get())) return "{...}";
  std::string text = "{";
  // `first` is cleared only once a member is printed, so skipped members leave no stray ", ".
  bool first = true;
  // Entries are walked in the order they were added to the map.
  for (const auto& [key, ref] : pair.map->entries) {
    const Slot* slot = in.RefSlot(ref);
    if (!slot || !HasText(slot->value.kind())) continue;  // such members have no text: left out
    if (!first) text += ", ";
    first = false;
    text += PrintedKey(key) + ": " + MemberText(slot->value, in, printing);
  }
  printing.Leave(pair.map.get());
  return text + "}";
}

// A span of spans is named "arrm".
const char* SpanKindName(Kind kind) { return kind == Kind::Span ? "arrm" : KindName(kind); }

// An element whose kind differs from the array's dtype prints that dtype's default, e.g. "<nil>"
// for int and "0" for float.
std::string ArrayElementText(Kind dtype, const Value& v) {
  switch (dtype) {
    case Kind::Int: return v.Is(Kind::Int) ? IntText(v.AsInt()) : "<nil>";
    case Kind::Float: return v.Is(Kind::Float) ? FloatText(v.AsFloat()) : "0";
    case Kind::Str: return "\"" + (v.Is(Kind::Str) ? v.AsStr() : std::string()) + "\"";
    case Kind::Arr: return v.Is(Kind::Arr) ? ArrayString(v.AsArr()) : "noth.[]";
    case Kind::Bool: return v.Is(Kind::Bool) && v.AsBool() ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(v.Is(Kind::Byte) ? v.AsByte() : 0);
    case Kind::Func: return "func." + (v.Is(Kind::Func) ? v.AsFunc()->Name : std::string());
    case Kind::Id: return std::to_string(v.Is(Kind::Id) ? v.AsId().Addr : 0);
    default: return "";
  }
}

}  // namespace

std::string IntText(const Int& i) { return i.ToString(); }
std::string FloatText(const Float& f) { return f.ToString(); }

std::string ListString(const List& list, const Interpreter& in) {
  Printing printing;
  return ListText(list, in, printing);
}

std::string PairString(const Pair& pair, const Interpreter& in) {
  Printing printing;
  return PairText(pair, in, printing);
}

std::string StringSpan(const Interpreter& in, const Span& span) {
  if (span.Length == 0 || !span.run) return std::string(SpanKindName(span.Dtype)) + ".[]";
  std::string text = std::string(SpanKindName(span.Dtype)) + ".[";
  // One Printing serves every element, so a nested list that holds itself is caught at any depth.
  Printing printing;
  for (uint64_t j = 0; j < span.Length; ++j) {
    if (j > 0) text += ", ";
    uint64_t at = span.Start + j;
    // A byte position beyond the stored bytes reads as 0, and any other position beyond `items`
    // reads as "Nothing".
    if (span.Dtype == Kind::Byte) {
      uint8_t b = at < span.run->bytes.size() ? static_cast<uint8_t>(span.run->bytes[at]) : 0;
      text += "b." + std::to_string(b);
    } else if (at < span.run->items.size()) {
      text += MemberText(span.run->items[at], in, printing);
    } else {
      text += "Nothing";
    }
  }
  return text + "]";
}

std::string ArrayString(const Array& array) {
  if (array.Dtype == Kind::Noth) return "noth.[]";
  std::string text = std::string(SpanKindName(array.Dtype)) + ".[";
  bool any = false;
  if (array.items) {
    for (const Value& v : *array.items) {
      std::string element = ArrayElementText(array.Dtype, v);
      // Arrays of lists, pairs or spans leave every element out, so they print as "kind.[]".
      if (array.Dtype == Kind::List || array.Dtype == Kind::Pair || array.Dtype == Kind::Span) continue;
      text += element + ", ";
      any = true;
    }
  }
  if (!any) return text + "]";
  // Cuts the trailing ", " after the last element: "int.[1, 2, " becomes "int.[1, 2" before the
  // "]".
  text.resize(text.size() - 2);
  return text + "]";
}

std::string Stringify(const Interpreter& in, const Value& value) {
  switch (value.kind()) {
    case Kind::Int: return IntText(value.AsInt());
    case Kind::Float: return FloatText(value.AsFloat());
    // At the top level a str is its bare text, without quotes.
    case Kind::Str: return value.AsStr();
    case Kind::Arr: return ArrayString(value.AsArr());
    case Kind::List: return ListString(value.AsList(), in);
    case Kind::Pair: return PairString(value.AsPair(), in);
    case Kind::Bool: return value.AsBool() ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(value.AsByte());
    case Kind::Func: return "func." + value.AsFunc()->Name;
    case Kind::Id: {
      const VkrPtr& r = value.AsId();
      char text[64];
      // 64 bytes fit "id.", two 16-digit hex numbers, "@" and the terminator.
      std::snprintf(text, sizeof text, "id.%llx@%llx", static_cast<unsigned long long>(r.Addr),
                    static_cast<unsigned long long>(r.Id));
      return text;
    }
    case Kind::Span: return StringSpan(in, value.AsSpan());
    default: return "Nothing";
  }
}

}  // namespace vkr
