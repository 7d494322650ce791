// Converting from the window, end to end: pick a profile, convert, progress, finish; pause, stop, the close guard
// and quitting during a run. Outputs are checked with ffprobe.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "FRMCtrlPanel.h"
#include "FRMToolBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;

namespace {

std::vector<std::string> Outputs(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Selects every row and picks the first profile of the first category from the control panel.
void SelectAllAndPickFirstProfile(TMainApp& app) {
  app.actSelectAll->trigger();
  QTest::mouseClick(app.CtrlPanelFrm->btnOpenCvtWnd, Qt::LeftButton);
  PickInPicker(app, 0, 0);
}

// Counts the progress reports the list handles.
struct TProgressCounter {
  explicit TProgressCounter(TVideoListFrm& list) {
    auto original = list.Controller().Batch().OnProgress;
    list.Controller().Batch().OnProgress = [this, original](int i, int64_t reached, int64_t total) {
      ++Reports;
      original(i, reached, total);
    };
  }
  int Reports = 0;
};

bool FifthThrough(TVideoListFrm& list) {
  for (int i = 0; i < list.RowCount(); ++i)
    if (list.Row(i)->lblStatu->text() != QString("转换中...") || list.Row(i)->sprgrsbrCvt->value() < 20) return false;
  return true;
}

}  // namespace

TEST(Conversion, TwoItemsFromPickToFinishedFiles) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), LongVideo()});
  ASSERT_EQ(list->RowCount(), 2);
  SelectAllAndPickFirstProfile(*app);
  profiles::TProfile* ipad = FirstProfile(*app);
  ASSERT_NE(ipad, nullptr);
  EXPECT_EQ(ipad->DefaultVCodec, "H.264");
  ASSERT_EQ(list->Row(0)->MediaInfo().Profile, ipad);
  ASSERT_EQ(list->Row(1)->MediaInfo().Profile, ipad);
  ASSERT_TRUE(app->actConvert->isEnabled());

  TProgressCounter progress(*list);
  std::vector<TRunReport> reports;
  QObject::connect(list, &TVideoListFrm::RunFinished, [&](const TRunReport& r) { reports.push_back(r); });
  std::vector<int> runPercents;
  QObject::connect(list, &TVideoListFrm::RunProgress, [&](int p) { runPercents.push_back(p); });
  int bestGauge = 0;
  for (int i = 0; i < 2; ++i)
    QObject::connect(list->Row(i)->sprgrsbrCvt, &QProgressBar::valueChanged,
                     [&](int v) { bestGauge = std::max(bestGauge, v); });
  QTest::mouseClick(app->ToolBarFrm->tbtnConvert, Qt::LeftButton);
  EXPECT_TRUE(list->Converting());
  EXPECT_FALSE(app->actConvert->isEnabled());
  EXPECT_TRUE(app->actCvtPause->isEnabled());
  EXPECT_TRUE(app->actCvtStop->isEnabled());
  EXPECT_FALSE(app->actClearAll->isEnabled());
  EXPECT_FALSE(app->actRmvItem->isEnabled());
  EXPECT_EQ(list->Controller().RunningTaskCount(), 2);

  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 600000));
  EXPECT_GT(progress.Reports, 0);
  EXPECT_GT(bestGauge, 0);
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"转换完成", "转换完成"}));
  EXPECT_TRUE(list->SelectionNames().empty());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list->Row(i)->spnlVideoItem->property("look").toString(), QString("normal"));
    EXPECT_FALSE(list->Row(i)->sprgrsbrCvt->isVisible());
    EXPECT_FALSE(list->Row(i)->MediaInfo().Converting);
  }
  EXPECT_TRUE(app->actClearAll->isEnabled());
  EXPECT_FALSE(app->actCvtPause->isEnabled());
  EXPECT_FALSE(app->actCvtStop->isEnabled());
  EXPECT_TRUE(dialogs.Messages.empty());
  // One report, after the last task, naming both outputs; the whole run's percent climbs to 100 and then ends.
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].Items.size(), 2u);
  for (const TRunItemResult& r : reports[0].Items) {
    EXPECT_EQ(r.Outcome, TRunOutcome::Converted);
    EXPECT_TRUE(std::filesystem::exists(r.OutputFile)) << r.OutputFile;
  }
  ASSERT_GE(runPercents.size(), 2u);
  EXPECT_EQ(runPercents.back(), -1);
  EXPECT_EQ(runPercents[runPercents.size() - 2], 100);
  EXPECT_TRUE(std::is_sorted(runPercents.begin(), runPercents.end() - 1));

  const std::vector<std::string> files = Outputs(out);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    EXPECT_NE(f.find("_(new)_"), std::string::npos) << f;
    EXPECT_EQ(f.substr(f.size() - 4), ".mp4");
    EXPECT_EQ(fixtures::Probe(f, "v:0", "codec_name"), "h264") << f;
    EXPECT_EQ(fixtures::Probe(f, "a:0", "codec_name"), "aac") << f;
  }
  const double longest = std::max(std::stod(fixtures::Probe(files[0], "format", "duration")),
                                  std::stod(fixtures::Probe(files[1], "format", "duration")));
  EXPECT_NEAR(longest, 12.0, 0.5);
}

