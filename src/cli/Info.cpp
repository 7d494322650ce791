/*
 * Prints the profile catalogue and a block of facts about each media file on stdout, and looks
 * profiles up by name. For a file, a decoder opens it and fills a job whose texts are printed; the
 * colour and the plan come from a second description, made from the file name. With a profile, a
 * fresh job takes over the source's facts, then passes through the profile, the size estimate and
 * the output options to a plan that is printed, not run. A file that cannot be opened changes the
 * exit code but does not keep the later files from being printed.
 */
#include "Info.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "EntyMediaInfo.h"
#include "EntyProfile.h"
#include "EntyProfileAdp.h"
#include "FFDecoder.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "SizeEstimate.h"
#include "encoder/Colour.h"
#include "encoder/OutputPlan.h"

namespace cli {
namespace {

std::string Lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for the negative values a plain
  // char can hold, as in UTF-8 names.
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
  // The last line may lack its line end: "a\r\nb" gives pos 0, then 3, then 4 + 2 = 6, which is
  // past the size and ends the loop.
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimFront(text.substr(pos, end - pos));
    if (line.rfind("Stream", 0) == 0) std::cout << line << "\n";
    pos = end + 2;
  }
}

// The picture's colour, and what the profile does with each stream.
void PrintColourAndPlan(const profiles::TMediaInfo& probed, const profiles::TProfile* profile) {
  media::enc::SourceInfo src;
  std::string error;
  // A source that cannot be described ends the block here, without a message and without changing
  // the exit code.
  if (!media::enc::DescribeSourceFile(probed.FileName, &src, &error)) return;
  if (src.video.present) {
    const media::enc::SourceColour& c = src.video.colour;
    std::cout << "Colour: " << media::enc::ColourText(c.primaries, c.transfer, c.matrix, c.range)
              << (c.hasMastering ? " mastering-display" : "") << (c.hasLightLevel ? " content-light" : "") << "\n";
  }
  if (!profile) return;
  // The plan gets its own job, so applying the profile leaves the probed one as it was.
  profiles::TMediaInfo job;
  job.FileName = probed.FileName;
  job.SourceName = probed.SourceName;
  job.SourceSize = probed.SourceSize;
  job.SourceDuration = probed.SourceDuration;
  profiles::ApplyProfile(job, *const_cast<profiles::TProfile*>(profile));
  queue::EstimateOutputSize(job, job.VideoCodc, job.AudioCodc);
  media::TOutputOptions oo;
  queue::BuildOutputOptions(job, "/nonexistent-output", oo);
  media::enc::OutputPlan plan;
  // The name is made up; only its extension comes from the job's options.
  if (!media::enc::PlanOutput(src, "out" + oo.FileExt, oo, &plan, &error)) {
    // A refused plan is an answer about this profile, so it goes to stdout and the file still
    // counts as printed.
    std::cout << "With " << profile->Name << ": " << error << "\n";
    return;
  }
  // The refusal reason is shown only for a converted stream, the tag or filter only for a copied
  // one.
  auto say = [](const char* kind, bool copy, const std::string& encoder, const std::string& refused,
                const std::string& extra) {
    std::cout << kind << (copy ? "copied as it is" + extra : "converted to " + encoder +
                                                             (refused.empty() ? "" : " (" + refused + ")"))
              << "\n";
  };
  if (plan.hasVideo)
    say("With profile, video: ", plan.video.copy, plan.video.encoder, plan.video.copyRefused,
        plan.video.tag.empty() ? "" : " (tag " + plan.video.tag + ")");
  if (plan.hasAudio)
    say("With profile, audio: ", plan.audio.copy, plan.audio.encoder, plan.audio.copyRefused,
        plan.audio.bitstreamFilter.empty() ? "" : " (" + plan.audio.bitstreamFilter + ")");
}

// Returns false when the file cannot be opened.
bool PrintFile(const std::string& file, const profiles::TProfile* profile) {
  media::TFFDecoder dec;
  if (!dec.LoadFile(file)) {
    std::cerr << "video-convert: " << file << ": " << queue::AddFailureReason(file) << " (" << dec.LastErrMsg()
              << ")\n";
    // Repeated on stdout so that the output there keeps one block per file.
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
  PrintColourAndPlan(job, profile);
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

// The catalogue keeps ownership of the profile returned. Among several matches of the same kind,
// the first in catalogue order wins.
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

int Info(const Args& args, const profiles::TProfile* profile) {
  int rc = kExitOk;
  bool first = true;
  for (const std::string& file : args.files) {
    if (!first) std::cout << "\n";
    first = false;
    // Once set, the failure stays, whatever the later files give.
    if (!PrintFile(file, profile)) rc = kExitFailed;
  }
  return rc;
}

}  // namespace cli
