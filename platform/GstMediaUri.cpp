/*
 * Turns a local path or a URL into the URI GStreamer opens, checking local files up front. Text
 * with a scheme is returned unchanged, but a file URL is first turned back into a path and
 * checked. A plain path is checked and then converted with gst_filename_to_uri.
 */
#include "platform/GstMediaUri.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <regex>

#include "platform/Exception.h"

namespace {

bool hasScheme(const std::string& text) {
  static const std::regex kScheme("^[A-Za-z][A-Za-z0-9+.-]*://");
  return std::regex_search(text, kScheme);
}

[[noreturn]] void throwSystemError(const std::string& path, int error) {
  throw Exception(path + ": " + g_strerror(error));
}

void checkReadableFile(const std::string& path) {
  // The file is opened for reading, not just stat'ed, so a permission problem fails here.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwSystemError(path, errno);
  struct stat info {};
  int statResult = ::fstat(fd, &info);
  // errno is saved before close(), which may overwrite it.
  int statError = errno;
  ::close(fd);
  if (statResult != 0) throwSystemError(path, statError);
  // A folder opens fine for reading, so it is refused explicitly.
  if (S_ISDIR(info.st_mode)) throwSystemError(path, EISDIR);
}

}  // namespace

std::string gstMediaUri(const std::string& pathOrUrl) {
  if (hasScheme(pathOrUrl)) {
    std::unique_ptr<gchar, decltype(&g_free)> scheme(gst_uri_get_protocol(pathOrUrl.c_str()), g_free);
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
      GError* error = nullptr;
      std::unique_ptr<gchar, decltype(&g_free)> path(
          g_filename_from_uri(pathOrUrl.c_str(), nullptr, &error), g_free);
      if (!path) {
        std::string message = pathOrUrl + ": " + error->message;
        g_error_free(error);
        throw Exception(message);
      }
      checkReadableFile(path.get());
    }
    // Other schemes, such as http, are not checked here and fail later in the pipeline.
    return pathOrUrl;
  }
  checkReadableFile(pathOrUrl);
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> uri(gst_filename_to_uri(pathOrUrl.c_str(), &error), g_free);
  if (!uri) {
    std::string message = pathOrUrl + ": " + error->message;
    g_error_free(error);
    throw Exception(message);
  }
  return uri.get();
}
