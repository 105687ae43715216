#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// The accessible interface of a TRVListView: a table whose first row of children are the column
/// headers and whose cells follow row by row. The first cell of a row carries its check box:
/// checkable and checked states, and the toggle action that ticks or clears it. Rows added or
/// removed and check states changed, by the operator or by the program, are told to assistive
/// tools as they happen.
QAccessibleInterface* rvListViewAccessibleFactory(const QString& className, QObject* object);
