// What a conversion run and an add of files report to the shell when they end. Plain data, no Qt, so the shell's
// messages and the command line read the same facts.
#pragma once
#include <string>
#include <vector>

#include "FFEncoder.h"

// Partial: the task ran to its end, but its output holds less than the source and the job promised.
enum class TRunOutcome { Converted, Failed, Stopped, Partial };

struct TRunItemResult {
  std::string SourceFile;                        // the item's source, as the row shows it
  std::string OutputFile;                        // empty when the task never opened its output
  TRunOutcome Outcome = TRunOutcome::Converted;
  std::string Reason;                            // raw library or system text; empty unless Failed
  std::string Fact;                              // Partial: what the output lacks, in the user's words
};

// The user's words for what a finished task's output lacks, as the row's report and the command line give it:
// "源文件不完整：只转换了 10 秒（共 20 秒）". Empty when it lacks nothing.
std::string ShortfallFact(const media::TShortfall& s);

struct TRunReport {
  std::vector<TRunItemResult> Items;             // one per item the run took, in row order
  std::string OutputDir;
};

struct TAddFailure {
  std::string File;
  std::string Reason;                            // "不是可识别的媒体文件", "文件为空" or "无法读取"
  std::string Detail;                            // the library's own text, for the log
};
