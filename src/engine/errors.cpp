// Error reports, the last-error record, and the operand count and kind checks.
#include "engine/errors.h"

#include <mutex>

#include "base/format.h"
#include "base/messages.h"
#include "engine/interpreter.h"
#include "engine/output.h"

namespace vkr {
namespace {

// One lock for the process-wide record, so reads and writes from different interpreters' threads
// never interleave.
std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}
// Allocated once and never deleted, so the record is still usable however late in process exit an
// error is written.
LastError& Record() {
  static LastError* record = new LastError();
  return *record;
}

// Erases only the '\r' of each "\r\n" and keeps the '\n', e.g. "a\r\nb" becomes "a\nb"; `at` then
// sits on the kept '\n', so the next search starts past the erased pair.
std::string ReplaceCrLf(std::string text) {
  size_t at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

}  // namespace

// Hands back a copy taken under the lock, so later writes by other threads cannot change what the
// caller holds.
LastError ReadLastError() {
  std::lock_guard guard(RecordLock());
  return Record();
}

void WriteLastError(const LastError& record) {
  std::lock_guard guard(RecordLock());
  Record() = record;
}

void ClearLastErrorMessage() {
  std::lock_guard guard(RecordLock());
  Record().type.clear();
  Record().message.clear();
}

// The printed report is skipped when errors are ignored, but the error source and the last-error
// record are still set. Every path returns Failed. The line is shown as N + 1, or 0 for an action
// without a source.
Result Interpreter::Error(const Action& action, std::string_view message, std::string_view type) {
  if (!IgnoreErr) {
    std::string source = action.Source ? ReplaceCrLf(action.Source->Source) : std::string();
    long long line = action.Source ? action.Source->N + 1 : 0;
    std::string report;
    report.reserve(message.size() + source.size() + 80);
    report.append(msg::kReportMessage).append(message);
    report.append(msg::kReportLocation).append(std::to_string(line));
    report.append(msg::kReportAction).append(action.Type);
    report.append(msg::kReportType).append(type);
    report.append(msg::kReportLine).append(source).append("\n");
    Out(report);
  }
  if (action.Source) ErrSource = action.Source;
  WriteLastError(LastError{std::string(type), std::string(message), action.Type});
  return Result::Failed;
}

// Equal bounds demand exactly that count, and a `most` of -1 sets no upper bound. Otherwise the
// range is inclusive: with least 1 and most 3, four operands fail.
Result Interpreter::CheckArgN(const Action& action, int least, int most) {
  const int n = static_cast<int>(action.operand_syms.size());
  if (least == most) {
    if (n == least) return Result::Ok;
    return Error(action, Format(msg::kArgCountExact, n, least), msg::kArgCount);
  }
  if (most == -1) {
    if (n >= least) return Result::Ok;
    return Error(action, Format(msg::kArgCountAtLeast, n, least), msg::kArgCount);
  }
  if (n >= least && n <= most) return Result::Ok;
  return Error(action, Format(msg::kArgCountBetween, n, least, most), msg::kArgCount);
}

// A position past the operands reads as noth, so listing Kind::Noth makes that operand optional.
// The report lists the kinds allowed, e.g. ["int", "float"], and uses an empty name when the
// action has no variable name there.
Result Interpreter::CheckDtype(const Action& action, size_t position,
                               std::initializer_list<Kind> allowed) {
  const Value* operand =
      position < action.operand_syms.size() ? Operand(action, position) : nullptr;
  const Kind kind = operand ? operand->kind() : Kind::Noth;
  for (Kind k : allowed) {
    if (k == kind) return Result::Ok;
  }
  std::string names = "[";
  for (Kind k : allowed) {
    if (names.size() > 1) names += ", ";
    names += '"';
    names += KindName(k);
    names += '"';
  }
  names += "]";
  std::string name = position < action.Variables.size() ? action.Variables[position] : "";
  return Error(action,
               Format(msg::kArgKind, static_cast<int>(position), name.c_str(), KindName(kind),
                      names.c_str()),
               msg::kArgType);
}

}  // namespace vkr
