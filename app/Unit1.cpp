/*
 * Builds and runs the main window of a scheduled playout program: a time-ordered clip list, an
 * editor for one entry, a main and a sub player, advance alerts, a now-playing report, and output
 * and loudness menus. Each user event reaches its handler method through platform_.dialogs.guard,
 * and Timer1Timer compares the list's armed rows with the clock on each tick to put clips on the
 * main player. The list also feeds the recovery copy: the model's signals coalesce into one
 * snapshot per event-loop pass, and that snapshot goes to ScheduleRecovery only when it differs
 * from the one last handed over. The constructor's call order matters, and the destructor tells
 * the recovery copy whether the operator ended the run.
 */
#include "app/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "app/AirTime.h"
#include "app/OutputSettings.h"
#include "app/Levelling.h"
#include "app/LoudnessCache.h"
#include "app/LoudnessSettings.h"
#include "app/NowPlayingReport.h"
#include "app/ReportPassword.h"
#include "app/PlaylistFile.h"
#include "app/PlayedLog.h"
#include "app/ReportSettings.h"
#include "app/ScheduleList.h"
#include "app/ScheduleRecovery.h"
#include "app/Unit2.h"
#include "components/AccessibleWidgets.h"
#include "components/Calculator.h"
#include "components/KDrop.h"
#include "components/RVListView.h"
#include "components/SecondTimer.h"
#include "components/SpinEdit.h"
#include "components/TrayIcon.h"
#include "platform/AudioOutputs.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileManager.h"
#include "platform/Exception.h"
#include "platform/Folder.h"
#include "platform/SoundPlayer.h"
#include "platform/WallClockAlarm.h"

