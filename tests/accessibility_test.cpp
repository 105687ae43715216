// What assistive tools read and do through Qt's accessible interfaces: the role, name, value and
// actions of every control of the main window and the import window.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <climits>
#include <optional>

#include "LibraryFixtures.h"
#include "app/Unit2.h"
#include "tests/MainWindowFixture.h"

namespace {

// Records a test failure naming the object's class when Qt gives no valid interface; the pointer
// is returned either way, so callers that go on using it check it themselves.
QAccessibleInterface* accessible(QObject* object) {
  QAccessibleInterface* result = QAccessible::queryAccessibleInterface(object);
  EXPECT_TRUE(result && result->isValid()) << object->metaObject()->className();
  return result;
}

std::string name(QAccessibleInterface* iface) { return iface->text(QAccessible::Name).toStdString(); }

// Every control must be a child of its parent in the tree that a screen reader walks.
bool reachableFrom(QAccessibleInterface* top, QAccessibleInterface* iface) {
  // Climbs from the control toward the top: each step needs the parent to list the node among its
  // children and to hand back the same interface for that index, so a broken link in either
  // direction fails before the top is reached. Running out of parents also fails.
  for (QAccessibleInterface* node = iface; node; node = node->parent()) {
    if (node == top) return true;
    QAccessibleInterface* parent = node->parent();
    if (!parent || parent->indexOfChild(node) < 0) return false;
    if (parent->child(parent->indexOfChild(node)) != node) return false;
  }
  return false;
}

struct Control {
  const char* what;
  QWidget* widget;
  QAccessible::Role role;
  std::string name;
  // Left empty for controls that must have no value interface.
  std::optional<std::pair<int, int>> range = {};  // value interface with these bounds
};

// For each control, checks its role, name and reachability from the window; a value interface must
// exist exactly when a range is given, and then its bounds must match. SCOPED_TRACE tags every
// failure with the control's label.
void expectControls(QWidget* window, const std::vector<Control>& controls) {
  QAccessibleInterface* top = accessible(window);
  for (const Control& c : controls) {
    SCOPED_TRACE(c.what);
    QAccessibleInterface* iface = accessible(c.widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(name(iface), c.name);
    EXPECT_TRUE(reachableFrom(top, iface));
    QAccessibleValueInterface* value = iface->valueInterface();
    EXPECT_EQ(value != nullptr, c.range.has_value());
    if (value && c.range) {
      EXPECT_EQ(value->minimumValue().toInt(), c.range->first);
      EXPECT_EQ(value->maximumValue().toInt(), c.range->second);
    }
  }
}

// The action interface is checked first, since a control without one has no action names to list.
bool has(QAccessibleInterface* iface, const QString& action) {
  return iface->actionInterface() && iface->actionInterface()->actionNames().contains(action);
}

}  // namespace

using Accessibility = MainWindow;

TEST_F(Accessibility, EveryControlOfTheMainWindowHasItsRoleAndName) {
  TForm1& f = *form;
  // Each row gives a label for traces, the widget, its role, its name and, for spin edits and the
  // bar, the bounds of its value interface; the lead spin's bounds span the whole int range.
  expectControls(&f, {
      {"window", &f, QAccessible::Window, "Tollmere"},
      {"schedule group", f.GroupBox1, QAccessible::Grouping, "プレイリスト"},
      {"schedule", f.ListView1, QAccessible::Table, "プレイリスト"},
      {"hour", f.SpinEdit1, QAccessible::SpinBox, "時", std::pair{0, 23}},
      {"minute", f.SpinEdit2, QAccessible::SpinBox, "分", std::pair{0, 59}},
      {"path", f.Edit1, QAccessible::EditableText, "ファイルのパス"},
      {"chooser", f.Button1, QAccessible::Button, "..."},
      {"bar", f.TrackBar1, QAccessible::Slider, "放送時刻", std::pair{0, 1499}},
      {"add", f.BitBtn1, QAccessible::Button, "追加"},
      {"delete", f.BitBtn2, QAccessible::Button, "削除"},
      {"replace", f.BitBtn3, QAccessible::Button, "置換"},
      {"import", f.BitBtn4, QAccessible::Button, "iTunes からインポート"},
      {"shift", f.Button3, QAccessible::Button, "放送時刻の一括変更"},
      {"alert group", f.GroupBox2, QAccessible::Grouping, "予告アラート"},
      {"lead", f.SpinEdit3, QAccessible::SpinBox, "秒前に", std::pair{INT_MIN, INT_MAX}},
      {"alert kind", f.ComboBox1, QAccessible::ComboBox, "チャイム"},
      {"alert now", f.Button2, QAccessible::Button, "!"},
      {"report group", f.GroupBox4, QAccessible::Grouping, "曲目報告"},
      {"report switch", f.CheckBox1, QAccessible::CheckBox, "曲目報告"},
      {"url", f.Edit2, QAccessible::EditableText, "URL:"},
      {"password", f.Edit3, QAccessible::EditableText, "パスワード:"},
      {"main panel", f.Panel1, QAccessible::Grouping, "メインプレーヤー"},
      {"main title", f.Panel2, QAccessible::StaticText, "メインプレーヤー"},
      {"main repeat", f.SpeedButton2, QAccessible::Button, "リピート再生"},
      {"sub panel", f.Panel3, QAccessible::Grouping, "サブプレーヤー"},
      {"sub title", f.Panel4, QAccessible::StaticText, "サブプレーヤー"},
      {"sub repeat", f.SpeedButton1, QAccessible::Button, "リピート再生"},
  });
  EXPECT_TRUE(accessible(f.Edit3)->state().passwordEdit);
  EXPECT_FALSE(accessible(f.Edit2)->state().passwordEdit);
  EXPECT_TRUE(accessible(f.CheckBox1)->state().checked);
  // The labels beside the fields name them and say so.
  const auto labelled = accessible(f.SpinEdit1)->relations(QAccessible::Label);
  ASSERT_EQ(labelled.size(), 1);
  EXPECT_EQ(labelled.front().first->object(), f.Label1);
  // The spin edit is one object: its edit and arrows are not children of their own.
  EXPECT_EQ(accessible(f.SpinEdit1)->childCount(), 0);
  // The lead spin reads 25 through its value interface when the window opens.
  EXPECT_EQ(accessible(f.SpinEdit3)->valueInterface()->currentValue().toInt(), 25);
}

TEST_F(Accessibility, AValueSetThroughTheSpinButtonActsAsOneSetByTheProgram) {
  struct Case {
    const char* what;
    TSpinEdit* spin;
    std::function<void(QAccessibleInterface*)> act;
    int value;
    int bar;
  };
  TForm1& f = *form;
  // set writes a number through the value interface; action fires a named accessible action.
  auto set = [](int v) { return [v](QAccessibleInterface* i) { i->valueInterface()->setCurrentValue(v); }; };
  auto action = [](const QString& a) { return [a](QAccessibleInterface* i) { i->actionInterface()->doAction(a); }; };
  // The cases run in order on one window, so each starts from the previous values, and the bar
  // follows hour times 60 plus minute. Traced: minute 30 at hour 0 gives 30, hour 7 gives 450,
  // hour 99 clamps to 23 for 1410, minute -5 clamps to 0 for 1380, increase gives minute 1 and
  // 1381, decrease drops the hour to 22 for 1321, and the unbounded lead leaves the bar alone.
  const Case cases[] = {
      {"minute set", f.SpinEdit2, set(30), 30, 30},
      {"hour set", f.SpinEdit1, set(7), 7, 450},
      {"hour beyond the top is clamped at once", f.SpinEdit1, set(99), 23, 1410},
      {"minute below the bottom is clamped at once", f.SpinEdit2, set(-5), 0, 1380},
      {"increase", f.SpinEdit2, action(QAccessibleActionInterface::increaseAction()), 1, 1381},
      {"decrease at the bound stays", f.SpinEdit1,
       action(QAccessibleActionInterface::decreaseAction()), 22, 1321},
      {"lead has no bounds", f.SpinEdit3, set(-40), -40, 1321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act(accessible(c.spin));
    EXPECT_EQ(c.spin->value(), c.value);
    // The shown text must match the value at once, so a clamped value never lingers as typed text.
    EXPECT_EQ(c.spin->text().toStdString(), std::to_string(c.value));
    EXPECT_EQ(accessible(c.spin)->valueInterface()->currentValue().toInt(), c.value);
    EXPECT_EQ(f.TrackBar1->value(), c.bar);
  }
  // Typed text reads through the spin button's text interface.
  f.SpinEdit2->setText("4");
  ASSERT_NE(accessible(f.SpinEdit2)->textInterface(), nullptr);
  EXPECT_EQ(accessible(f.SpinEdit2)->textInterface()->text(0, 1).toStdString(), "4");
}

TEST_F(Accessibility, RepeatButtonsAreToggleButtonsThatTheirActionPresses) {
  // Both repeat buttons go through the same toggle checks against their own player.
  for (auto [button, player] : {std::pair{form->SpeedButton2, mainPlayer},
                                std::pair{form->SpeedButton1, subPlayer}}) {
    SCOPED_TRACE(button == form->SpeedButton2 ? "main" : "sub");
    QAccessibleInterface* iface = accessible(button);
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_FALSE(iface->state().checked);
    ASSERT_TRUE(has(iface, QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(iface->state().checked);
    EXPECT_TRUE(iface->state().pressed);
    // Checked sets the player's playCount to 2147483647, the largest int; unchecked sets it back
    // to 1.
    EXPECT_EQ(player->playCount(), 2147483647);
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(iface->state().checked);
    EXPECT_EQ(player->playCount(), 1);
  }
}

TEST_F(Accessibility, ScheduleCellsReadTheEntriesAndTheirCheckBoxesFollowTheToggleAction) {
  // Added out of time order; the list sorts by time, so early (07:05) is row 0 and late (09:30)
  // row 1.
  TListItemEx* late = add("/clips/late.ogg", 9, 30);
  TListItemEx* early = add("/clips/early.ogg", 7, 5);
  QAccessibleInterface* list = accessible(form->ListView1);
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->columnCount(), 4);
  // 4 header children plus 2 rows of 4 cells makes 12.
  EXPECT_EQ(list->childCount(), 12);  // a row of headers, then the cells
  std::vector<std::string> headers;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(list->child(c)->role(), QAccessible::ColumnHeader);
    headers.push_back(name(list->child(c)));
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"放送時刻", "クリップ名", "アーティスト", "時間"}));

