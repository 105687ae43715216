/*
 * Tests TRVListView. The list re-sorts its rows by caption as times of day whenever a caption
 * changes to a different text. Sorting is stable. setSubItem is bounds-checked. Moving the
 * selection announces deselection before selection. A click below the rows clears the selection.
 * An overlay bitmap is ANDed onto the view. ListWithTail finds out whether a sort took place: its
 * caption-less row moves to the front only when the list is sorted again.
 */
#include "components/RVListView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace {

std::vector<std::string> captions(const TRVListView& list) {
  std::vector<std::string> result;
  for (int i = 0; i < list.count(); ++i) result.push_back(list.item(i)->caption());
  return result;
}

TListItem* add(TRVListView& list, const std::string& caption) {
  // addItem creates a row without a caption, so the sort runs only at setCaption.
  auto* item = list.addItem<TListItem>();
  item->setCaption(caption);
  return item;
}

// A list "07:00", "10:00", "12:00" followed by a row without caption, which stays at the end
// until something sorts the list.
struct ListWithTail {
  TRVListView list;
  // Added as 10:00, 07:00, 12:00; each setCaption sorts, so the order becomes 07:00, 10:00, 12:00.
  TListItem* first = add(list, "10:00");
  TListItem* second = add(list, "07:00");
  TListItem* third = add(list, "12:00");
  TListItem* tail = list.addItem<TListItem>();
  // An empty caption sorts before any time, so the tail at index 0 means a sort has run since it
  // was added.
  bool sorted() const { return list.item(0) == tail; }
};

}  // namespace

TEST(RVListView, SortsCaptionsAsTimesOfDay) {
  TRVListView list;
  add(list, "23:59");
  add(list, "00:00");
  add(list, "12:30");
  EXPECT_EQ(captions(list), (std::vector<std::string>{"00:00", "12:30", "23:59"}));
}

TEST(RVListView, ResortsOnlyWhenACaptionChangesToAnotherText) {
  // None of these changes sets a different caption text, so none of them may re-sort.
  const std::vector<std::pair<const char*, std::function<void(ListWithTail&)>>> cases = {
      {"same caption again", [](ListWithTail& l) { l.second->setCaption("07:00"); }},
      {"check box ticked", [](ListWithTail& l) { l.first->setChecked(true); }},
      {"sub-item appended", [](ListWithTail& l) { l.first->addSubItem("x"); }},
      {"row deleted", [](ListWithTail& l) { l.list.deleteItem(l.third); }},
      {"row appended", [](ListWithTail& l) { l.list.addItem<TListItem>(); }},
      {"sorting switched off", [](ListWithTail& l) { l.list.setSortType(TRVListView::stNone); }},
  };
  for (const auto& [name, change] : cases) {
    ListWithTail l;
    change(l);
    EXPECT_FALSE(l.sorted()) << name;
  }
  ListWithTail changed;
  // A new text re-sorts the list, which moves the tail to the front, as the expected captions
  // show.
  changed.second->setCaption("08:00");
  EXPECT_TRUE(changed.sorted());
  EXPECT_EQ(captions(changed.list), (std::vector<std::string>{"", "08:00", "10:00", "12:00"}));
}

TEST(RVListView, SortingSwitchedBackOnSortsOnce) {
  ListWithTail l;
  l.list.setSortType(TRVListView::stNone);
  l.first->setCaption("01:00");
  // Unsorted, the 10:00 row at index 1 keeps its place after it becomes 01:00.
  EXPECT_EQ(captions(l.list), (std::vector<std::string>{"07:00", "01:00", "12:00", ""}));
  l.list.setSortType(TRVListView::stText);
  EXPECT_EQ(captions(l.list), (std::vector<std::string>{"", "01:00", "07:00", "12:00"}));
}

TEST(RVListView, EqualCaptionsKeepTheirOrder) {
  TRVListView list;
  add(list, "12:00");
  for (int i = 0; i < 3; ++i) {
    // Each row gets its sub-item before its caption, so the sort that setCaption starts moves a
    // row that is already labelled.
    TListItem* row = list.addItem<TListItem>();
    row->addSubItem(std::to_string(i));
    row->setCaption("00:00");
  }
  // The three 00:00 rows sort ahead of 12:00 and keep the order in which they were added.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.item(i)->subItem(0), std::to_string(i));
}

TEST(RVListView, SubItemsAreOverwrittenOnlyWhereTheyExist) {
  TRVListView list;
  TListItem* row = list.addItem<TListItem>();
  row->addSubItem("a");
  row->setSubItem(0, "b");
  EXPECT_EQ(row->subItem(0), "b");
  try {
    // Index 1 is past the only sub-item, so setSubItem throws an Exception whose message ends with
    // the index.
    row->setSubItem(1, "c");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "リストのインデックスが範囲を超えています (1)");
  }
}

TEST(RVListView, ReportsDeselectionBeforeSelection) {
  TRVListView list;
  TListItem* a = add(list, "01:00");
  TListItem* b = add(list, "02:00");
  std::vector<std::pair<TListItem*, bool>> notices;
  QObject::connect(&list, &TRVListView::selectItem,
                   [&](TListItem* item, bool selected) { notices.emplace_back(item, selected); });
  list.setCurrentItem(a);
  list.setCurrentItem(b);
  // Selecting b first reports a as deselected, then b as selected.
  EXPECT_EQ(notices, (std::vector<std::pair<TListItem*, bool>>{{a, true}, {a, false}, {b, true}}));
}

TEST(RVListView, ClickBelowTheRowsDeselects) {
  TRVListView list;
  list.resize(300, 200);
  list.show();
  TListItem* a = add(list, "01:00");
  list.setCurrentItem(a);
  // y=180 is below the single row in a 200-pixel-high view.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 180));
  EXPECT_EQ(list.selected(), nullptr);
}

TEST(RVListView, OverlayIsAndCombinedWhereItIsPlaced) {
  TRVListView list;
  list.resize(200, 150);
  list.show();
  QPixmap red(20, 20);
  red.fill(QColor(255, 0, 0));
  list.setBitmap(red);
  const std::vector<std::pair<TRVListView::TBitmapPos, QPoint>> cases = {
      {TRVListView::bpTopLeft, {2, 2}},
      {TRVListView::bpBottomRight, {-3, -3}},
      {TRVListView::bpCenter, {0, 0}},
      {TRVListView::bpTile, {45, 45}},
  };
  for (const auto& [pos, where] : cases) {
    list.setBitmapPos(pos);
    const QImage shot = list.viewport()->grab().toImage();
    QPoint p = where;
    // (-3, -3) from the bottom-right corner is 3 pixels inside it.
    if (pos == TRVListView::bpBottomRight) p += QPoint(shot.width(), shot.height());
    if (pos == TRVListView::bpCenter) p = QPoint(shot.width() / 2, shot.height() / 2);
    const QColor seen = shot.pixelColor(p);
    // White background AND red is red: no green or blue left.
    EXPECT_EQ(seen.green(), 0) << pos;
    EXPECT_EQ(seen.blue(), 0) << pos;
  }
}