namespace {

// Each filter is a run of description|pattern pairs joined by '|', the form handed to
// platform_.dialogs' file boxes.
constexpr char kMusicFilter[] =
    "音楽ファイル(*.mp3;*.wav;*.wma)|*.mp3;*.wav;*.wma|すべてのファイル(*.*)|*.*";
constexpr char kPlaylistFilter[] =
    "プレイリスト(*.m3u8;*.m3u;*.xspf)|*.m3u8;*.m3u;*.xspf|すべてのファイル(*.*)|*.*";
constexpr char kScheduleFilter[] = "スケジュール(*.m3u8)|*.m3u8|すべてのファイル(*.*)|*.*";
// Of the clips an open could not read, the box names this many.
constexpr size_t kFailuresListed = 20;

// Every caption here is a UTF-8 literal, so each one goes through fromUtf8.
QString qt(const char* text) { return QString::fromUtf8(text); }

// Sets the geometry and returns the same pointer, still typed as the widget, so that creating and
// placing a widget fit in one expression.
template <class Widget>
Widget* place(Widget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* label(const char* text, QWidget* parent, int left, int top) {
  auto* result = new QLabel(qt(text), parent);
  result->move(left, top);
  result->adjustSize();
  return result;
}

// A label whose text ends at its right edge; a text wider than the label (the fallback fonts run
// wider than the design's) grows it to the left instead of being cut.
QLabel* rightAlignedLabel(const char* text, QWidget* parent, int left, int top, int width,
                          int height) {
  auto* result = new QLabel(qt(text), parent);
  result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Example: with width 55 and a text that needs 70, needed is 70 and the label starts at left +
  // 55 - 70, which is 15 pixels further left, while its right edge stays at left + 55.
  const int needed = std::max(width, result->sizeHint().width());
  result->setGeometry(left + width - needed, top, needed, height);
  return result;
}

QPushButton* button(const char* text, QWidget* parent, int left, int top, int width, int height) {
  auto* result = place(new QPushButton(qt(text), parent), left, top, width, height);
  // A focused button takes Enter itself; elsewhere Enter goes to the window's default button.
  result->setAutoDefault(true);
  return result;
}

QPushButton* pictureButton(const char* text, QStyle::StandardPixmap picture, QWidget* parent,
                           int left, int top) {
  // Every picture button has the same size, 81 by 25.
  QPushButton* result = button(text, parent, left, top, 81, 25);
  result->setIcon(parent->style()->standardIcon(picture));
  return result;
}

// A panel with a lowered inner edge and no outer edge.
QFrame* panel(QWidget* parent, int left, int top, int width, int height) {
  auto* frame = place(new QFrame(parent), left, top, width, height);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(1);
  return frame;
}

// The title bar docked at the top of a player panel.
QLabel* titleBar(const char* caption, QFrame* parent) {
  // The bar spans the panel's width less its 1-pixel frame on each side and is 24 pixels high,
  // which is why the players below it start at y 25.
  auto* bar = place(new QLabel(qt(caption), parent), 1, 1, parent->width() - 2, 24);
  bar->setAlignment(Qt::AlignCenter);
  bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return bar;
}

QToolButton* repeatButton(QWidget* parent) {
  // Placed at the right end of the title bar, which is 359 pixels wide.
  auto* result = place(new QToolButton(parent), 328, 1, 23, 22);
  result->setCheckable(true);
  result->setAutoRaise(true);
  result->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
  // Tooltips stay off on this window; the hint still names the button for screen readers.
  result->setAccessibleName(qt("リピート再生"));
  return result;
}

QFont windowFont() {
  // When the design's font family is missing, Qt tries these families in this order.
  QFont::insertSubstitutions("MS UI Gothic", {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic",
                                              "VL Gothic", "Droid Sans Fallback"});
  QFont font("MS UI Gothic");
  // A pixel size keeps the text in step with the fixed pixel geometry used throughout the window.
  font.setPixelSize(12);
  return font;
}

// Closes the widget that `current` names until it names none, or one that stays open.
void closeEach(QWidget* (*current)()) {
  // Example: a modal box that refuses to close ends the loop; a box whose close leaves current()
  // still naming it also ends the loop instead of spinning; with two stacked boxes, the top one
  // closes and then the one beneath it.
  for (QWidget* open = current(); open;) {
    if (!open->close()) return;
    QWidget* next = current();
    open = next != open ? next : nullptr;
  }
}

}  // namespace

// The icons live in this library's resources, which a static library must load by hand.
static void loadIcons() { Q_INIT_RESOURCE(icons); }

TForm1::TForm1(TForm1Platform platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(std::move(platform)),
      report_(std::make_unique<NowPlayingReport>(platform_.http)),
      baseFolder_(std::filesystem::current_path().string()) {
  installAccessibleWidgets();
  setWindowTitle("Tollmere");
  loadIcons();
  setWindowIcon(QIcon(":/tollmere.svg"));
  setFont(windowFont());
  setFixedSize(852, 512);
  // Order matters: createComponents makes the tray icon and PopupMenu4 (in createPlayerMenus),
  // createLevelling adds to PopupMenu4 and fills LevellingTargets, and connectHandlers wires those
  // targets and playedLog_, so none of these calls can move earlier.
  createScheduleGroup();
  createAlertGroup();
  createReportGroup();
  createPlayerPanels();
  createComponents();
  // The played log's failure callback is wrapped in guard like every handler, and it reports
  // through a tray balloon.
  playedLog_ = std::make_unique<PlayedLog>(platform_.clock, playedLogFolder(), [this](const std::string& reason) {
    platform_.dialogs.guard([this, &reason] { PlayedLogWriteFailed(reason); });
  });
  createLevelling();
  connectHandlers();
  Timer1->start();
  platform_.dialogs.guard([this] { FormCreate(); });
  // startRecovery comes last: its balloons need TrayIcon1, and it connects the model's signals
  // only after any restored rows have been appended.
  startRecovery();
}

TForm1::~TForm1() {
  // What is on air ends with the program, before FormDestroy stops it.
  playedLog_->programClosing();
  platform_.dialogs.guard([this] { FormDestroy(); });
  // The schedule as it stands at the close is the one the next start sets aside or restores.
  disconnect(ListView1->model(), nullptr, this, nullptr);
  if (snapshotDue_) takeSnapshot();
  // closeBySignal sets closedBySignal_, so a close by signal passes false and the next start
  // restores this schedule, while a normal window close passes true and the next start begins
  // empty.
  recovery_->end(!closedBySignal_);
  // The report and the played log go before the players; nothing may reach them from their last
  // events.
  WindowsMediaPlayer1->setPlayStateHandler(nullptr);
  WindowsMediaPlayer1->setErrorHandler(nullptr);
  WindowsMediaPlayer1->setRepeatHandler(nullptr);
  platform_.outputs.setChangedHandler(nullptr);
  WindowsMediaPlayer1->setLevelRule(nullptr);
  WindowsMediaPlayer3->setLevelRule(nullptr);
}

void TForm1::createScheduleGroup() {
  GroupBox1 = place(new QGroupBox(qt("プレイリスト"), this), 24, 16, 433, 401);
  ListView1 = place(new TRVListView(GroupBox1), 16, 24, 393, 193);
  // Column 0 is the item's caption, the air time; subitems 0 to 2 fill the title, artist and
  // duration columns, which is why Alert reads subItem(0).
  ListView1->setHeaderLabels({qt("放送時刻"), qt("クリップ名"), qt("アーティスト"), qt("時間")});
  const int widths[] = {70, 100, 100, 75};
  for (int column = 0; column < 4; ++column) ListView1->setColumnWidth(column, widths[column]);
  createEditorGroup();
  // WindowsMediaPlayer2 is hidden and muted; GetSongInfo loads clips into it only to read their
  // tags and duration. Its widget may be null, hence the check.
  WindowsMediaPlayer2 = platform_.makePlayer(
      {.visible = false, .autoStart = false, .mute = true, .enableContextMenu = true}, GroupBox1);
  if (QWidget* probe = WindowsMediaPlayer2->widget()) {
    probe->setGeometry(176, 56, 217, 49);
    probe->hide();
  }
  BitBtn4 = button("iTunes からインポート", GroupBox1, 160, 220, 249, 25);
  BitBtn4->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  // Button3's parent is the window itself, so its coordinates are window coordinates, not group
  // coordinates.
  Button3 = button("放送時刻の一括変更", this, 40, 236, 137, 25);
}

void TForm1::createEditorGroup() {
  GroupBox3 = place(new QGroupBox(GroupBox1), 16, 248, 393, 137);
  SpinEdit1 = place(new TSpinEdit(GroupBox3), 16, 24, 41, 21);
  // Bounds of 0 to 23 here and 0 to 59 below keep hour*60 + minute at 1439 or less, inside
  // TrackBar1's range.
  SpinEdit1->setBounds(0, 23);
  Label1 = label("時", GroupBox3, 64, 32);
  Label1->setBuddy(SpinEdit1);
  SpinEdit2 = place(new TSpinEdit(GroupBox3), 80, 24, 41, 21);
  SpinEdit2->setBounds(0, 59);
  Label2 = label("分", GroupBox3, 128, 32);
  Label2->setBuddy(SpinEdit2);
  // The path field and the bar have no label of their own; screen readers need a name.
  Edit1 = place(new QLineEdit(GroupBox3), 152, 24, 201, 20);
  Edit1->setAccessibleName(qt("ファイルのパス"));
  Button1 = button("...", GroupBox3, 352, 24, 19, 20);
  Button1->setAccessibleDescription(qt("開く"));
  TrackBar1 = place(new QSlider(Qt::Horizontal, GroupBox3), 8, 56, 369, 33);
  TrackBar1->setAccessibleName(qt("放送時刻"));
  // The bar's position is hour*60 + minute, for example 750 for 12:30; a tick marks every 30
  // positions.
  TrackBar1->setRange(0, 1499);
  TrackBar1->setTickInterval(30);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(2);
  BitBtn1 = pictureButton("追加", QStyle::SP_DialogOkButton, GroupBox3, 64, 96);
  BitBtn2 = pictureButton("削除", QStyle::SP_DialogCancelButton, GroupBox3, 160, 96);
  BitBtn3 = pictureButton("置換", QStyle::SP_BrowserReload, GroupBox3, 256, 96);
}

void TForm1::createAlertGroup() {
  GroupBox2 = place(new QGroupBox(qt("予告アラート"), this), 24, 424, 433, 65);
  SpinEdit3 = place(new TSpinEdit(GroupBox2), 16, 24, 49, 21);
  // SpinEdit3 is the alert lead in seconds: Timer1Timer passes it to playoutSteps, and the balloon
  // text quotes it.
  SpinEdit3->setValue(25);
  Label3 = label("秒前に", GroupBox2, 72, 32);
  Label3->setBuddy(SpinEdit3);
  ComboBox1 = place(new QComboBox(GroupBox2), 112, 24, 273, 20);
  // giveAlert switches on the index (0 plays the chime, 1 shows a tray balloon, 2 does nothing),
  // so the order of these items must stay as it is.
  ComboBox1->addItems({qt("チャイム"), qt("ポップアップ"), qt("何もしない")});
  ComboBox1->setCurrentIndex(0);
  Button2 = button("!", GroupBox2, 392, 24, 27, 20);
  QFont bold("Verdana");
  bold.setPixelSize(13);
  bold.setBold(true);
  Button2->setFont(bold);
}

void TForm1::createReportGroup() {
  // The blank caption leaves room for the check box that serves as the group's title.
  GroupBox4 = place(new QGroupBox(QString(20, ' '), this), 472, 416, 361, 73);
  // The check box belongs to the window, not the group, and sits on the group's top edge, where
  // the blank caption leaves room for it.
  CheckBox1 = place(new QCheckBox(qt("曲目報告"), this), 488, 415, 65, 18);
  GroupBox4->setAccessibleName(CheckBox1->text());
  CheckBox1->setChecked(true);
  CheckBox1->setForegroundRole(QPalette::WindowText);
  Label4 = rightAlignedLabel("URL:", GroupBox4, 18, 22, 55, 11);
  Edit2 = place(new QLineEdit(GroupBox4), 80, 16, 265, 20);
  Label4->setBuddy(Edit2);
  Label5 = rightAlignedLabel("パスワード:", GroupBox4, 18, 46, 55, 11);
  Edit3 = place(new QLineEdit(GroupBox4), 80, 40, 265, 20);
  Edit3->setEchoMode(QLineEdit::Password);
  Label5->setBuddy(Edit3);
  // Edit3's content is loaded and read back through reportPassword_: FormCreate calls load and
  // FormDestroy calls stored.
  reportPassword_ = new ReportPassword(*Edit3, platform_.protection, this);
}

void TForm1::createPlayerPanels() {
  Panel1 = panel(this, 472, 24, 361, 289);
  Panel2 = titleBar("メインプレーヤー", Panel1);
  Panel1->setAccessibleName(Panel2->text());
  SpeedButton2 = repeatButton(Panel2);
  // The main player starts a clip as soon as it gets a URL; the sub player, built with autoStart
  // off, does not.
  WindowsMediaPlayer1 = platform_.makePlayer(
      {.visible = true, .autoStart = true, .mute = false, .enableContextMenu = true}, Panel1);
  if (QWidget* main = WindowsMediaPlayer1->widget()) main->setGeometry(1, 25, 359, 263);

  Panel3 = panel(this, 472, 320, 361, 89);
  Panel4 = titleBar("サブプレーヤー", Panel3);
  Panel3->setAccessibleName(Panel4->text());
  SpeedButton1 = repeatButton(Panel4);
  WindowsMediaPlayer3 = platform_.makePlayer(
      {.visible = true, .autoStart = false, .mute = false, .enableContextMenu = false}, Panel3);
  if (QWidget* sub = WindowsMediaPlayer3->widget()) sub->setGeometry(1, 25, 359, 63);
}

void TForm1::createComponents() {
  // Timer1 runs Timer1Timer inside guard each time its wall-clock alarm fires.
  Timer1 = new SecondTimer(
      createWallClockAlarm(), [this] { platform_.dialogs.guard([this] { Timer1Timer(); }); }, this);
  // KAddDrop1 takes drops on the schedule list and KAddDrop2 takes drops on the sub player's
  // widget; connectHandlers gives each its handler.
  KAddDrop1 = new TKAddDrop(this, platform_.dialogs);
  KAddDrop1->setControl(ListView1);
  KAddDrop2 = new TKAddDrop(this, platform_.dialogs);
  KAddDrop2->setControl(WindowsMediaPlayer3->widget());
  PopupMenu1 = new QMenu(this);
  O1 = PopupMenu1->addAction(qt("開く(&O)..."));
  PopupMenu2 = new QMenu(this);
  V1 = PopupMenu2->addAction(qt("バージョン情報(&V)"));
  Calculator1 = new TCalculator(this);
  createScheduleMenu();
  createPlayerMenus();
  TrayIcon1 = new TTrayIcon(this, platform_.shell, platform_.dialogs);
  // PopupMenu2, which holds the version item, becomes the icon's right-button menu; the info
  // balloon icon set here is the one PlayedLogWriteFailed puts back.
  TrayIcon1->ReadState([this](TTrayIcon& icon) {
    icon.setIcon(windowIcon());
    icon.setTipHelp("TipHelp");
    icon.setRBPopupMenu(PopupMenu2);
    icon.setBalloonIcon(biifInfo);
    icon.setBalloonTimeout(10);
    icon.setVisible(true);
  });
  // The icon shows up as soon as the window's design is loaded.
  platform_.dialogs.guard([this] { TrayIcon1->Loaded(); });
}

template <class Sender, class Signal, class Handler>
void TForm1::wire(Sender* sender, Signal signal, Handler handler) {
  // The signal's arguments are dropped and the member handler runs inside platform_.dialogs.guard,
  // so only handlers that take no arguments can be wired this way.
  connect(sender, signal, this,
          [this, handler] { platform_.dialogs.guard([this, handler] { (this->*handler)(); }); });
}

void TForm1::connectHandlers() {
  // Selection carries the item and its state, so it gets its own lambda instead of wire.
  connect(ListView1, &TRVListView::selectItem, this, [this](TListItem* item, bool selected) {
    platform_.dialogs.guard([&] { ListView1SelectItem(item, selected); });
  });
  wire(ListView1, &QTreeWidget::itemDoubleClicked, &TForm1::ListView1DblClick);
  wire(Button1, &QPushButton::clicked, &TForm1::Button1Click);
  // Both spin edits share the same change and focus handlers, so the bar and its focus flags treat
  // the hour and the minute alike.
  wire(SpinEdit1, &TSpinEdit::changed, &TForm1::SpinEdit2Change);
  wire(SpinEdit2, &TSpinEdit::changed, &TForm1::SpinEdit2Change);
  wire(SpinEdit1, &TSpinEdit::entered, &TForm1::SpinEdit1Enter);
  wire(SpinEdit2, &TSpinEdit::entered, &TForm1::SpinEdit1Enter);
  wire(SpinEdit1, &TSpinEdit::exited, &TForm1::SpinEdit1Exit);
  wire(SpinEdit2, &TSpinEdit::exited, &TForm1::SpinEdit1Exit);
  wire(TrackBar1, &QSlider::valueChanged, &TForm1::TrackBar1Change);
  // QSlider has no focus signals; eventFilter turns its focus events into TrackBar1Enter and
  // TrackBar1Exit.
  TrackBar1->installEventFilter(this);
  wire(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
  wire(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
  wire(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
  wire(Button2, &QPushButton::clicked, &TForm1::Button2Click);
  wire(Button3, &QPushButton::clicked, &TForm1::Button3Click);
  wire(BitBtn4, &QPushButton::clicked, &TForm1::BitBtn4Click);
  wire(V1, &QAction::triggered, &TForm1::V1Click);
  wire(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
  wire(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
  wire(O1, &QAction::triggered, &TForm1::O1Click);
  wire(OpenSchedule1, &QAction::triggered, &TForm1::OpenSchedule1Click);
  wire(SaveSchedule1, &QAction::triggered, &TForm1::SaveSchedule1Click);
  wire(OpenPreviousSchedule1, &QAction::triggered, &TForm1::OpenPreviousSchedule1Click);
  wire(OpenPlayedLog1, &QAction::triggered, &TForm1::OpenPlayedLog1Click);
  wire(Levelling1, &QAction::triggered, &TForm1::Levelling1Click);
  // createLevelling filled LevellingTargets in the order of Levelling::kTargets, so index i names
  // the same target in both.
  for (size_t i = 0; i < LevellingTargets.size(); ++i) {
    connect(LevellingTargets[i], &QAction::triggered, this, [this, target = Levelling::kTargets[i]] {
      platform_.dialogs.guard([this, target] { LevellingTargetClick(target); });
    });
  }
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PopupMenu3->popup(ListView1->viewport()->mapToGlobal(pos));
  });
  // The played log sees each state change first, outside guard, and then the report handler runs
  // inside guard.
  WindowsMediaPlayer1->setPlayStateHandler([this](int newState) {
    playedLog_->playStateChanged(newState, *WindowsMediaPlayer1);
    platform_.dialogs.guard([this, newState] { WindowsMediaPlayer1PlayStateChange(newState); });
  });
  WindowsMediaPlayer1->setErrorHandler([this](const std::string&) { playedLog_->clipFailed(); });
  WindowsMediaPlayer1->setRepeatHandler([this] { playedLog_->clipRepeated(*WindowsMediaPlayer1); });
  // The two title bars and the alert button each open their output menu from the context-menu
  // signal, with the point mapped to global coordinates.
  const std::pair<QWidget*, void (TForm1::*)(const QPoint&)> popups[] = {
      {Panel2, &TForm1::Panel2ContextPopup},
      {Panel4, &TForm1::Panel4ContextPopup},
      {Button2, &TForm1::Button2ContextPopup}};
  for (const auto& [widget, handler] : popups) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, handler](const QPoint& pos) {
      platform_.dialogs.guard([&] { (this->*handler)(widget->mapToGlobal(pos)); });
    });
  }
  // When devices come or go, the players and the chime get their outputs again and the menus are
  // refilled.
  platform_.outputs.setChangedHandler([this] { platform_.dialogs.guard([this] { AudioOutputsChange(); }); });
  if (QWidget* sub = WindowsMediaPlayer3->widget()) {
    sub->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sub, &QWidget::customContextMenuRequested, this,
            [this, sub](const QPoint& pos) { PopupMenu1->popup(sub->mapToGlobal(pos)); });
  }
  // The drop target shows a failure of its handler in the error box itself.
  KAddDrop1->setOnDropFiles(
      [this](TKAddDrop* sender, QWidget* target, const std::vector<std::string>& files) {
        KAddDrop1DropFiles(sender, target, files);
      });
  KAddDrop2->setOnDropFiles(
      [this](TKAddDrop* sender, QWidget* target, const std::vector<std::string>& files) {
        KAddDrop2DropFiles(sender, target, files);
      });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TrackBar1) {
    if (event->type() == QEvent::FocusIn) platform_.dialogs.guard([this] { TrackBar1Enter(); });
    if (event->type() == QEvent::FocusOut) platform_.dialogs.guard([this] { TrackBar1Exit(); });
  }
  // The base result is returned, so the slider still receives its focus events.
  return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Keys that the focused control did not take: Enter is Add, Esc is Delete.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // click() rather than a direct call, so the button's clicked signal and its guard wrapper
      // run as they do for a mouse click.
      BitBtn1->click();
      return;
    case Qt::Key_Escape:
      BitBtn2->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TForm1::showEvent(QShowEvent* event) {
  // Centred only on the first show; later shows keep the position the operator chose.
  if (!centred_) {
    centred_ = true;
    if (QScreen* screen = QApplication::primaryScreen()) {
      // Moving by the difference of the two centres puts the window's centre on the centre of the
      // screen's available area.
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  QWidget::showEvent(event);
}

void TForm1::closeBySignal() {
  // The flag is read in the destructor. Open popups and then modal boxes are closed before the
  // window itself.
  closedBySignal_ = true;
  closeEach(QApplication::activePopupWidget);
  closeEach(QApplication::activeModalWidget);
  close();
}

void TForm1::FormCreate() {
  // Cleared so that the first tick of Timer1Timer is not skipped.
  busy_ = false;
  const ReportSettings settings = readReportSettings(platform_.settingsPath);
  Edit2->setText(QString::fromStdString(settings.url));
  reportPassword_->load(settings.password);
  chosenOutputs_ = readOutputSettings(platform_.settingsPath);
  // Outputs are applied as soon as they are read, before any clip plays.
  applyOutputs();
  const LoudnessSettings loudness = readLoudnessSettings(platform_.settingsPath);
  levelling_->setEnabled(loudness.enabled);
  levelling_->setTarget(loudness.target);
  Levelling1->setChecked(loudness.enabled);
  // Items are checked by exact comparison with the saved target, so a saved value that is not in
  // kTargets leaves no item checked.
  for (size_t i = 0; i < LevellingTargets.size(); ++i)
    LevellingTargets[i]->setChecked(Levelling::kTargets[i] == loudness.target);
}

void TForm1::FormDestroy() {
  // All three players are stopped before any of them is closed.
  WindowsMediaPlayer1->stop();
  WindowsMediaPlayer2->stop();
  WindowsMediaPlayer3->stop();
  WindowsMediaPlayer1->close();
  WindowsMediaPlayer2->close();
  WindowsMediaPlayer3->close();
  // Protected first, so that a failing key store leaves the file untouched.
  const std::string password = reportPassword_->stored();
  // Each group of settings is written on its own to the same settings file.
  writeReportSettings(platform_.settingsPath, {Edit2->text().toStdString(), password});
  writeOutputSettings(platform_.settingsPath, chosenOutputs_);
  writeLoudnessSettings(platform_.settingsPath, {levelling_->enabled(), levelling_->target()});
}

// ---- schedule list ----

void TForm1::ListView1SelectItem(TListItem* item, bool) {
  // Rows are made as TListItemEx through addItem<TListItemEx>; a null item, with no selection,
  // returns at once.
  auto* entry = static_cast<TListItemEx*>(item);
  if (!entry) return;
  Edit1->setText(QString::fromStdString(entry->FileName));
  const TimeOfDay time = timeOfDay(entry->AirTime);
  SpinEdit1->setValue(time.hour);
  SpinEdit2->setValue(time.minute);
  // Both the position and the pointer are kept: BitBtn2Click uses the pointer while it is set and
  // the position after a Delete has cleared it, while BitBtn3Click needs the pointer.
  trackedPosition_ = entry->index();
  trackedEntry_ = entry;
  selectedSinceStart_ = true;
}

void TForm1::ListView1DblClick() {
  auto* entry = static_cast<TListItemEx*>(ListView1->selected());
  if (!entry) return;
  // An operator start is handed to the played log before the player gets the clip.
  const auto handover = playedLog_->handOver({StartedBy::kOperator, std::nullopt, entry->FileName});
  // levelling_ is asked about the clip before setUrl, and the player's level rule looks the clip
  // up in levelling_.
  measureForPlayer(entry->FileName);
  WindowsMediaPlayer1->stop();
  WindowsMediaPlayer1->setUrl(entry->FileName);
}

// ---- entry editor ----

void TForm1::Button1Click() {
  if (auto path = platform_.dialogs.openFile(this, kMusicFilter)) {
    Edit1->setText(QString::fromStdString(*path));
  }
}

void TForm1::SpinEdit2Change() {
  // While the bar has focus, its own moves drive the spin edits, and their change signals must not
  // write back to the bar. Example: hour 12 and minute 30 give position 750.
  if (barFocus_) return;
  TrackBar1->setValue(SpinEdit1->value() * 60 + SpinEdit2->value());
}

void TForm1::TrackBar1Change() {
  // While a spin edit has focus, the spins drive the bar, so the bar's echo is ignored. Example:
  // position 750 gives hour 750/60 = 12 and minute 750%60 = 30.
  if (spinFocus_) return;
  const int position = TrackBar1->value();
  SpinEdit1->setValue(position / 60);
  SpinEdit2->setValue(position % 60);
}

void TForm1::TrackBar1Enter() { barFocus_ = true; }
void TForm1::TrackBar1Exit() { barFocus_ = false; }
void TForm1::SpinEdit1Enter() { spinFocus_ = true; }
void TForm1::SpinEdit1Exit() { spinFocus_ = false; }

void TForm1::BitBtn1Click() {
  // Add makes a new entry from the editor and checks it; playoutRows reads the check as armed, so
  // Timer1Timer will start it at its air time.
  auto* entry = ListView1->addItem<TListItemEx>();
  entry->FileName = Edit1->text().toStdString();
  entry->AirTime = encodeAirTime(SpinEdit1->value(), SpinEdit2->value());
  entry->setChecked(true);
  TDataRecord info;
  GetSongInfo(entry->FileName, info);
  entry->setCaption(airTimeText(SpinEdit1->value(), SpinEdit2->value()));
  entry->addSubItem(info.Title);
  entry->addSubItem(info.Artist);
  entry->addSubItem(info.Duration);
}

void TForm1::BitBtn2Click() {
  // Only ever remove what the operator picked: the tracked entry wherever the sort moved it,
  // or, right after a Delete, the row that moved up into its place.
  if (!selectedSinceStart_) return;
  // Example: the operator selects row 3 and presses Delete, so the entry goes and trackedPosition_
  // stays 3; a second Delete finds no entry and removes the row now at 3, which was row 4.
  TListItem* victim =
      trackedEntry_ ? static_cast<TListItem*>(trackedEntry_) : ListView1->item(trackedPosition_);
  if (!victim) return;
  // Re-read because sorting may have moved the tracked entry since it was selected.
  trackedPosition_ = victim->index();
  trackedEntry_ = nullptr;
  ListView1->deleteItem(victim);
}

void TForm1::BitBtn3Click() {
  // Replace needs the selected entry itself; after a Delete or clearSchedule, trackedEntry_ is
  // null and nothing happens.
  TListItemEx* entry = trackedEntry_;
  if (!entry) return;
  entry->FileName = Edit1->text().toStdString();
  entry->AirTime = encodeAirTime(SpinEdit1->value(), SpinEdit2->value());
  entry->setChecked(true);
  // A new path alone changes nothing the list reports.
  scheduleChanged();
  TDataRecord info;
  GetSongInfo(entry->FileName, info);
  entry->setCaption(airTimeText(SpinEdit1->value(), SpinEdit2->value()));
  entry->setSubItem(0, info.Title);
  entry->setSubItem(1, info.Artist);
  entry->setSubItem(2, info.Duration);
}

void TForm1::GetSongInfo(const std::string& path, TDataRecord& info) {
  // Loads the clip into the hidden player, reads the title, artist, album and duration text from
  // its current media, then stops it. An exception from the player reaches the caller; addClips
  // catches Exception.
  WindowsMediaPlayer2->setUrl(path);
  WindowsMediaPlayer2->currentMedia()->setItemInfo("a", "b");
  info.Title = WindowsMediaPlayer2->currentMedia()->getItemInfo("Title");
  info.Artist = WindowsMediaPlayer2->currentMedia()->getItemInfo("Artist");
  info.Album = WindowsMediaPlayer2->currentMedia()->getItemInfo("Album");
  info.Duration = WindowsMediaPlayer2->currentMedia()->durationString();
  WindowsMediaPlayer2->stop();
}

// ---- playout clock ----

void TForm1::Timer1Timer() {
  // busy_ keeps a tick from starting while another is still running, and ClearBusy resets it on
  // every way out, whether by return or by exception.
  if (busy_) return;
  busy_ = true;
  struct ClearBusy {
    bool& flag;
    ~ClearBusy() { flag = false; }
  } guard{busy_};

  const std::int64_t now = wholeSeconds(platform_.clock.now());
  // rows holds one PlayoutRow per list row, by index, so step.row indexes both rows and ListView1.
  std::vector<PlayoutRow> rows = playoutRows();
  const int lead = SpinEdit3->value();
  // playoutSteps decides which alerts and starts are due from the rows, the time in whole seconds,
  // the alert lead and the player's state.
  std::vector<PlayoutStep> steps =
      playoutSteps(rows, now, lead, WindowsMediaPlayer1->playState());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const PlayoutStep& step = steps[k];
    // A step past the end of the list ends the tick.
    if (step.row >= static_cast<std::size_t>(ListView1->count())) return;
    auto* entry = static_cast<TListItemEx*>(ListView1->item(static_cast<int>(step.row)));
    if (step.kind == PlayoutStep::kAlert) {
      Alert(entry);
      continue;
    }
    const auto handover = playedLog_->handOver(
        {StartedBy::kSchedule, secondOfDay(step.airTime) / 60, step.fileName});
    measureForPlayer(step.fileName);
    WindowsMediaPlayer1->stop();
    WindowsMediaPlayer1->setUrl(step.fileName);
    // Unchecking the entry and disarming its row keep it from being started again, both in this
    // tick and in the next.
    entry->setChecked(false);
    rows[step.row].armed = false;
    // Later rows of this tick see the state the player reports right after the put.
    const int after = WindowsMediaPlayer1->playState();
    // If the player is no longer idle, the remaining steps are worked out again from the next row
    // with the new state; setting k to the largest size_t makes the loop's ++k wrap it to 0, so
    // the new steps are walked from their start.
    if (!playerIsIdle(after)) {
      steps = playoutSteps(rows, now, lead, after, step.row + 1);
      k = static_cast<std::size_t>(-1);
    }
  }
  // The next entry to start has its clip ready a few seconds ahead; a change to the schedule
  // moves the standby at the next tick, and a put checks the file again anyway.
  const std::optional<std::size_t> next = standbyRow(rows, now);
  // standbyRow picks the next entry to start; its clip is measured and prerolled, and an empty URL
  // is passed when there is no such entry.
  if (next) levelling_->measure(rows[*next].fileName);
  WindowsMediaPlayer1->preroll(next ? rows[*next].fileName : std::string());
}

std::vector<PlayoutRow> TForm1::playoutRows() const {
  std::vector<PlayoutRow> rows;
  const int n = ListView1->count();
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    const auto* entry = static_cast<const TListItemEx*>(ListView1->item(i));
    rows.push_back({wholeSeconds(entry->AirTime), entry->checked(), entry->FileName});
  }
  return rows;
}

// ---- advance alerts ----

void TForm1::Alert(TListItemEx* entry) { giveAlert(entry->subItem(0)); }

void TForm1::Button2Click() { giveAlert("[ファイル名]"); }

void TForm1::giveAlert(const std::string& clipName) {
  switch (ComboBox1->currentIndex()) {
    case 0:  // chime
      // The chime is closed, pointed at sound.wav in the program's folder and opened again on
      // every alert.
      platform_.chime.close();
      platform_.chime.setFileName(
          (QCoreApplication::applicationDirPath() + "/sound.wav").toStdString());
      platform_.chime.open();
      platform_.chime.play();
      break;
    case 1:  // balloon
      TrayIcon1->setBalloonTitle("自動放送が始まります");
      // The balloon quotes the lead exactly as the spin edit shows it, together with the clip's
      // name.
      TrayIcon1->setBalloonText("あと" + SpinEdit3->text().toStdString() + "秒で" + clipName +
                                "が再生されます");
      TrayIcon1->ShowBalloon();
      break;
    default:
      break;
  }
}

void TForm1::V1Click() {
  platform_.dialogs.showMessage("Tollmere v1.00 by Quarnby.", "バージョン情報",
                                Dialogs::Icon::Information);
}

// ---- now-playing report ----

void TForm1::WindowsMediaPlayer1PlayStateChange(int newState) {
  // On every state change, the report gets the check box state, the URL and the password as typed,
  // and the main player.
  report_->playStateChanged(newState, CheckBox1->isChecked(), Edit2->text().toStdString(),
                            Edit3->text().toStdString(), *WindowsMediaPlayer1);
}

// ---- played log ----

void TForm1::OpenPlayedLog1Click() {
  // Before the first play the folder may not be there yet.
  std::filesystem::create_directories(playedLog_->folder());
  platform_.files.showFolder(playedLog_->folder());
}

void TForm1::PlayedLogWriteFailed(const std::string& reason) {
  // A balloon of its own; the alerts' icon stays as it was.
  const TBalloonInfoIconFlag alertIcon = TrayIcon1->BalloonIcon();
  TrayIcon1->ShowBalloon(biifWarning, "再生履歴を保存できません",
                         reason + "\n書き込めるようになるまで、記録はメモリーに保ちます。",
                         TrayIcon1->BalloonTimeout());
  TrayIcon1->setBalloonIcon(alertIcon);
}

// ---- library import ----

void TForm1::BitBtn4Click() {
  // Form2 may be null, and then the button does nothing.
  if (Form2) Form2->exec();
}

// ---- bulk time shift ----

void TForm1::Button3Click() {
  const auto text =
      platform_.dialogs.inputQuery("一括変更", "＋[分]で遅れ、－[分]で早めます（計算式可）", "0");
  // No answer (nullopt) leaves the list untouched.
  if (!text) return;
  // The answer may be an expression, which Calculator1 evaluates.
  Calculator1->SetExpression(*text);
  Calculator1->Calculate();
  // Only the low 32 bits of AsInteger's value are kept, read as signed: 4294967286 becomes -10.
  const auto minutes =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(Calculator1->AsInteger()));
  // Sorting stays off while the loop walks the rows by position.
  ListView1->setSortType(TRVListView::stNone);
  for (int i = 0; i < ListView1->count(); ++i) {
    auto* entry = static_cast<TListItemEx*>(ListView1->item(i));
    // Example: minutes = 30 adds 30/1440 to AirTime, which is the same as adding 30 to
    // AirTime*1440.
    entry->AirTime = (entry->AirTime * 1440 + minutes) / 1440;
    entry->setCaption(airTimeText(entry->AirTime));
  }
  // Turning sorting back on puts the shifted rows in order again.
  ListView1->setSortType(TRVListView::stText);
}

