/*
 * Fetches a page over plain HTTP with libcurl for the HttpClient interface. The constructor sets
 * up one easy handle, so its in-memory cookies carry from one get() to the next. get() adds that
 * handle to the multi handle, run() drives it until curl reports it done, and get() removes it
 * again. abort() sets a flag that lasts for the client's life and wakes run()'s poll, so the
 * transfer under way and every later get() fail.
 */
#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/HttpClient.h"

namespace {

constexpr std::string_view kHttpScheme = "http://";
constexpr long kPollLimitMs = 1000;  // curl's own timers wake the loop sooner when due

bool isHttpUrl(const std::string& url) {
  if (url.size() < kHttpScheme.size()) return false;
  for (size_t i = 0; i < kHttpScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHttpScheme[i]) return false;
  }
  return true;
}

size_t appendBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  // Returning the full byte count tells curl that all was taken; any other count would end the
  // transfer with an error.
  return size * count;
}

// One easy handle (the cookie engine lives there) driven through a multi handle (the connection
// cache lives there), so that abort() can wake a transfer that waits on a silent server.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(const HttpLimits& limits) {
    static std::once_flag once;
    // libcurl's global setup runs once per process, when the first client is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    // Our own headers replace curl's Accept and User-Agent and come after Host and Cookie.
    for (const char* header : {"Content-Type: text/html", "Accept: text/html, */*",
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)"}) {
      headers_ = curl_slist_append(headers_, header);
    }
    // A failed setup frees what was made before throwing, because the destructor never runs for an
    // object whose constructor threw.
    if (easy_ == nullptr || multi_ == nullptr || headers_ == nullptr) {
      release();
      throw HttpError("The HTTP client could not be set up");
    }
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http");
    // Redirects are not followed, so a 3xx answer ends in get()'s status error.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // cookie engine on, memory only
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");        // direct, whatever the environment says
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
  }

  ~CurlHttpClient() override { release(); }

  std::string get(const std::string& url) override {
    if (!isHttpUrl(url)) throw HttpError("Only http URLs can be requested");
    if (aborted_) throw HttpError("The HTTP client has been stopped");
    body_.clear();
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      throw HttpError("The HTTP request could not be started");
    }
    const CURLcode result = run();
    // The easy handle has to leave the multi handle before the next get() can add it again.
    curl_multi_remove_handle(multi_, easy_);
    // An abort seen here outranks curl's own result, so a stopped transfer reads as stopped rather
    // than as a curl error.
    if (aborted_) throw HttpError("The HTTP client has been stopped");
    if (result != CURLE_OK) throw HttpError(curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      throw HttpError("The server answered with status " + std::to_string(status));
    }
    // The body is moved out; the next get() clears body_ before it is written again.
    return std::move(body_);
  }

  void abort() override {
    aborted_ = true;
    curl_multi_wakeup(multi_);
  }

 private:
  // Drives the transfer to its end, or until abort() is called.
  CURLcode run() {
    while (!aborted_) {
      int running = 0;
      const CURLMcode performed = curl_multi_perform(multi_, &running);
      // A failure of the multi handle reaches get() as curl's init-failure message.
      if (performed != CURLM_OK) return CURLE_FAILED_INIT;
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        // A finished transfer's result is returned at once; other messages are skipped.
        if (message->msg == CURLMSG_DONE) return message->data.result;
      }
      curl_multi_poll(multi_, nullptr, 0, kPollLimitMs, nullptr);
    }
    return CURLE_ABORTED_BY_CALLBACK;
  }

  void release() {
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string body_;
  std::atomic<bool> aborted_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> createHttpClient(const HttpLimits& limits) {
  return std::make_unique<CurlHttpClient>(limits);
}
