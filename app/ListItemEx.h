#pragma once

#include <memory>
#include <string>

#include "app/ScheduleFile.h"
#include "components/RVListView.h"

/// A schedule entry: a row of the schedule list that also carries its clip and its air time.
/// Caption: the air-time text; check box: armed; sub-items: clip name, artist, duration.
class TListItemEx : public TListItem {
 public:
  std::string FileName;  ///< path or URL exactly as supplied
  double AirTime = 0;    ///< see AirTime.h

  /// The row as plain values, made again only after the row has changed, so that a snapshot of
  /// a long schedule stays cheap. The values never change once made; other threads may read them.
  std::shared_ptr<const ScheduleRow> row() const;

  void setData(int column, int role, const QVariant& value) override;

 private:
  mutable std::shared_ptr<const ScheduleRow> row_;
};

/// Song information read from a clip; Album is read but never shown.
struct TDataRecord {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Duration;
};
