// The window's log in the user's language: the media layer's own lines in Chinese, the libraries' lines only when
// their failure is one the program can name. Everything else stays out of the window (the command line program's
// --verbose shows it all). Plain logic.
#pragma once
#include <functional>
#include <string>

#include "MediaTypes.h"

namespace queue {

// The Chinese reason for a raw English error text, or empty when it is not one the program knows.
using TReasonOf = std::function<std::string(const std::string& raw)>;

// The text the window's log shows for one message of the logger; false when the message is not shown.
bool LogLineText(media::TLogLevel level, const std::string& message, const TReasonOf& reasonOf, std::string& text);

}  // namespace queue
