#pragma once

#include <vector>

#include "app/ScheduleFile.h"

class TRVListView;

/// Every row of the schedule list, in list order, as plain values.
ScheduleRows scheduleSnapshot(const TRVListView& list);

/// Appends rows to the schedule list exactly as they are given, in their order, without sorting.
void appendScheduleRows(TRVListView& list, const std::vector<ScheduleRow>& rows);
