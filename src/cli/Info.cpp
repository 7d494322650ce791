#include "Info.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "EntyMediaInfo.h"
#include "EntyProfile.h"
#include "EntyProfileAdp.h"
#include "FFDecoder.h"
#include "ItemProbe.h"

namespace cli {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string TrimFront(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// The stream lines of the information text, as the detail window shows them.
void PrintStreams(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimFront(text.substr(pos, end - pos));
    if (line.rfind("Stream", 0) == 0) std::cout << line << "\n";
    pos = end + 2;
  }
}

// Returns false when the file cannot be opened.
bool PrintFile(const std::string& file) {
  media::TFFDecoder dec;
  if (!dec.LoadFile(file)) {
    std::cerr << "video-convert: " << file << ": " << queue::AddFailureReason(file) << " (" << dec.LastErrMsg()
              << ")\n";
    std::cout << "File: " << file << "\nError: " << dec.LastErrMsg() << "\n";
    return false;
  }
  profiles::TMediaInfo job;
  queue::ProbeIntoJob(dec, job);
  std::cout << "File: " << job.FileName << "\n";
  std::cout << "Format: " << TrimFront(job.FormatName) << "\n";
  std::cout << "Length: " << (job.LengthText.empty() ? "unknown" : job.LengthText) << "\n";
  std::cout << "Size: " << TrimFront(job.FileSizeText) << "\n";
  if (!job.SourceSize.empty()) std::cout << "Picture: " << job.SourceSize << "\n";
  PrintStreams(job.InfoText);
  return true;
}

}  // namespace

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

int ListProfiles(const profiles::TGeneral& general) {
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      std::cout << cat.second->Name << '\t' << p->Name << '\t' << p->FullName << '\n';
  return kExitOk;
}

profiles::TProfile* FindProfile(const profiles::TGeneral& general, const std::string& name) {
  // An exact match first, so that two names differing only in case still reach each.
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      if (p->Name == name || p->FullName == name) return p.get();
  for (const auto& cat : general.Categories)
    for (const auto& p : cat.second->Profiles)
      if (SameText(p->Name, name) || SameText(p->FullName, name)) return p.get();
  return nullptr;
}

int Info(const Args& args) {
  int rc = kExitOk;
  bool first = true;
  for (const std::string& file : args.files) {
    if (!first) std::cout << "\n";
    first = false;
    if (!PrintFile(file)) rc = kExitFailed;
  }
  return rc;
}

}  // namespace cli
