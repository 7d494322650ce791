// What can happen while a stop waits for its tasks: the events keep flowing, so a task may report that it ran to its
// end, the run may report its end, and the user may close the window or choose Exit before the stop has returned.
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;

namespace {

using TTerminate = std::function<void(int, bool, bool, const std::string&)>;

std::vector<std::string> Outputs(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Two items converting.
void StartTwo(TMainApp& app, TDialogStub& dialogs, const std::vector<std::string>& files) {
  TVideoListFrm* list = app.VideoListFrm;
  list->Controller().MaxJobs = 2;
  AddFilesByCommand(app, dialogs, files);
  ASSERT_EQ(list->RowCount(), 2);
  app.actSelectAll->trigger();
  app.Adapter().SetCurrentProfile(FirstProfile(app));
  ASSERT_TRUE(app.actConvert->isEnabled());
  app.actConvert->trigger();
  ASSERT_TRUE(list->Converting());
}

// Both rows a fifth through, so that both outputs already hold pictures past the encoder's look-ahead.
bool WellUnderWay(TVideoListFrm& list) {
  for (int i = 0; i < list.RowCount(); ++i)
    if (list.Row(i)->lblStatu->text() != QString("转换中...") || list.Row(i)->sprgrsbrCvt->value() < 20) return false;
  return true;
}

// A stopped task's incomplete file is removed.
void ExpectNoPartialOutputs(const std::string& dir) { EXPECT_TRUE(Outputs(dir).empty()); }

}  // namespace

// The run's end report comes while the stop still waits; a close at that moment waits for the stop to return,
// then closes the window.
TEST(Conversion, CloseDuringTheWaitingStopHappensAfterIt) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  QPointer<TVideoListFrm> list = app->VideoListFrm;
  StartTwo(*app, dialogs, {LongVideo(), LongVideo()});
  ASSERT_TRUE(WaitFor([&] { return WellUnderWay(*list); }, 600000));

  const TTerminate original = list->Controller().Batch().OnTerminate;
  bool closedInside = true;
  list->Controller().Batch().OnTerminate = [&, original](int i, bool finished, bool error, const std::string& m) {
    original(i, finished, error, m);
    if (i < 0) closedInside = app->close();
  };
  app->actCvtStop->trigger();
  EXPECT_FALSE(closedInside);
  EXPECT_FALSE(app->isVisible());
  EXPECT_TRUE(list.isNull());
  EXPECT_EQ(app->VideoListFrm, nullptr);
  EXPECT_TRUE(dialogs.Messages.empty());
  ExpectNoPartialOutputs(out);
}

// Exit chosen while a stop waits: that stop goes on, then the window closes.
TEST(Conversion, ExitDuringTheWaitingStopEndsAfterIt) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  QPointer<TVideoListFrm> list = app->VideoListFrm;
  StartTwo(*app, dialogs, {LongVideo(), LongVideo()});
  ASSERT_TRUE(WaitFor([&] { return WellUnderWay(*list); }, 600000));

  const TTerminate original = list->Controller().Batch().OnTerminate;
  bool exitChosen = false;
  list->Controller().Batch().OnTerminate = [&, original](int i, bool finished, bool error, const std::string& m) {
    original(i, finished, error, m);
    if (i >= 0 && !exitChosen) {
      exitChosen = true;
      app->actExit->trigger();
    }
  };
  app->actCvtStop->trigger();
  EXPECT_TRUE(exitChosen);
  EXPECT_FALSE(app->isVisible());
  EXPECT_TRUE(list.isNull());
  EXPECT_EQ(dialogs.Questions.size(), 1u);  // only the stop asked
  ExpectNoPartialOutputs(out);
}

// A task that ran to its end just before the stop reports so during the wait: its row is finished, not stopping,
// and converts again like any other.
TEST(Conversion, ATaskThatEndsAsTheStopBeginsIsFinishedAndConvertsAgain) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  StartTwo(*app, dialogs, {fixtures::VideoWithSound(), LongVideo()});

  // The first end report is held back, as if still queued when the stop begins.
  const TTerminate original = list->Controller().Batch().OnTerminate;
  std::function<void()> held;
  list->Controller().Batch().OnTerminate = [&, original](int i, bool finished, bool error, const std::string& m) {
    if (finished && !held && i >= 0) {
      held = [=] { original(i, finished, error, m); };
      return;
    }
    original(i, finished, error, m);
  };
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(held); }, 600000));
  QTimer::singleShot(0, [&] { held(); });
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));

  TVidoeItemFrm* finishedRow = nullptr;
  for (int i = 0; i < list->RowCount(); ++i) {
    EXPECT_FALSE(list->Row(i)->MediaInfo().Stopping) << i;
    EXPECT_FALSE(list->Row(i)->MediaInfo().Converting) << i;
    if (list->Row(i)->lblStatu->text() == QString("转换完成")) finishedRow = list->Row(i);
  }
  ASSERT_NE(finishedRow, nullptr);

  // Converting it again shows progress, never the stop's text.
  std::vector<std::string> seen;
  const auto progress = list->Controller().Batch().OnProgress;
  list->Controller().Batch().OnProgress = [&, progress](int i, int64_t reached, int64_t total) {
    progress(i, reached, total);
    seen.push_back(finishedRow->lblStatu->text().toStdString());
  };
  ClickRow(finishedRow);
  ASSERT_TRUE(app->actConvert->isEnabled());
  app->actConvert->trigger();
  ASSERT_TRUE(list->Converting());
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 600000));
  EXPECT_EQ(finishedRow->lblStatu->text(), QString("转换完成"));
  for (const std::string& s : seen) EXPECT_NE(s, "正在终止...");
}
