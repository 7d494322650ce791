// Progress and state of a run on stderr: a redrawn status line on a terminal, plain lines otherwise.
#pragma once
#include <string>
#include <vector>

#include "EntyMediaInfo.h"

namespace cli {

// One file of the run.
struct TItem {
  enum TState { Waiting, Converting, Finished, Failed, Stopped, Partial };
  std::string input;
  profiles::TMediaInfo job;
  std::string output;
  bool probed = false;
  TState state = Waiting;
  int percent = 0;
  int shownPercent = -1;
  std::string reason;
  std::string fact;  // Partial: what the output lacks
};

class TReporter {
 public:
  TReporter(std::vector<TItem>& items, bool progressLines);

  // A state change; a finished file's output path goes to stdout, with the status line out of its way.
  void State(const TItem& it);
  void Progress(TItem& it);
  void Message(const std::string& text);
  void Finish() { ClearStatus(); }

 private:
  void Line(const TItem& it);
  void ClearStatus();
  void Status();

  std::vector<TItem>& items_;
  bool tty_;
  bool progressLines_;
  bool shown_ = false;
};

}  // namespace cli
