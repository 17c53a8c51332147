// The HTTP client of rget and rpost, over libcurl.
#include "builtins/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vkr {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeadersDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpAnswer Perform(const std::string& url, const std::string* content_type,
                   const std::string* body) {
  GlobalInit();
  HttpAnswer answer;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    answer.error = curl_easy_strerror(CURLE_FAILED_INIT);
    return answer;
  }
  char detail[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // requests run on worker threads too
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // any encoding the library can undo
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
  std::unique_ptr<curl_slist, HeadersDeleter> headers;
  if (body) {
    std::string header = "Content-Type: " + *content_type;
    headers.reset(curl_slist_append(nullptr, header.c_str()));
    // No "Expect: 100-continue" round trip before large bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    answer.body.clear();
    answer.error = detail[0] ? detail : curl_easy_strerror(code);
    return answer;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace

HttpAnswer HttpGet(const std::string& url) { return Perform(url, nullptr, nullptr); }

HttpAnswer HttpPost(const std::string& url, const std::string& content_type,
                    const std::string& body) {
  return Perform(url, &content_type, &body);
}

}  // namespace vkr