TEST(Conversion, PauseStopCloseGuardAndQuitDuringARun) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  list->Controller().MaxJobs = 2;
  AddFilesByCommand(*app, dialogs, {LongVideo(), LongVideo()});
  ASSERT_EQ(list->RowCount(), 2);
  SelectAllAndPickFirstProfile(*app);
  ASSERT_TRUE(app->actConvert->isEnabled());
  app->actConvert->trigger();
  // A fifth through: both outputs hold pictures past the encoder's look-ahead before the run is stopped.
  ASSERT_TRUE(WaitFor([&] { return FifthThrough(*list); }, 600000));

  // Pause: image 10, rows paused.
  QTest::mouseClick(app->ToolBarFrm->tbtnPause, Qt::LeftButton);
  EXPECT_EQ(app->actCvtPause->property("ImageIndex").toInt(), 10);
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"暂停中", "暂停中"}));
  // A report that was queued before the pause arrives after it: the rows stay paused.
  list->FFEncoderProgress(0, 1000000, 12000000);
  list->FFEncoderProgress(1, 1000000, 12000000);
  QCoreApplication::processEvents();
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"暂停中", "暂停中"}));

  // Refusing the stop changes nothing.
  dialogs.ConfirmAnswer = false;
  app->actCvtStop->trigger();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0], QString("确定要停止所有转换中的任务吗？"));
  EXPECT_TRUE(list->Converting());
  EXPECT_TRUE(app->actCvtStop->isEnabled());

  // Stopping: the rows say so while the stop is under way, then they have ended.
  dialogs.ConfirmAnswer = true;
  std::vector<std::string> during;
  QTimer::singleShot(0, [&] { during = RowStates(*list); });
  app->actCvtStop->trigger();
  EXPECT_EQ(during, (std::vector<std::string>{"正在终止...", "正在终止..."}));
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"已终止", "已终止"}));
  EXPECT_EQ(app->Adapter().CurrentItem, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));
  EXPECT_FALSE(app->actCvtStop->isEnabled());
  EXPECT_TRUE(app->actClearAll->isEnabled());
  // What a stopped task had written is no finished file: it is gone, and the log says so.
  EXPECT_TRUE(Outputs(out).empty());
  const QString log = app->CtrlPanelFrm->findChild<QWidget*>("mmoLog")->property("plainText").toString();
  EXPECT_EQ(log.count("已删除未完成的输出文件: "), 2) << log.toStdString();

  // A new run shows the pause picture again, whatever the last one ended in: its next press pauses.
  app->actSelectAll->trigger();
  ASSERT_TRUE(app->actConvert->isEnabled());
  app->actConvert->trigger();
  ASSERT_TRUE(list->Converting());
  EXPECT_EQ(app->actCvtPause->property("ImageIndex").toInt(), 6);
  // A fifth through: both outputs hold pictures past the encoder's look-ahead before the run is stopped.
  ASSERT_TRUE(WaitFor([&] { return FifthThrough(*list); }, 600000));
  app->actCvtPause->trigger();
  EXPECT_EQ(app->actCvtPause->property("ImageIndex").toInt(), 10);
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"暂停中", "暂停中"}));

  // Closing is refused while converting.
  EXPECT_FALSE(app->close());
  EXPECT_TRUE(app->isVisible());
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, QString("确认所有转换停止后关闭窗体!\r\n请停止所有转换中的任务然后重试."));
  EXPECT_TRUE(list->Converting());

  // Exit is refused exactly as the close box is; after a stop it quits and leaves no unfinished file.
  app->actExit->trigger();
  EXPECT_TRUE(app->isVisible());
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[1].Text, dialogs.Messages[0].Text);
  EXPECT_TRUE(list->Converting());
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));
  app->actExit->trigger();
  EXPECT_FALSE(app->isVisible());
  EXPECT_EQ(dialogs.Questions.size(), 3u);
  EXPECT_EQ(app->VideoListFrm, nullptr);
  EXPECT_TRUE(Outputs(out).empty());
}

