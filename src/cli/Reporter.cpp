/*
 * Shows a run on stderr, as one status line redrawn in place on a terminal and as plain lines
 * elsewhere, and prints finished output paths on stdout. State and Message clear the status line
 * before they write and redraw it afterwards. The counts are read from the caller's items, so an
 * item must be updated before it is reported.
 */
#include "Reporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "ItemProbe.h"

namespace cli {
namespace {

const char* Word(TItem::TState s) {
  switch (s) {
    case TItem::Waiting:
      return "waiting";
    case TItem::Converting:
      return "converting";
    case TItem::Finished:
      return "finished";
    case TItem::Failed:
      return "failed";
    case TItem::Stopped:
      return "stopped";
    case TItem::Partial:
      return "partial";
  }
  return "";
}

bool Ended(TItem::TState s) {
  return s == TItem::Finished || s == TItem::Failed || s == TItem::Stopped || s == TItem::Partial;
}

}  // namespace

TReporter::TReporter(std::vector<TItem>& items, bool progressLines)
    : items_(items), tty_(isatty(STDERR_FILENO) == 1), progressLines_(progressLines && !tty_) {}

void TReporter::State(const TItem& it) {
  ClearStatus();
  // On a terminal the status line covers the ordinary states; only an end that needs explaining
  // gets a line of its own.
  if (!tty_ || it.state == TItem::Failed || it.state == TItem::Stopped || it.state == TItem::Partial) Line(it);
  if (it.state == TItem::Finished || it.state == TItem::Partial) std::cout << it.output << std::endl;
  if (tty_) Status();
}

void TReporter::Progress(TItem& it) {
  if (tty_) {
    Status();
  } else if (progressLines_ && it.percent != it.shownPercent) {
    // The field starts at -1, so 0% is printed once too.
    it.shownPercent = it.percent;
    std::cerr << "video-convert: " << it.input << ": " << it.percent << "%\n";
  }
}

void TReporter::Message(const std::string& text) {
  ClearStatus();
  std::cerr << text << "\n";
  if (tty_) Status();
}

void TReporter::Line(const TItem& it) {
  std::cerr << "video-convert: " << it.input << ": " << Word(it.state);
  if (it.state == TItem::Finished || it.state == TItem::Partial) std::cerr << " -> " << it.output;
  if (!it.fact.empty()) std::cerr << ": " << it.fact;
  if (!it.reason.empty()) std::cerr << ": " << it.reason;
  std::cerr << "\n";
}

void TReporter::ClearStatus() {
  if (tty_ && shown_) std::cerr << "\r\033[K" << std::flush;
  shown_ = false;
}

void TReporter::Status() {
  int done = 0, total = 0;
  std::string running;
  for (const TItem& it : items_) {
    // Files not probed, or whose probe failed, stay out of both counts.
    if (!it.probed) continue;
    ++total;
    if (Ended(it.state)) ++done;
    if (it.state == TItem::Converting)
      running += " | " + queue::NamePart(it.input) + " " + std::to_string(it.percent) + "%";
  }
  std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "]" + running;
  winsize ws{};
  // One column stays free so that the line does not wrap, which the carriage return could not
  // undo; 79 assumes 80 columns.
  const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1 : 79;
  if (line.size() > width) line = line.substr(0, width);
  std::cerr << "\r\033[K" << line << std::flush;
  shown_ = true;
}

}  // namespace cli
