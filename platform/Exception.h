#pragma once

#include <stdexcept>
#include <string>

/// The one base class of every failure the program raises. The message is UTF-8 text that the
/// standard error box shows as it stands.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