  QAccessibleInterface* caption = table->cellAt(0, 0);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->role(), QAccessible::Cell);
  EXPECT_EQ(name(caption), "07:05");
  EXPECT_EQ(name(table->cellAt(0, 1)), "title /clips/early.ogg");
  EXPECT_EQ(name(table->cellAt(1, 2)), "artist /clips/late.ogg");
  // The cell's own index must lead back to the same interface, the same check reachableFrom makes
  // for controls.
  EXPECT_EQ(list->child(list->indexOfChild(caption)), caption);
  EXPECT_EQ(name(caption->tableCellInterface()->columnHeaderCells().value(0)), "放送時刻");
  EXPECT_TRUE(caption->state().checkable);
  EXPECT_TRUE(caption->state().checked);
  EXPECT_FALSE(table->cellAt(0, 1)->state().checkable);

  ASSERT_TRUE(has(caption, QAccessibleActionInterface::toggleAction()));
  // Toggling the first cell flips only its own entry's check, and a second toggle restores it.
  caption->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(early->checked());
  EXPECT_FALSE(caption->state().checked);
  EXPECT_TRUE(late->checked());
  caption->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(early->checked());

  // A cell stays with its entry when the list re-sorts, and dies with it.
  add("/clips/first.ogg", 6, 0);
  EXPECT_EQ(caption->tableCellInterface()->rowIndex(), 1);
  EXPECT_EQ(name(caption), "07:05");
  EXPECT_EQ(list->child(list->indexOfChild(caption)), caption);
  // Selecting a row through the table is what a click does: the editor follows it.
  ASSERT_TRUE(table->selectRow(2));
  EXPECT_EQ(form->trackedEntry(), late);
  EXPECT_EQ(form->Edit1->text().toStdString(), "/clips/late.ogg");
  EXPECT_EQ(table->selectedRows(), QList<int>{2});
  // The id is taken before the delete so the cell can be looked up afterwards without touching a
  // pointer that may be gone.
  const QAccessible::Id id = QAccessible::uniqueId(caption);
  form->ListView1->deleteItem(early);
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_EQ(name(table->cellAt(1, 0)), "09:30");
}

