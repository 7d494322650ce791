// What a conversion keeps of the source besides one picture and one sound: the source's sample rate, depth and
// channels where the profile keeps them, chapters, cover art, every sound track, subtitles. Shipped profiles,
// fixtures made at test time, outputs checked with ffprobe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "ShippedCatalogue.h"
#include "UnitPfDataService.h"

namespace {

using shipped::Catalogue;

profiles::TProfile* FindProfile(const std::string& name) { return shipped::ProfileByName(name); }

bool MakeJob(const std::string& profile, const std::string& source, profiles::TMediaInfo& job) {
  return convert::ProfileJob(FindProfile(profile), source, job);
}

std::string Out(const std::string& cmd) { return fixtures::Output(cmd); }

std::string Streams(const std::string& file, const std::string& entries) {
  return Out("ffprobe -v error -show_entries " + entries + " -of compact=p=0:nk=1 " + fixtures::Quote(file));
}

// The decoded samples of the first sound track, as 32-bit integers.
std::string SamplesMd5(const std::string& file) {
  return Out("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) + " -map 0:a:0 -c:a pcm_s32le -f md5 -");
}

// 1 s of 96 kHz 24-bit mono FLAC with a cover and a title.
std::string HiResFlac() {
  return fixtures::Make("hires96_cover.flac",
                        "-f lavfi -i sine=f=440:r=96000:d=1 -f lavfi -i color=red:s=64x64:d=1 -map 0:a -map 1:v "
                        "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24 -c:v mjpeg -frames:v 1 "
                        "-disposition:v attached_pic -metadata title=Song");
}

// 2 s of film as Matroska: H.264; AC-3 5.1 (English, "English 5.1") and AAC stereo (Japanese, the default); SRT
// subtitles in Chinese (stored as GB18030, as careless tools leave them) and English; chapters One (0-1 s) and Two
// (1-2 s); a JPEG cover attached.
std::string Film() {
  const std::string dir = fixtures::TempDir("film_parts") + "/";
  const std::string chapters = dir + "film_chapters.txt", chi = dir + "film_chi.srt", eng = dir + "film_eng.srt",
                    cover = dir + "film_cover.jpg";
  fixtures::Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=1000\\ntitle=One\\n"
                "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=1000\\nEND=2000\\ntitle=Two\\n' > " + fixtures::Quote(chapters));
  fixtures::Run("printf '1\\r\\n00:00:00,200 --> 00:00:01,500\\r\\n你好，世界\\r\\n\\r\\n2\\r\\n"
                "00:00:01,600 --> 00:00:01,900\\r\\n第二行\\r\\n' | iconv -f UTF-8 -t GB18030 > " + fixtures::Quote(chi));
  fixtures::Run("printf '1\\n00:00:00,300 --> 00:00:01,400\\nHello world\\n' > " + fixtures::Quote(eng));
  fixtures::Run("ffmpeg -nostdin -v error -y -f lavfi -i color=blue:s=64x64:d=1 -frames:v 1 " + fixtures::Quote(cover));
  return fixtures::Make(
      "film.mkv",
      "-f lavfi -i testsrc=s=320x240:r=25:d=2 -f lavfi -i sine=f=440:r=48000:d=2 -f lavfi -i sine=f=660:r=44100:d=2 "
      "-i " + fixtures::Quote(chi) + " -i " + fixtures::Quote(eng) + " -i " + fixtures::Quote(chapters) +
      " -map 0:v -map 1:a -map 2:a -map 3:s -map 4:s -map_chapters 5 -c:v libx264 -preset ultrafast "
      "-c:a:0 ac3 -ac:a:0 6 -c:a:1 aac -ac:a:1 2 -c:s copy "
      "-metadata:s:a:0 language=eng -metadata:s:a:0 \"title=English 5.1\" -metadata:s:a:1 language=jpn "
      "-metadata:s:a:1 title=Japanese -disposition:a:0 0 -disposition:a:1 default "
      "-metadata:s:s:0 language=chi -metadata:s:s:1 language=eng "
      "-attach " + fixtures::Quote(cover) + " -metadata:s:t mimetype=image/jpeg");
}

std::string Chapters(const std::string& file) {
  return Out("ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title -of compact=p=0:nk=1 " +
             fixtures::Quote(file));
}

// The attached pictures: codec and size.
std::string Covers(const std::string& file) {
  return Out("ffprobe -v error -select_streams v -show_entries stream=codec_name,width:stream_disposition=attached_pic "
             "-of compact=p=0:nk=1 " + fixtures::Quote(file) + " | grep '|1$'");
}

TEST(ChaptersAndCover, KeptInMp4AndShiftedByATrim) {
  ASSERT_TRUE(Catalogue());
  const std::string src = Film();
  ASSERT_EQ(Chapters(src), "0.000000|1.000000|One\n1.000000|2.000000|Two");
  const std::string dir = fixtures::TempDir("chapters");
  for (const char* profile : {"iPad-MP4", "iPad-M4V"}) {
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob(profile, src, job));
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << profile << r.createError << r.message;
    EXPECT_EQ(Chapters(r.output), "0.000000|1.000000|One\n1.000000|2.000000|Two") << profile;
    EXPECT_EQ(Covers(r.output), "mjpeg|64|1") << profile;
  }
  // From 1.2 s for 0.6 s: the first chapter is left out, the second starts the file and ends with it.
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob("iPad-MP4", src, job));
  job.DurationEft = std::make_unique<profiles::TDurationEft>();
  job.DurationEft->Enabled = true;
  job.DurationEft->StartTime = 1200000;
  job.DurationEft->Duration = 600000;
  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(Chapters(r.output), "0.000000|0.600000|Two");
}

