/*
 * Keeps the lines in a vector and routes every change through changed(), which calls the handler
 * only while no SuspendNotify is alive. Index checks run before anything is touched, so a rejected
 * index leaves both the lines and the handler alone. Lookups walk the lines front to back and
 * compare with sameText, which tries identical bytes first, then ASCII case folding, then a
 * case-insensitive compare of the decoded UTF-8.
 */
#include "components/NotifyStringList.h"

#include <QString>
#include <algorithm>
#include <optional>

EStringListError::EStringListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

const std::string& NotifyStringList::at(int index) const {
  checkIndex(index);
  return lines_[index];
}

void NotifyStringList::add(std::string line) {
  lines_.push_back(std::move(line));
  changed();
}

void NotifyStringList::set(int index, std::string line) {
  checkIndex(index);
  lines_[index] = std::move(line);
  changed();
}

void NotifyStringList::remove(int index) {
  checkIndex(index);
  lines_.erase(lines_.begin() + index);
  changed();
}

void NotifyStringList::clear() {
  if (lines_.empty()) return;
  lines_.clear();
  changed();
}

void NotifyStringList::assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  changed();
}

int NotifyStringList::indexOf(std::string_view text) const {
  for (int i = 0; i < count(); ++i) {
    if (sameText(lines_[i], text)) return i;
  }
  return -1;
}

int NotifyStringList::indexOfName(std::string_view name) const {
  for (int i = 0; i < count(); ++i) {
    if (sameText(nameOf(lines_[i]), name)) return i;
  }
  return -1;
}

// A leading "=" counts as part of the name, so "=x" has the name "=x" rather than an empty one.
// "a=b=c" gives the name "a" and the value "b=c".
std::string_view NotifyStringList::nameOf(std::string_view line) {
  auto at = line.find('=');
  if (at == std::string_view::npos || at == 0) return line;
  return line.substr(0, at);
}

std::string_view NotifyStringList::valueOf(std::string_view line) {
  auto at = line.find('=');
  if (at == std::string_view::npos) return {};
  return line.substr(at + 1);
}

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

/// The text as UTF-16, or empty when the bytes are not valid UTF-8: replacement characters would
/// make different byte sequences look equal.
std::optional<QString> decodeUtf8(std::string_view text) {
  QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QByteArray back = decoded.toUtf8();
  // Invalid bytes decode to replacement characters and re-encode differently, so the round trip
  // fails for them.
  if (std::string_view(back.constData(), static_cast<size_t>(back.size())) != text) return std::nullopt;
  return decoded;
}

}  // namespace

bool NotifyStringList::sameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // The ASCII path avoids building QStrings: "ABC" matches "abc" here. Non-ASCII texts with
  // identical bytes were already accepted above.
  if (isAscii(a) && isAscii(b)) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
  }
  auto wideA = decodeUtf8(a);
  auto wideB = decodeUtf8(b);
  // Invalid UTF-8 on either side makes the texts unequal, unless their bytes were identical.
  return wideA && wideB && wideA->compare(*wideB, Qt::CaseInsensitive) == 0;
}

void NotifyStringList::changed() {
  if (suspended_ == 0 && onChange_) onChange_();
}

void NotifyStringList::checkIndex(int index) const {
  if (index < 0 || index >= count()) throw EStringListError(index);
}
