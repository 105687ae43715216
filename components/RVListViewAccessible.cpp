/*
 * Presents a TRVListView to assistive clients as a table. The factory gives each view a
 * ListAccessible, which creates header and body cell interfaces only when asked and registers them
 * with QAccessible. It caches their ids by column and by (item, column), so repeated lookups
 * return the same interface. Model signals, connected through a watcher object the interface owns,
 * announce new rows, delete the cached cells of rows about to go, drop the cache on reset and send
 * state and name notices when data changes. Cells hold the view through a QPointer and answer as
 * invalid once it is gone.
 */
#include "components/RVListViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "components/RVListView.h"

namespace {

class ListAccessible;

// What header and body cells share: they belong to a list that may be gone.
class CellBase : public QAccessibleInterface {
 public:
  explicit CellBase(TRVListView* view, int column) : view_(view), column_(column) {}

  // Cells are not QObjects; clients reach them only through their registered ids.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ ? view_->window()->windowHandle() : nullptr;
  }
  // The list's own interface is looked up anew each time, through the installed factory.
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  int column() const { return column_; }

 protected:
  // The horizontal extent of this cell's column, in the list's viewport.
  QRect columnRect(int top, int height) const {
    // sectionViewportPosition already follows horizontal scrolling and moved sections. view_ is
    // dereferenced here, so callers check validity first.
    const QHeaderView* header = view_->header();
    return {header->sectionViewportPosition(column_), top, header->sectionSize(column_), height};
  }

  QPointer<TRVListView> view_;
  int column_;
};

class HeaderCell : public CellBase {
 public:
  using CellBase::CellBase;
  // A header turns invalid when its view is destroyed or its column no longer exists.
  bool isValid() const override { return view_ && column_ < view_->columnCount(); }
  QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
  QAccessible::State state() const override { return {}; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    return view_->headerItem()->text(column_);
  }
  QRect rect() const override {
    if (!isValid() || !view_->isVisible()) return {};
    const QHeaderView* header = view_->header();
    const QRect local = columnRect(0, header->height());
    // The header's rectangle is in header-viewport coordinates before being mapped to the screen.
    return {header->viewport()->mapToGlobal(local.topLeft()), local.size()};
  }
};

class BodyCell : public CellBase,
                 public QAccessibleTableCellInterface,
                 public QAccessibleActionInterface {
 public:
  BodyCell(TRVListView* view, QTreeWidgetItem* item, int column)
      : CellBase(view, column), item_(item) {}

  void invalidate() { item_ = nullptr; }
  QTreeWidgetItem* item() const { return item_; }

  // Validity depends on the cell going before its item does; rowsRemoving in ListAccessible
  // deletes the cached cells of rows about to be removed.
  bool isValid() const override { return view_ && item_; }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name || t == QAccessible::Value) return item_->text(column_);
    return {};
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.selectable = true;
    state.selected = item_->isSelected();
    state.focusable = true;
    // Every cell of the current row reports focus while the view has it, whatever the column.
    state.focused = view_->hasFocus() && view_->currentItem() == item_;
    // Only column 0 can be checkable, and only when the item carries the user-checkable flag.
    if (checkable()) {
      state.checkable = true;
      state.checked = item_->checkState(0) == Qt::Checked;
    }
    const QRect area = view_->visualItemRect(item_);
    // A row scrolled out of the viewport, or one with no area, counts as offscreen.
    if (area.isEmpty() || !view_->viewport()->rect().intersects(area)) state.offscreen = true;
    if (!view_->isVisible()) state.invisible = true;
    return state;
  }
  QRect rect() const override {
    if (!isValid() || !view_->isVisible()) return {};
    const QRect row = view_->visualItemRect(item_);
    const QRect local = columnRect(row.top(), row.height());
    return {view_->viewport()->mapToGlobal(local.topLeft()), local.size()};
  }
  // Besides the base interface, cells expose the table-cell and action interfaces.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface)
      return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // Table cell.
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    // Headers come first in the list's child numbering, so the header of column c is child c.
    if (QAccessibleInterface* list = parent()) {
      if (QAccessibleInterface* header = list->child(column_)) return {header};
    }
    return {};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return isValid() ? column_ : -1; }
  // The row is looked up on each call, so it follows re-sorting.
  int rowIndex() const override { return isValid() ? view_->indexOfTopLevelItem(item_) : -1; }
  bool isSelected() const override { return isValid() && item_->isSelected(); }
  QAccessibleInterface* table() const override { return parent(); }

  // Actions: the row's check box, and the row's selection as a click would make it.
  QStringList actionNames() const override {
    QStringList names;
    if (checkable()) names << toggleAction();
    names << pressAction() << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    if (name == toggleAction() && checkable()) {
      // setCheckState changes the model's data, and the resulting dataChanged is what sends the
      // checked-state notice from ListAccessible.
      item_->setCheckState(0, item_->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    } else if (name == pressAction()) {
      // In single selection mode this selects the row, so the view's selectItem signal fires as
      // for a click.
      view_->setCurrentItem(item_);
    } else if (name == setFocusAction()) {
      // NoUpdate moves the current item and the focus without touching the selection.
      view_->setCurrentItem(item_, column_, QItemSelectionModel::NoUpdate);
      view_->setFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == toggleAction() && checkable()) return {QStringLiteral("Space")};
    return {};
  }

 private:
  bool checkable() const {
    return column_ == 0 && (item_->flags() & Qt::ItemIsUserCheckable);
  }

  QTreeWidgetItem* item_;
};