TEST(ChaptersAndCover, MusicKeepsItsCover) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("cover");
  for (const char* profile : {"ALAC", "iPad-M4A", "iPad-MP3", "FLAC"}) {
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob(profile, HiResFlac(), job));
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << profile << r.createError << r.message;
    EXPECT_EQ(Covers(r.output), "mjpeg|64|1") << profile;
    EXPECT_EQ(Streams(r.output, "format_tags=title"), "Song") << profile;
  }
}

// index|codec|channels|language|handler (the title in MP4)|default, one line per sound track.
std::string SoundTracks(const std::string& file) {
  return Out("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels:stream_tags=language,"
             "handler_name:stream_disposition=default -of compact=p=0:nk=1 " + fixtures::Quote(file));
}

TEST(SoundTracks, EveryTrackKeptWhereTheContainerHoldsSeveral) {
  ASSERT_TRUE(Catalogue());
  const std::string src = Film();
  const std::string dir = fixtures::TempDir("tracks");
  const struct {
    const char* profile;
    const char* tracks;  // the option as --audio-tracks takes it
    const char* expect;
  } cases[] = {
      // The source's default (Japanese) leads and stays the default.
      {"iPad-MP4", "", "aac|2|1|jpn|Japanese\naac|2|0|eng|English 5.1"},
      {"iPad-MOV", "all", "aac|2|1|jpn|Japanese\naac|2|0|eng|English 5.1"},
      {"iPad-MP4", "default", "aac|2|1|jpn|Japanese"},
      {"iPad-MP4", "1", "aac|2|1|eng|English 5.1"},
      {"iPad-M4A", "", "aac|2|1|jpn|Japanese"},
  };
  for (const auto& c : cases) {
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob(c.profile, src, job));
    job.AudioTracks = c.tracks;
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << c.profile << " " << c.tracks << r.createError << r.message;
    EXPECT_EQ(SoundTracks(r.output), c.expect) << c.profile << " " << c.tracks;
  }
}

// index|codec|language of each subtitle track.
std::string SubtitleTracks(const std::string& file) {
  return Out("ffprobe -v error -select_streams s -show_entries stream=codec_name:stream_tags=language "
             "-of compact=p=0:nk=1 " + fixtures::Quote(file));
}

