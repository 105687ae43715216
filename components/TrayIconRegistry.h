#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TTrayIcon;

/// The living tray icons of the process, keyed by the decimal text of their id, in creation
/// order. The last entry always carries the highest id, so the youngest icon's id is given again
/// once that icon is gone.
class TrayIconRegistry {
 public:
  static constexpr size_t kCapacity = 100;

  size_t size() const { return entries_.size(); }
  bool full() const { return entries_.size() >= kCapacity; }

  /// Appends the icon under the next id (1 when empty, else the last id plus 1) and returns it.
  int add(TTrayIcon* icon);
  void remove(int id);
  /// The icon whose key is `key`, or null.
  TTrayIcon* find(const std::string& key) const;

 private:
  std::vector<std::pair<std::string, TTrayIcon*>> entries_;
};

/// The one registry of the process.
TrayIconRegistry& IconRegistry();
