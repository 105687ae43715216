#include "app/Unit2.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include "app/AirTime.h"
#include "app/ListItemEx.h"
#include "components/RVListView.h"
#include "platform/Dialogs.h"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

QFont windowFont() {
  QFont::insertSubstitutions(
      QString::fromUtf8("ＭＳ Ｐゴシック"),
      {"Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "VL PGothic", "Droid Sans Fallback"});
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  return font;
}

// Keeps a list from redrawing while it is refilled, and lets it redraw again however the
// refilling ends.
class RedrawSuspended {
 public:
  explicit RedrawSuspended(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  ~RedrawSuspended() { widget_->setUpdatesEnabled(true); }
  RedrawSuspended(const RedrawSuspended&) = delete;
  RedrawSuspended& operator=(const RedrawSuspended&) = delete;

 private:
  QWidget* widget_;
};

}  // namespace

TForm2::TForm2(MusicLibraryConnector connect, TRVListView* schedule, QAbstractButton* importButton,
               Dialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      connect_(std::move(connect)),
      schedule_(schedule),
      importButton_(importButton),
      dialogs_(dialogs) {
  setWindowTitle(qt("iTunes からインポート"));
  setFont(windowFont());
  // 720 by 482 outside, less a thin frame and the title bar.
  resize(712, 455);
  move(234, 516);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  createLists();
  createButtonPanel();
  connectHandlers();
  dialogs_.guard([this] { FormCreate(); });
}

void TForm2::createLists() {
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setChildrenCollapsible(false);
  ListBox1 = new QListWidget(Splitter1);
  ListBox1->setAccessibleName(qt("プレイリスト"));
  ListView1 = new TRVListView(Splitter1);
  ListView1->setAccessibleName(qt("トラック"));
  // Rows stay in the playlist's order; the track list never sorts.
  ListView1->setSortType(TRVListView::stNone);
  ListView1->setHeaderLabels(
      {qt("No."), qt("トラック名"), qt("アーティスト"), qt("長さ"), qt("ファイルのパス")});
  const int widths[] = {50, 100, 100, 75, 150};
  for (int column = 0; column < 5; ++column) ListView1->setColumnWidth(column, widths[column]);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({177, width() - 177});
  layout()->addWidget(Splitter1);
}

void TForm2::createButtonPanel() {
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::NoFrame);
  Panel1->setFixedHeight(39);
  auto* buttons = new QHBoxLayout(Panel1);
  // The buttons keep their place from the top right corner: 520 and 616 from the left at 712.
  buttons->setContentsMargins(0, 8, 7, 6);
  buttons->setSpacing(7);
  buttons->addStretch();
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), qt("OK"), Panel1);
  BitBtn1->setFixedSize(89, 25);
  BitBtn1->setDefault(true);
  buttons->addWidget(BitBtn1, 0, Qt::AlignTop);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), qt("キャンセル"),
                            Panel1);
  BitBtn2->setFixedSize(89, 25);
  buttons->addWidget(BitBtn2, 0, Qt::AlignTop);
  layout()->addWidget(Panel1);
}

void TForm2::connectHandlers() {
  connect(ListBox1, &QListWidget::itemSelectionChanged, this,
          [this] { dialogs_.guard([this] { ListBox1Click(); }); });
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { dialogs_.guard([this] { BitBtn1Click(); }); });
  // Esc reaches reject() through the dialog itself.
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) dialogs_.guard([this] { FormShow(); });
}

void TForm2::FormCreate() {
  try {
    library_ = connect_();
  } catch (const std::exception&) {
    // Without a library the import window cannot be opened for the rest of the run; no message.
    importButton_->setEnabled(false);
  }
}

void TForm2::FormShow() {
  ListBox1->clear();
  if (!library_) return;
  const int count = library_->Sources()->Item(1)->Playlists()->Count();
  for (int i = 1; i <= count; ++i) {
    ListBox1->addItem(qt(library_->Sources()->Item(1)->Playlists()->Item(i)->Name()));
  }
}

void TForm2::ListBox1Click() {
  const QList<QListWidgetItem*> chosen = ListBox1->selectedItems();
  if (chosen.isEmpty()) return;
  const int playlist = ListBox1->row(chosen.first()) + 1;
  const std::unique_ptr<LibraryTrackCollection> tracks =
      library_->Sources()->Item(1)->Playlists()->Item(playlist)->Tracks();
  const RedrawSuspended suspended(ListView1);
  ListView1->clear();
  // The rows join the list in one insertion, also those made before a failing track: inserting
  // tens of thousands of rows one by one costs more than reading them.
  QList<QTreeWidgetItem*> rows;
  const auto append = qScopeGuard([&] { ListView1->addTopLevelItems(rows); });
  const int count = tracks->Count();
  rows.reserve(count);
  for (int i = 1; i <= count; ++i) {
    auto* row = new TListItem;
    rows.append(row);
    const std::unique_ptr<LibraryFileTrack> track = tracks->Item(i)->asFileTrack();
    row->setChecked(true);
    row->setCaption(std::to_string(track->Index()));
    row->addSubItem(track->Name());
    row->addSubItem(track->Artist());
    row->addSubItem(track->Time());
    row->addSubItem(track->Location());
  }
}

void TForm2::BitBtn1Click() {
  // The schedule sorts itself at every new caption; with thousands of tracks that is thousands of
  // sorts, so it sorts once when all are in. Entries with equal captions have no order to keep.
  const TRVListView::TSortType sorting = schedule_->sortType();
  schedule_->setSortType(TRVListView::stNone);
  const auto sortOnce = qScopeGuard([&] { schedule_->setSortType(sorting); });
  for (int r = 0; r < ListView1->count(); ++r) {
    const TListItem* row = ListView1->item(r);
    if (!row->checked()) continue;
    auto* entry = schedule_->addItem<TListItemEx>();
    entry->FileName = row->subItem(3);
    entry->AirTime = encodeAirTime(0, 0);
    entry->setChecked(false);
    entry->setCaption(airTimeText(0, 0));
    entry->addSubItem(row->subItem(0));
    entry->addSubItem(row->subItem(1));
    entry->addSubItem(row->subItem(2));
  }
  accept();
}