TEST_F(Accessibility, TheImportWindowReadsAsADialogWithItsListAndCheckableTable) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("Library.xml").toStdString();
  // Two tracks and one playlist holding both, so choosing the playlist fills the track table with
  // two rows.
  writeTextFile(path, libraryXml({{.id = 1, .name = "朝のテーマ", .artist = "放送部",
                                   .totalTime = 185000, .location = "file:///m/theme.mp3"},
                                  {.id = 2, .name = "天気予報", .artist = "気象班",
                                   .totalTime = 62000, .location = "file:///m/news.mp3"}},
                                 {{.name = "朝の番組", .items = std::vector{1, 2}}}));
  TForm2 import([path] { return openPlistMusicLibrary(path); }, form->ListView1, form->BitBtn4,
                dialogs, form.get());
  import.show();
  import.ListBox1->setCurrentRow(0);
  expectControls(&import, {
      {"window", &import, QAccessible::Dialog, "iTunes からインポート"},
      {"playlists", import.ListBox1, QAccessible::List, "プレイリスト"},
      {"tracks", import.ListView1, QAccessible::Table, "トラック"},
      {"ok", import.BitBtn1, QAccessible::Button, "OK"},
      {"cancel", import.BitBtn2, QAccessible::Button, "キャンセル"},
  });
  EXPECT_EQ(name(accessible(import.ListBox1)->child(0)), "朝の番組");
  QAccessibleTableInterface* tracks = accessible(import.ListView1)->tableInterface();
  ASSERT_EQ(tracks->rowCount(), 2);
  EXPECT_EQ(name(tracks->cellAt(1, 1)), "天気予報");
  // Column 4 is described by its header text, the file path.
  EXPECT_EQ(tracks->columnDescription(4).toStdString(), "ファイルのパス");
  QAccessibleInterface* first = tracks->cellAt(0, 0);
  EXPECT_TRUE(first->state().checked);
  // Unchecking the first track leaves only the second to import, so OK must add exactly one entry,
  // 天気予報.
  first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // A pressed push button clicks a moment later, as its animation ends.
  accessible(import.BitBtn1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->ListView1->count() == 1; }, 10000));
  EXPECT_EQ(entryAt(0)->subItem(0), "天気予報");
}

