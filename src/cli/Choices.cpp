/*
 * Checks the option texts in Args against what a profile offers and writes the accepted ones into
 * a job. Each option has a helper that returns an empty string on success, or a complete error
 * message that names the option and in most cases lists the valid choices. ApplyChoices runs the
 * helpers in order and hands the first error to its caller. The helpers share the job: size and
 * bitrates are looked up in the entries it points to at that moment.
 */
#include "Choices.h"

#include "EntyAudioCodc.h"
#include "EntyVideoCodc.h"
#include "Info.h"
#include "UnitTools.h"

namespace cli {
namespace {

// "768", "768k" and "768K" all name the choice "768K".
std::string BitrateText(const std::string& s) {
  std::string t = s;
  // Only one suffix letter is dropped, so "768kk" leaves "768k", which is no integer. An empty
  // result means the text is no positive number.
  if (!t.empty() && (t.back() == 'k' || t.back() == 'K')) t.pop_back();
  long long v = 0;
  if (!profiles::TryParseInt(t, v) || v <= 0) return std::string();
  return std::to_string(v) + "K";
}

// A null list and an empty one both read as "none", so the message still says something.
std::string Choices(const profiles::TChoiceList& list) {
  if (!list || list->empty()) return "none";
  return profiles::JoinCommaList(*list);
}

std::string Where(const profiles::TProfile& profile) { return " of profile \"" + profile.Name + "\""; }

// The entry of that name, in any letter case, and the names there are.
template <typename Entries>
auto FindEntry(Entries& entries, const std::string& name, std::string& names) -> decltype(entries.front().get()) {
  // A raw pointer into the profile's own list, null when no name matches.
  decltype(entries.front().get()) found = nullptr;
  for (auto& e : entries) {
    // The loop runs on after a match so that names is complete for the error message. With
    // duplicate names the first entry wins.
    names += (names.empty() ? "" : ",") + e->Name;
    if (!found && SameText(e->Name, name)) found = e.get();
  }
  if (names.empty()) names = "none";
  return found;
}

std::string ApplyVideoEntry(const Args& a, profiles::TProfile& profile, profiles::TMediaInfo& job) {
  std::string names;
  profiles::TVideoCodc* found = FindEntry(profile.VCodecs, a.videoEntry, names);
  if (!found)
    return "--video-entry " + a.videoEntry + ": no such video entry" + Where(profile) + " (choices: " + names + ")";
  profiles::TakeVideoEntry(job, *found);
  return std::string();
}

std::string ApplyAudioEntry(const Args& a, profiles::TProfile& profile, profiles::TMediaInfo& job) {
  std::string names;
  profiles::TAudioCodc* found = FindEntry(profile.ACodecs, a.audioEntry, names);
  if (!found)
    return "--audio-entry " + a.audioEntry + ": no such audio entry" + Where(profile) + " (choices: " + names + ")";
  // The job keeps a pointer to an entry the profile owns, so the profile must outlive that use.
  // The entry's own bitrate replaces the job's, which is why an explicit audio bitrate has to be
  // applied later.
  job.AudioCodc = found;
  job.ACodec = found->Codec;
  job.ABitrate = found->Bitrate;
  job.SampleRate = found->SampleRate;
  job.Channels = found->Channels;
  return std::string();
}

std::string ApplySize(const Args& a, const profiles::TProfile& profile, profiles::TMediaInfo& job) {
  profiles::TVideoCodc* v = job.VideoCodc;
  if (!v) return "--size: profile \"" + profile.Name + "\" has no video";
  int k = profiles::IndexOfText(v->SizeData, a.size);
  // The size may also be given as its label. Labels and values are paired by index: with SizeItems
  // "Small,Large" and SizeData "640x480,1280x720", "Large" gives k = 1 and stores "1280x720".
  if (k < 0) k = profiles::IndexOfText(v->SizeItems, a.size);
  // k may come from SizeItems, so it is checked against the length of SizeData before it is used
  // there.
  if (k < 0 || !v->SizeData || k >= static_cast<int>(v->SizeData->size()))
    return "--size " + a.size + ": not offered by video entry \"" + v->Name + "\"" + Where(profile) +
           " (choices: " + Choices(v->SizeData) + ")";
  job.FrameSize = (*v->SizeData)[static_cast<size_t>(k)];
  return std::string();
}

std::string ApplyVideoBitrate(const Args& a, const profiles::TProfile& profile, profiles::TMediaInfo& job) {
  profiles::TVideoCodc* v = job.VideoCodc;
  if (!v) return "--video-bitrate: profile \"" + profile.Name + "\" has no video";
  const std::string b = BitrateText(a.videoBitrate);
  // Text that is no bitrate skips the lookup, so it cannot match an empty item in the list.
  const int k = b.empty() ? -1 : profiles::IndexOfText(v->BitrateItems, b);
  if (k < 0)
    return "--video-bitrate " + a.videoBitrate + ": not offered by video entry \"" + v->Name + "\"" + Where(profile) +
           " (choices: " + Choices(v->BitrateItems) + ")";
  // The job gets the list's own spelling, not the typed one.
  job.VBitrate = (*v->BitrateItems)[static_cast<size_t>(k)];
  return std::string();
}

std::string ApplyAudioBitrate(const Args& a, const profiles::TProfile& profile, profiles::TMediaInfo& job) {
  profiles::TAudioCodc* e = job.AudioCodc;
  if (!e) return "--audio-bitrate: profile \"" + profile.Name + "\" has no audio";
  const std::string b = BitrateText(a.audioBitrate);
  const int k = b.empty() ? -1 : profiles::IndexOfText(e->BitrateItems, b);
  if (k < 0)
    return "--audio-bitrate " + a.audioBitrate + ": not offered by audio entry \"" + e->Name + "\"" + Where(profile) +
           " (choices: " + Choices(e->BitrateItems) + ")";
  job.ABitrate = (*e->BitrateItems)[static_cast<size_t>(k)];
  return std::string();
}

std::string ApplyExt(const Args& a, const profiles::TProfile& profile, profiles::TMediaInfo& job) {
  std::string ext = a.ext;
  // Both ".mp4" and "mp4" are accepted; only one dot is removed.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  const int k = profiles::IndexOfText(profile.ExtItems, ext);
  if (k < 0)
    return "--ext " + a.ext + ": not offered" + Where(profile) + " (choices: " +
           (profile.ExtItems.empty() ? std::string("none") : profiles::JoinCommaList(profile.ExtItems)) + ")";
  job.OutExt = profile.ExtItems[static_cast<size_t>(k)];
  return std::string();
}

std::string ApplyAudioTracks(const Args& a, profiles::TMediaInfo& job) {
  const std::string& t = a.audioTracks;
  // Rules out empty numbers: ",1", "1," and "1,,2" all fail. Whether the source has such streams
  // is not checked here.
  bool numbers = !t.empty() && t.front() != ',' && t.back() != ',' && t.find(",,") == std::string::npos;
  for (char c : t) numbers = numbers && ((c >= '0' && c <= '9') || c == ',');
  if (t != "all" && t != "default" && !numbers)
    return "--audio-tracks " + t + ": not all, default or stream numbers such as 1,2";
  job.AudioTracks = t;
  return std::string();
}

std::string ApplyBurnSubtitles(const Args& a, profiles::TMediaInfo& job) {
  const std::string& t = a.burnSubtitles;
  // At most five digits, so the value stays within 99999 and std::stoi below can neither overflow
  // nor meet an empty text.
  bool number = !t.empty() && t.size() < 6;
  for (char c : t) number = number && c >= '0' && c <= '9';
  if (!number) return "--burn-subtitles " + t + ": not a stream number";
  job.BurnSubtitle = std::stoi(t);
  return std::string();
}

}  // namespace

// An empty option text counts as not given and leaves the job's value alone. Nothing is rolled
// back on an error: choices applied before the refused one stay in the job.
std::string ApplyChoices(const Args& a, profiles::TProfile& profile, profiles::TMediaInfo& job) {
  // The entries first: the size and bitrates are checked against the entry chosen.
  std::string why;
  if (!a.videoEntry.empty() && !(why = ApplyVideoEntry(a, profile, job)).empty()) return why;
  if (!a.audioEntry.empty() && !(why = ApplyAudioEntry(a, profile, job)).empty()) return why;
  if (!a.size.empty() && !(why = ApplySize(a, profile, job)).empty()) return why;
  if (!a.videoBitrate.empty() && !(why = ApplyVideoBitrate(a, profile, job)).empty()) return why;
  if (!a.audioBitrate.empty() && !(why = ApplyAudioBitrate(a, profile, job)).empty()) return why;
  if (!a.ext.empty() && !(why = ApplyExt(a, profile, job)).empty()) return why;
  if (!a.audioTracks.empty() && !(why = ApplyAudioTracks(a, job)).empty()) return why;
  if (!a.burnSubtitles.empty() && !(why = ApplyBurnSubtitles(a, job)).empty()) return why;
  return why;
}

}  // namespace cli
