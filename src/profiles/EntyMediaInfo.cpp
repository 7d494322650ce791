#include "EntyMediaInfo.h"

namespace profiles {

void ApplyProfile(TMediaInfo& job, TProfile& profile) {
  job.Profile = &profile;

  // Default names are compared exactly; a name that matches no entry leaves the job's settings as they were.
  for (auto& v : profile.VCodecs) {
    if (v->Name != profile.DefaultVCodec) continue;
    job.VCodec = v->Codec;
    job.FrameSize = v->Size;
    job.VBitrate = v->Bitrate;
    job.Aspect = v->Aspect;
    job.FrameRate = v->FrameRate;
    job.Zoom = v->Zoom;
    job.VideoCodc = v.get();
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
