/*
 * Checks the output-device menus of the main player, the sub player and the chime through
 * kChoices. For each output, kChoices gives the widget whose context menu opens it, that menu, and
 * its "出力先" submenu, so one set of helpers serves all three. The constructor fills the fixture's
 * fake device list with two devices. open sends a right-click and waits for the menu, items reads
 * the submenu's texts and check mark, and pick triggers one item by its text. chosen reads back
 * the output name the matching fake player was given. The tests cover menu contents, the menu key,
 * devices coming and going, and persistence in setting.ini.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/MainWindowFixture.h"

namespace {

using Texts = std::vector<std::string>;

/// One output choice of the window: where its menu opens and what it sets.
struct Choice {
  // Used in failure messages, and by chosen() to tell which fake player's output to read.
  const char* name;
  std::function<QWidget*(TForm1&)> opener;
  std::function<QMenu*(TForm1&)> menu;
  std::function<QMenu*(TForm1&)> submenu;
};

const Choice kChoices[] = {
    {"main", [](TForm1& f) -> QWidget* { return f.Panel2; }, [](TForm1& f) { return f.PopupMenu4; },
     [](TForm1& f) { return f.MainOutput1; }},
    {"sub", [](TForm1& f) -> QWidget* { return f.Panel4; }, [](TForm1& f) { return f.PopupMenu5; },
     [](TForm1& f) { return f.SubOutput1; }},
    {"chime", [](TForm1& f) -> QWidget* { return f.Button2; }, [](TForm1& f) { return f.PopupMenu6; },
     [](TForm1& f) { return f.ChimeOutput1; }},
};

class Outputs : public MainWindow {
 protected:
  // The description "Out B & Co" shows up as the action text "Out B && Co", the doubled ampersand
  // being how Qt action text holds a literal one; the tests therefore compare against the doubled
  // form.
  Outputs() { outputs.set({{"A", "Out A"}, {"B", "Out B & Co"}}); }

  /// Opens the choice's menu with the right button, as the operator does.
  QMenu* open(const Choice& choice) {
    QWidget* target = choice.opener(*form);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    QMenu* menu = choice.menu(*form);
    // EXPECT rather than ASSERT, so the menu is still returned and later steps run even if it
    // failed to appear within 10 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000)) << choice.name;
    return menu;
  }
  /// The "出力先" items and which one carries the check mark.
  Texts items(const Choice& choice, std::string* checked = nullptr) {
    Texts texts;
    for (QAction* action : choice.submenu(*form)->actions()) {
      texts.push_back(action->text().toStdString());
      // `checked` is left untouched when no item carries the check mark; if several did, the last
      // would win.
      if (checked && action->isChecked()) *checked = texts.back();
    }
    return texts;
  }
  /// Opens the menu and picks an item of "出力先".
  void pick(const Choice& choice, const std::string& text) {
    open(choice);
    QAction* found = nullptr;
    for (QAction* action : choice.submenu(*form)->actions()) {
      // The loop does not stop at the first match, so with duplicate texts the last item is
      // triggered.
      if (action->text().toStdString() == text) found = action;
    }
    if (found) {
      found->trigger();
    } else {
      ADD_FAILURE() << "no item " << text;
    }
    // The menu is hidden whether or not an item was found, so the next open starts from a closed
    // menu.
    choice.menu(*form)->hide();
  }
  std::string chosen(const Choice& choice) {
    const std::string which = choice.name;
    if (which == "main") return mainPlayer->output.name;
    if (which == "sub") return subPlayer->output.name;
    // Any name other than main or sub is taken to be the chime.
    return chime.output.name;
  }
  std::string fileText() {
    // Binary mode keeps the \r\n line ends that the later find() calls expect.
    std::ifstream in(settingsDir.filePath("setting.ini").toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(Outputs, EachMenuListsTheDefaultAndEveryDeviceAndSetsItsOwnOutput) {
  for (const Choice& choice : kChoices) {
    QMenu* menu = open(choice);
    Texts texts;
    for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
    // The main player's menu also carries the levelling of both players.
    const Texts expected = menu == form->PopupMenu4 ? Texts{"出力先", "", "音量を揃える", "目標ラウドネス"}
                                                    : Texts{"出力先"};
    ASSERT_EQ(texts, expected) << choice.name;
    EXPECT_EQ(menu->actions()[0]->menu(), choice.submenu(*form));
    std::string checked;
    EXPECT_EQ(items(choice, &checked), (Texts{"既定の出力", "Out A", "Out B && Co"})) << choice.name;
    EXPECT_EQ(checked, "既定の出力") << choice.name;
    // Hidden first because pick() opens the menu itself.
    menu->hide();
    pick(choice, "Out B && Co");
    EXPECT_EQ(chosen(choice), "B") << choice.name;
    open(choice);
    items(choice, &checked);
    EXPECT_EQ(checked, "Out B && Co") << choice.name;
    choice.menu(*form)->hide();
  }
  // Each choice is its own.
  pick(kChoices[0], "既定の出力");
  EXPECT_EQ(mainPlayer->output.name, "");
  EXPECT_EQ(subPlayer->output.name, "B");
  EXPECT_EQ(chime.output.name, "B");
}

TEST_F(Outputs, MenuKeyOpensTheMenuOfTheFocusedTitleBarOrButton) {
  showActive();
  for (const Choice& choice : kChoices) {
    QWidget* target = choice.opener(*form);
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, 10000)) << choice.name;
    // What the desktop's platform layer makes of the menu key, sent to the focused widget.
    QWidget* focused = QApplication::focusWidget();
    const QPoint centre = focused->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, focused->mapToGlobal(centre));
    QApplication::sendEvent(focused, &event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return choice.menu(*form)->isVisible(); }, 10000)) << choice.name;
    choice.menu(*form)->hide();
  }
}

TEST_F(Outputs, TheListFollowsDevicesAndAMissingChoiceKeepsItsCheckMark) {
  pick(kChoices[0], "Out A");
  ASSERT_NE(mainPlayer->output.device, nullptr);

  // Unplugged while the menu is open: the menu follows, and the player hears of it.
  open(kChoices[0]);
  // Device A disappears while the menu is open. It stays listed last, under its bare name "A",
  // disabled but still checked. The player keeps the name "A" while its device becomes null.
  outputs.set({{"B", "Out B"}, {"C", "Out C"}});
  std::string checked;
  EXPECT_EQ(items(kChoices[0], &checked), (Texts{"既定の出力", "Out B", "Out C", "A"}));
  EXPECT_EQ(checked, "A");
  EXPECT_FALSE(form->MainOutput1->actions().back()->isEnabled());
  EXPECT_EQ(mainPlayer->output.name, "A");
  EXPECT_EQ(mainPlayer->output.device, nullptr);
  form->PopupMenu4->hide();

  // When A returns, the player gets the device again along with its description.
  outputs.set({{"A", "Out A"}});
  EXPECT_NE(mainPlayer->output.device, nullptr);
  EXPECT_EQ(mainPlayer->output.description, "Out A");
}

TEST_F(Outputs, ChoicesAreKeptInTheSettingsFileBesideItsOtherSections) {
  form.reset();
  // Pre-written sections from outside the program, to check they survive the program's own save.
  std::ofstream(settingsDir.filePath("setting.ini").toStdString(), std::ios::binary)
      << "[Report]\r\nURL=http://radio.example/np\r\n\r\n[Other]\r\nKey=value\r\n\r\n";
  createForm();
  pick(kChoices[0], "Out A");
  pick(kChoices[1], "Out B && Co");
  form.reset();
  const std::string text = fileText();
  EXPECT_NE(text.find("[Other]\r\nKey=value\r\n\r\n"), std::string::npos) << text;
  // The Output section holds each choice by device name; an empty Chime= means the default.
  EXPECT_NE(text.find("[Output]\r\nMain=A\r\nSub=B\r\nChime=\r\n\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("URL=http://radio.example/np\r\n"), std::string::npos) << text;

  // The next run gives each its output, the device as the list has it.
  createForm();
  // chosenOutputs returns the main, sub and chime choices in that order.
  EXPECT_EQ(form->chosenOutputs(), (OutputSettings{"A", "B", ""}));
  EXPECT_EQ(mainPlayer->output.name, "A");
  EXPECT_NE(mainPlayer->output.device, nullptr);
  EXPECT_EQ(subPlayer->output.name, "B");
  EXPECT_EQ(chime.output.name, "");
}

}  // namespace
