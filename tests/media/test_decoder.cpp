// The decoder on real files made by the ffmpeg command line: probing text, pictures, and damaged input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FFDecoder.h"
#include "FFOptions.h"
#include "Fixtures.h"
#include "MediaTypes.h"
#include "internal/AvCommon.h"

namespace fs = std::filesystem;
using media::TBitmap;
using media::TFFDecoder;

namespace {

// Tokens as the item list reads the stream line: commas and blanks both separate.
std::vector<std::string> Tokens(const std::string& s) {
  // Blanks and commas only end a token, and an empty token is never stored, so runs of separators
  // collapse: "h264, yuv420p" gives two tokens, not three.
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    // The cast matters where char is signed: a byte above 127, as in UTF-8 text, would otherwise
    // be negative, pass the <= 32 test and split a word.
    if (c == ',' || static_cast<unsigned char>(c) <= 32) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last token usually has no separator after it, so it is stored here.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The text after the first ": Video: " up to its line break.
std::string VideoPart(const std::string& info) {
  size_t p = info.find(": Video: ");
  if (p == std::string::npos) return "";
  // 9 is the length of ": Video: ", so p now stands on the codec name.
  p += 9;
  // When no line break follows, find gives npos and the count stays huge, so substr takes the rest
  // of the text.
  return info.substr(p, info.find("\r\n", p) - p);
}

// Only text closed by "\r\n" counts as a line: "a\r\nb" gives just "a", so an unfinished last line
// is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, e;
  while ((e = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return lines;
}

// Made in two steps: the first encodes upright pictures, the second copies the stream and only
// adds the rotate tag. The stored pictures stay 320x240, so any turning has to come from the
// decoder.
std::string RotatedVideo() {
  std::string plain = fixtures::Make("rot_src_320x240.mp4",
                                     "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 "
                                     "-preset ultrafast -pix_fmt yuv420p");
  return fixtures::Make("rot90_320x240.mp4", "-i " + fixtures::Quote(plain) + " -c copy -metadata:s:v:0 rotate=90");
}

std::string WriteBytes(const std::string& name, const std::string& bytes) {
  fs::path p = fs::path(TEST_FIXTURE_DIR) / name;
  fs::create_directories(p.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before its path is returned.
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

// Read in binary so that no byte is translated; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(MediaLibraries, AreUsable) {
  // Starts non-empty so that the check below proves a successful load clears the text, even with a
  // folder that does not exist.
  std::string err = "untouched";
  EXPECT_TRUE(media::LoadAVLib("/nonexistent/LibAV", &err)) << err;
  EXPECT_TRUE(err.empty());
  EXPECT_TRUE(media::AVLibLoaded());
}

TEST(Decoder, ProbesVideoFile) {
  const std::string file = fixtures::VideoWithSound();
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file)) << dec.LastErrMsg();
  EXPECT_TRUE(dec.IsOpen());
  EXPECT_EQ(dec.FileName(), file);
  // Times are in microseconds: 2 s, give or take 0.15 s, since the sound and picture streams need
  // not end at exactly the same moment.
  EXPECT_NEAR(dec.Duration(), 2000000, 150000);
  EXPECT_TRUE(dec.HasVideo());
  EXPECT_EQ(dec.VideoWidth(), 320);
  EXPECT_EQ(dec.VideoHeight(), 240);

  const std::string info = dec.FileInfoText();
  // Must stop the test here: with fewer than two characters, size() - 2 would wrap round and
  // substr would throw.
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
  for (size_t i = 0; i < info.size(); ++i)
    if (info[i] == '\n') {
      ASSERT_TRUE(i > 0 && info[i - 1] == '\r') << "bare line break at " << i;
    }

  std::vector<std::string> lines = Lines(info);
  const char* heads[] = {"File Name: ", "Format Name: ", "Format Long Name: ", "File Size: ", "Duration: "};
  ASSERT_GE(lines.size(), 5u);
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this heading.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].rfind(heads[i], 0), 0u) << lines[i];
  EXPECT_EQ(lines[0], "File Name: " + file);
  EXPECT_EQ(lines[1].rfind("Format Name: mov", 0), 0u) << lines[1];
  EXPECT_NE(lines[3].find(std::to_string(fs::file_size(file))), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4].substr(0, 15), "Duration: 00:00") << lines[4];

  std::vector<std::string> tokens = Tokens(VideoPart(info));
  ASSERT_GE(tokens.size(), 3u) << info;
  EXPECT_EQ(tokens[0], "h264");
  EXPECT_EQ(tokens[1], "yuv420p");
  EXPECT_EQ(tokens[2], "320x240");
  EXPECT_NE(info.find(": Audio: aac"), std::string::npos) << info;
  EXPECT_NE(info.find("44100 Hz, stereo"), std::string::npos) << info;
}

