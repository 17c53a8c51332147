// The text of every value: print forms, list and pair forms, span and array forms.
#include "engine/text_form.h"

#include <unordered_set>
#include <vector>

#include "value/span.h"
#include "value/view_key.h"

namespace vkr {
namespace {

bool HasText(Kind kind) {
  return kind != Kind::Noth && kind != Kind::Arr && kind != Kind::Id && kind != Kind::Span;
}

// A key as pair texts show it: a str key quoted, every other key by its spelling.
void WriteKey(std::string& out, const PairKey& key) {
  if (key.kind == Kind::Str) {
    out += '"';
    out += key.text.get();
    out += '"';
  } else {
    out += key.Spelled();
  }
}

// Writes the texts of values into one output text. Lists and pairs are walked with an explicit
// stack of the containers being printed, so nesting of any depth takes time and memory in
// proportion to the text, and never the native stack. A container met again while it is still
// open holds itself and prints "[...]" or "{...}"; a list is told by its buffer and its length,
// since a longer view of a buffer may hold a shorter view of it without any cycle.
class Printer {
 public:
  explicit Printer(const Interpreter& in) : in_(in) {}

  std::string& text() { return out_; }

  // The text of a value inside a list, a pair or a span: strs quoted, no-text kinds "Nothing".
  void Member(const Value& v) {
    Begin(v);
    while (!open_.empty()) Step();
  }

 private:
  struct Container {
    List list;  // the list being printed, or
    Pair pair;  // the pair being printed
    size_t next = 0;
    bool first = true;
  };
  static ViewKey KeyOf(const List& list) { return ViewKey{list.buf.get(), 0, list.size()}; }
  static ViewKey KeyOf(const Pair& pair) { return ViewKey{pair.map.get(), 0, 0}; }
  static ViewKey KeyOf(const Container& o) { return o.list.buf ? KeyOf(o.list) : KeyOf(o.pair); }

  // Writes a value's text, or the opening bracket of a container with members to come.
  void Begin(const Value& v) {
    switch (v.kind()) {
      case Kind::Int: out_ += IntText(v.AsInt()); return;
      case Kind::Float: out_ += FloatText(v.AsFloat()); return;
      case Kind::Str:
        out_ += '"';
        out_ += v.AsStr();
        out_ += '"';
        return;
      case Kind::List: return OpenList(v.AsList());
      case Kind::Pair: return OpenPair(v.AsPair());
      case Kind::Bool: out_ += v.AsBool() ? "true" : "false"; return;
      case Kind::Byte: out_ += "b." + std::to_string(v.AsByte()); return;
      case Kind::Func: out_ += "func." + v.AsFunc()->Name; return;
      default: out_ += "Nothing"; return;
    }
  }

  void OpenList(const List& list) {
    if (list.size() == 0) {
      out_ += "[]";
      return;
    }
    if (!open_keys_.insert(KeyOf(list)).second) {
      out_ += "[...]";
      return;
    }
    out_ += '[';
    open_.push_back(Container{list, {}, 0, true});
  }

  void OpenPair(const Pair& pair) {
    if (!pair.map || pair.map->size() == 0) {
      out_ += "{}";
      return;
    }
    if (!open_keys_.insert(KeyOf(pair)).second) {
      out_ += "{...}";
      return;
    }
    out_ += '{';
    open_.push_back(Container{{}, pair, 0, true});
  }

  // Writes the next member of the innermost open container, or closes it.
  void Step() {
    Container& top = open_.back();
    if (top.list.buf) {
      if (top.next == top.list.size()) return Close(']');
      if (top.next > 0) out_ += ", ";
      Begin(top.list[top.next++]);  // may push: `top` is not used after this
      return;
    }
    const auto& entries = top.pair.map->entries;
    while (top.next < entries.size()) {
      const auto& [key, ref] = entries[top.next++];
      const Slot* slot = in_.RefSlot(ref);
      if (!slot || !HasText(slot->value.kind())) continue;  // such members have no text: left out
      if (!top.first) out_ += ", ";
      top.first = false;
      WriteKey(out_, key);
      out_ += ": ";
      Begin(slot->value);  // may push: `top` is not used after this
      return;
    }
    Close('}');
  }

