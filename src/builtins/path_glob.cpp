// File-name patterns: a matcher over UTF-8 names and a directory walk.
#include "builtins/path_glob.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace vkr {
namespace {

// Decodes the UTF-8 character at the front of `s`; a bad byte reads as itself, one byte long,
// and sets `bad`.
char32_t FrontChar(std::string_view s, size_t* length, bool* bad = nullptr) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  int more = b0 < 0x80             ? 0
             : (b0 & 0xE0) == 0xC0 ? 1
             : (b0 & 0xF0) == 0xE0 ? 2
             : (b0 & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (more > 0 && s.size() > static_cast<size_t>(more)) {
    char32_t c = b0 & (0x3F >> more);
    bool ok = true;
    for (int i = 1; i <= more && ok; ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    if (ok) {
      *length = static_cast<size_t>(more) + 1;
      return c;
    }
  }
  *length = 1;
  if (bad) *bad = more != 0;
  return b0;
}

// A pattern is cut into chunks, each an optional run of stars followed by text without a star
// outside a class.
struct Chunk {
  bool star = false;
  std::string_view text;
};

Chunk NextChunk(std::string_view* pattern) {
  Chunk chunk;
  std::string_view p = *pattern;
  while (!p.empty() && p[0] == '*') {
    p.remove_prefix(1);
    chunk.star = true;
  }
  bool in_class = false;
  size_t i = 0;
  for (; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 < p.size()) ++i;
    } else if (c == '[') {
      in_class = true;
    } else if (c == ']') {
      in_class = false;
    } else if (c == '*' && !in_class) {
      break;
    }
  }
  chunk.text = p.substr(0, i);
  *pattern = p.substr(i);
  return chunk;
}

// One class member character, "\" escapes included; nullopt when the class is malformed here.
std::optional<char32_t> ClassChar(std::string_view* chunk) {
  std::string_view& c = *chunk;
  if (c.empty() || c[0] == '-' || c[0] == ']') return std::nullopt;
  if (c[0] == '\\') {
    c.remove_prefix(1);
    if (c.empty()) return std::nullopt;
  }
  size_t length = 0;
  bool bad = false;
  char32_t r = FrontChar(c, &length, &bad);
  c.remove_prefix(length);
  if (bad || c.empty()) return std::nullopt;  // a class needs its closing bracket after this
  return r;
}

enum class ChunkMatch { kMatch, kNoMatch, kBadPattern };

// Matches the chunk's text at the front of `s`, leaving the rest of `s` on a match. After a
// mismatch the rest of the chunk is still read, so malformed patterns are always found.
ChunkMatch MatchChunk(std::string_view chunk, std::string_view* s_in) {
  std::string_view s = *s_in;
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    if (chunk[0] == '[') {
      char32_t r = 0;
      if (!failed) {
        size_t length = 0;
        r = FrontChar(s, &length);
        s.remove_prefix(length);
      }
      chunk.remove_prefix(1);
      bool negated = false;
      if (!chunk.empty() && chunk[0] == '^') {
        negated = true;
        chunk.remove_prefix(1);
      }
      bool match = false;
      int ranges = 0;
      for (;;) {
        if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
          chunk.remove_prefix(1);
          break;
        }
        std::optional<char32_t> lo = ClassChar(&chunk);
        if (!lo) return ChunkMatch::kBadPattern;
        char32_t hi = *lo;
        if (chunk[0] == '-') {
          chunk.remove_prefix(1);
          std::optional<char32_t> end = ClassChar(&chunk);
          if (!end) return ChunkMatch::kBadPattern;
          hi = *end;
        }
        if (*lo <= r && r <= hi) match = true;
        ++ranges;
      }
      if (match == negated) failed = true;
    } else if (chunk[0] == '?') {
      if (!failed) {
        if (s[0] == '/') failed = true;
        size_t length = 0;
        FrontChar(s, &length);
        s.remove_prefix(length);
      }
      chunk.remove_prefix(1);
    } else {
      if (chunk[0] == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) return ChunkMatch::kBadPattern;
      }
      if (!failed) {
        if (chunk[0] != s[0]) failed = true;
        s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  if (failed) return ChunkMatch::kNoMatch;
  *s_in = s;
  return ChunkMatch::kMatch;
}

