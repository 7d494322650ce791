// What the user is told: files an add could not open, a run whose items fail (a deleted or an unwritable output
// folder), and the notice at the end of every run with its counts and the button that opens the output folder.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "FRMCtrlPanel.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "FailureTexts.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;
namespace fs = std::filesystem;

namespace {

void SelectAllAndPickFirstProfile(TMainApp& app) {
  app.actSelectAll->trigger();
  QTest::mouseClick(app.CtrlPanelFrm->btnOpenCvtWnd, Qt::LeftButton);
  PickInPicker(app, 0, 0);
}

// F5 from the keyboard, as a user starts a run.
void PressConvert(TMainApp& app) {
  app.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
  QTest::keyClick(&app, Qt::Key_F5);
}

// A folder that exists and that no file can be created in, whoever runs the test.
std::string UnwritableFolder() {
  if (::geteuid() == 0) return "/sys/kernel";  // permission bits do not stop root; this file system does
  const std::string dir = fixtures::TempDir("gui_readonly");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  return dir;
}

TVidoeItemFrm* RowNamed(TVideoListFrm& list, const QString& name) {
  for (int i = 0; i < list.RowCount(); ++i)
    if (list.Row(i)->lblSourceName->text() == name) return list.Row(i);
  return nullptr;
}

}  // namespace

TEST(RunMessages, ReasonsInChinese) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Could not open output file /x/a.mp4: No such file or directory", "输出文件目录不存在"},
      {"Could not open output file /sys/a.mp4: Permission denied", "没有写入输出文件目录的权限"},
      {"Error writing to /x/a.mp4: No space left on device", "磁盘空间不足"},
      {"Error reading /x/a.avi: Permission denied", "没有访问权限"},
      {"Could not find stream information of /x/a.mp4: Invalid data found when processing input",
       "文件数据无效或已损坏"},
      {"Error encoding video with libx264: Invalid data found when processing input", "文件数据无效或已损坏"},
      {"Decoder (codec cinepak) not found for input stream #0:0", "不支持的编码格式"},
      {"Unknown encoder 'libfoo'", "不支持的编码格式"},
      {"Unable to find a suitable output format for '/x/a.zzz'", "不支持的输出格式"},
      {"/x/clip.mp4 is not a regular file (a pipe, socket or device)", "不是普通文件"},
      {"Output file /x/a.mp4 already exists (a file, link, pipe or device); it is left untouched", "输出文件已存在"},
      {"The output folder of /x/a.mp4 was deleted during the conversion", "输出文件目录已被删除"},
      {"The video of /x/a.avi could not be decoded: the output would hold only sound", "源视频无法解码：输出只有声音"},
      {"The sound of /x/a.wav has 64 channels, which cannot be mixed to the output's 2 (too many channels for the "
       "profile)", "源音频的声道数过多, 方案无法容纳"},
      {"Could not open output file /x/a.mp4: File name too long", "文件名太长"},
      {"Subtitle track 7 to draw into the picture is not in /x/a.mkv", "要烧录的字幕轨不存在"},
      {"Subtitle track 3 (xsub) cannot be decoded", "要烧录的字幕轨无法解码"},
      {"Something nobody has seen", "未知错误 (详见日志)"},
  };
  for (const auto& c : cases) EXPECT_EQ(failures::ChineseReason(c.first).toStdString(), c.second) << c.first;

  // However many failed, one message; past the listed ones they are counted.
  std::vector<TAddFailure> many(failures::kListedFiles + 3, TAddFailure{"/x/bad.mp4", "无法读取", "EIO"});
  const QString text = failures::AddFailureText(many);
  EXPECT_EQ(text.count("bad.mp4: 无法读取"), failures::kListedFiles);
  EXPECT_TRUE(text.endsWith("...以及另外 3 个文件")) << text.toStdString();
}

