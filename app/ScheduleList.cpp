/*
 * Moves schedule rows between the list widget and plain ScheduleRow values. A snapshot takes each
 * TListItemEx's row in list order, and appending builds one TListItemEx per row and adds them all
 * in one call.
 */
#include "app/ScheduleList.h"

#include <QList>

#include "app/ListItemEx.h"

ScheduleRows scheduleSnapshot(const TRVListView& list) {
  ScheduleRows rows;
  const int count = list.count();
  rows.reserve(static_cast<size_t>(count));
  // The static cast needs every item in the list to be a TListItemEx.
  for (int i = 0; i < count; ++i) rows.push_back(static_cast<const TListItemEx*>(list.item(i))->row());
  return rows;
}

void appendScheduleRows(TRVListView& list, const std::vector<ScheduleRow>& rows) {
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const ScheduleRow& row : rows) {
    auto* entry = new TListItemEx;
    entry->FileName = row.fileName;
    entry->AirTime = row.airTime;
    entry->setChecked(row.armed);
    // Straight to the column: a caption set through the entry would sort the list.
    entry->setText(0, QString::fromStdString(row.caption));
    for (const std::string& text : row.subItems) entry->addSubItem(text);
    items.push_back(entry);
  }
  list.addTopLevelItems(items);
}