bool HasMeta(std::string_view path) { return path.find_first_of("*?[\\") != std::string::npos; }

bool Exists(const std::string& path, bool follow, bool* is_dir = nullptr) {
  struct stat info;
  int r = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (r != 0) return false;
  if (is_dir) *is_dir = S_ISDIR(info.st_mode);
  return true;
}

std::vector<std::string> SortedNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return CleanPath(dir.empty() ? name : dir + "/" + name);
}

// Adds the entries of `dir` whose names match the pattern.
bool GlobIn(const std::string& dir, std::string_view pattern, std::vector<std::string>* out) {
  bool is_dir = false;
  if (!Exists(dir, /*follow=*/true, &is_dir) || !is_dir) return true;
  for (const std::string& name : SortedNames(dir)) {
    GlobMatchResult m = GlobMatch(pattern, name);
    if (m.bad_pattern) return false;
    if (m.matched) out->push_back(JoinPath(dir, name));
  }
  return true;
}

bool GlobInto(const std::string& pattern, std::vector<std::string>* out) {
  if (!HasMeta(pattern)) {
    if (Exists(pattern, /*follow=*/false)) out->push_back(pattern);
    return true;
  }
  const size_t slash = pattern.rfind('/');
  // The directory part without its final "/" (the root keeps it), "." when there is none.
  const std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0               ? std::string("/")
                                                     : pattern.substr(0, slash);
  const std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (!HasMeta(dir)) return GlobIn(dir, file, out);
  if (dir == pattern) return false;
  std::vector<std::string> dirs;
  if (!GlobInto(dir, &dirs)) return false;
  for (const std::string& d : dirs) {
    if (!GlobIn(d, file, out)) return false;
  }
  return true;
}

}  // namespace

GlobMatchResult GlobMatch(std::string_view pattern, std::string_view name) {
  GlobMatchResult result;
  while (!pattern.empty()) {
    Chunk chunk = NextChunk(&pattern);
    if (chunk.star && chunk.text.empty()) {
      // A final star takes the rest of the name, unless that crosses a directory.
      result.matched = name.find('/') == std::string::npos;
      return result;
    }
    std::string_view rest = name;
    ChunkMatch m = MatchChunk(chunk.text, &rest);
    if (m == ChunkMatch::kMatch && (rest.empty() || !pattern.empty())) {
      name = rest;
      continue;
    }
    if (m == ChunkMatch::kBadPattern) {
      result.bad_pattern = true;
      return result;
    }
    bool advanced = false;
    if (chunk.star) {
      // Let the star take one more character each time, never a "/".
      for (size_t i = 0; i < name.size() && name[i] != '/' && !advanced; ++i) {
        std::string_view tail = name.substr(i + 1);
        m = MatchChunk(chunk.text, &tail);
        if (m == ChunkMatch::kMatch) {
          if (pattern.empty() && !tail.empty()) continue;
          name = tail;
          advanced = true;
        } else if (m == ChunkMatch::kBadPattern) {
          result.bad_pattern = true;
          return result;
        }
      }
    }
    if (advanced) continue;
    // No match: the rest of the pattern must still be well formed.
    while (!pattern.empty()) {
      std::string_view empty;
      if (MatchChunk(NextChunk(&pattern).text, &empty) == ChunkMatch::kBadPattern) {
        result.bad_pattern = true;
        return result;
      }
    }
    return result;
  }
  result.matched = name.empty();
  return result;
}

GlobResult Glob(const std::string& pattern) {
  GlobResult result;
  // A malformed pattern is refused even where no file would be looked at.
  if (GlobMatch(pattern, "").bad_pattern || !GlobInto(pattern, &result.paths)) {
    result.paths.clear();
    result.bad_pattern = true;
  }
  return result;
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace vkr