// ---- dropped files and player panels ----

void TForm1::KAddDrop1DropFiles(TKAddDrop*, QWidget*, const std::vector<std::string>& dropFiles) {
  // With no failure list, an Exception from GetSongInfo leaves addClips and reaches the drop
  // target.
  addClips(dropFiles, nullptr);
}

void TForm1::addClips(const std::vector<std::string>& paths, std::vector<std::string>* failures) {
  // A long drop or open shows its progress and can be cancelled; the window keeps painting and
  // the playout clock keeps ticking meanwhile. Entries made so far stay.
  QProgressDialog progress(qt("ファイルを追加しています..."), qt("キャンセル"), 0,
                           static_cast<int>(paths.size()), this);
  progress.setWindowTitle(windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  // The box appears only if adding takes 500 ms or more.
  progress.setMinimumDuration(500);
  // Without auto-reset, the box is not reset and hidden when the value reaches the maximum.
  progress.setAutoReset(false);
  for (size_t i = 0; i < paths.size(); ++i) {
    progress.setLabelText(qt("ファイルを追加しています (%1 / %2)").arg(i + 1).arg(paths.size()));
    progress.setValue(static_cast<int>(i));
    // Cancel is checked before each file; the entries added so far stay in the list.
    if (progress.wasCanceled()) return;
    auto* entry = ListView1->addItem<TListItemEx>();
    entry->FileName = paths[i];
    // Added clips get 00:00 as their air time, and the caption set below matches it.
    entry->AirTime = encodeAirTime(0, 0);
    TDataRecord info;
    try {
      GetSongInfo(entry->FileName, info);
    } catch (const Exception& error) {
      // Without a failure list the error goes to the caller; with one, the path and message are
      // recorded and the next path is tried.
      if (!failures) throw;
      failures->push_back(entry->FileName + " : " + error.what());
      continue;
    }
    entry->setCaption("00:00");
    entry->addSubItem(info.Title);
    entry->addSubItem(info.Artist);
    entry->addSubItem(info.Duration);
  }
}

void TForm1::KAddDrop2DropFiles(TKAddDrop*, QWidget*, const std::vector<std::string>& dropFiles) {
  // Only the first dropped file goes to the sub player.
  measureForPlayer(dropFiles.front());
  WindowsMediaPlayer3->setUrl(dropFiles.front());
}

void TForm1::SpeedButton1Click() {
  // When checked, the clip plays INT_MAX times, which in effect repeats it; when unchecked, it
  // plays once.
  WindowsMediaPlayer3->setPlayCount(SpeedButton1->isChecked() ? 2147483647 : 1);
}

void TForm1::SpeedButton2Click() {
  WindowsMediaPlayer1->setPlayCount(SpeedButton2->isChecked() ? 2147483647 : 1);
}

void TForm1::O1Click() {
  if (auto path = platform_.dialogs.openFile(this, "")) {
    measureForPlayer(*path);
    WindowsMediaPlayer3->setUrl(*path);
  }
}

// ---- outputs of the players and the chime ----

void TForm1::createPlayerMenus() {
  // The title bars take the focus, so that the menu key opens their menus.
  Panel2->setFocusPolicy(Qt::StrongFocus);
  Panel4->setFocusPolicy(Qt::StrongFocus);
  PopupMenu4 = new QMenu(this);
  MainOutput1 = PopupMenu4->addMenu(qt("出力先"));
  PopupMenu5 = new QMenu(this);
  SubOutput1 = PopupMenu5->addMenu(qt("出力先"));
  PopupMenu6 = new QMenu(this);
  ChimeOutput1 = PopupMenu6->addMenu(qt("出力先"));
}

void TForm1::fillOutputMenu(QMenu* menu, const std::string& chosen,
                            void (TForm1::*handler)(const std::string&)) {
  menu->clear();
  // Each item carries its device name; '&' is doubled so that a name shows as written instead of
  // marking a shortcut key.
  auto add = [&](const std::string& text, const std::string& name) {
    QAction* action = menu->addAction(QString::fromStdString(text).replace('&', "&&"));
    action->setCheckable(true);
    action->setChecked(name == chosen);
    // The handler is bound by member pointer, so one filler serves all three menus.
    connect(action, &QAction::triggered, this, [this, handler, name] {
      platform_.dialogs.guard([&] { (this->*handler)(name); });
    });
    return action;
  };
  // The default item has the empty name, which is how chosen means no particular device.
  add("既定の出力", "");
  // Example: with chosen "dev-b" and only "dev-a" present, listed stays false, so a disabled,
  // checked "dev-b" item ends the menu.
  bool listed = chosen.empty();
  for (const AudioOutput& output : platform_.outputs.outputs()) {
    add(output.description, output.name);
    listed = listed || output.name == chosen;
  }
  // A chosen device that is not there keeps its place, so that the choice still shows.
  if (!listed) add(chosen, chosen)->setEnabled(false);
}

void TForm1::fillOutputMenus() {
  fillOutputMenu(MainOutput1, chosenOutputs_.main, &TForm1::MainOutput1Click);
  fillOutputMenu(SubOutput1, chosenOutputs_.sub, &TForm1::SubOutput1Click);
  fillOutputMenu(ChimeOutput1, chosenOutputs_.chime, &TForm1::ChimeOutput1Click);
}

void TForm1::applyOutputs() {
  // findAudioOutput looks each saved name up among the outputs now present.
  WindowsMediaPlayer1->setOutput(findAudioOutput(platform_.outputs, chosenOutputs_.main));
  WindowsMediaPlayer3->setOutput(findAudioOutput(platform_.outputs, chosenOutputs_.sub));
  platform_.chime.setOutput(findAudioOutput(platform_.outputs, chosenOutputs_.chime));
}

// The submenus are filled as each menu opens and as devices come and go, never from one of their
// own items, which a refill would delete while it is being triggered.
void TForm1::Panel2ContextPopup(const QPoint& pos) {
  fillOutputMenus();
  PopupMenu4->popup(pos);
}

void TForm1::Panel4ContextPopup(const QPoint& pos) {
  fillOutputMenus();
  PopupMenu5->popup(pos);
}

void TForm1::Button2ContextPopup(const QPoint& pos) {
  fillOutputMenus();
  PopupMenu6->popup(pos);
}

void TForm1::MainOutput1Click(const std::string& name) {
  // The choice applies at once; FormDestroy writes chosenOutputs_ to the settings.
  chosenOutputs_.main = name;
  applyOutputs();
}

void TForm1::SubOutput1Click(const std::string& name) {
  chosenOutputs_.sub = name;
  applyOutputs();
}

void TForm1::ChimeOutput1Click(const std::string& name) {
  chosenOutputs_.chime = name;
  applyOutputs();
}

void TForm1::AudioOutputsChange() {
  applyOutputs();
  fillOutputMenus();
}

// ---- schedule files and the recovery copy ----

void TForm1::createScheduleMenu() {
  PopupMenu3 = new QMenu(this);
  OpenSchedule1 = PopupMenu3->addAction(qt("スケジュールを開く..."));
  OpenSchedule1->setShortcut(QKeySequence::Open);
  SaveSchedule1 = PopupMenu3->addAction(qt("スケジュールを保存..."));
  SaveSchedule1->setShortcut(QKeySequence::Save);
  OpenPreviousSchedule1 = PopupMenu3->addAction(qt("前回のスケジュールを開く"));
  OpenPlayedLog1 = PopupMenu3->addAction(qt("再生履歴を開く"));
  // Ctrl+O and Ctrl+S work anywhere on the window, not only while the menu is open.
  addActions({OpenSchedule1, SaveSchedule1});
}

void TForm1::startRecovery() {
  // The state folder is opened here; start() reports a folder that cannot be used as kNoFolder
  // instead of throwing.
  recovery_ = std::make_unique<ScheduleRecovery>(openFolder(platform_.stateFolder), baseFolder_);
  const ScheduleRecovery::Start start = recovery_->start();
  using Kind = ScheduleRecovery::Start::Kind;
  switch (start.kind) {
    case Kind::kEmpty:
      break;
    case Kind::kRestored:
      // Restored rows are appended before the model's signals are connected below, so they send no
      // change to the recovery copy.
      appendScheduleRows(*ListView1, start.rows);
      notify("スケジュールを復元しました（" + std::to_string(start.rows.size()) + " 件）");
      break;
    case Kind::kUnreadable:
      notify("前回のスケジュールを読めないため、空のスケジュールで始めました。読めなかったファイルは " +
             start.detail);
      break;
    case Kind::kSecondInstance:
      notify("Tollmere がもう一つ動いています。このウィンドウのスケジュールは復元用に保存されません");
      break;
    case Kind::kNoFolder:
      notify("復元用のスケジュールを保存できません: " + start.detail);
      break;
  }
  // handedOver_ starts as the list after any restore, so takeSnapshot sends only what differs from
  // it.
  handedOver_ = scheduleSnapshot(*ListView1);
  measureClips(handedOver_);
  // The handler runs on the writer thread, so it posts its work to the window's thread;
  // writeFailureShown_ lets only the first failure of the run show a balloon.
  recovery_->setWriteFailed([this](const std::string& reason) {
    QMetaObject::invokeMethod(this, [this, reason] {
      if (std::exchange(writeFailureShown_, true)) return;
      notify("復元用のスケジュールを保存できません: " + reason);
    }, Qt::QueuedConnection);
  });
  QAbstractItemModel* model = ListView1->model();
  // Inserts, removals, edits, re-sorts and resets all end in scheduleChanged.
  connect(model, &QAbstractItemModel::rowsInserted, this, &TForm1::scheduleChanged);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TForm1::scheduleChanged);
  connect(model, &QAbstractItemModel::dataChanged, this, &TForm1::scheduleChanged);
  connect(model, &QAbstractItemModel::layoutChanged, this, &TForm1::scheduleChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &TForm1::scheduleChanged);
}