// The text of subtitle track n, as SRT.
std::string SubtitleText(const std::string& file, int n) {
  return Out("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) + " -map 0:s:" + std::to_string(n) + " -f srt -");
}

TEST(Subtitles, TextTracksBecomeTimedTextAndChineseReadsRight) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("subs");
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob("iPad-M4V", Film(), job));
  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(SubtitleTracks(r.output), "mov_text|chi\nmov_text|eng");
  const std::string chi = SubtitleText(r.output, 0);
  EXPECT_NE(chi.find("你好，世界"), std::string::npos) << chi;
  EXPECT_NE(chi.find("第二行"), std::string::npos) << chi;
  EXPECT_NE(SubtitleText(r.output, 1).find("Hello world"), std::string::npos);
  // A trim keeps what falls inside it, on the output's clock: from 1.0 s, the first line shows from 0 to 0.5 s.
  job.DurationEft = std::make_unique<profiles::TDurationEft>();
  job.DurationEft->Enabled = true;
  job.DurationEft->StartTime = 1000000;
  job.DurationEft->Duration = 1000000;
  convert::Result t = convert::Run(job, dir);
  ASSERT_TRUE(t.finished) << t.createError << t.message;
  const std::string cut = SubtitleText(t.output, 0);
  EXPECT_NE(cut.find("00:00:00,000 --> 00:00:00,5"), std::string::npos) << cut;
  EXPECT_NE(cut.find("第二行"), std::string::npos) << cut;
}

TEST(Subtitles, FilesBesideTheSourceAreAddedWithTheirLanguage) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("sidecar");
  const std::string clip = dir + "/clip.mp4";
  ASSERT_EQ(fixtures::Run("cp " + fixtures::Quote(fixtures::VideoWithSound()) + " " + fixtures::Quote(clip)), 0);
  const struct {
    const char* name;
    const char* charset;
    const char* text;
  } files[] = {{"clip.chi.srt", "GB18030", "简体中文字幕"}, {"clip.zh-TW.srt", "BIG5", "這是我們的繁體字幕"},
               {"clip.en.srt", "UTF-8", "English line"}};
  for (const auto& f : files)
    ASSERT_EQ(fixtures::Run("printf '1\\r\\n00:00:00,500 --> 00:00:01,000\\r\\n%s\\r\\n' " +
                            fixtures::Quote(f.text) + " | iconv -f UTF-8 -t " + f.charset + " > " +
                            fixtures::Quote(dir + "/" + f.name)),
              0);
  const std::string outDir = dir + "/out";
  ASSERT_EQ(fixtures::Run("mkdir " + fixtures::Quote(outDir)), 0);
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob("iPad-MP4", clip, job));
  EXPECT_NE(job.InfoText.find("Stream file clip.chi.srt(chi): Subtitle: subrip"), std::string::npos) << job.InfoText;
  convert::Result r = convert::Run(job, outDir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(SubtitleTracks(r.output), "mov_text|chi\nmov_text|eng\nmov_text|chi");
  EXPECT_NE(SubtitleText(r.output, 0).find(files[0].text), std::string::npos) << SubtitleText(r.output, 0);
  EXPECT_NE(SubtitleText(r.output, 1).find(files[2].text), std::string::npos);
  EXPECT_NE(SubtitleText(r.output, 2).find(files[1].text), std::string::npos) << SubtitleText(r.output, 2);
  // A container without soft subtitles drops them and still converts.
  profiles::TMediaInfo avi;
  ASSERT_TRUE(MakeJob("DivX", clip, avi));
  convert::Result a = convert::Run(avi, outDir);
  ASSERT_TRUE(a.finished) << a.createError << a.message;
  EXPECT_EQ(SubtitleTracks(a.output), "");
}

