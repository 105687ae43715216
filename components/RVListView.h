#pragma once

#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <string>

class TRVListView;

/// A row of a TRVListView: a caption in the first column, a check box, and sub-items in the
/// further columns. Texts are UTF-8.
class TListItem : public QTreeWidgetItem {
 public:
  TListItem();

  std::string caption() const;
  /// Sets the first column's text; a list sorted by caption re-sorts when the text changes.
  void setCaption(const std::string& text);

  bool checked() const;
  void setChecked(bool checked);

  int subItemCount() const { return subItemCount_; }
  std::string subItem(int index) const;
  /// Appends a sub-item after the last one.
  void addSubItem(const std::string& text);
  /// Overwrites an existing sub-item; throws the list index error when there is none at `index`.
  void setSubItem(int index, const std::string& text);

  /// The row's position in its list, or -1 when it is in none.
  int index() const;
  TRVListView* list() const;

  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  int subItemCount_ = 0;
};

/// A report-style list with a check box on every row, read-only captions, single whole-row
/// selection, kept in the order of its captions. It re-sorts only when a caption changes to
/// another text or when sorting is switched back on; nothing else moves rows.
///
/// It can lay a picture over its rows: after each paint the picture is AND-combined with what is
/// on screen, in a corner, centred or tiled.
class TRVListView : public QTreeWidget {
  Q_OBJECT

 public:
  enum TSortType { stNone, stText };
  enum TBitmapPos { bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight, bpTile, bpCenter };

  explicit TRVListView(QWidget* parent = nullptr);

  /// Appends an empty, unchecked row at the end and returns it; the list owns it.
  template <class Item>
  Item* addItem() {
    auto* item = new Item;
    addTopLevelItem(item);
    return item;
  }
  int count() const { return topLevelItemCount(); }
  TListItem* item(int index) const;
  /// The selected row, or null.
  TListItem* selected() const;
  /// Removes and frees a row; no selection notice comes of it.
  void deleteItem(TListItem* item);

  TSortType sortType() const { return sortType_; }
  /// Switching back to stText sorts once.
  void setSortType(TSortType type);

  const QPixmap& bitmap() const { return bitmap_; }
  void setBitmap(const QPixmap& bitmap);
  TBitmapPos bitmapPos() const { return bitmapPos_; }
  void setBitmapPos(TBitmapPos pos);

 signals:
  /// Once for every row whose selected state changes, deselections first.
  void selectItem(TListItem* item, bool selected);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TListItem;
  void captionChanged();
  void reportSelection(const QItemSelection& selected, const QItemSelection& deselected);
  void paintBitmap();

  TSortType sortType_ = stText;
  QPixmap bitmap_;
  TBitmapPos bitmapPos_ = bpCenter;
  bool quiet_ = false;
};