void TForm1::notify(const std::string& text) {
  platform_.dialogs.guard([this, &text] {
    TrayIcon1->setBalloonTitle("Tollmere");
    TrayIcon1->setBalloonText(text);
    TrayIcon1->ShowBalloon();
  });
}

void TForm1::scheduleChanged() {
  // The first change in an event-loop pass sets snapshotDue_ and queues takeSnapshot; later
  // changes in the same pass find the flag set and return, so a clear followed by many inserts
  // gives one snapshot.
  if (std::exchange(snapshotDue_, true)) return;
  QTimer::singleShot(0, this, &TForm1::takeSnapshot);
}

void TForm1::takeSnapshot() {
  // If the snapshot was already taken, as the destructor does with a due one, the queued call has
  // nothing to do.
  if (!std::exchange(snapshotDue_, false)) return;
  ScheduleRows rows = scheduleSnapshot(*ListView1);
  // A re-sort that moved nothing, or a value set to what it was, is no change.
  if (rows == handedOver_) return;
  handedOver_ = rows;
  // Clips new to the schedule are measured as the schedule changes.
  measureClips(rows);
  recovery_->changed(std::move(rows));
}

void TForm1::OpenSchedule1Click() {
  if (auto path = platform_.dialogs.openFile(this, kPlaylistFilter)) openSchedule(*path, true);
}

