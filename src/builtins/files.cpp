// File, directory and network built-ins: read, write, remove, isdir, mkdir, chdir, glob, stats,
// rget, rpost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/format.h"
#include "base/messages.h"
#include "builtins/catalogue.h"
#include "builtins/file_io.h"
#include "builtins/http_client.h"
#include "builtins/os_error.h"
#include "builtins/path_glob.h"
#include "engine/containers.h"
#include "engine/family_turn.h"
#include "engine/settings.h"
#include "json/json_values.h"
#include "value/span.h"

namespace vkr {
namespace {

// Every built-in here takes a str path (or URL) first.
Result CheckPath(Interpreter& in, const Action& a, int count) {
  VKR_TRY(in.CheckArgN(a, count, count));
  return in.CheckDtype(a, 0, {Kind::Str});
}

Result Read(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  std::string bytes, error;
  bool read;
  {
    BlockingSection wait(in);  // a file may be slow to read (a pipe, a network mount)
    read = ReadWholeFile(path, &bytes, &error);
  }
  if (!read) return in.Error(a, error, msg::kFile);
  in.Save(a.target_sym, Value(ByteSpan(bytes)));
  return Result::Ok;
}

// Writes all the bytes to the open file; gives the OS message naming `path`, or "".
std::string WriteAll(int fd, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return OsError("write", path, errno);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return "";
}

// Creates or truncates the file (permission bits 0666 before the mask) and writes the bytes in
// place: for what is not a regular file (a device, a pipe) and for a file that may be written
// in a folder that may not be.
std::string WriteInPlace(const std::string& path, std::string_view bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OsError("open", path, errno);
  std::string error = WriteAll(fd, path, bytes);
  if (::close(fd) != 0 && errno != EINTR && error.empty()) error = OsError("close", path, errno);
  return error;
}

// A temporary file beside the target, created new (permission bits 0666 before the mask) with a
// name no other writer of this process or another uses; -1 with errno on failure.
int CreateBeside(const std::string& target, std::string* temp) {
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int tries = 0; tries < 100; ++tries) {
    *temp = folder + "." + base + ".vkr-" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1)) + ".tmp";
    int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  return -1;
}

// Replaces the file as one step: the bytes go to a temporary file in the same folder, which is
// flushed to the disk and then renamed over the target, so a full disk or a process killed
// midway leaves the old content whole. A file that existed keeps its permission bits; a link
// to a file has the file it names replaced, not the link.
std::string WriteFile(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat facts {};
  bool existed = ::stat(path.c_str(), &facts) == 0;
  if (existed && !S_ISREG(facts.st_mode)) return WriteInPlace(path, bytes);
  if (existed) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
      }
    }
  }
  std::string temp;
  int fd = CreateBeside(target, &temp);
  if (fd < 0) {
    if (existed && (errno == EACCES || errno == EPERM)) return WriteInPlace(path, bytes);
    return OsError("open", path, errno);
  }
  std::string error = WriteAll(fd, path, bytes);
  if (error.empty() && existed && ::fchmod(fd, facts.st_mode & 07777) != 0) {
    error = OsError("chmod", path, errno);
  }
  if (error.empty() && ::fsync(fd) != 0) error = OsError("write", path, errno);
  if (::close(fd) != 0 && errno != EINTR && error.empty()) error = OsError("write", path, errno);
  if (error.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = OsError("rename", path, errno);
  }
  if (!error.empty()) ::unlink(temp.c_str());
  return error;
}

Result Write(Interpreter& in, const Action& a) {
  // Safe mode refuses every write, before any other check.
  if (SafeMode()) return in.Error(a, msg::kSafeModeWrite, msg::kPermission);
  VKR_TRY(CheckPath(in, a, 2));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Span, Kind::Str}));
  Value content = in.GetAny(a.operand_syms[1]);
  std::string bytes;
  if (content.Is(Kind::Str)) {
    bytes = content.AsStr();
  } else if (content.AsSpan().Dtype == Kind::Byte) {
    bytes = SpanBytes(content.AsSpan());
  } else {
    return Result::Ok;  // a span of anything but bytes leaves the file alone
  }
  const std::string path = in.NamedStr(a.operand_syms[0]);
  std::string error;
  {
    BlockingSection wait(in);
    error = WriteFile(path, bytes);
  }
  if (!error.empty()) return in.Error(a, error, msg::kSys);
  return Result::Ok;
}

// Removes a file, or else an empty directory. When both fail, the directory's reason is the one
// told, unless the path is no directory at all.
Result Remove(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  if (::unlink(path.c_str()) == 0) return Result::Ok;
  int err = errno;
  if (::rmdir(path.c_str()) == 0) return Result::Ok;
  if (errno != ENOTDIR) err = errno;
  return in.Error(a, OsError("remove", path, err), msg::kSys);
}

