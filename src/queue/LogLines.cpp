/*
 * Turns one logger message into the line the window shows, or decides that it is not shown.
 * LogLineText first tries the pattern table on messages that are not in a library's bracketed
 * form; the first rule that matches supplies the text, whatever the level. What is left needs at
 * least warning level and a reason from the caller's callback. The table is built once and only
 * read afterwards, so its order is the sole priority among rules.
 */
#include "LogLines.h"

#include <regex>
#include <vector>

namespace queue {

namespace {

std::string Kind(const std::string& english) { return english == "video" ? "视频" : english == "audio" ? "音频" : english; }

// Text receives the captures of Pattern's match. They point into the searched message, so they
// must be used while that string is alive.
struct TRule {
  std::regex Pattern;
  std::function<std::string(const std::smatch&)> Text;
};

// The media layer's own lines, by their wording; what they name (files, times, sizes) is kept as it is.
const std::vector<TRule>& Rules() {
  // A function-local static: the expressions are compiled on the first call only, and the language
  // makes that initialisation safe when threads arrive together.
  static const std::vector<TRule> rules = [] {
    std::vector<TRule> r;
    auto add = [&r](const char* pattern, std::function<std::string(const std::smatch&)> text) {
      r.push_back({std::regex(pattern), std::move(text)});
    };
    // The lazy group ends at the first ": ", so the file is kept and the details after it are
    // dropped.
    add(R"(^Converted only in part: (.+?): )", [](const std::smatch& m) {
      return "只转换了一部分 (源文件不完整或声音无法转换): " + m.str(1);
    });
    add(R"(^(\d+) chapters outside the converted part left out)",
        [](const std::smatch& m) { return m.str(1) + " 个章节不在转换的范围内, 已略去"; });
    // The first group is greedy, so the last " -> " divides the names: "a -> b -> c" gives "a ->
    // b" and "c".
    add(R"(^Converted (.+) -> (.+)$)", [](const std::smatch& m) { return "转换完成: " + m.str(1) + " -> " + m.str(2); });
    add(R"(^Stopped, kept what was converted: (.+) -> (.+)$)",
        [](const std::smatch& m) { return "已终止, 已转换的部分保留: " + m.str(1) + " -> " + m.str(2); });
    add(R"(^Stopped before anything was converted: (.+)$)",
        [](const std::smatch& m) { return "已终止, 尚未转换任何内容: " + m.str(1); });
    add(R"(^Task (\d+): (.+) -> (.+)$)",
        [](const std::smatch& m) { return "任务 " + m.str(1) + ": " + m.str(2) + " -> " + m.str(3); });
    // The optional group exists only to accept both wordings; neither it nor the text in
    // parentheses reaches the output.
    add(R"(^Player: no sound( device)? \(.*\), playing on the system clock$)",
        [](const std::smatch&) { return std::string("播放器: 没有可用的声音设备, 预览没有声音"); });
    add(R"(^Player: no decoder for stream #(\d+))",
        [](const std::smatch& m) { return "播放器: 第 " + m.str(1) + " 路流没有可用的解码器"; });
    add(R"(^Player: cannot open the decoder of stream #(\d+))",
        [](const std::smatch& m) { return "播放器: 无法打开第 " + m.str(1) + " 路流的解码器"; });
    add(R"(^Player: seek to (\S+) failed)", [](const std::smatch& m) { return "播放器: 跳转到 " + m.str(1) + " 失败"; });
    add(R"(^Player: reading stopped)", [](const std::smatch&) { return std::string("播放器: 读取中断, 播放停止"); });
    add(R"(^Error reading (.+?): .*; converting what was read$)",
        [](const std::smatch& m) { return "读取出错, 已读到的部分照常转换: " + m.str(1); });
    add(R"(^Error decoding (video|audio) of (.+?): )",
        [](const std::smatch& m) { return Kind(m.str(1)) + "解码出错: " + m.str(2); });
    // The captures change places: the length of the pause, m[3], is shown before the file, m[2].
    add(R"(^The (video|audio) of (.+) pauses for (\S+) while the file goes on)",
        [](const std::smatch& m) { return Kind(m.str(1)) + "中断 " + m.str(3) + ", 中断照原样保留: " + m.str(2); });
    add(R"(^Timestamps of the (video|audio) of (.+) jump by (\S+);)",
        [](const std::smatch& m) { return Kind(m.str(1)) + "时间戳跳变 " + m.str(3) + ", 跳过间隔继续转换: " + m.str(2); });
    add(R"(^Timestamps of the audio of (.+) step back by (\S+);)",
        [](const std::smatch& m) { return "音频时间戳回退 " + m.str(2) + ", 重叠的声音已略去: " + m.str(1); });
    add(R"(^Timestamps of the (video|audio) written to (.+) step back)",
        [](const std::smatch& m) { return "写入的" + Kind(m.str(1)) + "时间戳回退, 已顺延: " + m.str(2); });
    add(R"(^No picture was encoded into (.+)$)", [](const std::smatch& m) { return "输出文件中没有图像: " + m.str(1); });
    add(R"(^The length that (.+) declares \((\S+)\) does not match its data)",
        [](const std::smatch& m) { return "文件声明的时长 (" + m.str(2) + ") 与数据不符, 进度按读到的数据计算: " + m.str(1); });
    // The name ends at ": " or at the end of the message. Without the $ alternative a message with
    // no details would not match; with neither, the lazy group would stop after one character.
    add(R"(^A (video|audio) packet was left out of (.+?)(: |$))",
        [](const std::smatch& m) { return "一个" + Kind(m.str(1)) + "数据包未能写入: " + m.str(2); });
    add(R"(^Could not seek to (\S+) in (.+?): )",
        [](const std::smatch& m) { return "无法跳转到 " + m.str(1) + ": " + m.str(2); });
    add(R"(^Video: (.+)$)", [](const std::smatch& m) { return "视频: " + m.str(1); });
    add(R"(^Audio: (.+)$)", [](const std::smatch& m) { return "音频: " + m.str(1); });
    add(R"(^Input options not used for (.+?): (.+)$)",
        [](const std::smatch& m) { return "未使用的输入选项 (" + m.str(1) + "): " + m.str(2); });
    add(R"(^Options not used by (.+?): (.+)$)",
        [](const std::smatch& m) { return "未使用的选项 (" + m.str(1) + "): " + m.str(2); });
    add(R"(^Frame size (\S+) changed to (\S+))",
        [](const std::smatch& m) { return "画面尺寸 " + m.str(1) + " 改为 " + m.str(2); });
    add(R"(^Frame rate (\S+) changed to (\S+))",
        [](const std::smatch& m) { return "帧率 " + m.str(1) + " 改为 " + m.str(2); });
    return r;
  }();
  return rules;
}

// "[name @ 0x...] text": a library's message with its context.
bool FromLibrary(const std::string& message) {
  // The " @ " has to lie inside the first bracket pair: "[h264 @ 0x55] text" passes, "[a] b @ c"
  // does not. A missing " @ " gives npos, the largest value, so at < close fails as well.
  if (message.empty() || message[0] != '[') return false;
  const size_t close = message.find(']');
  const size_t at = message.find(" @ ");
  return close != std::string::npos && at < close;
}

}  // namespace

// text is written only when the result is true; otherwise the caller's string stays as it was.
bool LogLineText(media::TLogLevel level, const std::string& message, const TReasonOf& reasonOf, std::string& text) {
  // Levels count downwards in severity, so <= llWarning takes in warnings, errors and whatever
  // ranks above them.
  const bool severe = level <= media::llWarning;
  if (!FromLibrary(message)) {
    std::smatch m;
    for (const TRule& rule : Rules()) {
      // A search, not a full match: the patterns are anchored by ^ and many stop early, leaving
      // the rest of the message unread.
      if (std::regex_search(message, m, rule.Pattern)) {
        text = rule.Text(m);
        return true;
      }
    }
  }
  // Any other warning or error is shown only by a reason the program knows.
  if (!severe || !reasonOf) return false;
  // Reached only with a callback set; calling an empty std::function would throw.
  const std::string reason = reasonOf(message);
  if (reason.empty()) return false;
  text = (level <= media::llError ? "错误: " : "警告: ") + reason;
  return true;
}

}  // namespace queue