void TForm1::OpenPreviousSchedule1Click() { openSchedule(recovery_->previousPath(), false); }

void TForm1::openSchedule(const std::string& path, bool remember) {
  // The file is read before the question, so it has been read before anything in the list is
  // cleared.
  const PlaylistContents contents = readPlaylistFile(path);
  if (ListView1->count() > 0) {
    const int answer = platform_.dialogs.choose(
        "スケジュールに項目があります。開いたスケジュールで置き換えますか、後ろに追加しますか？",
        "スケジュールを開く", {"置き換え", "追加", "キャンセル"});
    // 0 replaces, 1 appends, and any other answer cancels.
    if (answer != 0 && answer != 1) return;
    if (answer == 0) clearSchedule();
  }
  // The state folder's copy is no file of the operator's to propose for saving.
  if (remember) lastSchedulePath_ = path;
  // A plain playlist holds only clips; they go through addClips, with failures collected.
  if (!contents.isSchedule) {
    std::vector<std::string> failures;
    addClips(contents.clips, &failures);
    if (failures.empty()) return;
    std::string text = "次のファイルを読み込めませんでした（" + std::to_string(failures.size()) + " 件）";
    // Example: with 25 failures, the first 20 are listed and one more line counts the other 5.
    for (size_t i = 0; i < failures.size() && i < kFailuresListed; ++i) text += "\n" + failures[i];
    if (failures.size() > kFailuresListed) {
      text += "\nほか " + std::to_string(failures.size() - kFailuresListed) + " 件";
    }
    platform_.dialogs.showMessage(text, "スケジュールを開く", Dialogs::Icon::Warning);
    return;
  }
  // Decided before the rows are appended, so it reflects the list as it was.
  const bool sortAfter = ListView1->count() > 0;
  appendScheduleRows(*ListView1, contents.rows);
  // Added rows take their places among the others; a schedule opened alone keeps its own order.
  if (sortAfter) {
    // Turning sorting off and on again forces a re-sort.
    ListView1->setSortType(TRVListView::stNone);
    ListView1->setSortType(TRVListView::stText);
  }
}