  void Close(char bracket) {
    out_ += bracket;
    open_keys_.erase(KeyOf(open_.back()));
    open_.pop_back();
  }

  const Interpreter& in_;
  std::string out_;
  std::vector<Container> open_;
  std::unordered_set<ViewKey, ViewKeyHash> open_keys_;
};

const char* SpanKindName(Kind kind) { return kind == Kind::Span ? "arrm" : KindName(kind); }

std::string ArrayElementText(Kind dtype, const Value& v) {
  switch (dtype) {
    case Kind::Int: return v.Is(Kind::Int) ? IntText(v.AsInt()) : "<nil>";
    case Kind::Float: return v.Is(Kind::Float) ? FloatText(v.AsFloat()) : "0";
    case Kind::Str: return "\"" + (v.Is(Kind::Str) ? v.AsStr() : std::string()) + "\"";
    case Kind::Arr: return v.Is(Kind::Arr) ? ArrayString(v.AsArr()) : "noth.[]";
    case Kind::Bool: return v.Is(Kind::Bool) && v.AsBool() ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(v.Is(Kind::Byte) ? v.AsByte() : 0);
    case Kind::Func: return "func." + (v.Is(Kind::Func) ? v.AsFunc()->Name : std::string());
    case Kind::Id: return std::to_string(v.Is(Kind::Id) ? v.AsId().Addr() : 0);
    default: return "";
  }
}

}  // namespace

std::string IntText(const Int& i) { return i.ToString(); }
std::string FloatText(const Float& f) { return f.ToString(); }

std::string ListString(const List& list, const Interpreter& in) {
  Printer printer(in);
  printer.Member(Value(list));
  return std::move(printer.text());
}

std::string PairString(const Pair& pair, const Interpreter& in) {
  Printer printer(in);
  printer.Member(Value(pair));
  return std::move(printer.text());
}

std::string StringSpan(const Interpreter& in, const Span& span) {
  if (span.Length == 0 || !span.run) return std::string(SpanKindName(span.Dtype)) + ".[]";
  Printer printer(in);
  std::string& text = printer.text();
  text = std::string(SpanKindName(span.Dtype)) + ".[";
  const uint64_t run_length = SpanRunLength(span);
  for (uint64_t j = 0; j < span.Length; ++j) {
    if (j > 0) text += ", ";
    if (span.Dtype == Kind::Byte) {
      text += "b." + std::to_string(SpanAt(span, j).AsByte());  // b.0 past the run
    } else if (span.Start + j < run_length) {
      printer.Member(SpanAt(span, j));
    } else {
      text += "Nothing";
    }
  }
  return std::move(text += "]");
}

std::string ArrayString(const Array& array) {
  if (array.Dtype == Kind::Noth) return "noth.[]";
  std::string text = std::string(SpanKindName(array.Dtype)) + ".[";
  bool any = false;
  if (array.items) {
    for (const Value& v : *array.items) {
      std::string element = ArrayElementText(array.Dtype, v);
      if (array.Dtype == Kind::List || array.Dtype == Kind::Pair || array.Dtype == Kind::Span)
        continue;
      text += element + ", ";
      any = true;
    }
  }
  if (!any) return text + "]";
  text.resize(text.size() - 2);
  return text + "]";
}

std::string Stringify(const Interpreter& in, const Value& value) {
  switch (value.kind()) {
    case Kind::Int: return IntText(value.AsInt());
    case Kind::Float: return FloatText(value.AsFloat());
    case Kind::Str: return value.AsStr();
    case Kind::Arr: return ArrayString(value.AsArr());
    case Kind::List: return ListString(value.AsList(), in);
    case Kind::Pair: return PairString(value.AsPair(), in);
    case Kind::Bool: return value.AsBool() ? "true" : "false";
    case Kind::Byte: return "b." + std::to_string(value.AsByte());
    case Kind::Func: return "func." + value.AsFunc()->Name;
    case Kind::Id: return "id." + value.AsId().String();
    case Kind::Span: return StringSpan(in, value.AsSpan());
    default: return "Nothing";
  }
}

}  // namespace vkr
