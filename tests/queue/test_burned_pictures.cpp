// Subtitles made of pictures (DVD and DVB) drawn into the picture: shipped profiles, fixtures written at test time
// with the libraries' own subtitle encoders, outputs checked by the pixels of decoded frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "ShippedCatalogue.h"

namespace {

constexpr int kWidth = 720, kHeight = 576;
// The bar: white, 320 x 48, low in the picture, shown from 1 s to 2 s.
constexpr int kBarX = 200, kBarY = 480, kBarW = 320, kBarH = 48;

// One subtitle of one white bar (num_rects 0: the empty one that clears the screen), encoded by `enc`.
int EncodeBar(AVCodecContext* enc, bool bar, int64_t ptsUs, uint8_t* buf, int size) {
  AVSubtitle sub{};
  sub.pts = ptsUs;
  sub.end_display_time = bar ? 1000 : 0;
  if (bar) {
    sub.num_rects = 1;
    sub.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
    AVSubtitleRect* r = sub.rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    r->type = SUBTITLE_BITMAP;
    r->x = kBarX;
    r->y = kBarY;
    r->w = kBarW;
    r->h = kBarH;
    r->nb_colors = 4;
    r->linesize[0] = kBarW;
    r->data[0] = static_cast<uint8_t*>(av_malloc(kBarW * kBarH));
    std::memset(r->data[0], 1, kBarW * kBarH);
    r->data[1] = static_cast<uint8_t*>(av_mallocz(4 * sizeof(uint32_t)));
    const uint32_t palette[4] = {0x00000000u, 0xffffffffu, 0xff000000u, 0xff808080u};
    std::memcpy(r->data[1], palette, sizeof palette);
  }
  const int n = avcodec_encode_subtitle(enc, buf, size, &sub);
  avsubtitle_free(&sub);
  return n;
}

// Copies the video of `video` into `out` (muxer `format`) beside one subtitle stream of `codec` holding the bar.
bool AddBarSubtitles(const std::string& video, const std::string& out, const char* codec, const char* format) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, video.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(in, nullptr) >= 0 && in->nb_streams == 1;
  AVFormatContext* oc = nullptr;
  ok = ok && avformat_alloc_output_context2(&oc, nullptr, format, out.c_str()) >= 0;
  const AVCodec* codecEnc = avcodec_find_encoder_by_name(codec);
  AVCodecContext* enc = codecEnc ? avcodec_alloc_context3(codecEnc) : nullptr;
  AVStream* vs = ok ? avformat_new_stream(oc, nullptr) : nullptr;
  AVStream* ss = vs ? avformat_new_stream(oc, nullptr) : nullptr;
  ok = ok && enc && ss && avcodec_parameters_copy(vs->codecpar, in->streams[0]->codecpar) >= 0;
  if (ok) {
    vs->codecpar->codec_tag = 0;
    vs->time_base = in->streams[0]->time_base;
    enc->width = kWidth;
    enc->height = kHeight;
    enc->time_base = AVRational{1, 1000};
    ok = avcodec_open2(enc, codecEnc, nullptr) >= 0 && avcodec_parameters_from_context(ss->codecpar, enc) >= 0;
    ss->time_base = AVRational{1, 1000};
  }
  ok = ok && avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
  AVPacket* pkt = av_packet_alloc();
  // The bar at 1 s of the video, then (DVB, whose pages stay until cleared) the clearing subtitle at 2 s, each
  // before the pictures of its time.
  int next = 0;
  const int subtitles = std::strcmp(codec, "dvbsub") == 0 ? 2 : 1;
  const int64_t subAt[2] = {1000, 2000};
  int64_t origin = AV_NOPTS_VALUE;
  uint8_t buf[1 << 16];
  while (ok && av_read_frame(in, pkt) >= 0) {
    const int64_t ms = av_rescale_q(pkt->pts, in->streams[0]->time_base, AVRational{1, 1000});
    if (origin == AV_NOPTS_VALUE) origin = ms;
    while (ok && next < subtitles && ms - origin >= subAt[next]) {
      AVPacket* s = av_packet_alloc();
      const int64_t at = origin + subAt[next];
      const int n = EncodeBar(enc, next == 0, at * 1000, buf, sizeof buf);
      ok = n > 0 && av_new_packet(s, n) >= 0;
      if (ok) {
        std::memcpy(s->data, buf, n);
        s->stream_index = 1;
        s->pts = s->dts = av_rescale_q(at, AVRational{1, 1000}, ss->time_base);
        s->duration = next == 0 ? av_rescale_q(1000, AVRational{1, 1000}, ss->time_base) : 0;
        ok = av_interleaved_write_frame(oc, s) >= 0;
      }
      av_packet_free(&s);
      ++next;
    }
    pkt->stream_index = 0;
    av_packet_rescale_ts(pkt, in->streams[0]->time_base, vs->time_base);
    pkt->pos = -1;
    ok = ok && av_interleaved_write_frame(oc, pkt) >= 0;
    av_packet_unref(pkt);
  }
  ok = ok && next == subtitles && av_write_trailer(oc) >= 0;
  av_packet_free(&pkt);
  avcodec_free_context(&enc);
  if (oc) avio_closep(&oc->pb);
  avformat_free_context(oc);
  avformat_close_input(&in);
  return ok;
}