void TForm1::clearSchedule() {
  // Rows go without selection notices, as Delete removes them.
  const QSignalBlocker quiet(ListView1);
  ListView1->clearSelection();
  ListView1->clear();
  // Otherwise trackedEntry_ would point at a row that has been deleted.
  trackedEntry_ = nullptr;
}

void TForm1::SaveSchedule1Click() {
  // The save box proposes the last schedule opened or saved, and baseFolder_ is passed with the
  // rows.
  if (auto path = platform_.dialogs.saveFile(this, kScheduleFilter, lastSchedulePath_)) {
    saveScheduleFile(*path, scheduleSnapshot(*ListView1), baseFolder_);
    lastSchedulePath_ = *path;
  }
}

// ---- loudness levelling ----

void TForm1::createLevelling() {
  // Levelling gets a loudness meter and a cache kept in the loudness folder under the cache
  // folder.
  levelling_ = std::make_unique<Levelling>(platform_.makeLoudnessMeter(),
                                           std::make_unique<LoudnessCache>(openFolder(platform_.cacheFolder + "/loudness")));
  // In the main player's title-bar menu, for both players.
  PopupMenu4->addSeparator();
  Levelling1 = PopupMenu4->addAction(qt("音量を揃える"));
  Levelling1->setCheckable(true);
  LevellingTarget1 = PopupMenu4->addMenu(qt("目標ラウドネス"));
  // The group makes the target items exclusive: checking one unchecks the others.
  auto* targets = new QActionGroup(this);
  for (double target : Levelling::kTargets) {
    QAction* action = LevellingTarget1->addAction(QStringLiteral("%1 LUFS").arg(target));
    targets->addAction(action);
    action->setCheckable(true);
    action->setChecked(target == levelling_->target());
    LevellingTargets.push_back(action);
  }
  // One rule serves both players, and each player asks levelling_ for a clip's level from its URL
  // and any ReplayGain tags.
  const ClipLevelRule rule = [this](const std::string& url, const std::optional<ReplayGainTags>& tags) {
    return levelling_->levelFor(url, tags);
  };
  WindowsMediaPlayer1->setLevelRule(rule);
  WindowsMediaPlayer3->setLevelRule(rule);
}

void TForm1::Levelling1Click() {
  levelling_->setEnabled(Levelling1->isChecked());
  // After the switch, every clip in the schedule is measured.
  measureClips(scheduleSnapshot(*ListView1));
}

void TForm1::LevellingTargetClick(double target) { levelling_->setTarget(target); }

void TForm1::measureClips(const ScheduleRows& rows) {
  for (const auto& row : rows) levelling_->measure(row->fileName);
}

// Clips going straight to a player pass true to measure, unlike those from measureClips.
void TForm1::measureForPlayer(const std::string& clip) { levelling_->measure(clip, true); }
