/*
 * Tests TKAddDrop, which is attached to one control with setControl and reports files dropped on
 * it through the setOnDropFiles handler. Most drags are synthetic events from dragAndDrop, and the
 * X11 test makes real window-system drags. Reports are queued rather than called during the drop,
 * so each test runs deliverNotices before checking them. The fixture's handler records each call
 * in notices, and FakeDialogs collects the error messages a failing handler produces. The cases
 * cover which drags are accepted, Active on and off, handing over or destroying the control, and
 * the form of the names.
 */
#include "components/KDrop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>
#include <memory>

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "tests/DropEvents.h"
#include "tests/FakeDialogs.h"

namespace {

/// A control with drop handling of its own, to see which events get past the filter.
class RecordingWidget : public QWidget {
 public:
  // Count the drops and key presses that reach the widget's own handlers.
  int drops = 0;
  int keys = 0;

 protected:
  // Accepts every drag, so this widget would take drops by itself whenever the filter passes them
  // on.
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
  void dropEvent(QDropEvent* event) override {
    ++drops;
    event->acceptProposedAction();
  }
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// One call of the drop handler, as the fixture records it.
struct Notice {
  TKAddDrop* sender;
  QWidget* target;
  std::vector<std::string> dropFiles;
};

/// Runs the notices that the drops have queued.
void deliverNotices() { QCoreApplication::sendPostedEvents(); }

// Members are built in declaration order, so dialogs and form exist before drop takes them, and
// drop is destroyed before form.
class KDropTest : public testing::Test {
 protected:
  KDropTest() {
    drop.setOnDropFiles(
        [this](TKAddDrop* sender, QWidget* target, const std::vector<std::string>& files) {
          notices.push_back({sender, target, files});
        });
  }

  FakeDialogs dialogs;
  QWidget form;
  TKAddDrop drop{&form, dialogs};
  std::vector<Notice> notices;
};

TEST_F(KDropTest, ThreeFilesOnAListViewGiveOneNoticeInTheDesktopsOrder) {
  // The form owns the list, so it is deleted with the fixture.
  auto* list = new QTreeWidget(&form);
  drop.setControl(list);
  EXPECT_TRUE(list->acceptDrops());
  // Item views receive drops on their viewport, so both the list and its viewport must accept
  // drops.
  EXPECT_TRUE(list->viewport()->acceptDrops());

  const std::vector<std::string> files = {"/music/c.ogg", "/music/a b.wav", "/曲/ジングル.mp3"};
  // The result records whether the enter, move and drop events were each accepted, and which
  // action the drop ended with.
  const DragResult result = dragAndDrop(list->viewport(), *fileData(files));
  EXPECT_TRUE(result.enterAccepted);
  EXPECT_TRUE(result.moveAccepted);
  EXPECT_TRUE(result.dropAccepted);
  // Taken as a copy even though the source proposed a move, so the file manager keeps the files.
  EXPECT_EQ(result.dropAction, Qt::CopyAction);
  EXPECT_TRUE(notices.empty()) << "the notice waits until the drop has finished";

  deliverNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].sender, &drop);
  EXPECT_EQ(notices[0].target, list);
  // The names come back in the order the drag gave them, not sorted.
  EXPECT_EQ(notices[0].dropFiles, files);
}

TEST_F(KDropTest, DropOnTheListItselfIsTakenToo) {
  // Drops on the header or the scroll bars reach the list, not its viewport.
  auto* list = new QTreeWidget(&form);
  drop.setControl(list);
  EXPECT_TRUE(dragAndDrop(list, *fileData({"/a.ogg"})).dropAccepted);
  deliverNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].target, list);
}

