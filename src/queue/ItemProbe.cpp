#include "ItemProbe.h"

#include "CommaText.h"
#include "UnitTools.h"

namespace queue {
namespace {

bool IsSize(const std::string& token) {
  const profiles::TTextList wh = profiles::ReadCommaList(token, 'x');
  long long w = 0, h = 0;
  return wh.size() == 2 && profiles::TryParseInt(wh[0], w) && profiles::TryParseInt(wh[1], h);
}

}  // namespace

std::string NamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SourceSizeToken(const std::string& infoText) {
  const profiles::TTextList tokens =
      profiles::ReadCommaList(profiles::TPFTools::ExtractBetween(infoText, ": Video: ", "\r\n"));
  if (tokens.size() >= 3 && IsSize(tokens[2])) return tokens[2];
  for (const std::string& t : tokens)
    if (IsSize(t)) return t;
  return std::string();
}

void ProbeIntoJob(const media::TFFDecoder& decoder, profiles::TMediaInfo& job) {
  job.InfoText = decoder.FileInfoText();
  job.FileName = decoder.FileName();
  job.SourceName = NamePart(job.FileName);
  job.SourceDuration = decoder.Duration();
  if (job.SourceDuration >= 0) job.LengthText = profiles::TPFTools::MicrosecondsToText(job.SourceDuration).substr(0, 8);
  job.FormatName = profiles::TPFTools::ExtractBetween(job.InfoText, "Format Name:", "\r\n");
  job.FileSizeText = profiles::TPFTools::ExtractBetween(job.InfoText, "File Size:", "\r\n");
  if (decoder.HasVideo()) job.SourceSize = SourceSizeToken(job.InfoText);
}

}  // namespace queue