Result IsDir(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return in.Error(a, OsError("stat", path, errno), msg::kSys);
  in.Save(a.target_sym, Value(static_cast<bool>(S_ISDIR(info.st_mode))));
  return Result::Ok;
}

// Makes the directory and its missing parents; a directory already there is no failure.
std::string MakeDirs(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? "" : OsError("mkdir", path, ENOTDIR);
  }
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;  // trailing slashes
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;  // the last element
  if (start > 1) {
    std::string error = MakeDirs(path.substr(0, start - 1));
    if (!error.empty()) return error;
  }
  if (::mkdir(path.c_str(), 0777) != 0) {
    int err = errno;
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
    return OsError("mkdir", path, err);
  }
  return "";
}

Result MkDir(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  std::string error = MakeDirs(in.NamedStr(a.operand_syms[0]));
  if (!error.empty()) return in.Error(a, error, msg::kSys);
  return Result::Ok;
}

Result ChDir(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  if (::chdir(path.c_str()) != 0) return in.Error(a, OsError("chdir", path, errno), msg::kSys);
  return Result::Ok;
}

Result GlobFiles(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  GlobResult found = Glob(in.NamedStr(a.operand_syms[0]));
  if (found.bad_pattern) return in.Error(a, msg::kBadPattern, msg::kSys);
  List paths;
  for (std::string& path : found.paths) ListAppend(paths, in, Value::FromText(std::move(path)));
  in.Save(a.target_sym, Value(std::move(paths)));
  return Result::Ok;
}

// The last element of a path, trailing slashes ignored ("/" stays "/").
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && path.size() > 1) path.erase(0, slash + 1);
  return path;
}

// "YYYY/MM/DD hh:mm:ss" in local time.
std::string LocalDate(time_t seconds) {
  struct tm local;
  if (!::localtime_r(&seconds, &local)) return "";
  return Format("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

Result Stats(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string path = in.NamedStr(a.operand_syms[0]);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return in.Error(a, OsError("stat", path, errno), msg::kSys);
  Pair facts = Pair::New();
  auto add = [&](const char* key, Value value) {
    PairAppend(facts, in, std::move(value), Value::FromText(key));
  };
  add("name", Value::FromText(BaseName(path)));
  add("is_dir", Value(static_cast<bool>(S_ISDIR(info.st_mode))));
  add("size", Value(Int(static_cast<int64_t>(info.st_size))));
  add("mod_time", Value(Int(static_cast<int64_t>(info.st_mtime))));
  add("mod_date", Value::FromText(LocalDate(info.st_mtime)));
  in.Save(a.target_sym, Value(std::move(facts)));
  return Result::Ok;
}

// The answer as a pair: "code" the status, "body" the body's bytes as a str.
Result SaveAnswer(Interpreter& in, const Action& a, HttpAnswer answer) {
  if (!answer.ok()) return in.Error(a, answer.error, msg::kSys);
  Pair result = Pair::New();
  PairAppend(result, in, Value(Int(static_cast<int64_t>(answer.status))), Value::FromText("code"));
  PairAppend(result, in, Value::FromText(std::move(answer.body)), Value::FromText("body"));
  in.Save(a.target_sym, Value(std::move(result)));
  return Result::Ok;
}

Result Rget(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 1));
  const std::string url = in.NamedStr(a.operand_syms[0]);
  HttpAnswer answer;
  {
    BlockingSection wait(in);
    answer = HttpGet(url);
  }
  return SaveAnswer(in, a, std::move(answer));
}

Result Rpost(Interpreter& in, const Action& a) {
  VKR_TRY(CheckPath(in, a, 2));
  VKR_TRY(in.CheckDtype(a, 1, {Kind::Pair}));
  JsonConversion json = PairToJson(in, in.NamedPair(a.operand_syms[1]));
  if (!json.ok()) return in.Error(a, json.error, msg::kJson);
  JsonWriteResult body = WriteJson(json.node, NonFiniteDoubles::kFail);
  if (!body.ok()) return in.Error(a, body.error, msg::kJson);
  const std::string url = in.NamedStr(a.operand_syms[0]);
  HttpAnswer answer;
  {
    BlockingSection wait(in);
    answer = HttpPost(url, "application/json", body.text);
  }
  return SaveAnswer(in, a, std::move(answer));
}

}  // namespace

void RegisterFileBuiltins(BuiltinRegistry& r) {
  r.Add("read", Read);
  r.Add("write", Write);
  r.Add("remove", Remove);
  r.Add("isdir", IsDir);
  r.Add("mkdir", MkDir);
  r.Add("chdir", ChDir);
  r.Add("glob", GlobFiles);
  r.Add("stats", Stats);
  r.Add("rget", Rget);
  r.Add("rpost", Rpost);
}

}  // namespace vkr
