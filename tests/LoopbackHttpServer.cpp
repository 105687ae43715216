#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackHttpServer::LoopbackHttpServer() : responder_([](const Request&) { return ok(); }) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialisation leaves sin_port at zero, so bind picks a free port; getsockname then
  // reads back which one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Any failure throws before the accept thread exists, so no thread is left running.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Connections are shut down under the lock, so each recv returns and each serving thread leaves.
// notify_all wakes threads waiting on a hold or on a nullopt answer. The accept thread is joined
// before threads_ because acceptLoop may still append to threads_ until it returns.
LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : connectionFds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  for (std::thread& thread : threads_) thread.join();
  ::close(listenFd_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::setResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void LoopbackHttpServer::holdAnswers(bool hold) {
  {
    std::lock_guard lock(mutex_);
    held_ = hold;
  }
  changed_.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The predicate is checked first, so requests that already arrived count. The result is false only
// if fewer than count are present when the limit runs out.
bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// Compares the target exactly and looks across all connections.
bool LoopbackHttpServer::waitForTarget(const std::string& target,
                                       std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    for (const Request& request : requests_) {
      if (request.target == target) return true;
    }
    return false;
  });
}

std::string LoopbackHttpServer::ok(const std::string& extraHeaders) {
  return status(200, "OK", extraHeaders);
}

// The body is always the two bytes "ok", matching Content-Length 2. extraHeaders go after the
// fixed headers and before the empty line, so each line must end in CR LF.
std::string LoopbackHttpServer::status(int code, const std::string& reason,
                                       const std::string& extraHeaders) {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason +
         "\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n" + extraHeaders + "\r\nok";
}

void LoopbackHttpServer::acceptLoop() {
  for (int connection = 1;; ++connection) {
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    std::lock_guard lock(mutex_);
    // stopping_ is checked under the lock: a connection accepted after the destructor's shutdown
    // loop would never be woken, so it is closed here instead.
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    connectionFds_.push_back(fd);
    threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

void LoopbackHttpServer::serve(int fd, int connection) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    // A request ends at the first empty line. Bytes after it stay in buffer as the start of the
    // next request, so pipelined requests are split correctly.
    const size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
      const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
      if (received <= 0) break;
      buffer.append(chunk, static_cast<size_t>(received));
      continue;
    }
    Request request{connection, buffer.substr(0, end + 4), ""};
    buffer.erase(0, end + 4);
    // The target lies between the first two spaces, so "GET /a/b HTTP/1.1" gives "/a/b". Without
    // two spaces the target stays empty.
    const size_t first = request.raw.find(' ');
    const size_t second = request.raw.find(' ', first + 1);
    if (first != std::string::npos && second != std::string::npos) {
      request.target = request.raw.substr(first + 1, second - first - 1);
    }
    // The request is recorded before the hold wait, so waitForRequests sees held requests.
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || stopping_; });
    // The responder runs with mutex_ held, so it must not call any method that locks it, such as
    // requests() or setResponder().
    const std::optional<std::string> answer = responder_(request);
    // A nullopt answer parks the thread until destruction; the stopping_ check then leaves before
    // answer is dereferenced.
    if (!answer) changed_.wait(lock, [&] { return stopping_; });
    if (stopping_) break;
    lock.unlock();
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a signal.
    if (::send(fd, answer->data(), answer->size(), MSG_NOSIGNAL) < 0) break;
    if (answer->find("Connection: close") != std::string::npos) break;
  }
  ::shutdown(fd, SHUT_RDWR);
  // The descriptor is removed and closed under one lock, so the destructor cannot shut down a
  // number that has since been reused.
  std::lock_guard lock(mutex_);
  // The descriptor is closed by whoever removes it, so shutdown() never hits a reused number.
  std::erase(connectionFds_, fd);
  ::close(fd);
}
