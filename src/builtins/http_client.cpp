// The HTTP client of rget and rpost, over libcurl, which is loaded by the first request.
#include "builtins/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/format.h"
#include "base/messages.h"
#include "builtins/shared_library.h"

namespace vkr {
namespace {

// The libcurl functions the client calls. The library and the dozens of libraries it depends
// on are loaded only when a script makes a request, so that scripts which never do start fast.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  std::string error;  // why the library is unusable; empty when every function was found

  bool Usable() const { return error.empty(); }
};

CurlApi LoadCurl() {
  static SharedLibrary library("libcurl.so.4");
  CurlApi api;
  bool found = library.Find("curl_global_init", &api.global_init) &&
               library.Find("curl_easy_init", &api.easy_init) &&
               library.Find("curl_easy_setopt", &api.easy_setopt) &&
               library.Find("curl_easy_perform", &api.easy_perform) &&
               library.Find("curl_easy_getinfo", &api.easy_getinfo) &&
               library.Find("curl_easy_strerror", &api.easy_strerror) &&
               library.Find("curl_easy_cleanup", &api.easy_cleanup) &&
               library.Find("curl_slist_append", &api.slist_append) &&
               library.Find("curl_slist_free_all", &api.slist_free_all);
  if (!found) {
    api.error = library.Error();
    return api;
  }
  // Global set-up is not thread-safe in libcurl; it runs here, once, under the guard of the
  // static below.
  api.global_init(CURL_GLOBAL_DEFAULT);
  return api;
}

// A message of the catalogue with its "%s" places filled in order.
std::string FillIn(const char* pattern, const char* first, const char* second = "") {
  std::string text;
  const char* fills[] = {first, second};
  int next = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && next < 2) {
      text += fills[next++];
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

// Requests run on worker threads too; the first to get here loads the library, the others wait.
const CurlApi& Curl() {
  static const CurlApi api = LoadCurl();
  return api;
}

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { Curl().easy_cleanup(curl); }
};
struct HeadersDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};

// A time limit in seconds from the environment: 0 means none.
struct TimeLimit {
  const char* variable;
  double seconds;
  std::string error;  // set when the variable holds no number of seconds
};

TimeLimit ReadTimeLimit(const char* variable, double default_seconds) {
  TimeLimit limit{variable, default_seconds, ""};
  const char* text = std::getenv(variable);
  if (!text) return limit;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  const bool blank_end =
      end && std::string_view(end).find_first_not_of(" \t") == std::string_view::npos;
  if (end == text || !blank_end || !(seconds >= 0) || !std::isfinite(seconds)) {
    limit.error = FillIn(msg::kBadTimeout, variable, text);
  } else {
    limit.seconds = seconds;
  }
  return limit;
}

// Milliseconds for the library, at least 1 for a small non-zero limit.
long Milliseconds(double seconds) {
  const double ms = std::ceil(seconds * 1000);
  return ms > static_cast<double>(LONG_MAX) ? LONG_MAX : std::max(1L, static_cast<long>(ms));
}

// Seconds as written in a report: "10", "0.5".
std::string SecondsText(double seconds) { return Format("%g", seconds); }

// The report of a request that ran out of time: the connect time-out when no connection was
// made, else the total one.
std::string TimedOut(const CurlApi& api, CURL* c, const TimeLimit& connect,
                     const TimeLimit& total) {
  curl_off_t connected_at = 0;
  api.easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_at);
  const bool never_connected = connected_at == 0 && connect.seconds > 0;
  if (never_connected || total.seconds == 0) {
    return FillIn(msg::kConnectTimedOut, SecondsText(connect.seconds).c_str());
  }
  return FillIn(msg::kRequestTimedOut, SecondsText(total.seconds).c_str());
}

HttpAnswer Perform(const std::string& url, const std::string* content_type,
                   const std::string* body) {
  const CurlApi& api = Curl();
  HttpAnswer answer;
  if (!api.Usable()) {
    answer.error = api.error;
    return answer;
  }
  const TimeLimit connect = ReadTimeLimit("VELKARO_CONNECT_TIMEOUT", 10);
  const TimeLimit total = ReadTimeLimit("VELKARO_HTTP_TIMEOUT", 300);
  for (const TimeLimit* limit : {&connect, &total}) {
    if (!limit->error.empty()) {
      answer.error = limit->error;
      return answer;
    }
  }
  std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init());
  if (!curl) {
    answer.error = api.easy_strerror(CURLE_FAILED_INIT);
    return answer;
  }
  char detail[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);         // requests run on worker threads too
  api.easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // any encoding the library can undo
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  // The library reads a connect time-out of 0 as its own default, so "none" is a limit beyond
  // any wait; a total time-out of 0 is none to the library too.
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                  connect.seconds > 0 ? Milliseconds(connect.seconds) : LONG_MAX);
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, total.seconds > 0 ? Milliseconds(total.seconds) : 0L);
  std::unique_ptr<curl_slist, HeadersDeleter> headers;
  if (body) {
    std::string header = "Content-Type: " + *content_type;
    headers.reset(api.slist_append(nullptr, header.c_str()));
    // No "Expect: 100-continue" round trip before large bodies.
    headers.reset(api.slist_append(headers.release(), "Expect:"));
    api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(c, CURLOPT_POST, 1L);
    api.easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode code = api.easy_perform(c);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    answer.body.clear();
    answer.error = TimedOut(api, c, connect, total);
    return answer;
  }
  if (code != CURLE_OK) {
    answer.body.clear();
    answer.error = detail[0] ? detail : api.easy_strerror(code);
    return answer;
  }
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace

HttpAnswer HttpGet(const std::string& url) { return Perform(url, nullptr, nullptr); }

HttpAnswer HttpPost(const std::string& url, const std::string& content_type,
                    const std::string& body) {
  return Perform(url, &content_type, &body);
}

}  // namespace vkr
