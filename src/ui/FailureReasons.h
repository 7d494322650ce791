// Short Chinese reasons for the English error texts of the system, the libraries and our media layer. Frames of
// every layer show them; the log keeps the original where it is shown.
#pragma once
#include <QString>
#include <string>

namespace failures {

// The Chinese reason for a raw error text; "未知错误 (详见日志)" for one not known.
QString ChineseReason(const std::string& raw);

// The Chinese reason for a raw error text when one of the rules knows it; false otherwise.
bool KnownReason(const std::string& raw, QString& reason);

// The log's line for a file the player could not open: "无法播放此文件" and the reason when one is known.
QString PlayerFailureLine(const std::string& raw);

}  // namespace failures