TEST_F(Accessibility, TabWalksTheControlsInTheOrderOfTheDesign) {
  // The window must be active for Tab to move focus between its widgets.
  showActive();
  form->ListView1->setFocus();
  std::vector<QWidget*> visited;
  // Presses Tab from the schedule until focus comes back to it, capped at 80 presses so a cycle
  // that never returns still ends; each focused widget is recorded before its press.
  for (int i = 0; i < 80 && (visited.empty() || QApplication::focusWidget() != visited.front()); ++i) {
    visited.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  TForm1& f = *form;
  // Spin edits are listed by their inner editor, since that is the widget that takes focus.
  const std::vector<std::pair<const char*, QWidget*>> design = {
      {"schedule", f.ListView1}, {"hour", f.SpinEdit1->editor()},
      {"minute", f.SpinEdit2->editor()}, {"path", f.Edit1}, {"chooser", f.Button1},
      {"bar", f.TrackBar1}, {"add", f.BitBtn1}, {"delete", f.BitBtn2}, {"replace", f.BitBtn3},
      {"import", f.BitBtn4}, {"shift", f.Button3}, {"lead", f.SpinEdit3->editor()},
      {"alert kind", f.ComboBox1}, {"alert now", f.Button2}, {"report switch", f.CheckBox1},
      {"url", f.Edit2}, {"password", f.Edit3}, {"main repeat", f.SpeedButton2},
      {"sub repeat", f.SpeedButton1}};
  std::vector<std::string> expected, seen;
  for (const auto& [what, widget] : design) expected.push_back(what);
  // Widgets outside the design list are dropped, and the result must equal the design exactly, so
  // a missing, twice-visited or out-of-order control fails.
  for (QWidget* widget : visited) {
    for (const auto& [what, control] : design) {
      if (control == widget) seen.push_back(what);
    }
  }
  EXPECT_EQ(seen, expected);
}