TEST_F(KDropTest, NamesAreKeptWholeAndInTheirOwnForm) {
  auto* control = new QWidget(&form);
  drop.setControl(control);
  // One slash, 995 letters and ".ogg" make 1000 characters; the name must come through without
  // being cut.
  const std::string longPath = "/" + std::string(995, 'x') + ".ogg";
  ASSERT_EQ(longPath.size(), 1000u);
  // Local file URLs become paths with their escapes decoded. URLs of other schemes come through as
  // their encoded text, unchanged.
  struct Case {
    QUrl url;
    std::string name;
  } cases[] = {
      {QUrl::fromLocalFile(QString::fromStdString(longPath)), longPath},
      {QUrl::fromEncoded("file:///tmp/%E6%9B%B2%20%231.ogg"), "/tmp/曲 #1.ogg"},
      {QUrl::fromLocalFile("/music/100% #2?.ogg"), "/music/100% #2?.ogg"},
      // A name that is not UTF-8 keeps its bytes, so it still names the same file.
      {QUrl::fromEncoded("file:///tmp/caf%E9.ogg"), "/tmp/caf\xE9.ogg"},
      {QUrl::fromEncoded("https://radio.example/live/a%20b.mp3?x=1&y=2"),
       "https://radio.example/live/a%20b.mp3?x=1&y=2"},
      {QUrl::fromEncoded("smb://server/share/jingle.wav"), "smb://server/share/jingle.wav"},
  };
  for (const Case& c : cases) {
    // Cleared each time, so notices[0] always belongs to the current URL.
    notices.clear();
    dragAndDrop(control, *urlData({c.url}));
    deliverNotices();
    ASSERT_EQ(notices.size(), 1u) << c.name;
    EXPECT_EQ(notices[0].dropFiles, std::vector<std::string>{c.name});
  }
}

TEST_F(KDropTest, DragsWithoutFilesAreRefused) {
  auto* control = new RecordingWidget;
  control->setParent(&form);
  drop.setControl(control);
  // Text-only data carries no URLs, so the drag offers no files.
  QMimeData text;
  text.setText("/music/a.ogg");
  const DragResult result = dragAndDrop(control, text);
  EXPECT_FALSE(result.enterAccepted);
  EXPECT_FALSE(result.dropAccepted);
  // The refused drag also never reaches the control's own dropEvent.
  EXPECT_EQ(control->drops, 0);
  deliverNotices();
  EXPECT_TRUE(notices.empty());
}

TEST_F(KDropTest, OtherEventsReachTheControlUnchanged) {
  auto* control = new RecordingWidget;
  control->setParent(&form);
  drop.setControl(control);
  // A key press passes through the drop filter to the control's own keyPressEvent.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(control, &key);
  EXPECT_EQ(control->keys, 1);
}

TEST_F(KDropTest, NoHandlerTakesTheDropAndDoesNothingElse) {
  auto* control = new QWidget(&form);
  drop.setControl(control);
  // With no handler, the drop is still accepted, but nothing is queued and no error is shown.
  drop.setOnDropFiles(nullptr);
  EXPECT_TRUE(dragAndDrop(control, *fileData({"/a.ogg", "/b.ogg"})).dropAccepted);
  deliverNotices();
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(KDropTest, EachDropGetsOnlyItsOwnNames) {
  auto* control = new QWidget(&form);
  drop.setControl(control);
  dragAndDrop(control, *fileData({"/a.ogg", "/b.ogg", "/c.ogg"}));
  deliverNotices();
  dragAndDrop(control, *fileData({"/d.ogg"}));
  deliverNotices();
  // Two drops before the loop runs, as when a handler's progress dialog lets a second one in.
  dragAndDrop(control, *fileData({"/e.ogg", "/f.ogg"}));
  // Two drops queued before delivery must each get their own list, neither merged nor overwritten.
  dragAndDrop(control, *fileData({"/g.ogg"}));
  deliverNotices();

  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0].dropFiles, (std::vector<std::string>{"/a.ogg", "/b.ogg", "/c.ogg"}));
  EXPECT_EQ(notices[1].dropFiles, std::vector<std::string>{"/d.ogg"});
  EXPECT_EQ(notices[2].dropFiles, (std::vector<std::string>{"/e.ogg", "/f.ogg"}));
  EXPECT_EQ(notices[3].dropFiles, std::vector<std::string>{"/g.ogg"});
}

