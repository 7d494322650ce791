/*
 * Turns a raw English error text into a short Chinese reason by searching it for known fragments.
 * KnownReason walks the rule table from top to bottom and stops at the first rule that fits;
 * ChineseReason and PlayerFailureLine both ask it and differ in how they word the result. Where
 * rules overlap, the table's order decides, so a new rule belongs above any broader one that would
 * also match its texts.
 */
#include "FailureReasons.h"

#include <initializer_list>

namespace failures {

namespace {

// The list does not own its fragments. It refers to an array that lasts because kRules is a
// brace-initialised table of static lifetime; copying a rule copies the reference, not the
// fragments.
struct TReasonRule {
  std::initializer_list<const char*> All;  // every one of these occurs in the raw text (letter case ignored)
  const char* Reason;
};

// The first rule that matches wins: the specific ones (the output file and its folder) come first, then the
// system's and the libraries' error texts (strerror and av_strerror), then our media layer's own texts.
const TReasonRule kRules[] = {
    {{"could not open output file", "no such file or directory"}, "输出文件目录不存在"},
    {{"could not open output file", "permission denied"}, "没有写入输出文件目录的权限"},
    {{"could not open output file", "read-only file system"}, "输出文件目录只读, 无法写入"},
    {{"could not open input file", "no such file or directory"}, "源文件不存在"},
    {{"could not open input file", "permission denied"}, "没有读取源文件的权限"},
    {{"file not found: "}, "源文件不存在"},
    {{"is a folder, not a media file"}, "是文件夹, 不是媒体文件"},
    {{"output folder", "was deleted"}, "输出文件目录已被删除"},
    {{"output file", "already exists"}, "输出文件已存在"},
    {{"video of", "could not be decoded"}, "源视频无法解码：输出只有声音"},
    {{"sound of", "could not be decoded"}, "源音频无法解码：输出只有画面"},
    {{"too many channels for the profile"}, "源音频的声道数过多, 方案无法容纳"},
    {{"file name too long"}, "文件名太长"},
    {{"no space left on device"}, "磁盘空间不足"},
    {{"disk quota exceeded"}, "磁盘空间不足"},
    {{"file too large"}, "文件太大, 磁盘无法保存"},
    {{"read-only file system"}, "磁盘只读, 无法写入"},
    {{"permission denied"}, "没有访问权限"},
    {{"operation not permitted"}, "没有访问权限"},
    {{"no such file or directory"}, "文件或文件夹不存在"},
    {{"is a directory"}, "路径是一个文件夹, 不是文件"},
    {{"not a regular file"}, "不是普通文件"},
    {{"not a directory"}, "路径中有一项不是文件夹"},
    {{"cannot allocate memory"}, "内存不足"},
    {{"bad_alloc"}, "内存不足"},
    {{"input/output error"}, "磁盘读写错误"},
    {{"invalid data found"}, "文件数据无效或已损坏"},
    {{"moov atom not found"}, "文件数据无效或已损坏"},
    {{"could not find stream information"}, "文件数据无效或已损坏"},
    {{"end of file"}, "文件数据不完整"},
    {{"decoder not found"}, "不支持的编码格式"},
    {{"decoder (codec"}, "不支持的编码格式"},
    {{"encoder not found"}, "不支持的编码格式"},
    {{"unknown encoder"}, "不支持的编码格式"},
    {{"no encoder for"}, "不支持的编码格式"},
    {{"could not open", "encoder"}, "不支持的编码格式或编码参数"},
    {{"not supported"}, "不支持的编码格式"},
    {{"unsupported"}, "不支持的编码格式"},
    {{"not yet implemented"}, "不支持的编码格式"},
    {{"muxer not found"}, "不支持的输出格式"},
    {{"suitable output format"}, "不支持的输出格式"},
    {{"demuxer not found"}, "不是可识别的媒体文件"},
    {{"unknown input format"}, "不是可识别的媒体文件"},
    {{"no video or audio stream"}, "文件中没有视频或音频"},
    {{"would have no stream"}, "没有可输出的视频或音频"},
    {{"nothing was encoded"}, "没有可转换的图像或声音"},
    {{"invalid frame size"}, "转换参数无效 (画面尺寸)"},
    {{"invalid aspect ratio"}, "转换参数无效 (画面比例)"},
    {{"invalid framerate"}, "转换参数无效 (帧率)"},
    {{"incorrect codec parameters"}, "转换参数无效"},
    {{"invalid argument"}, "转换参数无效"},
    {{"to draw into the picture is not in"}, "要烧录的字幕轨不存在"},
    {{"subtitle track", "cannot be decoded"}, "要烧录的字幕轨无法解码"},
    {{"while working"}, "转换中的任务尚未结束"},
};

}  // namespace

// Leaves reason untouched when it returns false, which is also the outcome for an empty text.
bool KnownReason(const std::string& raw, QString& reason) {
  // Only the raw text is lowered, so a fragment in the table must be written in lower case or it
  // can never match.
  const QString text = QString::fromStdString(raw).toLower();
  for (const TReasonRule& rule : kRules) {
    bool all = true;
    // "Could not open output file x: Permission denied" fails the first rule for want of "no such
    // file or directory" and matches the second, long before the general "permission denied" rule
    // is reached. A rule without fragments would match every text, since all starts as true.
    for (const char* part : rule.All) all = all && text.contains(QLatin1String(part));
    if (all) {
      reason = QString::fromUtf8(rule.Reason);
      return true;
    }
  }
  return false;
}

QString ChineseReason(const std::string& raw) {
  QString reason;
  return KnownReason(raw, reason) ? reason : QString("未知错误 (详见日志)");
}

QString PlayerFailureLine(const std::string& raw) {
  QString reason;
  return KnownReason(raw, reason) ? QString("无法播放此文件: %1").arg(reason) : QString("无法播放此文件");
}

}  // namespace failures
