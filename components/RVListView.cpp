/*
 * Builds list rows on QTreeWidgetItem: column 0 holds the caption and check box, and columns 1
 * onward hold the sub-items. A caption change calls back into the owning view, which re-sorts when
 * sorting by text, using the item's locale-aware operator<. Selection-model changes become one
 * selectItem signal per row, muted while deleteItem runs. The optional bitmap is drawn after the
 * normal paint and redrawn on scroll and resize, since it stays fixed to the viewport.
 */
#include "components/RVListView.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <utility>

#include "components/RVListViewAccessible.h"
#include "platform/Exception.h"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TListItem::TListItem() {
  setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  setCheckState(0, Qt::Unchecked);
}

std::string TListItem::caption() const { return text(0).toStdString(); }

void TListItem::setCaption(const std::string& text) {
  const QString value = qt(text);
  // Setting the same text returns early, so it neither re-sorts nor emits a change.
  if (this->text(0) == value) return;
  setText(0, value);
  if (TRVListView* owner = list()) owner->captionChanged();
}

bool TListItem::checked() const { return checkState(0) == Qt::Checked; }

void TListItem::setChecked(bool checked) {
  setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::string TListItem::subItem(int index) const {
  // An out-of-range read gives an empty string, while setSubItem raises for the same index.
  if (index < 0 || index >= subItemCount_) return {};
  return text(index + 1).toStdString();
}

void TListItem::addSubItem(const std::string& text) {
  // Sub-item i lives in column i + 1, so the first one added goes to column 1.
  setText(subItemCount_ + 1, qt(text));
  ++subItemCount_;
}

void TListItem::setSubItem(int index, const std::string& text) {
  if (index < 0 || index >= subItemCount_) {
    throw Exception("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
  }
  setText(index + 1, qt(text));
}

int TListItem::index() const {
  QTreeWidget* owner = treeWidget();
  return owner ? owner->indexOfTopLevelItem(const_cast<TListItem*>(this)) : -1;
}

TRVListView* TListItem::list() const { return qobject_cast<TRVListView*>(treeWidget()); }

bool TListItem::operator<(const QTreeWidgetItem& other) const {
  // Only captions are compared, in the platform's locale order; both sortItems calls in the view
  // rely on this.
  return QString::localeAwareCompare(text(0), other.text(0)) < 0;
}

TRVListView::TRVListView(QWidget* parent) : QTreeWidget(parent) {
  // The static local runs installFactory once per process, when the first view is constructed.
  static const bool accessible = (QAccessible::installFactory(rvListViewAccessibleFactory), true);
  (void)accessible;
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);  // sorting is ours: only on caption changes
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TRVListView::reportSelection);
}

TListItem* TRVListView::item(int index) const {
  return static_cast<TListItem*>(topLevelItem(index));
}

TListItem* TRVListView::selected() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  return items.isEmpty() ? nullptr : static_cast<TListItem*>(items.first());
}

void TRVListView::deleteItem(TListItem* item) {
  // Removing a row neither reports it nor selects the row that takes its place.
  const bool wasQuiet = std::exchange(quiet_, true);
  delete item;
  // Because quiet_ is still set, clearing drops any remaining selection without a notice, so no
  // other row ends up selected in its place.
  clearSelection();
  quiet_ = wasQuiet;
}

void TRVListView::setSortType(TSortType type) {
  // The list sorts only on the switch into stText; setting stText again when it is already on does
  // nothing.
  const bool resort = type == stText && sortType_ != stText;
  sortType_ = type;
  if (resort) sortItems(0, Qt::AscendingOrder);
}

void TRVListView::captionChanged() {
  if (sortType_ == stText) sortItems(0, Qt::AscendingOrder);
}

void TRVListView::reportSelection(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
  // Rows are whole-row selected, so each row appears once per column; report it once.
  if (quiet_) return;
  auto report = [this](const QItemSelection& selection, bool state) {
    for (const QModelIndex& index : selection.indexes()) {
      if (index.column() != 0) continue;
      // Items are created through this view's addItem, so row pointers are taken as TListItem.
      if (auto* row = static_cast<TListItem*>(itemFromIndex(index))) emit selectItem(row, state);
    }
  };
  report(deselected, false);
  report(selected, true);
}

void TRVListView::mousePressEvent(QMouseEvent* event) {
  // A click below the rows deselects, as on a native list.
  if (!itemAt(event->position().toPoint())) clearSelection();
  QTreeWidget::mousePressEvent(event);
}

void TRVListView::setBitmap(const QPixmap& bitmap) {
  bitmap_ = bitmap;
  viewport()->update();
}

void TRVListView::setBitmapPos(TBitmapPos pos) {
  bitmapPos_ = pos;
  viewport()->update();
}

void TRVListView::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (!bitmap_.isNull()) paintBitmap();
}

void TRVListView::scrollContentsBy(int dx, int dy) {
  QTreeWidget::scrollContentsBy(dx, dy);
  // The picture is fixed to the viewport while the rows move under it, so the whole viewport is
  // redrawn. A scroll-only repaint would drag the old picture along with the rows.
  if (!bitmap_.isNull()) viewport()->update();
}

void TRVListView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  if (!bitmap_.isNull()) viewport()->update();
}

void TRVListView::paintBitmap() {
  QPainter painter(viewport());
  // Source AND destination: white pixels of the picture leave the list as it is, and darker pixels
  // darken it.
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  const QRect area = viewport()->rect();
  const QSize size = bitmap_.size();
  switch (bitmapPos_) {
    case bpTopLeft:
      painter.drawPixmap(area.topLeft(), bitmap_);
      break;
    case bpTopRight:
      // area.right() + 1 equals the viewport width, so the picture's right edge lines up with the
      // viewport's.
      painter.drawPixmap(area.right() + 1 - size.width(), 0, bitmap_);
      break;
    case bpBottomLeft:
      painter.drawPixmap(0, area.bottom() + 1 - size.height(), bitmap_);
      break;
    case bpBottomRight:
      painter.drawPixmap(area.right() + 1 - size.width(), area.bottom() + 1 - size.height(),
                         bitmap_);
      break;
    case bpTile:
      painter.drawTiledPixmap(area, bitmap_);
      break;
    case bpCenter:
      // A picture larger than the viewport gets negative offsets and is clipped about equally on
      // both sides.
      painter.drawPixmap((area.width() - size.width()) / 2, (area.height() - size.height()) / 2,
                         bitmap_);
      break;
  }
}
