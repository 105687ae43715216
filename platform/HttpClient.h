#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/Exception.h"

/// A failed request: no connection, a refused scheme, a redirect, a status that is not a
/// success, a broken transfer, an expired limit or an aborted client.
class HttpError : public Exception {
 public:
  using Exception::Exception;
};

/// An HTTP/1.1 client for plain http URLs. It keeps one open connection and an in-memory cookie
/// store between requests. Abstract so that callers can be tested without a network.
class HttpClient {
 public:
  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  virtual ~HttpClient() = default;

  /// Sends one GET of `url`, an absolute http URL sent as it stands, and returns the body of the
  /// answer. Throws HttpError on any failure, and before anything is sent when the scheme is not
  /// http. Redirects are not followed; they fail like any status outside 200 to 299.
  /// Call from one thread at a time.
  virtual std::string get(const std::string& url) = 0;

  /// Makes a get() in progress on another thread fail at once, and every later get() too.
  /// Safe to call from any thread.
  virtual void abort() = 0;
};

/// Bounds on one request: the connection attempt, and the whole exchange from start to end.
struct HttpLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds total;
};

/// The client on libcurl. It sends "Content-Type: text/html", "Accept: text/html, */*" and
/// "User-Agent: Mozilla/3.0 (compatible; Indy Library)" beside "Host" and any cookies, and uses
/// no proxy.
std::unique_ptr<HttpClient> createHttpClient(const HttpLimits& limits);
