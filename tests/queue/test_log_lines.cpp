// The window's log lines: the media layer's own lines in Chinese, the libraries' lines only by a known reason.
#include <gtest/gtest.h>

#include "LogLines.h"

using media::TLogLevel;

namespace {

// Stands in for the lookup that turns a library's message into a known reason. An empty result
// means no reason is known, and the cases below expect such library lines to stay out of the
// window.
std::string Reason(const std::string& raw) {
  return raw.find("Invalid data found") != std::string::npos ? "文件数据无效或已损坏" : "";
}

}  // namespace

TEST(LogLines, OwnLinesInChineseLibraryLinesByTheirReasonOnly) {
  struct TCase {
    TLogLevel level;
    const char* message;
    const char* shown;  // nullptr: kept out of the window
  };
  // Lines with a bracketed "[name @ 0x...]" prefix come from the libraries. They are shown at
  // warning or error level when Reason knows them, and then only the level word and the reason
  // appear: "[mp4 @ 0x1] Invalid data found..." becomes "错误: 文件数据无效或已损坏".
  const TCase cases[] = {
      {media::llInfo, "Converted /a/in.mp4 -> /b/out.mp4", "转换完成: /a/in.mp4 -> /b/out.mp4"},
      {media::llInfo, "Stopped, kept what was converted: /a/in.mp4 -> /b/out.mp4",
       "已终止, 已转换的部分保留: /a/in.mp4 -> /b/out.mp4"},
      {media::llWarning, "Converted only in part: /a/in.mp4: the source is incomplete: 1.0 s of 2.0 s converted",
       "只转换了一部分 (源文件不完整或声音无法转换): /a/in.mp4"},
      {media::llInfo, "Task 0: /a/in.mp4 -> /b/out.mp4", "任务 0: /a/in.mp4 -> /b/out.mp4"},
      {media::llWarning, "Player: no sound device (dsp: No available audio device), playing on the system clock",
       "播放器: 没有可用的声音设备, 预览没有声音"},
      {media::llWarning, "Error decoding video of /a/in.mp4: Invalid data found when processing input",
       "视频解码出错: /a/in.mp4"},
      {media::llInfo, "Video: libx264 640x360 yuv420p 25 fps 800 kb/s", "视频: libx264 640x360 yuv420p 25 fps 800 kb/s"},
      {media::llWarning, "[mov,mp4 @ 0x55d0] Invalid data found when processing input", "警告: 文件数据无效或已损坏"},
      {media::llError, "[mp4 @ 0x1] Invalid data found when processing input", "错误: 文件数据无效或已损坏"},
      {media::llWarning, "[mp4 @ 0x3] Non-monotonous DTS in output stream", nullptr},
      {media::llInfo, "[libx264 @ 0x4] frame I:1 Avg QP:20.00", nullptr},
      {media::llInfo, "[libx264 @ 0x4] Invalid data found", nullptr},  // chatter, whatever it says
      {media::llWarning, "Something our layer says that has no wording yet", nullptr},
  };
  for (const TCase& c : cases) {
    std::string text;
    const bool shown = queue::LogLineText(c.level, c.message, Reason, text);
    EXPECT_EQ(shown, c.shown != nullptr) << c.message;
    // Both conditions are needed: building a string from a null shown is undefined, and text is
    // only compared when the call reported a line to show.
    if (c.shown && shown) {
      EXPECT_EQ(text, c.shown) << c.message;
    }
  }
  // With no reason lookup at all, even an error line from a library is kept out instead of the
  // null function being called.
  std::string text;
  EXPECT_FALSE(queue::LogLineText(media::llError, "[mp4 @ 0x1] Invalid data found", nullptr, text));
}