TEST(Decoder, DecodesEveryPictureThenReportsTheEnd) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::VideoWithSound())) << dec.LastErrMsg();
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  EXPECT_EQ(dec.FrameTime(), 0);

  TBitmap bmp;
  ASSERT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
  EXPECT_EQ(bmp.Width, 320);
  EXPECT_EQ(bmp.Height, 240);
  // 320 pixels of 3 bytes with no padding at the row ends, which lets the loop below walk the
  // whole buffer in steps of 3.
  EXPECT_EQ(bmp.Stride, 960);
  ASSERT_EQ(bmp.Pixels.size(), 960u * 240u);
  // testsrc is colourful: many distinct colours, neither black nor white overall.
  std::vector<bool> seen(1 << 12);
  long sum = 0;
  int distinct = 0;
  for (size_t i = 0; i + 2 < bmp.Pixels.size(); i += 3) {
    // The top four bits of each channel make a 12-bit key, so it always fits the 4096 entries of
    // seen. Bytes 255, 128 and 16 give 15, 8 and 1, which is key 3969.
    int key = (bmp.Pixels[i] >> 4) << 8 | (bmp.Pixels[i + 1] >> 4) << 4 | (bmp.Pixels[i + 2] >> 4);
    if (!seen[key]) ++distinct, seen[key] = true;
    sum += bmp.Pixels[i] + bmp.Pixels[i + 1] + bmp.Pixels[i + 2];
  }
  // The sum holds single channel bytes, so dividing by the byte count gives a mean between 0 and
  // 255.
  double mean = static_cast<double>(sum) / static_cast<double>(bmp.Pixels.size());
  EXPECT_GT(distinct, 8);
  EXPECT_GT(mean, 30);
  EXPECT_LT(mean, 225);

  // Starts at 1 because the first picture was decoded above; 2 s at 25 pictures a second make the
  // 50 expected below.
  int pictures = 1;
  int64_t last = dec.FrameTime();
  while (dec.Decode()) {
    ++pictures;
    EXPECT_GT(dec.FrameTime(), last);
    last = dec.FrameTime();
    // Ends the test if the decoder never reports the end, instead of looping for ever.
    ASSERT_LT(pictures, 1000);
  }
  EXPECT_EQ(pictures, 50);
  EXPECT_FALSE(dec.LastErrMsg().empty());
  EXPECT_FALSE(dec.Decode());
  // The last picture stays available after the end.
  EXPECT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
}

TEST(Decoder, SeekGivesThePictureAtOrAfterTheTime) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::VideoWithSound())) << dec.LastErrMsg();
  // The order makes the same decoder seek backwards twice and then forwards; 1960000 is the start
  // of the last picture, 49 x 40000.
  for (int64_t t : {1000000LL, 200000LL, 0LL, 1960000LL}) {
    ASSERT_TRUE(dec.Seek(t)) << dec.LastErrMsg();
    ASSERT_TRUE(dec.Decode()) << t << ": " << dec.LastErrMsg();
    EXPECT_GE(dec.FrameTime(), t);
    // One picture lasts 40000 µs at 25 a second, so a later time would mean that a picture was
    // skipped.
    EXPECT_LT(dec.FrameTime(), t + 40000 + 1);
  }
  // Past the end: the last picture rather than nothing.
  ASSERT_TRUE(dec.Seek(10000000));
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  EXPECT_EQ(dec.FrameTime(), 1960000);
}

TEST(Decoder, AudioOnlyFileHasNoPicture) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::AudioOnly())) << dec.LastErrMsg();
  EXPECT_FALSE(dec.HasVideo());
  EXPECT_NEAR(dec.Duration(), 2000000, 150000);
  EXPECT_EQ(VideoPart(dec.FileInfoText()), "");
  EXPECT_NE(dec.FileInfoText().find(": Audio: mp3"), std::string::npos) << dec.FileInfoText();
  // Loading a sound file succeeds; only asking for a picture fails, and the bitmap below must then
  // stay empty.
  EXPECT_FALSE(dec.Decode());
  EXPECT_NE(dec.LastErrMsg().find("no video stream"), std::string::npos) << dec.LastErrMsg();
  TBitmap bmp;
  EXPECT_FALSE(dec.CopyToBitmap(bmp));
  EXPECT_TRUE(bmp.Empty());
}

TEST(Decoder, PictureFileGivesOnePicture) {
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::Picture())) << dec.LastErrMsg();
  EXPECT_TRUE(dec.HasVideo());
  std::vector<std::string> tokens = Tokens(VideoPart(dec.FileInfoText()));
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], "png");
  EXPECT_EQ(tokens[2], "320x240");
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  TBitmap bmp;
  ASSERT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
  EXPECT_EQ(bmp.Width, 320);
  EXPECT_EQ(bmp.Height, 240);
  EXPECT_FALSE(dec.Decode());
}