TEST(RunMessages, BrokenFilesAmongGoodOnesAreNamedInOneMessage) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  const std::string dir = fixtures::TempDir("gui_broken");
  const std::string broken = dir + "/broken.mp4", empty = dir + "/empty.avi";
  std::ofstream(broken) << std::string(4096, 'x');
  std::ofstream(empty).close();
  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), broken, fixtures::AudioOnly(), empty});
  ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages.empty(); }));
  EXPECT_EQ(app->VideoListFrm->RowCount(), 2);
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  const QString text = dialogs.Messages[0].Text;
  EXPECT_EQ(dialogs.Messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(text.contains("broken.mp4: 不是可识别的媒体文件")) << text.toStdString();
  EXPECT_TRUE(text.contains("empty.avi: 文件为空")) << text.toStdString();
  EXPECT_FALSE(text.contains("av_320x240")) << text.toStdString();
}

// A run whose only item cannot write its output: one notice, naming the file and why, in Chinese; the row shows
// the failure and the log keeps the library's own words.
TEST(RunMessages, OutputFolderDeletedOrUnwritable) {
  struct TCase {
    const char* name;
    std::function<std::string()> folder;  // the output folder when the run starts
    const char* reason;
  };
  const TCase cases[] = {
      {"deleted", [] {
         const std::string dir = fixtures::TempDir("gui_gone");
         fs::remove_all(dir);
         return dir;
       }, "输出文件目录不存在"},
      {"unwritable", [] { return UnwritableFolder(); }, "没有写入输出文件目录的权限"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogStub dialogs;
    auto app = MakeMainApp();
    TVideoListFrm* list = app->VideoListFrm;
    AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound()});
    ASSERT_EQ(list->RowCount(), 1);
    SelectAllAndPickFirstProfile(*app);
    const std::string folder = c.folder();
    app->Adapter().OutputDir = folder;
    PressConvert(*app);
    ASSERT_TRUE(WaitFor([&] { return !list->Converting() && !dialogs.Notices.empty(); }, 120000));
    ASSERT_EQ(dialogs.Notices.size(), 1u);
    EXPECT_TRUE(dialogs.Messages.empty());  // no second box for the same failure
    const QString text = dialogs.Notices[0].Text;
    EXPECT_EQ(dialogs.Notices[0].Icon, QMessageBox::Warning);
    EXPECT_TRUE(text.startsWith("转换结束: 0 个成功, 1 个失败, 0 个已终止.")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString("av_320x240_25.mp4: ") + c.reason)) << text.toStdString();
    EXPECT_EQ(list->Row(0)->lblStatu->text(), QString("转换失败"));
    EXPECT_TRUE(app->CtrlPanelFrm->mmoLog->toPlainText().contains(folder.c_str())) << "the log keeps the path";
    EXPECT_EQ(app->windowTitle(), QString(TMainApp::kCaption));
  }
}

// A source cut short converts to what it holds: the row says "部分完成", the notice names the file and the fact.
TEST(RunMessages, ASourceCutShortIsReportedAsPartial) {
  const std::string dir = fixtures::TempDir("gui_partial");
  const std::string whole = fixtures::Make("gui_faststart_20s.mp4",
                                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi -i "
                                           "sine=duration=20 -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart");
  const std::string half = dir + "/half.mp4";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  TDialogStub dialogs;
  auto app = MakeMainApp();
  TVideoListFrm* list = app->VideoListFrm;
  AddFilesByCommand(*app, dialogs, {half});
  ASSERT_EQ(list->RowCount(), 1);
  SelectAllAndPickFirstProfile(*app);
  app->Adapter().OutputDir = fixtures::TempDir("gui_partial_out");
  PressConvert(*app);
  ASSERT_TRUE(WaitFor([&] { return !list->Converting() && !dialogs.Notices.empty(); }, 120000));
  ASSERT_EQ(dialogs.Notices.size(), 1u);
  const QString text = dialogs.Notices[0].Text;
  EXPECT_EQ(dialogs.Notices[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(text.startsWith("转换结束: 0 个成功, 1 个部分完成, 0 个失败, 0 个已终止.")) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("half\\.mp4: 源文件不完整：只转换了 [0-9.]+ 秒（共 20 秒）")))
      << text.toStdString();
  EXPECT_EQ(list->Row(0)->lblStatu->text(), QString("部分完成"));
  EXPECT_TRUE(app->CtrlPanelFrm->mmoLog->toPlainText().contains("***部分完成: "));
  // The file is there, under its final name, with what the source held.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(app->Adapter().OutputDir)) files.push_back(e.path().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fixtures::Probe(files[0], "v:0", "codec_name"), "h264");
}

