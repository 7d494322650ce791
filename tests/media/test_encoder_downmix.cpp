// 5.1 into stereo: loud surround sound does not clip, and speech in the centre keeps the level it would have in a
// mono file, whatever the codec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// Six channels (FL FR FC LFE SL SR), each the given expression, after a short fade-in as a film would start.
std::string Surround(const std::string& name, const std::string& fl, const std::string& fr, const std::string& fc,
                     const std::string& lfe, const std::string& sl, const std::string& sr) {
  return fixtures::Make(name, "-f lavfi -i \"aevalsrc=" + fl + "|" + fr + "|" + fc + "|" + lfe + "|" + sl + "|" + sr +
                                  ":s=48000:d=1.5:c=5.1,afade=t=in:d=0.2\" -c:a flac");
}

// The highest sample of the first audio stream, in dB of full scale, decoded as floating point.
double PeakDb(const std::string& file) {
  std::string out;
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) +
                    " -map 0:a:0 -af aformat=sample_fmts=dbl,astats=measure_perchannel=none:measure_overall=Peak_level"
                    " -f null - 2>&1",
                &out);
  const size_t at = out.find("Peak level dB:");
  return at == std::string::npos ? 1000 : std::atof(out.c_str() + at + 14);
}

void Convert(const std::string& input, const media::TOutputOptions& oo) {
  EncoderRun r;
  ASSERT_EQ(r.Add(input, oo), 0);
  ASSERT_TRUE(r.RunAll());
  ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
}

}  // namespace

TEST(EncoderDownmix, SurroundIntoStereoNeitherClipsNorLosesTheCentre) {
  const std::string dir = fixtures::TempDir("enc_downmix_");
  auto tone = [](const char* level, int hz) {
    return std::string(level) + "*sin(2*PI*" + std::to_string(hz) + "*t)";
  };
  // Every channel near full scale; the centre carries the "speech".
  const std::string loud = Surround("dm_loud51.mkv", tone("0.97", 300), tone("0.97", 500), tone("0.97", 1000),
                                    tone("0.97", 60), tone("0.97", 700), tone("0.97", 900));
  // Speech in the centre alone, and the same speech as a mono file.
  const std::string centre = Surround("dm_centre51.mkv", "0", "0", tone("0.5", 1000), "0", "0", "0");
  const std::string mono = fixtures::Make(
      "dm_mono.mkv", "-f lavfi -i \"aevalsrc=" + tone("0.5", 1000) + ":s=48000:d=1.5,afade=t=in:d=0.2\" -c:a flac");
  struct Codec {
    const char* ext;
    const char* encoder;
    const char* name;  // how ffprobe's name begins (PCM keeps the source's depth)
  };
  const Codec codecs[] = {{"m4a", "aac", "aac"},        {"wav", "pcm_s16le", "pcm_s"}, {"flac", "flac", "flac"},
                          {"caf", "alac", "alac"},      {"mp2", "mp2", "mp2"},             {"mp3", "libmp3lame", "mp3"}};
  for (const Codec& c : codecs) {
    SCOPED_TRACE(c.encoder);
    auto out = [&](const char* what) {
      media::TOutputOptions oo = enctest::Out(dir + "/" + what + "." + c.ext);
      oo.AudioCodec = c.encoder;
      oo.AudioChannels = 2;
      oo.AudioSampleRate = 44100;
      oo.AudioBitrate = 128000;
      oo.AudioVolume = 256;
      return oo;
    };
    const media::TOutputOptions loudOut = out("loud"), centreOut = out("centre"), monoOut = out("mono");
    Convert(loud, loudOut);
    Convert(centre, centreOut);
    Convert(mono, monoOut);
    EXPECT_EQ(Probe(loudOut.FileName, "a:0", "codec_name").rfind(c.name, 0), 0u);
    EXPECT_EQ(Probe(loudOut.FileName, "a:0", "channels"), "2");
    EXPECT_LT(PeakDb(loudOut.FileName), -0.1);
    // Loud stays loud: the limiter takes the peaks, not the level.
    EXPECT_GT(enctest::MeanVolume(loudOut.FileName), -12.0);
    // The centre at -3 dB in each side, as a mono source comes out.
    const double centreDb = enctest::MeanVolume(centreOut.FileName), monoDb = enctest::MeanVolume(monoOut.FileName);
    EXPECT_NEAR(centreDb, monoDb, 0.5);
    EXPECT_NEAR(centreDb, -6.0 - 3.0 - 3.0, 1.0);  // 0.5 is -6 dB peak, -9 dB mean; -3 dB for the mix
  }
}
