// The detail window's track choices, made with the mouse, reach a real conversion: a sound track unticked is not in
// the output, and the subtitle track chosen to be drawn is drawn and not kept as a track.
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../queue/ConvertRunner.h"
#include "FMItmDetail.h"
#include "Fixtures.h"
#include "UnitPfDataService.h"
#include "test_params_common.h"

namespace {

profiles::TProfile* Ipad(profiles::TPfDataService& svc) {
  svc.BaseDir = TEST_APP_DIR;
  svc.LoadCatalogue("Profile/", "general.xml");
  for (const auto& cat : svc.General->Categories)
    for (const auto& p : cat.second->Profiles)
      if (p->Name == "iPad-MP4") return p.get();
  return nullptr;
}

std::string Out(const std::string& cmd) { return fixtures::Output(cmd); }

}  // namespace

TEST(DetailTracks, UntickedTrackLeftOutAndChosenSubtitleDrawn) {
  profiles::TPfDataService svc;
  profiles::TProfile* profile = Ipad(svc);
  ASSERT_NE(profile, nullptr);
  // A black clip with two sound tracks (English default, Japanese) and a Chinese SRT file beside it.
  const std::string dir = fixtures::TempDir("detail_tracks");
  const std::string clip = dir + "/two.mkv";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -f lavfi -i color=black:s=320x240:r=25:d=2 -f lavfi -i "
                          "sine=f=440:d=2 -f lavfi -i sine=f=660:d=2 -map 0 -map 1 -map 2 -c:v libx264 -preset "
                          "ultrafast -c:a aac -metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn "
                          "-disposition:a:0 default -disposition:a:1 0 " + fixtures::Quote(clip)),
            0);
  ASSERT_EQ(fixtures::Run("printf '1\\r\\n00:00:00,500 --> 00:00:01,500\\r\\n你好\\r\\n' | iconv -f UTF-8 -t "
                          "GB18030 > " + fixtures::Quote(dir + "/two.chi.srt")),
            0);
  profiles::TMediaInfo job;
  ASSERT_TRUE(convert::ProfileJob(profile, clip, job));

  TItmDetailFM fm(nullptr);
  fm.ShowInfo(QString::fromStdString(job.InfoText));
  fm.ShowTracks(&job);
  fm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fm));
  ASSERT_EQ(fm.chkAudio.size(), 2u);
  EXPECT_TRUE(fm.chkAudio[0]->isChecked());
  EXPECT_TRUE(fm.chkAudio[1]->isChecked());
  ASSERT_EQ(fm.cbbBurnSub->count(), 2);  // none, the file
  EXPECT_EQ(fm.cbbBurnSub->itemText(0), QString("不烧录"));

  QTest::mouseClick(fm.chkAudio[0], Qt::LeftButton);
  EXPECT_EQ(job.AudioTracks, "2");
  // The last track cannot be unticked.
  QTest::mouseClick(fm.chkAudio[1], Qt::LeftButton);
  EXPECT_TRUE(fm.chkAudio[1]->isChecked());
  EXPECT_EQ(job.AudioTracks, "2");
  ASSERT_TRUE(paramtest::Choose(fm.cbbBurnSub, 1));
  EXPECT_EQ(job.BurnSubtitle, 3);

  convert::Result r = convert::Run(job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_EQ(Out("ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of compact=p=0:nk=1 " +
                fixtures::Quote(r.output)),
            "video|und\naudio|jpn");
  EXPECT_GT(fixtures::LightPixelsBelow(r.output, 1, 60), 50);

  // Filled again from the job, the window shows the choices made; another current item hides them.
  fm.ShowTracks(&job);
  EXPECT_FALSE(fm.chkAudio[0]->isChecked());
  EXPECT_TRUE(fm.chkAudio[1]->isChecked());
  EXPECT_EQ(fm.cbbBurnSub->currentIndex(), 1);
  profiles::TMediaInfo other;
  fm.CurrentItemChanged(&other);
  EXPECT_FALSE(fm.spnlTracks->isVisible());
}

// Subtitles made of pictures can be drawn too: they are offered beside the text ones, numbered as --info does.
TEST(DetailTracks, PictureSubtitlesOfferedForDrawing) {
  profiles::TMediaInfo job;
  job.InfoText =
      "Input #0, matroska,webm, from 'disc.mkv':\r\n"
      "Stream #0:0: Video: mpeg2video (Main), yuv420p(tv, top first), 720x576 [SAR 64:45 DAR 16:9], 25 fps\r\n"
      "Stream #0:1(eng): Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s, default\r\n"
      "Stream #0:2(chi): Subtitle: dvd_subtitle, 720x576\r\n"
      "Stream #0:3(eng): Subtitle: hdmv_pgs_subtitle\r\n";
  TItmDetailFM fm(nullptr);
  fm.ShowTracks(&job);
  ASSERT_EQ(fm.cbbBurnSub->count(), 3);
  EXPECT_TRUE(fm.cbbBurnSub->isEnabled());
  ASSERT_TRUE(paramtest::Choose(fm.cbbBurnSub, 2));
  EXPECT_EQ(job.BurnSubtitle, 3);
  ASSERT_TRUE(paramtest::Choose(fm.cbbBurnSub, 0));
  EXPECT_EQ(job.BurnSubtitle, -1);
}
