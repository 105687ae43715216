#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// Media files made at test time with GStreamer, written into a given folder. Each function
/// returns the new file's path and throws std::runtime_error when GStreamer fails.

struct FixtureTags {
  std::string title;
  std::string artist;
  std::string album;
  std::optional<double> trackGain = std::nullopt;  ///< ReplayGain track gain in dB
};

/// An Ogg Vorbis clip of about `seconds` with the given tags (empty ones left out).
std::filesystem::path makeTaggedClip(const std::filesystem::path& folder, const std::string& fileName,
                                     const FixtureTags& tags, double seconds);

/// "tagged.ogg": Ogg Vorbis, about 2 s, title "曲目", artist "アーティスト", album "Album 1".
std::filesystem::path makeTaggedOgg(const std::filesystem::path& folder);

/// "untagged.wav": a WAV of 1 s without tags.
std::filesystem::path makeUntaggedWav(const std::filesystem::path& folder);

/// "not-media.ogg": bytes that no container or decoder takes, under a media file's name.
std::filesystem::path makeNonMediaFile(const std::filesystem::path& folder);

/// "video.ogg": Ogg Theora picture with Vorbis sound, about 1 s.
std::filesystem::path makeVideoClip(const std::filesystem::path& folder);

/// "picture.ogg": Ogg Theora picture without sound, about 1 s.
std::filesystem::path makePictureOnlyClip(const std::filesystem::path& folder);

/// A WAV of 32-bit float samples, `channels` interleaved at `rate`, written as given.
std::filesystem::path makeFloatWav(const std::filesystem::path& folder, const std::string& fileName, int rate,
                                   int channels, const std::vector<float>& samples);