class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit ListAccessible(TRVListView* view)
      : QAccessibleWidget(view, QAccessible::Table), watcher_(std::make_unique<QObject>()) {
    QAbstractItemModel* model = view->model();
    QObject* watcher = watcher_.get();
    // The connections target watcher_ rather than this interface, which is not a QObject;
    // destroying watcher_ cuts them all at once.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, watcher,
                     [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); });
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, watcher,
                     [this](const QModelIndex&, int first, int last) { rowsRemoving(first, last); });
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, watcher,
                     [this] { forgetCells(); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, watcher,
                     [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                            const QList<int>& roles) { dataChanged(topLeft, bottomRight, roles); });
  }
  ~ListAccessible() override {
    // The watcher goes first, so no model signal can reach this interface while its cells are
    // being deleted.
    watcher_.reset();
    for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : headers_) QAccessible::deleteAccessibleInterface(id);
  }

  TRVListView* view() const { return static_cast<TRVListView*>(widget()); }

  // Children: the column headers, then the cells row by row, as the item views number them.
  int childCount() const override { return (view()->count() + 1) * view()->columnCount(); }
  QAccessibleInterface* child(int index) const override {
    const int columns = view()->columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // Child count is (rows + 1) × columns: 3 rows and 2 columns give 8. Index 1 is then row -1,
    // the header of column 1, and index 5 is row 1, column 1.
    const int row = index / columns - 1;
    const int column = index % columns;
    return row < 0 ? header(column) : cellAt(row, column);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    // The cast follows the role: this file's header cells report ColumnHeader and its body cells
    // report Cell.
    if (child->role() == QAccessible::ColumnHeader) {
      const auto* header = static_cast<const HeaderCell*>(child);
      return header->isValid() ? header->column() : -1;
    }
    if (child->role() != QAccessible::Cell || !child->isValid()) return -1;
    const auto* cell = static_cast<const BodyCell*>(child);
    const int row = view()->indexOfTopLevelItem(cell->item());
    // This is the inverse of child(): row 1, column 1 with 2 columns gives (1 + 1) × 2 + 1 = 5.
    return row < 0 ? -1 : (row + 1) * view()->columnCount() + cell->column();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    QTreeWidgetItem* item = view()->itemAt(local);
    if (!item) return nullptr;
    // logicalIndexAt finds the column under the viewport x, taking moved sections into account,
    // and gives -1 past the last section.
    const int column = view()->header()->logicalIndexAt(local.x());
    return column < 0 ? nullptr : cell(item, column);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // Table.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    QTreeWidgetItem* item = view()->topLevelItem(row);
    if (!item || column < 0 || column >= view()->columnCount()) return nullptr;
    return cell(item, column);
  }
  // Whole-row selection means each selected row adds every column.
  int selectedCellCount() const override { return selectedRowCount() * view()->columnCount(); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> result;
    for (const int row : selectedRows()) {
      for (int column = 0; column < view()->columnCount(); ++column)
        result << cellAt(row, column);
    }
    return result;
  }
  QString columnDescription(int column) const override {
    return view()->headerItem()->text(column);
  }
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(view()->selectedItems().size()); }
  int columnCount() const override { return view()->columnCount(); }
  int rowCount() const override { return view()->count(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    // The rows are sorted so they come in ascending order, whatever order selectedItems returns
    // them in.
    for (QTreeWidgetItem* item : view()->selectedItems()) rows << view()->indexOfTopLevelItem(item);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override {
    QTreeWidgetItem* item = view()->topLevelItem(row);
    return item && item->isSelected();
  }
  // Selecting a row is what a click on it does: the list reports the change as usual.
  bool selectRow(int row) override {
    QTreeWidgetItem* item = view()->topLevelItem(row);
    if (!item) return false;
    view()->setCurrentItem(item);
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override {
    QTreeWidgetItem* item = view()->topLevelItem(row);
    if (!item || !item->isSelected()) return false;
    // The change goes through the selection model, so the view reports the deselection as usual.
    item->setSelected(false);
    return true;
  }
  bool unselectColumn(int) override { return false; }
  // The model's own signals keep the cells; the view's notices add nothing.
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

 private:
  QAccessibleInterface* header(int column) const {
    // headers_ grows on demand; an id of 0 marks a column that is not yet registered.
    if (static_cast<int>(headers_.size()) <= column) headers_.resize(column + 1, 0);
    QAccessible::Id& id = headers_[column];
    // Once registered, the interface is owned by the QAccessible registry until the destructor
    // deletes its id.
    if (id == 0) id = QAccessible::registerAccessibleInterface(new HeaderCell(view(), column));
    return QAccessible::accessibleInterface(id);
  }
  QAccessibleInterface* cell(QTreeWidgetItem* item, int column) const {
    // operator[] inserts 0 for a new key. Keys use the item pointer rather than the row, so
    // re-sorting does not require rekeying.
    QAccessible::Id& id = cells_[{item, column}];
    if (id == 0) id = QAccessible::registerAccessibleInterface(new BodyCell(view(), item, column));
    return QAccessible::accessibleInterface(id);
  }

  void rowsInserted(int first, int last) {
    // Without an active assistive client no notices are sent, and cells are not created just to
    // announce them.
    if (!QAccessible::isActive()) return;
    for (int row = first; row <= last; ++row) {
      for (int column = 0; column < view()->columnCount(); ++column) {
        // This runs after the insertion, so cellAt finds the new item at its row and creates its
        // cell.
        QAccessibleEvent created(cellAt(row, column), QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
      }
    }
  }
  void rowsRemoving(int first, int last) {
    for (int row = first; row <= last; ++row) {
      // This runs on rowsAboutToBeRemoved, while the items are still at their rows, so each
      // pointer can still be found in the cache before it is freed.
      QTreeWidgetItem* item = view()->topLevelItem(row);
      for (int column = 0; column < view()->columnCount(); ++column) {
        const auto found = cells_.find({item, column});
        if (found == cells_.end()) continue;
        if (QAccessible::isActive()) {
          // The destroyed notice is sent before the deletion, since the event needs the live
          // interface.
          QAccessibleEvent removed(QAccessible::accessibleInterface(found->second),
                                   QAccessible::ObjectDestroyed);
          QAccessible::updateAccessibility(&removed);
        }
        QAccessible::deleteAccessibleInterface(found->second);
        cells_.erase(found);
      }
    }
  }
  void forgetCells() {
    // On reset, cells are deleted without notices; later lookups create them again.
    for (const auto& [key, id] : cells_) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
    if (!QAccessible::isActive()) return;
    // An empty role list means any role may have changed.
    const bool all = roles.isEmpty();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
      for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        QAccessibleInterface* changed = cellAt(row, column);
        if (!changed) continue;
        if (column == 0 && (all || roles.contains(Qt::CheckStateRole))) {
          // The event names only which state flag changed, not its new value; clients read that
          // from the cell's state().
          QAccessible::State checked;
          checked.checked = true;
          QAccessibleStateChangeEvent event(changed, checked);
          QAccessible::updateAccessibility(&event);
        }
        // A changed display text is announced as a name change.
        if (all || roles.contains(Qt::DisplayRole)) {
          QAccessibleEvent event(changed, QAccessible::NameChanged);
          QAccessible::updateAccessibility(&event);
        }
      }
    }
  }

  std::unique_ptr<QObject> watcher_;  // holds the connections for as long as this interface lives
  // The cache is mutable because const lookups such as child() create cells on demand.
  mutable std::map<std::pair<QTreeWidgetItem*, int>, QAccessible::Id> cells_;
  mutable std::vector<QAccessible::Id> headers_;
};

}  // namespace

QAccessibleInterface* rvListViewAccessibleFactory(const QString& className, QObject* object) {
  // Qt calls factories with each class name up the object's class hierarchy, so subclasses of
  // TRVListView also end up here.
  if (className == QLatin1String(TRVListView::staticMetaObject.className()) && object)
    return new ListAccessible(static_cast<TRVListView*>(object));
  return nullptr;
}