TEST_F(KDropTest, ActiveOffRefusesDropsAndOnAcceptsThemAgain) {
  auto* list = new QTreeWidget(&form);
  drop.setControl(list);

  // Turning Active off clears acceptDrops on both the list and its viewport, so the drag is
  // refused at enter.
  drop.setActive(false);
  EXPECT_FALSE(drop.Active());
  EXPECT_FALSE(list->acceptDrops());
  EXPECT_FALSE(list->viewport()->acceptDrops());
  const DragResult refused = dragAndDrop(list->viewport(), *fileData({"/a.ogg"}));
  EXPECT_FALSE(refused.enterAccepted);
  EXPECT_FALSE(refused.dropAccepted);
  deliverNotices();
  EXPECT_TRUE(notices.empty());

  drop.setActive(true);
  EXPECT_TRUE(list->acceptDrops());
  EXPECT_TRUE(list->viewport()->acceptDrops());
  EXPECT_TRUE(dragAndDrop(list->viewport(), *fileData({"/b.ogg"})).dropAccepted);
  deliverNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].dropFiles, std::vector<std::string>{"/b.ogg"});
}

// Active set before any control is remembered and applied by setControl.
TEST_F(KDropTest, ActiveIsKeptWithoutAControl) {
  drop.setActive(false);
  auto* control = new QWidget(&form);
  drop.setControl(control);
  EXPECT_FALSE(drop.Active());
  EXPECT_FALSE(control->acceptDrops());
  drop.setActive(true);
  EXPECT_TRUE(control->acceptDrops());
}

TEST_F(KDropTest, MovingControlHandsTheDropsOver) {
  // Runs once with the component active and once inactive; each pass makes new widgets.
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    auto* first = new RecordingWidget;
    first->setParent(&form);
    auto* second = new QWidget(&form);
    drop.setActive(active);
    drop.setControl(first);
    drop.setControl(second);
    // Setting the same control a second time changes nothing.
    drop.setControl(second);

    EXPECT_EQ(drop.Control(), second);
    EXPECT_EQ(drop.Active(), active);
    // Handing over to another control turns drops off on the previous one.
    EXPECT_FALSE(first->acceptDrops());
    EXPECT_EQ(second->acceptDrops(), active);
    // The first control's own drop handling works again once it accepts drops itself.
    first->setAcceptDrops(true);
    EXPECT_TRUE(dragAndDrop(first, *fileData({"/a.ogg"})).dropAccepted);
    EXPECT_EQ(first->drops, 1);
    // Only an active component takes the drop on the new control.
    if (active) dragAndDrop(second, *fileData({"/b.ogg"}));
    deliverNotices();
    ASSERT_EQ(notices.size(), active ? 1u : 0u);
    if (active) {
      EXPECT_EQ(notices[0].target, second);
    }
    notices.clear();
    // Lets the control go before the next pass builds new widgets.
    drop.setControl(nullptr);
  }
}

TEST_F(KDropTest, DestroyedControlIsLetGo) {
  // Covers deleting the control itself and deleting its parent.
  for (const bool viaParent : {false, true}) {
    SCOPED_TRACE(viaParent);
    auto* panel = new QWidget(&form);
    auto* list = new QTreeWidget(panel);
    drop.setControl(list);
    if (viaParent) {
      delete panel;
    } else {
      delete list;
    }
    EXPECT_EQ(drop.Control(), nullptr);
    // Losing the control keeps Active as it was, and toggling it with no control does no harm.
    EXPECT_TRUE(drop.Active());
    drop.setActive(false);
    drop.setActive(true);
    EXPECT_TRUE(drop.Active());
  }
}

// A notice queued before its control is deleted is still delivered, with a null target and the
// names intact.
TEST_F(KDropTest, ControlDestroyedBeforeTheNoticeGivesNoTarget) {
  auto* control = new QWidget(&form);
  drop.setControl(control);
  dragAndDrop(control, *fileData({"/a.ogg"}));
  delete control;
  deliverNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].target, nullptr);
  EXPECT_EQ(notices[0].dropFiles, std::vector<std::string>{"/a.ogg"});
}