TEST(Decoder, RotatedVideoComesOutUpright) {
  const std::string file = RotatedVideo();
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file)) << dec.LastErrMsg();
  EXPECT_NE(dec.FileInfoText().find(", rotation of 90 degrees"), std::string::npos) << dec.FileInfoText();
  ASSERT_TRUE(dec.Decode()) << dec.LastErrMsg();
  TBitmap bmp;
  ASSERT_TRUE(dec.CopyToBitmap(bmp)) << dec.LastErrMsg();
  // Width and height are swapped against the stored 320x240, as a quarter turn requires.
  ASSERT_EQ(bmp.Width, 240);
  ASSERT_EQ(bmp.Height, 320);

  // The command line turns it the same way (it rotates by default).
  std::string raw = fixtures::TempDir("mediacore_rot") + "/first.rgb";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -loglevel error -y -i " + fixtures::Quote(file) +
                          " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + fixtures::Quote(raw)),
            0);
  std::string ref = FileBytes(raw);
  // Raw rgb24 has no header, so both sides hold 240 x 320 x 3 = 230400 bytes; the loop below
  // indexes both by the same i and relies on this.
  ASSERT_EQ(ref.size(), bmp.Pixels.size());
  double diff = 0;
  // The cast keeps bytes above 127 positive: 200 read as a signed char would be -56 and spoil the
  // difference.
  for (size_t i = 0; i < ref.size(); ++i) diff += std::abs(static_cast<uint8_t>(ref[i]) - bmp.Pixels[i]);
  // A mean difference per byte, which leaves room for small rounding differences in the colour
  // conversion.
  EXPECT_LT(diff / static_cast<double>(ref.size()), 6.0);
  fs::remove_all(fs::path(raw).parent_path());
}

TEST(Decoder, UnreadableFilesFailWithClearText) {
  // The fixed seed gives the same noise on every run, so the outcome cannot change by chance.
  std::mt19937 rng(7);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string whole = FileBytes(fixtures::VideoWithSound());
  struct Case {
    std::string file;
    std::string expect;  // part of the message
    media::TInputProblem kind;
  } cases[] = {
      {std::string(TEST_FIXTURE_DIR) + "missing_file.mp4",
       "File not found: " + std::string(TEST_FIXTURE_DIR) + "missing_file.mp4", media::TInputProblem::NotFound},
      {WriteBytes("noise.mp4", noise), "noise.mp4 is not a media file", media::TInputProblem::NotMedia},
      {WriteBytes("empty.mp4", ""), "empty.mp4 is empty", media::TInputProblem::Empty},
      // Without faststart the index is at the end: half a file has none.
      {WriteBytes("half.mp4", whole.substr(0, whole.size() / 2)), "half.mp4 is a damaged or incomplete mov file",
       media::TInputProblem::Damaged},
  };
  for (const Case& c : cases) {
    TFFDecoder dec;
    EXPECT_FALSE(dec.LoadFile(c.file)) << c.file;
    EXPECT_NE(dec.LastErrMsg().find(c.expect), std::string::npos) << dec.LastErrMsg();
    EXPECT_EQ(dec.LastInputProblem(), c.kind) << dec.LastErrMsg();
    EXPECT_FALSE(dec.IsOpen());
    EXPECT_FALSE(dec.Decode());
    // Decode without an open file must leave a message too, not just return false.
    EXPECT_FALSE(dec.LastErrMsg().empty());
  }
}

TEST(Decoder, CutStreamDecodesWhatIsThere) {
  // Index first, then half of the data: opens, decodes some pictures, then ends with a message.
  const std::string fast = fixtures::Make("fast_320x240.mp4", "-i " + fixtures::Quote(fixtures::VideoWithSound()) +
                                                                  " -c copy -movflags +faststart");
  const std::string whole = FileBytes(fast);
  TFFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(WriteBytes("cut_fast.mp4", whole.substr(0, whole.size() / 2)))) << dec.LastErrMsg();
  int pictures = 0;
  while (dec.Decode()) ASSERT_LT(++pictures, 1000);
  EXPECT_GT(pictures, 0);
  // The whole clip has 50 pictures, so fewer shows that the cut really took some away.
  EXPECT_LT(pictures, 50);
  EXPECT_FALSE(dec.LastErrMsg().empty());
}

TEST(Decoder, ColonInNameIsNotAProtocol) {
  // FFmpeg reads the text before a colon as a protocol name, so this plain name needs the "file:"
  // prefix. Names that start with a slash, real URLs and names without a colon pass unchanged
  // below.
  EXPECT_EQ(media::av::LocalUrl("clip:1.mp4", false), "file:clip:1.mp4");
  EXPECT_EQ(media::av::LocalUrl("pipe:1", true), "pipe:1");
  EXPECT_EQ(media::av::LocalUrl("/videos/a:b.mp4", true), "/videos/a:b.mp4");
  EXPECT_EQ(media::av::LocalUrl("http://host/x.mp4", false), "http://host/x.mp4");
  EXPECT_EQ(media::av::LocalUrl("plain.mp4", false), "plain.mp4");
}
