// Every shipped profile, applied and built as the program does, planned for a fixed source: the encoders, their
// options, the chains, the muxer and its options are compared with the texts under tests/reference/. Nothing is
// encoded. UPDATE_REFERENCE=1 writes the texts anew (then review the change with git diff).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EntyMediaInfo.h"
#include "OptionBuilder.h"
#include "SizeEstimate.h"
#include "UnitPfDataService.h"
#include "encoder/OutputPlan.h"

using media::enc::SourceInfo;

namespace {

constexpr uint64_t kStereo = 0x3;       // front left, front right
constexpr uint64_t kFivePointOne = 0x60F;  // 5.1(side): FL FR FC LFE SL SR

struct SourceCase {
  const char* reference;  // file name under tests/reference/
  const char* file;       // the source's name, as the item knows it
  SourceInfo info;
  const char* size;       // the job's SourceSize
};

SourceInfo Source(const char* vcodec, int w, int h, int sarNum, int sarDen, int tbDen, const char* acodec,
                  int channels, uint64_t mask) {
  SourceInfo s;
  s.video.present = true;
  s.video.codec = vcodec;
  s.video.width = w;
  s.video.height = h;
  s.video.pixFmt = "yuv420p";
  s.video.sarNum = sarNum;
  s.video.sarDen = sarDen;
  s.video.timeBaseNum = 1;
  s.video.timeBaseDen = tbDen;
  s.video.rateNum = 25;
  s.video.rateDen = 1;
  s.video.fieldOrder = media::enc::FieldOrder::Progressive;
  s.audio.present = true;
  s.audio.index = 1;
  s.audio.codec = acodec;
  s.audio.sampleRate = 48000;
  s.audio.channels = channels;
  s.audio.layoutMask = mask;
  s.audio.sampleFmt = "fltp";
  return s;
}

std::vector<SourceCase> Cases() {
  std::vector<SourceCase> cases;
  cases.push_back({"hd720_stereo.txt", "clip.mp4", Source("h264", 1280, 720, 1, 1, 12800, "aac", 2, kStereo),
                   "1280x720"});
  // A PAL DVD picture (stored 720x576, 4:3 displayed) with 5.1 sound, as a Matroska file carries it.
  cases.push_back({"pal576_surround.txt", "dvd.mkv",
                   Source("mpeg2video", 720, 576, 16, 15, 1000, "ac3", 6, kFivePointOne), "720x576"});
  return cases;
}

std::string PlanText(profiles::TProfile& profile, const SourceCase& c) {
  profiles::TMediaInfo job;
  job.FileName = std::string("/sources/") + c.file;
  job.SourceName = c.file;
  job.SourceSize = c.size;
  profiles::ApplyProfile(job, profile);
  queue::EstimateOutputSize(job, job.VideoCodc, job.AudioCodc);  // the item puts the entries' bitrates in
  media::TOutputOptions oo;
  queue::BuildOutputOptions(job, "/nonexistent-output", oo);
  media::enc::OutputPlan plan;
  std::string error;
  if (!media::enc::PlanOutput(c.info, "out" + oo.FileExt, oo, &plan, &error)) return "error " + error + "\n";
  return media::enc::DescribeOutput(plan);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines that went (-) and came (+), by a longest common subsequence, with the line numbers of the reference.
std::string LineDiff(const std::string& want, const std::string& got) {
  const auto a = SplitLines(want), b = SplitLines(got);
  std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i, ++j;
    } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
      out += "@" + std::to_string(i + 1) + " - " + a[i] + "\n";
      ++i;
    } else {
      out += "@" + std::to_string(i + 1) + " + " + b[j] + "\n";
      ++j;
    }
  }
  return out;
}

class ReferencePlans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program reads its catalogue from its own folder.
    if (chdir(TEST_APP_DIR) != 0) return;
    try {
      Service.LoadCatalogue("Profile/", "general.xml");
    } catch (const std::exception& e) {
      LoadError = e.what();
    }
  }
  static profiles::TPfDataService Service;
  static std::string LoadError;
};

profiles::TPfDataService ReferencePlans::Service;
std::string ReferencePlans::LoadError;

TEST_F(ReferencePlans, EveryProfileForEachSource) {
  ASSERT_EQ(LoadError, "");
  ASSERT_TRUE(Service.General);
  const bool update = std::getenv("UPDATE_REFERENCE") && std::string(std::getenv("UPDATE_REFERENCE")) == "1";
  for (const SourceCase& c : Cases()) {
    std::string text;
    int count = 0;
    for (auto& [category, adp] : Service.General->Categories)
      for (auto& profile : adp->Profiles) {
        text += "[" + category + "/" + profile->UniqueId + "]\n" + PlanText(*profile, c) + "\n";
        ++count;
      }
    EXPECT_GT(count, 40) << "the catalogue lost its profiles";
    const std::string path = std::string(TEST_SOURCE_DIR) + "tests/reference/" + c.reference;
    if (update) {
      std::ofstream(path, std::ios::binary) << text;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing; UPDATE_REFERENCE=1 writes it";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_TRUE(want.str() == text) << c.reference << " differs (@line of the reference, - went, + came):\n"
                                    << LineDiff(want.str(), text)
                                    << "If the change is meant, UPDATE_REFERENCE=1 rewrites the reference.";
  }
}

// The diff names the lines that moved, so a mismatch can be read without a tool.
TEST(ReferenceDiff, NamesTheLinesThatWentAndCame) {
  EXPECT_EQ(LineDiff("a\nb\nc\n", "a\nb\nc\n"), "");
  EXPECT_EQ(LineDiff("a\nb\nc\n", "a\nx\nc\n"), "@2 - b\n@3 + x\n");
  EXPECT_EQ(LineDiff("a\nc\n", "a\nb\nc\n"), "@2 + b\n");
  EXPECT_EQ(LineDiff("a\nb\n", "a\n"), "@2 - b\n");
}

}  // namespace