// One item converts, one is stopped: the notice counts both, its button opens the output folder, and the title
// showed the run's percent meanwhile. The log shows no encoder statistics.
TEST(RunMessages, EndOfRunNoticeCountsAndOpensTheOutputFolder) {
  TDialogStub dialogs;
  std::string out;
  auto app = MakeMainApp(&out);
  TVideoListFrm* list = app->VideoListFrm;
  // A minute of picture: it is stopped long before its end, however loaded the machine.
  const std::string minute = fixtures::Make(
      "gui_minute.mp4", "-f lavfi -i testsrc=size=640x360:rate=25:duration=60 -f lavfi -i sine=frequency=440:duration=60 "
                        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  AddFilesByCommand(*app, dialogs, {minute, fixtures::VideoWithSound()});
  ASSERT_EQ(list->RowCount(), 2);
  SelectAllAndPickFirstProfile(*app);
  list->Controller().MaxJobs = 2;  // both at once, so the short one ends while the long one still converts
  QStringList titles;
  QObject::connect(app.get(), &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
  PressConvert(*app);
  TVidoeItemFrm* shortClip = RowNamed(*list, "av_320x240_25.mp4");
  ASSERT_NE(shortClip, nullptr);
  ASSERT_TRUE(WaitFor([&] { return shortClip->lblStatu->text() == "转换完成"; }, 300000));
  ASSERT_TRUE(list->Converting());
  app->actCvtStop->trigger();
  ASSERT_TRUE(WaitFor([&] { return !list->Converting() && !dialogs.Notices.empty(); }, 120000));
  ASSERT_EQ(dialogs.Notices.size(), 1u);
  EXPECT_EQ(dialogs.Notices[0].Text, QString("转换结束: 1 个成功, 0 个失败, 1 个已终止."));
  EXPECT_EQ(dialogs.Notices[0].Icon, QMessageBox::Information);
  ASSERT_TRUE(dialogs.NoticeButton);
  dialogs.NoticeButton();
  ASSERT_EQ(dialogs.OpenedUrls.size(), 1u);
  EXPECT_EQ(dialogs.OpenedUrls[0], QUrl::fromLocalFile(QString::fromStdString(out)));
  // The folder gone meanwhile: the button says so instead of doing nothing.
  const std::string moved = out + ".moved";
  std::filesystem::rename(out, moved);
  const size_t messages = dialogs.Messages.size();
  dialogs.NoticeButton();
  EXPECT_EQ(dialogs.OpenedUrls.size(), 1u);
  ASSERT_EQ(dialogs.Messages.size(), messages + 1);
  EXPECT_TRUE(dialogs.Messages.back().Text.startsWith("输出文件目录不存在")) << dialogs.Messages.back().Text.toStdString();
  std::filesystem::rename(moved, out);

  const QRegularExpression percent("^\\d{1,3}% - ZelvanoiPad视频转换器 1\\.2\\.1$");
  EXPECT_FALSE(titles.filter(percent).isEmpty()) << titles.join(" | ").toStdString();
  EXPECT_EQ(app->windowTitle(), QString(TMainApp::kCaption));
  const QString log = app->CtrlPanelFrm->mmoLog->toPlainText();
  EXPECT_FALSE(log.contains("[libx264 @")) << log.toStdString();
  EXPECT_TRUE(log.contains("av_320x240_25.mp4")) << "our own lines stay";
}
