/*
 * Keeps a ScheduleRow snapshot of a schedule item. The snapshot is rebuilt when setData drops it,
 * or when FileName or AirTime no longer match it.
 */
#include "app/ListItemEx.h"

#include <bit>
#include <cstdint>

std::shared_ptr<const ScheduleRow> TListItemEx::row() const {
  // FileName and AirTime are plain fields that nothing reports changing; compare them instead.
  if (row_ && row_->fileName == FileName &&
      std::bit_cast<std::uint64_t>(row_->airTime) == std::bit_cast<std::uint64_t>(AirTime)) {
    return row_;
  }
  auto values = std::make_shared<ScheduleRow>();
  values->fileName = FileName;
  values->airTime = AirTime;
  values->armed = checked();
  values->caption = caption();
  for (int i = 0; i < subItemCount(); ++i) values->subItems.push_back(subItem(i));
  row_ = std::move(values);
  return row_;
}

void TListItemEx::setData(int column, int role, const QVariant& value) {
  // Dropped before the base setData runs, so the next row() rebuilds the snapshot.
  row_.reset();
  TListItem::setData(column, role, value);
}
