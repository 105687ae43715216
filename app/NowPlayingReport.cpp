#include "app/NowPlayingReport.h"

#include <chrono>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/HttpClient.h"
#include "platform/MediaPlayer.h"

namespace {

// Long enough for the finish request of the player's stop at exit to reach a server that
// answers; short enough that a silent one cannot hold up the exit noticeably.
constexpr std::chrono::seconds kShutdownGrace{2};

constexpr std::string_view kKeptPunctuation = "!$'()*-.@_";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isKept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kKeptPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string EncodeQueryValue(const std::string& text) {
  const std::string bytes = toCodePage(text.substr(0, text.find('\0')));
  std::string result;
  result.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (isKept(c)) {
      result += byte;
    } else if (c == ' ') {
      result += '+';
    } else {
      result += '%';
      result += kHexDigits[c >> 4];
      result += kHexDigits[c & 0x0F];
    }
  }
  return result;
}

NowPlayingReport::NowPlayingReport(HttpClient& client)
    : client_(client), sender_([this] { senderLoop(); }) {}

NowPlayingReport::~NowPlayingReport() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  const bool drained =
      changed_.wait_for(lock, kShutdownGrace, [this] { return queue_.empty() && !sending_; });
  lock.unlock();
  // An aborted client fails the request in progress and every queued one at once.
  if (!drained) client_.abort();
  sender_.join();
}

void NowPlayingReport::playStateChanged(int newState, bool enabled, const std::string& url,
                                        const std::string& password, MediaPlayer& mainPlayer) {
  if (!enabled) return;
  try {
    // The password is encoded like the song values: as typed, "&", "#" or a space in it would
    // split or break the request.
    std::string request = url;
    if (newState == MediaPlayer::kPlaying) {
      const std::shared_ptr<MediaItem> item = mainPlayer.currentMedia();
      item->setItemInfo("a", "b");
      const std::string title = item->getItemInfo("Title");
      const std::string artist = item->getItemInfo("Author");
      const std::string album = item->getItemInfo("Album");
      request += "?mode=regist&pass=" + EncodeQueryValue(password) +
                 "&title=" + EncodeQueryValue(title) + "&artist=" + EncodeQueryValue(artist) +
                 "&album=" + EncodeQueryValue(album);
    } else {
      request += "?mode=finish&pass=" + EncodeQueryValue(password);
    }
    send(std::move(request));
  } catch (...) {
    // The report is best effort: a failure never reaches the operator.
  }
}

void NowPlayingReport::send(std::string url) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(url));
  changed_.notify_all();
}

void NowPlayingReport::senderLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    const std::string url = std::move(queue_.front());
    queue_.pop_front();
    sending_ = true;
    lock.unlock();
    try {
      client_.get(url);
    } catch (...) {
      // Silent by design; the next event is reported as usual.
    }
    lock.lock();
    sending_ = false;
    changed_.notify_all();
  }
}
