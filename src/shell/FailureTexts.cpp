/*
 * Builds the message texts for the end of a run and for files an add could not open. Both public
 * functions write a line of counts first, then pass their items to one shared list builder with a
 * lambda that words each line. The functions keep no state between calls and only return text;
 * showing it is left to the caller.
 */
#include "FailureTexts.h"

#include <QFileInfo>
#include <QStringList>

namespace failures {

namespace {

QString FileName(const std::string& path) {
  const QString p = QString::fromStdString(path);
  // fileName() is empty for a path ending in a slash, so the whole path is shown rather than a
  // blank name.
  const QString name = QFileInfo(p).fileName();
  return name.isEmpty() ? p : name;
}

// "name: reason" lines, at most kListedFiles of them, then how many more.
template <typename T, typename F>
QString Listed(const std::vector<T>& items, F line) {
  QStringList lines;
  int shown = 0;
  for (const T& item : items) {
    if (shown == kListedFiles) break;
    lines << line(item);
    ++shown;
  }
  // With 23 items the loop stops after 20, so more is 3; with 20 or fewer it is 0 and no closing
  // line is added.
  const int more = static_cast<int>(items.size()) - shown;
  if (more > 0) lines << QString("...以及另外 %1 个文件").arg(more);
  return lines.join('\n');
}

}  // namespace

QString RunNoticeText(const TRunReport& report) {
  int converted = 0, failed = 0, stopped = 0;
  std::vector<TRunItemResult> failedItems, partialItems;
  for (const TRunItemResult& r : report.Items) {
    switch (r.Outcome) {
      case TRunOutcome::Converted: ++converted; break;
      // Partial has no counter of its own: the list's size serves as the count below.
      case TRunOutcome::Partial: partialItems.push_back(r); break;
      case TRunOutcome::Failed:
        ++failed;
        failedItems.push_back(r);
        break;
      case TRunOutcome::Stopped: ++stopped; break;
    }
  }
  QString text = partialItems.empty()
                     ? QString("转换结束: %1 个成功, %2 个失败, %3 个已终止.").arg(converted).arg(failed).arg(stopped)
                     : QString("转换结束: %1 个成功, %2 个部分完成, %3 个失败, %4 个已终止.")
                           .arg(converted)
                           .arg(partialItems.size())
                           .arg(failed)
                           .arg(stopped);
  if (!partialItems.empty()) {
    text += "\n\n以下文件只转换了一部分:\n";
    text += Listed(partialItems, [](const TRunItemResult& r) {
      // Fact is shown as it stands, while a failed item's Reason goes through ChineseReason.
      return FileName(r.SourceFile) + ": " + QString::fromStdString(r.Fact);
    });
  }
  if (!failedItems.empty()) {
    text += "\n\n以下文件转换失败:\n";
    text += Listed(failedItems, [](const TRunItemResult& r) {
      return FileName(r.SourceFile) + ": " + ChineseReason(r.Reason);
    });
  }
  return text;
}

QString AddFailureText(const std::vector<TAddFailure>& failed) {
  QString text = QString("以下 %1 个文件无法添加:\n").arg(failed.size());
  text += Listed(failed, [](const TAddFailure& f) {
    return FileName(f.File) + ": " + QString::fromStdString(f.Reason);
  });
  return text;
}

}  // namespace failures
