#pragma once

#include <string>

/// The URI GStreamer opens for a local path or an http, https or file URL. A local file that is
/// missing, unreadable or a folder throws Exception("<path>: <the system's text>"), so that the
/// caller sees the failure at once instead of from a pipeline later.
std::string gstMediaUri(const std::string& pathOrUrl);