// The iPads of today play AC-3: surround sound is kept as AC-3 (copied when nothing changes it) after its stereo
// AAC version; the source's default stays first and default.
TEST(SoundTracks, SurroundKeptAsAc3BesideItsStereoVersion) {
  ASSERT_TRUE(Catalogue());
  const std::string src = Film();
  const std::string dir = fixtures::TempDir("surround");
  for (bool trim : {false, true}) {
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob("iPad-1080P60", src, job));
    if (trim) {
      job.DurationEft = std::make_unique<profiles::TDurationEft>();
      job.DurationEft->Enabled = true;
      job.DurationEft->StartTime = 500000;
      job.DurationEft->Duration = 1000000;
    }
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << r.createError << r.message;
    EXPECT_EQ(Out("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels:stream_tags=language:"
                  "stream_disposition=default -of compact=p=0:nk=1 " + fixtures::Quote(r.output) + " | sed 's/|$//'"),
              "aac|2|1|jpn\naac|2|0|eng\nac3|6|0|eng")
        << trim;
    // Copied, the AC-3 packets are the source's; a trim makes it anew.
    const std::string md5 = " -map 0:a:2 -c copy -f md5 - 2>/dev/null";
    const bool same = Out("ffmpeg -nostdin -v error -i " + fixtures::Quote(r.output) + md5) ==
                      Out("ffmpeg -nostdin -v error -i " + fixtures::Quote(src) + " -map 0:a:0 -c copy -f md5 -");
    EXPECT_EQ(same, !trim);
  }
}

struct LosslessCase {
  const char* profile;
  const char* codec;
  const char* sampleFmt;
};

void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.profile; }

class Lossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, KeepsRateDepthAndChannelsBitForBit) {
  ASSERT_TRUE(Catalogue());
  const LosslessCase& c = GetParam();
  const std::string src = HiResFlac();
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob(c.profile, src, job));
  EXPECT_EQ(job.SampleRate, "原始");
  EXPECT_EQ(job.Channels, "ignore_me");
  const std::string dir = fixtures::TempDir("lossless");
  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(Streams(r.output, "stream=codec_name,sample_rate,channels,sample_fmt,bits_per_raw_sample -select_streams a"),
            std::string(c.codec) + "|" + c.sampleFmt + "|96000|1|24");
  EXPECT_EQ(SamplesMd5(r.output), SamplesMd5(src));
}

INSTANTIATE_TEST_SUITE_P(Profiles, Lossless,
                         ::testing::Values(LosslessCase{"ALAC", "alac", "s32p"}, LosslessCase{"FLAC", "flac", "s32"},
                                           LosslessCase{"WAV", "pcm_s24le", "s32"}),
                         [](const auto& info) { return std::string(info.param.profile); });

// A lossy entry keeps 44.1 or 48 kHz where it offers it, and takes the nearest it offers otherwise.
TEST(SampleRate, KeptWhereTheEntryOffersIt) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("rates");
  const struct {
    int in, out;
  } cases[] = {{48000, 48000}, {44100, 44100}, {22050, 44100}, {96000, 48000}};
  for (const auto& c : cases) {
    const std::string rate = std::to_string(c.in);
    const std::string src = fixtures::Make("tone_" + rate + ".m4a", "-f lavfi -i sine=f=440:r=" + rate +
                                                                    ":d=1 -ac 2 -c:a aac");
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob("M4A", src, job));
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << rate << " " << r.createError << r.message;
    EXPECT_EQ(fixtures::Probe(r.output, "a:0", "sample_rate"), std::to_string(c.out)) << rate;
  }
}

}  // namespace

// Light pixels in the lower third of the picture shown at second t (the clip itself is black).
int LightPixelsBelow(const std::string& file, double t) { return fixtures::LightPixelsBelow(file, t, 60); }

