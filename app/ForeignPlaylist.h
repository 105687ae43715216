#pragma once

#include <string>
#include <vector>

/// The clips of another program's playlist, in order, as FileName values: local paths (relative
/// entries resolved against the playlist's folder, file URIs decoded to paths) and other URLs as
/// they stand. M3U and M3U8 (with or without #EXTINF, a byte-order mark, CR LF) are read as
/// bytes, so a .m3u in a legacy encoding keeps its raw path bytes; XSPF is read when the file is
/// XML. `playlistPath` is where the bytes came from. Throws Exception on an XSPF that is not
/// well-formed.
std::vector<std::string> readForeignPlaylist(const std::string& bytes,
                                             const std::string& playlistPath);
