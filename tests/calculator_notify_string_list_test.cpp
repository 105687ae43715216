/*
 * Tests NotifyStringList, a line list that calls its change handler once after each change to its
 * content. A live SuspendNotify holds notifications back. Indexes outside the list raise
 * EStringListError without touching the content. nameOf and valueOf split a line at its first '='.
 * Name lookup and sameText ignore case, including full-width and accented letters.
 */
#include "components/NotifyStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct NotifyStringListTest : testing::Test {
  NotifyStringListTest() {
    // Records a copy of the lines at each call, so seen shows the content just after each change.
    list.setOnChange([this] { seen.push_back(list.lines()); });
  }

  NotifyStringList list;
  std::vector<Lines> seen;  // the content at each notification
};

TEST_F(NotifyStringListTest, ReportsEachChangeOnceAfterItIsMade) {
  list.add("a=1");
  list.add("b=2");
  list.set(0, "a=3");
  list.remove(1);
  list.assign({"x", "y", "z"});
  list.clear();
  // Clearing an empty list changes nothing, so the expectation holds a single empty entry.
  list.clear();
  EXPECT_EQ(seen, (std::vector<Lines>{{"a=1"},
                                      {"a=1", "b=2"},
                                      {"a=3", "b=2"},
                                      {"a=3"},
                                      {"x", "y", "z"},
                                      {}}));
}

TEST_F(NotifyStringListTest, SuspendHoldsNotificationOffUntilItEndsEvenOnError) {
  try {
    // Destroyed during the unwind, which ends the suspension without a call: seen stays empty. The
    // held change "a" is only reported together with the next change.
    NotifyStringList::SuspendNotify suspend(list);
    list.add("a");
    list.remove(5);
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  EXPECT_TRUE(seen.empty());
  list.add("b");
  EXPECT_EQ(seen, (std::vector<Lines>{{"a", "b"}}));
}

TEST_F(NotifyStringListTest, AHandlerErrorLeavesTheChangeMade) {
  // The line is stored before the handler runs, so a throwing handler does not undo it.
  list.setOnChange([] { throw Exception("refused"); });
  EXPECT_THROW(list.add("a"), Exception);
  EXPECT_EQ(list.lines(), Lines{"a"});
}

TEST_F(NotifyStringListTest, IndexesOutsideTheListRaise) {
  list.add("a");
  seen.clear();
  EXPECT_THROW(list.at(1), EStringListError);
  EXPECT_THROW(list.at(-1), EStringListError);
  EXPECT_THROW(list.set(1, "b"), EStringListError);
  EXPECT_THROW(list.remove(-1), EStringListError);
  // A rejected index leads to no notification and no change.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(list.lines(), Lines{"a"});
}

TEST(NotifyStringList, NamesAndValues) {
  const struct {
    const char* line;
    const char* name;
    const char* value;
  } cases[] = {
      {"x=1", "x", "1"},   {"x", "x", ""},        {"=1", "=1", "1"}, {"x==2", "x", "=2"},
      {"x=", "x", ""},     {"", "", ""},          {"a b=c d", "a b", "c d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NotifyStringList::nameOf(c.line), c.name);
    EXPECT_EQ(NotifyStringList::valueOf(c.line), c.value);
  }
}

TEST(NotifyStringList, LooksUpWithoutRegardToCase) {
  NotifyStringList list;
  // indexOfName gives the first match, so "Rate" wins over "RATE"; a bare line is found by its
  // whole text. indexOf compares whole lines, also without regard to case.
  list.assign({"Rate=1", "RATE=2", "ＡＢＣ=3", "bare", "Äpfel=4"});
  EXPECT_EQ(list.indexOfName("rate"), 0);
  EXPECT_EQ(list.indexOfName("ａｂｃ"), 2);
  EXPECT_EQ(list.indexOfName("äPFEL"), 4);
  EXPECT_EQ(list.indexOfName("BARE"), 3);
  EXPECT_EQ(list.indexOfName("rat"), -1);
  EXPECT_EQ(list.indexOf("rate=1"), 0);
  EXPECT_EQ(list.indexOf("rate"), -1);
}

TEST(NotifyStringList, SameText) {
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"abc", "ABC", true},
      {"abc", "abd", false},
      {"", "", true},
      {"a", "", false},
      {"金額", "金額", true},
      {"Ä", "ä", true},
      {"[", "{", false},  // not a letter pair, though 32 apart
      {"\xff", "\xfe", false},  // bytes that are not UTF-8 only match themselves
      {"\xff", "\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(NotifyStringList::sameText(c.a, c.b), c.same);
  }
}

}  // namespace
