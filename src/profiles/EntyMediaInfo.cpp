/*
 * Works out a source's picture aspect and copies a profile's default codec settings into a job.
 */
#include "EntyMediaInfo.h"

#include <cstdlib>

namespace profiles {

double TMediaInfo::PictureAspect() const {
  if (DisplayAspect > 0) return DisplayAspect;
  const size_t x = SourceSize.find('x');
  if (x == std::string::npos) return 0;
  // atof stops at the 'x', so "1920x1080" yields 1920 and 1080, about 1.78. Text without numbers
  // yields 0 and so the result 0.
  const double w = std::atof(SourceSize.c_str()), h = std::atof(SourceSize.c_str() + x + 1);
  return w > 0 && h > 0 ? w / h : 0;
}

// The job also keeps a pointer to the entry, which must outlive that use.
void TakeVideoEntry(TMediaInfo& job, TVideoCodc& entry) {
  job.VCodec = entry.Codec;
  job.FrameSize = entry.Size;
  job.VBitrate = entry.Bitrate;
  job.Aspect = entry.Aspect;
  job.FrameRate = entry.FrameRate;
  job.Zoom = entry.Zoom;
  job.VideoCodc = &entry;
}

// Of several entries with the default name, the first wins. Extension and metadata are taken even
// when no codec matches; the metadata stays owned by the profile.
void ApplyProfile(TMediaInfo& job, TProfile& profile) {
  job.Profile = &profile;

  // Default names are compared exactly; a name that matches no entry leaves the job's settings as they were.
  for (auto& v : profile.VCodecs) {
    if (v->Name != profile.DefaultVCodec) continue;
    TakeVideoEntry(job, *v);
    break;
  }

  for (auto& a : profile.ACodecs) {
    if (a->Name != profile.DefaultACodec) continue;
    job.ACodec = a->Codec;
    job.ABitrate = a->Bitrate;
    job.SampleRate = a->SampleRate;
    job.Channels = a->Channels;
    job.Volume = 100;
    job.AudioCodc = a.get();
    break;
  }

  job.OutExt = profile.DefaultExt;
  job.Metadata = profile.Metadata.get();
}

}  // namespace profiles
