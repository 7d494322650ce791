// The texts of the messages that tell the user what went wrong or how a run ended. Library and system errors
// arrive as English texts; the user reads a short Chinese reason, the log keeps the original.
#pragma once
#include <QString>
#include <string>
#include <vector>

#include "RunReport.h"

namespace failures {

// The Chinese reason for a raw error text; "未知错误 (详见日志)" for one not known.
QString ChineseReason(const std::string& raw);

// The Chinese reason for a raw error text when one of the rules knows it; false otherwise.
bool KnownReason(const std::string& raw, QString& reason);

// Counts of the run, then each failed item with its reason.
QString RunNoticeText(const TRunReport& report);

// Each file an add could not open, with its reason; one text however many there are.
QString AddFailureText(const std::vector<TAddFailure>& failed);

// At most this many files are listed by name in one message; the rest are counted.
constexpr int kListedFiles = 20;

}  // namespace failures