TEST(KDrop, DestroyedComponentGivesTheControlBack) {
  FakeDialogs dialogs;
  RecordingWidget control;
  int notices = 0;
  {
    // No parent here, so the component ends at the block's close while the control lives on.
    TKAddDrop drop(nullptr, dialogs);
    drop.setOnDropFiles([&](TKAddDrop*, QWidget*, const std::vector<std::string>&) { ++notices; });
    drop.setControl(&control);
    dragAndDrop(&control, *fileData({"/pending.ogg"}));
  }
  // Destroying the component turns drops off on the control it held.
  EXPECT_FALSE(control.acceptDrops());
  control.setAcceptDrops(true);
  dragAndDrop(&control, *fileData({"/a.ogg"}));
  // Once the component is gone, drops reach the control's own handler.
  EXPECT_EQ(control.drops, 1);
  deliverNotices();
  EXPECT_EQ(notices, 0) << "a notice still queued goes with the component";
}

// An Exception from the handler is caught, and its message goes to the error dialog.
TEST_F(KDropTest, HandlerFailureGoesToTheErrorBox) {
  auto* control = new QWidget(&form);
  drop.setControl(control);
  drop.setOnDropFiles([](TKAddDrop*, QWidget*, const std::vector<std::string>& files) {
    throw Exception("cannot read " + files.front());
  });
  dragAndDrop(control, *fileData({"/a.ogg"}));
  deliverNotices();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"cannot read /a.ogg"});
}

/// Drags files with the mouse from `source` to `pos` in `target` through the window system's own
/// drag and drop, as a file manager's drag arrives. Returns the action the drop ended with.
Qt::DropAction desktopDrag(QWidget* source, QWidget* target,
                           const std::vector<std::string>& paths) {
  QWindow* window = source->window()->windowHandle();
  // The drop point is the target's centre, mapped into the source window's coordinates, since the
  // mouse events go to that window.
  const QPoint pos = target->mapTo(source->window(), target->rect().center());
  // exec below blocks in its own event loop, so the mouse steps are queued on timers first. They
  // move to 5 pixels above the point, then onto it, then release, 50 ms apart.
  QTimer::singleShot(50, [=] {
    QTest::mouseMove(window, pos - QPoint(0, 5));
    QTimer::singleShot(50, [=] {
      QTest::mouseMove(window, pos);
      QTimer::singleShot(50, [=] { QTest::mouseRelease(window, Qt::LeftButton, {}, pos); });
    });
  });
  auto* drag = new QDrag(source);
  drag->setMimeData(fileData(paths).release());
  // The drag offers copy and move with move preferred, so a CopyAction result shows the component
  // chose copy.
  return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

TEST(KDropX11, DesktopDragsReachTheNoticeOnlyWhileActive) {
  // Real window-system drags need an X11 display.
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
  FakeDialogs dialogs;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* source = new QWidget;
  source->setMinimumHeight(40);
  auto* list = new QTreeWidget;
  // A player-like control whose surface is a child widget.
  auto* player = new QWidget;
  auto* surface = new QWidget(player);
  // The surface covers the player, so the drop lands on a child. The notice must still name the
  // player as its target.
  surface->setGeometry(0, 0, 200, 80);
  player->setMinimumHeight(80);
  layout->addWidget(source);
  layout->addWidget(list);
  layout->addWidget(player);
  window.resize(300, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  struct Case {
    QWidget* control;
    QWidget* dropAt;
    bool active;
  } cases[] = {
      {list, list->viewport(), true},
      {list, list->viewport(), false},
      {player, surface, true},
      {player, surface, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.control->metaObject()->className() << " active " << c.active);
    // A new component for each case; its destruction at the end of the pass lets the control go
    // for the next case.
    TKAddDrop drop(&window, dialogs);
    std::vector<Notice> notices;
    drop.setOnDropFiles(
        [&](TKAddDrop* sender, QWidget* target, const std::vector<std::string>& files) {
          notices.push_back({sender, target, files});
        });
    drop.setControl(c.control);
    drop.setActive(c.active);
    const std::vector<std::string> files = {"/music/b.ogg", "/music/a.ogg"};

    const Qt::DropAction result = desktopDrag(source, c.dropAt, files);
    deliverNotices();
    if (c.active) {
      EXPECT_EQ(result, Qt::CopyAction);
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].target, c.control);
      EXPECT_EQ(notices[0].dropFiles, files);
    } else {
      // A refused drop ends the drag with no action.
      EXPECT_EQ(result, Qt::IgnoreAction);
      EXPECT_TRUE(notices.empty());
    }
  }
}

}  // namespace