TEST(Conversion, NoProfileLeavesTheCommandsIdle) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound()});
  ClickRow(list->Row(0));
  // The item has no profile: nothing to convert.
  EXPECT_FALSE(list->StartConversion());
  EXPECT_FALSE(list->Converting());
  EXPECT_FALSE(list->Controller().Batch().Working());
}

// A task that cannot start (its output folder is gone) leaves its row failed, never in the state an earlier run
// left it in; the log keeps the whole line and the run's report names the reason.
TEST(Conversion, ATaskThatCannotStartLeavesItsRowFailed) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound()});
  SelectAllAndPickFirstProfile(*app);
  std::vector<TRunReport> reports;
  QObject::connect(list, &TVideoListFrm::RunFinished, [&](const TRunReport& r) { reports.push_back(r); });
  app->actConvert->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 600000));
  ASSERT_EQ(RowStates(*list), std::vector<std::string>{"转换完成"});

  app->Adapter().OutputDir = fixtures::TempDir("gui_gone") + "/missing/deeper";
  app->actSelectAll->trigger();
  app->actConvert->trigger();
  EXPECT_EQ(RowStates(*list), std::vector<std::string>{"等待中"});  // the earlier state is gone at the start
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));
  EXPECT_EQ(RowStates(*list), std::vector<std::string>{"转换失败"});
  EXPECT_FALSE(list->Row(0)->MediaInfo().Converting);
  EXPECT_FALSE(app->actCvtStop->isEnabled());
  EXPECT_TRUE(app->actClearAll->isEnabled());
  const QString log = app->CtrlPanelFrm->findChild<QWidget*>("mmoLog")->property("plainText").toString();
  EXPECT_TRUE(log.contains("***不能进行转换, 错误: ")) << log.toStdString();
  ASSERT_EQ(reports.size(), 2u);
  ASSERT_EQ(reports[1].Items.size(), 1u);
  EXPECT_EQ(reports[1].Items[0].Outcome, TRunOutcome::Failed);
  EXPECT_FALSE(reports[1].Items[0].Reason.empty());
  EXPECT_TRUE(reports[1].Items[0].OutputFile.empty());
  EXPECT_TRUE(log.contains(QString::fromStdString(reports[1].Items[0].Reason))) << log.toStdString();
}

// A run converts Controller().MaxJobs items at a time; the others wait, and pause and stop act on them too.
TEST(Conversion, WaitingItemsStartAsOthersEndAndStopWithTheRun) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  list->Controller().MaxJobs = 1;
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), fixtures::VideoWithSound(), LongVideo()});
  ASSERT_EQ(list->RowCount(), 3);
  SelectAllAndPickFirstProfile(*app);
  std::vector<TRunReport> reports;
  int reportsBeforeLastEnd = 0;
  QObject::connect(list, &TVideoListFrm::RunFinished, [&](const TRunReport& r) { reports.push_back(r); });
  // Never more than one row converting at a time.
  int mostConverting = 0;
  const auto progress = list->Controller().Batch().OnProgress;
  list->Controller().Batch().OnProgress = [&, progress](int i, int64_t reached, int64_t total) {
    progress(i, reached, total);
    const std::vector<std::string> states = RowStates(*list);
    mostConverting = std::max(mostConverting, static_cast<int>(std::count(states.begin(), states.end(), "转换中...")));
  };
  const auto terminate = list->Controller().Batch().OnTerminate;
  list->Controller().Batch().OnTerminate = [&, terminate](int i, bool finished, bool error, const std::string& m) {
    if (i >= 0) reportsBeforeLastEnd = static_cast<int>(reports.size());
    terminate(i, finished, error, m);
  };

  app->actConvert->trigger();
  ASSERT_TRUE(list->Converting());
  EXPECT_EQ(list->Controller().Batch().ConvertingCount(), 1);
  EXPECT_EQ(list->Controller().RunningTaskCount(), 3);
  EXPECT_EQ(RowStates(*list)[1], "等待中");
  EXPECT_EQ(RowStates(*list)[2], "等待中");
  // The short ones end; the long one has its turn and gets under way.
  ASSERT_TRUE(WaitFor([&] { return list->Row(2)->sprgrsbrCvt->value() >= 10; }, 600000));
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"转换完成", "转换完成", "转换中..."}));
  EXPECT_EQ(list->Controller().RunningTaskCount(), 1);  // ended tasks left the running list at once
  EXPECT_EQ(mostConverting, 1);

  // Pause touches only the converting row.
  app->actCvtPause->trigger();
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"转换完成", "转换完成", "暂停中"}));
  app->actCvtPause->trigger();
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"转换完成", "转换完成", "转换中..."}));
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"转换完成", "转换完成", "已终止"}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reportsBeforeLastEnd, 0);  // the report came after every task's end
  ASSERT_EQ(reports[0].Items.size(), 3u);
  EXPECT_EQ(reports[0].Items[0].Outcome, TRunOutcome::Converted);
  EXPECT_EQ(reports[0].Items[1].Outcome, TRunOutcome::Converted);
  EXPECT_EQ(reports[0].Items[2].Outcome, TRunOutcome::Stopped);
  EXPECT_EQ(Outputs(out).size(), 2u);  // the stopped one left nothing

  // Stopping while items still wait ends them unstarted; pausing first keeps them from starting.
  app->actSelectAll->trigger();
  app->actConvert->trigger();
  app->actCvtPause->trigger();
  ASSERT_TRUE(WaitFor([&] { return list->Controller().Batch().ConvertingCount() == 1; }));
  EXPECT_EQ(RowStates(*list)[1], "等待中");
  EXPECT_EQ(RowStates(*list)[2], "等待中");
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }));
  EXPECT_EQ(RowStates(*list), (std::vector<std::string>{"已终止", "已终止", "已终止"}));
  ASSERT_EQ(reports.size(), 2u);
  for (const TRunItemResult& r : reports[1].Items) EXPECT_EQ(r.Outcome, TRunOutcome::Stopped);
  EXPECT_EQ(Outputs(out).size(), 2u);
}

