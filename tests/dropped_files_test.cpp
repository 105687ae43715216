#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QToolButton>
#include <string>
#include <vector>

#include "components/KDrop.h"
#include "tests/DropEvents.h"
#include "tests/MainWindowFixture.h"

namespace {

using Texts = std::vector<std::string>;

class DroppedFiles : public MainWindow {
 protected:
  void dropOnList(const Texts& paths) {
    for (const std::string& path : paths)
      probe->tags[path] = {"T " + path, "A " + path, "", "00:03"};
    dragAndDrop(form->ListView1->viewport(), *fileData(paths));
    QCoreApplication::sendPostedEvents();
  }
};

}  // namespace

TEST_F(DroppedFiles, EachFileBecomesAnUnarmedMidnightEntryInDropOrder) {
  add("noon.ogg", 12, 0);
  dropOnList({"/m/one.ogg", "/m/two.ogg", "/m/three.ogg"});
  EXPECT_EQ(paths(), (Texts{"/m/one.ogg", "/m/two.ogg", "/m/three.ogg", "noon.ogg"}));
  for (int row = 0; row < 3; ++row) {
    TListItemEx* entry = entryAt(row);
    EXPECT_EQ(entry->caption(), "00:00");
    EXPECT_FALSE(entry->checked());
    EXPECT_EQ(entry->subItem(0), "T " + entry->FileName);
    EXPECT_EQ(entry->subItem(1), "A " + entry->FileName);
    EXPECT_EQ(entry->subItem(2), "00:03");
  }
  EXPECT_EQ(form->trackedEntry(), nullptr);
}

TEST_F(DroppedFiles, FailingFileStopsTheDropWithTheFirstCompleteAndTheSecondHalfMade) {
  probe->refusedUrls = {"/m/bad.ogg"};
  dropOnList({"/m/good.ogg", "/m/bad.ogg", "/m/never.ogg"});
  EXPECT_EQ(paths(), (Texts{"/m/good.ogg", "/m/bad.ogg"}));
  TListItemEx* bad = entryAt(1);
  EXPECT_EQ(bad->caption(), "");
  EXPECT_EQ(bad->subItemCount(), 0);
  EXPECT_FALSE(bad->checked());
  EXPECT_EQ(dialogs.errors, (Texts{"Resource not found."}));
}

TEST_F(DroppedFiles, LongPathIsKeptWhole) {
  const std::string path = "/m/" + std::string(1000, 'x') + ".ogg";
  dropOnList({path});
  ASSERT_EQ(form->ListView1->count(), 1);
  EXPECT_EQ(entryAt(0)->FileName, path);
}

TEST_F(DroppedFiles, SubPlayerOpensOnlyTheFirstFileAndTheScheduleStaysAsItWas) {
  dragAndDrop(subPlayer->widget(), *fileData({"/m/a.ogg", "/m/b.ogg", "/m/c.ogg"}));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(subPlayer->calls, (Texts{"setUrl /m/a.ogg"}));
  EXPECT_EQ(subPlayer->state, MediaPlayer::kUndefined);  // opened, not started
  EXPECT_EQ(form->ListView1->count(), 0);
}

TEST_F(DroppedFiles, SubPlayerMenuOpensTheChosenFileOrNothing) {
  dialogs.fileAnswers = {std::nullopt, std::string("/m/x.ogg")};
  form->O1->trigger();
  EXPECT_TRUE(subPlayer->calls.empty());
  form->O1->trigger();
  EXPECT_EQ(subPlayer->calls, (Texts{"setUrl /m/x.ogg"}));
  EXPECT_EQ(dialogs.filters, (Texts{"", ""}));
}

TEST_F(DroppedFiles, RepeatButtonsToggleTheirOwnPlayerOnly) {
  form->SpeedButton2->click();
  EXPECT_EQ(mainPlayer->playCount(), 2147483647);
  EXPECT_EQ(subPlayer->playCount(), 1);
  form->SpeedButton1->click();
  form->SpeedButton2->click();
  EXPECT_EQ(mainPlayer->playCount(), 1);
  EXPECT_EQ(subPlayer->playCount(), 2147483647);
  EXPECT_TRUE(form->SpeedButton1->isChecked());
  EXPECT_FALSE(form->SpeedButton2->isChecked());
}
