/*
 * Drives the bulk time shift behind Button3Click on the main-window fixture. The answer queued in
 * dialogs.inputAnswers is read as a minute expression, every entry's air time moves by it, and the
 * list is sorted again. The tests check the resulting captions and that exactly one layoutChanged
 * fires per shift. They also check that check boxes and file names survive, and that a cancel or a
 * failed evaluation leaves times and sort type as they were.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <string>
#include <vector>

#include "app/AirTime.h"
#include "tests/MainWindowFixture.h"

namespace {

using Texts = std::vector<std::string>;

class BulkShift : public MainWindow {
 protected:
  // Reads the captions in list order, so sorted expectations also check where each entry ended up.
  Texts captions() {
    Texts result;
    for (int i = 0; i < form->ListView1->count(); ++i) result.push_back(entryAt(i)->caption());
    return result;
  }
  void shiftBy(const std::string& expression) {
    // Queues the text that the input dialog will return when Button3Click asks for it.
    dialogs.inputAnswers = {expression};
    dialogs.guard([this] { form->Button3Click(); });
  }
};

}  // namespace

TEST_F(BulkShift, MovesEveryEntryAndResortsOnce) {
  struct Case {
    const char* expression;
    std::vector<std::pair<int, int>> times;
    Texts after;
  };
  // Fractions truncate toward zero (1.9 gives +1, -1.9 gives -1, 7/2 gives +3), and times wrap at
  // midnight: 23:50 + 20 gives 00:10, which then sorts first. A full day (24*60) and 0 change
  // nothing. The last two cases expect 4294967296 to leave 07:05 alone and 4294967297 to move it
  // by a single minute.
  const std::vector<Case> cases = {
      {"30", {{7, 5}}, {"07:35"}},
      {"-90", {{7, 5}}, {"05:35"}},
      {"2*60+15", {{7, 5}}, {"09:20"}},
      {"1.9", {{7, 5}}, {"07:06"}},
      {"-1.9", {{7, 5}}, {"07:04"}},
      {"7/2", {{7, 5}}, {"07:08"}},
      {"20", {{12, 0}, {23, 50}}, {"00:10", "12:20"}},
      {"-20", {{0, 10}, {12, 0}}, {"11:40", "23:50"}},
      {"24*60", {{0, 10}, {12, 0}}, {"00:10", "12:00"}},
      {"0", {{0, 10}, {12, 0}}, {"00:10", "12:00"}},
      {"4294967296", {{7, 5}}, {"07:05"}},
      {"4294967297", {{7, 5}}, {"07:06"}},
  };
  for (const Case& c : cases) {
    while (form->ListView1->count() > 0) form->ListView1->deleteItem(form->ListView1->item(0));
    for (const auto& [hour, minute] : c.times) add("clip", hour, minute);
    int sorts = 0;
    // Counts layout changes so the test can tell one sort after all the moves apart from one sort
    // per entry.
    const QMetaObject::Connection counting = QObject::connect(
        form->ListView1->model(), &QAbstractItemModel::layoutChanged, [&] { ++sorts; });
    shiftBy(c.expression);
    QObject::disconnect(counting);
    EXPECT_EQ(captions(), c.after) << c.expression;
    EXPECT_EQ(sorts, 1) << c.expression;
    for (int i = 0; i < form->ListView1->count(); ++i) {
      // The caption must match the stored AirTime, so the text and the value are updated together.
      EXPECT_EQ(airTimeText(entryAt(i)->AirTime), entryAt(i)->caption()) << c.expression;
    }
  }
  EXPECT_TRUE(dialogs.errors.empty());
  // Only the first dialog is inspected; every case opens the same dialog, whose default answer is
  // "0".
  ASSERT_FALSE(dialogs.queries.empty());
  EXPECT_EQ(dialogs.queries[0].title, "一括変更");
  EXPECT_EQ(dialogs.queries[0].prompt, "＋[分]で遅れ、－[分]で早めます（計算式可）");
  EXPECT_EQ(dialogs.queries[0].text, "0");
}

TEST_F(BulkShift, ArmedAndDisarmedEntriesMoveAlikeAndKeepTheirBoxes) {
  add("a.ogg", 8, 0);
  // Unchecked before the shift, so the test can show that the check state moves with its entry.
  add("b.ogg", 9, 0)->setChecked(false);
  shiftBy("60");
  EXPECT_EQ(captions(), (Texts{"09:00", "10:00"}));
  EXPECT_TRUE(entryAt(0)->checked());
  EXPECT_FALSE(entryAt(1)->checked());
  EXPECT_EQ(entryAt(1)->FileName, "b.ogg");
  EXPECT_EQ(entryAt(1)->subItem(0), "title b.ogg");
}

// The cancel (nullopt) raises no error, so the four reported errors belong to the four bad
// expressions, in order. The full-width minus in "－30" is not an operator. "1e30" fails with the
// last message.
TEST_F(BulkShift, FailedEvaluationOrCancelChangesNothing) {
  add("a.ogg", 7, 5);
  const double before = entryAt(0)->AirTime;
  dialogs.inputAnswers = {std::nullopt};
  form->Button3Click();
  for (const char* bad : {"", "abc", "－30", "1e30"}) shiftBy(bad);
  EXPECT_EQ(captions(), (Texts{"07:05"}));
  EXPECT_EQ(entryAt(0)->AirTime, before);
  ASSERT_EQ(dialogs.errors.size(), 4u);
  EXPECT_EQ(dialogs.errors[0], "式がありません");
  EXPECT_EQ(dialogs.errors[3], "Invalid floating point operation");
  // After the failures the list keeps text sorting.
  EXPECT_EQ(form->ListView1->sortType(), TRVListView::stText);
}
