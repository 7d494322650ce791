// Every container and codec pairing the profile catalogue uses converts into a file ffprobe reads back.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// mpegts lists a stream once more under its program; the first line is the stream's own.
std::string First(const std::string& s) { return s.substr(0, s.find('\n')); }

struct Combo {
  const char* ext;
  const char* vcodec;  // "" lets the container choose (flv, swf) or, for sound files, gives no picture
  const char* acodec;  // "" lets the container choose (rm)
  const char* size;
  const char* rate;
  int sampleRate;
  int target;
  const char* wantV;   // codec_name ffprobe shows, "" for none
  const char* wantA;
};

// As the option builder sets them for the catalogue's profiles (its codec and container rules applied).
const Combo kCombos[] = {
    {"mp4", "libx264", "aac", "1024x576", "30", 44100, 0, "h264", "aac"},
    {"mp4", "mpeg4", "aac", "640x480", "", 44100, 0, "mpeg4", "aac"},
    {"m4v", "libx264", "aac", "1024x576", "30", 44100, 0, "h264", "aac"},
    {"mov", "libx264", "libmp3lame", "1280x720", "30", 44100, 0, "h264", "mp3"},
    {"mkv", "libx264", "ac3", "1280x720", "30", 48000, 0, "h264", "ac3"},
    {"mkv", "mpeg4", "libvorbis", "320x240", "", 44100, 0, "mpeg4", "vorbis"},
    {"ts", "libx264", "aac", "1280x720", "30", 44100, 0, "h264", "aac"},
    {"ts", "mpeg2video", "mp2", "1920x1080", "", 44100, 0, "mpeg2video", "mp2"},
    {"avi", "libxvid", "ac3", "1280x720", "", 48000, 0, "mpeg4", "ac3"},
    {"avi", "mpeg4", "mp2", "320x240", "", 44100, 0, "mpeg4", "mp2"},
    {"mpg", "mpeg1video", "mp2", "352x288", "25", 44100, 0, "mpeg1video", "mp2"},
    {"mpg", "mpeg2video", "ac3", "720x576", "25", 48000, 0, "mpeg2video", "ac3"},
    {"vob", "mpeg2video", "ac3", "720x576", "25", 48000, 0, "mpeg2video", "ac3"},
    {"dvd", "mpeg2video", "mp2", "720x576", "25", 44100, 3, "mpeg2video", "mp2"},
    {"svcd", "mpeg2video", "mp2", "480x576", "25", 44100, 2, "mpeg2video", "mp2"},
    {"vcd", "mpeg1video", "mp2", "352x288", "25", 44100, 1, "mpeg1video", "mp2"},
    {"wmv", "wmv2", "wmav2", "320x240", "", 44100, 0, "wmv2", "wmav2"},
    {"3gp", "h263", "aac", "176x144", "15", 22050, 0, "h263", "aac"},
    {"3gp", "mpeg4", "aac", "320x240", "15", 22050, 0, "mpeg4", "aac"},
    {"rm", "rv10", "", "320x240", "", 44100, 0, "rv10", "ac3"},
    {"rm", "rv20", "", "352x288", "", 44100, 0, "rv20", "ac3"},
    {"flv", "", "libmp3lame", "480x360", "", 44100, 0, "flv1", "mp3"},
    {"swf", "", "libmp3lame", "480x360", "", 44100, 0, "flv1", "mp3"},
    {"webm", "libvpx", "libvorbis", "640x360", "", 44100, 0, "vp8", "vorbis"},
    {"aac", "", "aac", "", "", 44100, 0, "", "aac"},
    {"ac3", "", "ac3", "", "", 48000, 0, "", "ac3"},
    {"m4a", "", "alac", "", "", 44100, 0, "", "alac"},
    {"m4a", "", "aac", "", "", 44100, 0, "", "aac"},
    {"flac", "", "flac", "", "", 44100, 0, "", "flac"},
    {"mp2", "", "mp2", "", "", 44100, 0, "", "mp2"},
    {"mp3", "", "libmp3lame", "", "", 44100, 0, "", "mp3"},
    {"ogg", "", "libvorbis", "", "", 44100, 0, "", "vorbis"},
    {"wav", "", "pcm_s16le", "", "", 44100, 0, "", "pcm_s16le"},
    {"wma", "", "wmav2", "", "", 44100, 0, "", "wmav2"},
};

}  // namespace

TEST(EncoderCatalogue, EveryPairingConverts) {
  std::string dir = fixtures::TempDir("enc_cat_");
  EncoderRun r;
  std::vector<std::string> files;
  for (const auto& c : kCombos) {
    auto oo = enctest::Out(dir + "/" + std::to_string(files.size()) + "." + c.ext);
    oo.VideoCodec = c.vcodec;
    oo.AudioCodec = c.acodec;
    oo.FrameSize = c.size;
    oo.FrameRate = c.rate;
    oo.AudioSampleRate = c.sampleRate;
    oo.AudioChannels = 2;
    oo.AudioVolume = 256;
    oo.VideoBitrate = c.target == 1 ? 1150000 : 800000;  // VCD is constant rate; its codec entry says 1150K
    oo.AudioBitrate = 128000;
    oo.Target = c.target;
    if (std::string(c.vcodec) == "libx264") oo.VideoPreset = "libx264-default";
    int idx = r.Add(enctest::Loud(), oo);
    EXPECT_GE(idx, 0) << c.ext << " " << c.vcodec << " " << c.acodec << ": " << r.encoder.LastErrMsg();
    files.push_back(oo.FileName);
  }
  ASSERT_TRUE(r.encoder.StartTask(4));
  ASSERT_TRUE(r.WaitFor([&] { return r.runEnded; }, 600000));
  int i = 0;
  for (const auto& c : kCombos) {
    SCOPED_TRACE(std::string(c.ext) + " " + c.vcodec + " " + c.acodec);
    const std::string& f = files[static_cast<size_t>(i)];
    const enctest::End* e = r.EndOf(i++);
    if (!e) continue;  // its set-up failed, reported above
    EXPECT_TRUE(e->finished) << e->message;
    EXPECT_EQ(First(Probe(f, "v:0", "codec_name")), c.wantV);
    EXPECT_EQ(First(Probe(f, "a:0", "codec_name")), c.wantA);
    if (std::string(c.ext) == "swf")  // ffprobe gives swf no duration
      EXPECT_GT(enctest::CountFrames(f), 10);
    else
      EXPECT_GT(enctest::DurationOf(f), 0.5);
  }
}
