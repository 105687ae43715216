#pragma once

#include <string>

#include "components/RVListView.h"

/// A schedule entry: a row of the schedule list that also carries its clip and its air time.
/// Caption: the air-time text; check box: armed; sub-items: clip name, artist, duration.
class TListItemEx : public TListItem {
 public:
  std::string FileName;  ///< path or URL exactly as supplied
  double AirTime = 0;    ///< see AirTime.h
};

/// Song information read from a clip; Album is read but never shown.
struct TDataRecord {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Duration;
};
