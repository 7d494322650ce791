// What a conversion run and an add of files report to the shell when they end. Plain data, no Qt, so the shell's
// messages and the command line read the same facts.
#pragma once
#include <string>
#include <vector>

enum class TRunOutcome { Converted, Failed, Stopped };

struct TRunItemResult {
  std::string SourceFile;                        // the item's source, as the row shows it
  std::string OutputFile;                        // empty when the task never opened its output
  TRunOutcome Outcome = TRunOutcome::Converted;
  std::string Reason;                            // raw library or system text; empty unless Failed
};

struct TRunReport {
  std::vector<TRunItemResult> Items;             // one per item the run took, in row order
  std::string OutputDir;
};

struct TAddFailure {
  std::string File;
  std::string Reason;                            // "不是可识别的媒体文件", "文件为空" or "无法读取"
  std::string Detail;                            // the library's own text, for the log
};
