/*
 * Keeps the process's tray icons in one list in creation order, handing out ids and finding icons
 * by the decimal text of their id.
 */
#include "components/TrayIconRegistry.h"

#include <algorithm>

int TrayIconRegistry::add(TTrayIcon* icon) {
  // Only the last key counts: with ids 1, 2 and 3, removing 3 makes the next id 3 again, while
  // removing 2 gives 4.
  const int id = entries_.empty() ? 1 : std::stoi(entries_.back().first) + 1;
  entries_.emplace_back(std::to_string(id), icon);
  return id;
}

void TrayIconRegistry::remove(int id) {
  const std::string key = std::to_string(id);
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
}

TTrayIcon* TrayIconRegistry::find(const std::string& key) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto& entry) { return entry.first == key; });
  return it == entries_.end() ? nullptr : it->second;
}

TrayIconRegistry& IconRegistry() {
  static TrayIconRegistry registry;
  return registry;
}