// A Chinese SRT file beside a black clip (GB18030, cue from 1.0 to 2.0 s) drawn into the picture: the text stands
// in the lower part of the picture while the cue lasts and nowhere else, no subtitle track is left, and a trim
// moves the cue with the pictures.
TEST(Subtitles, ChosenTrackDrawnIntoThePicture) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("burn");
  // A name the filter description must quote.
  const std::string clip = dir + "/black's, [cut]:1.mp4";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -f lavfi -i color=black:s=320x240:r=25:d=3 -c:v libx264 "
                          "-preset ultrafast " + fixtures::Quote(clip)),
            0);
  ASSERT_EQ(fixtures::Run("printf '1\\r\\n00:00:01,000 --> 00:00:02,000\\r\\n你好，世界\\r\\n' | iconv -f UTF-8 -t "
                          "GB18030 > " + fixtures::Quote(dir + "/black's, [cut]:1.chi.srt")),
            0);
  const std::string outDir = dir + "/out";
  ASSERT_EQ(fixtures::Run("mkdir " + fixtures::Quote(outDir)), 0);
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob("iPad-MP4", clip, job));
  job.BurnSubtitle = 1;  // the one stream, then the file
  convert::Result r = convert::Run(job, outDir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(Streams(r.output, "stream=codec_type"), "video");
  EXPECT_EQ(LightPixelsBelow(r.output, 0.5), 0);
  EXPECT_GT(LightPixelsBelow(r.output, 1.5), 50);
  EXPECT_EQ(LightPixelsBelow(r.output, 2.5), 0);
  // From 0.8 s on, the cue shows from 0.2 to 1.2 s of the output.
  job.DurationEft = std::make_unique<profiles::TDurationEft>();
  job.DurationEft->Enabled = true;
  job.DurationEft->StartTime = 800000;
  job.DurationEft->Duration = 2000000;
  convert::Result t = convert::Run(job, outDir);
  ASSERT_TRUE(t.finished) << t.createError << t.message;
  EXPECT_GT(LightPixelsBelow(t.output, 0.5), 50);
  EXPECT_EQ(LightPixelsBelow(t.output, 1.6), 0);
  // A number that is no subtitle track is refused before anything is written.
  job.BurnSubtitle = 7;
  convert::Result bad = convert::Run(job, outDir);
  EXPECT_FALSE(bad.finished);
  EXPECT_NE(bad.createError.find("not in"), std::string::npos) << bad.createError;
}

// The lower third of the picture shown at second t, as a checksum.
std::string LowerThirdMd5(const std::string& file, double t) {
  return Out("ffmpeg -nostdin -v error -ss " + std::to_string(t) + " -i " + fixtures::Quote(file) +
             " -frames:v 1 -vf crop=iw:ih/3:0:ih*2/3,format=gray -f md5 -");
}

// A Chinese track stored in the file as GB18030 is drawn as the same track stored as UTF-8 is.
TEST(Subtitles, DrawnStreamReadsInItsCharacterSet) {
  ASSERT_TRUE(Catalogue());
  const std::string dir = fixtures::TempDir("burn_stream");
  std::string drawn[2];
  const char* charsets[] = {"UTF-8", "GB18030"};
  for (int k = 0; k < 2; ++k) {
    const std::string srt = dir + "/cue" + std::to_string(k) + ".srt";
    const std::string clip = dir + "/clip" + std::to_string(k) + ".mkv";
    ASSERT_EQ(fixtures::Run("printf '1\\r\\n00:00:00,500 --> 00:00:01,500\\r\\n简体中文字幕\\r\\n' | iconv -f "
                            "UTF-8 -t " + std::string(charsets[k]) + " > " + fixtures::Quote(srt)),
              0);
    ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -f lavfi -i color=black:s=320x240:r=25:d=2 -i " +
                            fixtures::Quote(srt) + " -map 0 -map 1 -c:v libx264 -preset ultrafast -c:s copy " +
                            fixtures::Quote(clip)),
              0);
    profiles::TMediaInfo job;
    ASSERT_TRUE(MakeJob("iPad-MP4", clip, job));
    job.BurnSubtitle = 1;
    convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << r.createError << r.message;
    EXPECT_GT(LightPixelsBelow(r.output, 1.0), 50) << charsets[k];
    drawn[k] = LowerThirdMd5(r.output, 1.0);
  }
  EXPECT_EQ(drawn[1], drawn[0]);
}