std::string Out(const std::string& cmd) { return fixtures::Output(cmd); }

// White pixels in the lower third of the picture shown at second t (the clip itself is black).
int LightPixelsBelow(const std::string& file, double t) { return fixtures::LightPixelsBelow(file, t, 160); }

// The kinds of the file's streams, one line each (MPEG-TS lists them again under its program).
std::string StreamKinds(const std::string& file) {
  return Out("ffprobe -v error -show_entries stream=index,codec_type -of csv=p=0 " + fixtures::Quote(file) +
             " | sort -u | cut -d, -f2 | grep .");
}

bool MakeJob(const std::string& source, profiles::TMediaInfo& job) {
  return convert::ProfileJob(shipped::ProfileByName("iPad-MP4"), source, job);
}

struct PictureCase {
  const char* codec;
  const char* format;
  const char* ext;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.codec; }

class BurnedPictures : public ::testing::TestWithParam<PictureCase> {};

// Chosen, the bar stands in the picture while it lasts and nowhere else, and no subtitle stream is left; a crop
// that takes away the bottom of the picture, where the bar stands, moves the bar up into what is kept.
TEST_P(BurnedPictures, DrawnWhileShownAndKeptInsideACrop) {
  const PictureCase& c = GetParam();
  ASSERT_TRUE(shipped::Catalogue());
  const std::string dir = fixtures::TempDir(std::string("burn_pictures_") + c.codec);
  const std::string video = dir + "/black." + c.ext;
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -f lavfi -i color=black:s=720x576:r=25:d=3 -c:v libx264 "
                          "-preset ultrafast -f " + std::string(c.format) + " " + fixtures::Quote(video)),
            0);
  const std::string film = dir + "/film." + c.ext;
  ASSERT_TRUE(AddBarSubtitles(video, film, c.codec, c.format));
  ASSERT_EQ(StreamKinds(film), "video\nsubtitle");
  const std::string outDir = dir + "/out";
  ASSERT_EQ(fixtures::Run("mkdir " + fixtures::Quote(outDir)), 0);
  profiles::TMediaInfo job;
  ASSERT_TRUE(MakeJob(film, job));
  // Not chosen, pictures cannot be timed text in MP4: the track is left out and the picture stays clean.
  convert::Result kept = convert::Run(job, outDir);
  ASSERT_TRUE(kept.finished) << kept.createError << kept.message;
  EXPECT_EQ(StreamKinds(kept.output), "video");
  EXPECT_EQ(LightPixelsBelow(kept.output, 1.5), 0);
  job.BurnSubtitle = 1;
  convert::Result r = convert::Run(job, outDir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(StreamKinds(r.output), "video");
  EXPECT_EQ(LightPixelsBelow(r.output, 0.5), 0);
  const int shown = LightPixelsBelow(r.output, 1.5);
  EXPECT_GT(shown, kBarW * kBarH / 2);
  EXPECT_EQ(LightPixelsBelow(r.output, 2.5), 0);
  // The bottom quarter cut away: the bar's lines are below it, yet the bar shows, whole, at the bottom.
  job.CropEft = std::make_unique<profiles::TCropEft>();
  job.CropEft->Enabled = true;
  job.CropEft->Bottom = 25;
  convert::Result cut = convert::Run(job, outDir);
  ASSERT_TRUE(cut.finished) << cut.createError << cut.message;
  EXPECT_GT(LightPixelsBelow(cut.output, 1.5), kBarW * kBarH / 2);
  EXPECT_EQ(LightPixelsBelow(cut.output, 2.5), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, BurnedPictures,
                         ::testing::Values(PictureCase{"dvdsub", "matroska", "mkv"},
                                           PictureCase{"dvbsub", "mpegts", "ts"}));

}  // namespace