TEST(Conversion, WatermarkIsDrawnFromTheSecondPictureWhereTheEditorShowedIt) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  const std::string black = fixtures::Make(
      "gui_black.mp4", "-f lavfi -i color=black:size=320x240:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p");
  AddFilesByCommand(*app, dialogs, {black});
  ASSERT_EQ(list->RowCount(), 1);
  SelectAllAndPickFirstProfile(*app);
  auto& job = list->Row(0)->MediaInfo();
  job.WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
  job.WaterMarkEft->Enabled = true;
  job.WaterMarkEft->Text = "WWWWWW";
  job.WaterMarkEft->Left = 50;
  job.WaterMarkEft->Top = 10;
  app->actConvert->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting(); }, 600000));
  ASSERT_EQ(RowStates(*list), std::vector<std::string>{"转换完成"});
  const std::vector<std::string> files = Outputs(out);
  ASSERT_EQ(files.size(), 1u);
  const int w = std::stoi(fixtures::Probe(files[0], "v:0", "width"));
  const int h = std::stoi(fixtures::Probe(files[0], "v:0", "height"));
  // One grey picture: the first (no text yet) and the fifth.
  auto frame = [&](int n) {
    std::string pixels;
    fixtures::Run("ffmpeg -v error -i " + fixtures::Quote(files[0]) + " -vf \"select=eq(n\\," + std::to_string(n) +
                      ")\" -vframes 1 -f rawvideo -pix_fmt gray -",
                  &pixels);
    return pixels;
  };
  // White text, bold 18-point Tahoma (24 pixels against the editor's 260-pixel picture, so scaled with the output's
  // height), from 50 % of the width and 10 % of the height of the output picture.
  const int font = 24 * h / 260, x0 = w / 2, y0 = h / 10;
  auto brightIn = [&](const std::string& g, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1 && y < h; ++y)
      for (int x = x0; x < x1 && x < w; ++x)
        if (static_cast<unsigned char>(g[static_cast<size_t>(y) * w + x]) > 180) ++n;
    return n;
  };
  const std::string first = frame(0), fifth = frame(5);
  ASSERT_EQ(first.size(), static_cast<size_t>(w) * h);
  ASSERT_EQ(fifth.size(), static_cast<size_t>(w) * h);
  EXPECT_EQ(brightIn(first, 0, 0, w, h), 0);
  EXPECT_GT(brightIn(fifth, x0, y0, x0 + 4 * font, y0 + font + font / 4), 4 * font);
  EXPECT_EQ(brightIn(fifth, 0, 0, x0 - 2, h), 0);                  // nothing left of the text
  EXPECT_EQ(brightIn(fifth, 0, y0 + font + font / 2, w, h), 0);     // nothing below it
  EXPECT_EQ(brightIn(fifth, 0, 0, w, y0 - 2), 0);                  // nothing above it
}
