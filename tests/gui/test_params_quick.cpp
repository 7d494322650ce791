// The quick parameter panel, driven by real choices in its lists, beside the detailed panel and an item list.
#include "test_params_common.h"

#include "ParamChoices.h"

namespace {

using namespace paramtest;

const QString kHigh = QStringLiteral("高(输出文件大)");
const QString kNormal = QStringLiteral("普通");
const QString kLow = QStringLiteral("低(输出文件小)");
const QString kCustom = QStringLiteral("自定义");

class QuickParams : public ::testing::Test {
 protected:
  profiles::TPfDataAdapter Adapter;
  TCatalogue Cat;
  TItemList List{Adapter, 3};
  TPanels Panels{Adapter, List};
  TQuickParamsFrm& Q = Panels.Quick;

  // Picks a profile for the selection through the adapter, as the profile picker does.
  void Pick(const std::vector<int>& rows, TProfile& p) {
    List.Select(rows);
    Adapter.SetCurrentProfile(&p);
  }
};

TEST_F(QuickParams, StartsEmptyAndDisabled) {
  EXPECT_EQ(Q.mmoProDescrip->toPlainText(), QStringLiteral("未选择方案"));
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_FALSE(cb->isEnabled());
  EXPECT_EQ(Q.cbbScreen->count(), 0);
  EXPECT_EQ(Q.cbbFrmSize->count(), 0);
  EXPECT_EQ(Entries(Q.cbbVQuality), QStringList({kHigh, kNormal, kLow, kCustom}));
  EXPECT_EQ(Entries(Q.cbbAQuality), Entries(Q.cbbVQuality));
  EXPECT_EQ(Q.cbbVQuality->currentIndex(), -1);
}

TEST_F(QuickParams, ShowsTheJobOfTheCurrentItem) {
  Pick({0}, Cat.Movie);
  EXPECT_EQ(Q.mmoProDescrip->toPlainText(),
            QStringLiteral("Movie MP4\n-------------------------------\nFor the big screen"));
  EXPECT_EQ(Entries(Q.cbbFrmSize), QStringList({"Small", "VGA", "HD"}));
  EXPECT_EQ(Q.cbbFrmSize->currentText(), "Small");
  EXPECT_EQ(Q.cbbScreen->currentText(), "4:3");
  EXPECT_EQ(Q.cbbVQuality->currentText(), kNormal);  // 400K is the entry's default
  EXPECT_EQ(Q.cbbAQuality->currentText(), kNormal);
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_TRUE(cb->isEnabled());

  // An empty aspect shows the first entry; a size not offered shows none.
  List.Job(0).Aspect.clear();
  List.Job(0).FrameSize = "999x999";
  Q.FillControlData();
  EXPECT_EQ(Q.cbbScreen->currentText(), "Auto");
  EXPECT_EQ(Q.cbbFrmSize->currentIndex(), -1);
}

// A job's bitrate shows as a quality; the quality chosen gives the bitrate back.
TEST_F(QuickParams, VideoQualityMapsBothWays) {
  Pick({0}, Cat.Movie);
  TMediaInfo& job = List.Job(0);
  struct Shown {
    const char* bitrate;
    QString quality;
  };
  for (const Shown& s : {Shown{"200K", kLow}, Shown{"1500K", kHigh}, Shown{"1500k", kHigh}, Shown{"400K", kNormal},
                         Shown{"800K", kCustom}, Shown{"default", kNormal}}) {
    job.VBitrate = s.bitrate;
    Q.FillControlData();
    EXPECT_EQ(Q.cbbVQuality->currentText(), s.quality) << s.bitrate;
  }

  struct Chosen {
    QString quality;
    const char* before;
    const char* after;  // after the refresh of the estimates
  };
  for (const Chosen& c : {Chosen{kHigh, "400K", "1500K"}, Chosen{kLow, "400K", "200K"},
                          Chosen{kNormal, "1500K", "400K"}, Chosen{kCustom, "800K", "800K"}}) {
    job.VBitrate = c.before;
    Q.FillControlData();
    const int refreshes = List.Row(0).Refreshes;
    ASSERT_TRUE(Choose(Q.cbbVQuality, c.quality));
    EXPECT_EQ(job.VBitrate, c.after) << c.quality.toStdString();
    EXPECT_EQ(List.Row(0).Refreshes, refreshes + 1);
    // The detailed panel shows the same bitrate.
    EXPECT_EQ(Panels.All.VideoFrm()->cbbBitrate->currentText().toStdString(),
              c.quality == kCustom ? "" : c.after);  // 800K is not offered there
    Q.FillControlData();
    EXPECT_EQ(Q.cbbVQuality->currentText(), c.quality);
  }
  EXPECT_EQ(job.ABitrate, "128K");
}

TEST_F(QuickParams, NormalStoresDefaultWhichTheEstimateReplaces) {
  Pick({0}, Cat.Movie);
  TMediaInfo& job = List.Job(0);
  List.Refresh(List.Row(0));
  const int64_t before = List.Row(0).Estimate;
  ASSERT_TRUE(Choose(Q.cbbAQuality, kHigh));
  EXPECT_EQ(job.ABitrate, "192K");
  EXPECT_EQ(List.Row(0).Estimate, before + (192 - 128) / 8 * 60 * 1024);
  EXPECT_EQ(Panels.All.AudioFrm()->cbbABitrate->currentText(), "192K");

  // "default" goes into the job, and the refresh that follows puts the entry's bitrate in its place.
  std::string seen;
  QObject::disconnect(Panels.QuickSizes);
  QObject::connect(&Q, &TQuickParamsFrm::sizeEstimatesChanged, &Q, [&] {
    seen = job.ABitrate;
    List.RefreshSizeEstimates();
  });
  ASSERT_TRUE(Choose(Q.cbbAQuality, kNormal));
  EXPECT_EQ(seen, "default");
  EXPECT_EQ(job.ABitrate, "128K");
  EXPECT_EQ(List.Row(0).Estimate, before);
  EXPECT_EQ(Panels.All.AudioFrm()->cbbABitrate->currentText(), "128K");
  Q.FillControlData();
  EXPECT_EQ(Q.cbbAQuality->currentText(), kNormal);
}

TEST_F(QuickParams, OneEntryListShowsLow) {
  Pick({0}, Cat.OneRate);
  EXPECT_EQ(Q.cbbVQuality->currentText(), kLow);
  EXPECT_EQ(Q.cbbAQuality->currentText(), kLow);
  ASSERT_TRUE(Choose(Q.cbbVQuality, kHigh));
  EXPECT_EQ(List.Job(0).VBitrate, "700K");
  Q.FillControlData();
  EXPECT_EQ(Q.cbbVQuality->currentText(), kLow);
}

TEST_F(QuickParams, EverySelectedJobThatIsNotConvertingTakesTheChoice) {
  Pick({0, 1, 2}, Cat.Movie);  // item 2 is current
  List.Job(0).Converting = true;
  std::vector<int> refreshes;
  for (int i = 0; i < 3; ++i) refreshes.push_back(List.Row(i).Refreshes);

  ASSERT_TRUE(Choose(Q.cbbVQuality, kHigh));
  ASSERT_TRUE(Choose(Q.cbbFrmSize, "HD"));
  ASSERT_TRUE(Choose(Q.cbbScreen, "16:9"));
  for (int i : {1, 2}) {
    EXPECT_EQ(List.Job(i).VBitrate, "1500K") << i;
    EXPECT_EQ(List.Job(i).FrameSize, "1280x720") << i;
    EXPECT_EQ(List.Job(i).Aspect, "16:9") << i;
  }
  EXPECT_EQ(List.Job(0).VBitrate, "400K");  // converting: kept
  EXPECT_EQ(List.Job(0).FrameSize, "320x240");
  EXPECT_EQ(List.Job(0).Aspect, "4:3");
  List.Job(0).Converting = false;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(List.Row(i).Refreshes, refreshes[static_cast<size_t>(i)] + 3) << i;
  EXPECT_EQ(List.Row(2).Estimate, (1500 / 8 + 128 / 8) * 60 * 1024);
  EXPECT_EQ(List.Row(1).Estimate, (1500 / 8 + 128 / 8) * 60 * 1024);
  // The detailed panel follows the quick choice.
  EXPECT_EQ(Panels.All.VideoFrm()->cbbFrmSize->currentText(), "HD");
  EXPECT_EQ(Panels.All.VideoFrm()->cbbScreen->currentText(), "16:9");

  // With the picker last opened for one item, only the current item is estimated.
  List.PopupForItem = true;
  ASSERT_TRUE(Choose(Q.cbbAQuality, kLow));
  EXPECT_EQ(List.Row(2).Refreshes, refreshes[2] + 4);
  EXPECT_EQ(List.Row(0).Refreshes, refreshes[0] + 3);
  List.PopupForItem = false;

  // One selected item: the choice is its alone. Another profile's item takes a choice its lists offer.
  List.Select({0});
  ASSERT_TRUE(Choose(Q.cbbVQuality, kLow));
  EXPECT_EQ(List.Job(0).VBitrate, "200K");
  EXPECT_EQ(List.Job(1).VBitrate, "1500K");
  List.Select({1});
  Adapter.SetCurrentProfile(&Cat.Sound);
  List.Select({1, 0});
  ASSERT_TRUE(Choose(Q.cbbAQuality, kHigh));
  EXPECT_EQ(List.Job(0).ABitrate, "192K");
  EXPECT_EQ(List.Job(1).ABitrate, "192K");
  EXPECT_EQ(List.Job(1).Profile, &Cat.Sound);
}

TEST_F(QuickParams, ItemWithoutProfileEmptiesAndDisables) {
  Pick({0}, Cat.Movie);
  ASSERT_TRUE(Choose(Q.cbbVQuality, kHigh));
  List.Select({1});  // never given a profile
  EXPECT_EQ(Q.mmoProDescrip->toPlainText(), QStringLiteral("未选择方案"));
  EXPECT_EQ(Q.cbbScreen->count(), 0);
  EXPECT_EQ(Q.cbbFrmSize->count(), 0);
  EXPECT_EQ(Q.cbbVQuality->currentText(), kNormal);
  EXPECT_EQ(Q.cbbAQuality->currentText(), kNormal);
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_FALSE(cb->isEnabled());
  // A click on a disabled list changes nothing.
  QTest::mouseClick(Q.cbbVQuality, Qt::LeftButton);
  EXPECT_FALSE(Q.cbbVQuality->view()->isVisible());

  // The same for no current item at all.
  List.Select({0});
  EXPECT_TRUE(Q.cbbVQuality->isEnabled());
  List.Select({});
  EXPECT_FALSE(Q.cbbVQuality->isEnabled());
  EXPECT_EQ(Q.mmoProDescrip->toPlainText(), QStringLiteral("未选择方案"));
}

TEST_F(QuickParams, ListsStayDisabledFromConversionStartUntilTheCurrentItemChanges) {
  Pick({0, 1}, Cat.Movie);
  List.OnStartConversion();
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_FALSE(cb->isEnabled());
  EXPECT_EQ(Q.cbbFrmSize->count(), 3);  // kept on show
  EXPECT_FALSE(Choose(Q.cbbVQuality, kHigh));
  EXPECT_EQ(List.Job(1).VBitrate, "400K");

  // An item becoming current while it converts keeps the lists disabled; another one enables them.
  List.Job(0).Converting = true;
  List.Select({0});
  EXPECT_FALSE(Q.cbbVQuality->isEnabled());
  EXPECT_EQ(Q.cbbFrmSize->currentText(), "Small");
  // A profile picked while the current item converts does not enable them either.
  Adapter.SetCurrentProfile(&Cat.Movie);
  EXPECT_FALSE(Q.cbbVQuality->isEnabled());
  List.Select({1});
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_TRUE(cb->isEnabled());
  ASSERT_TRUE(Choose(Q.cbbVQuality, kHigh));
  EXPECT_EQ(List.Job(1).VBitrate, "1500K");
}

TEST_F(QuickParams, NewProfileRefillsAndFillingNeverWritesBack) {
  Pick({0}, Cat.Movie);
  const TMediaInfo& job = List.Job(0);
  const std::string size = job.FrameSize, bitrate = job.VBitrate, aspect = job.Aspect;
  for (int i = 0; i < 3; ++i) {
    Q.FillControlData();
    Panels.All.FillSections();
    Panels.All.RefreshVideoSection();
  }
  EXPECT_EQ(job.FrameSize, size);
  EXPECT_EQ(job.VBitrate, bitrate);
  EXPECT_EQ(job.Aspect, aspect);

  Adapter.SetCurrentProfile(&Cat.OneRate);
  EXPECT_EQ(List.Job(0).Profile, &Cat.OneRate);
  EXPECT_TRUE(Q.mmoProDescrip->toPlainText().startsWith("One rate\n"));
  EXPECT_EQ(Q.cbbVQuality->currentText(), kLow);
}

TEST_F(QuickParams, JobWithoutVideoEntryShowsNoSizes) {
  Pick({0}, Cat.Movie);
  List.Select({1});
  Pick({1}, Cat.Sound);  // a fresh job: no video entry at all
  EXPECT_EQ(Q.cbbFrmSize->count(), 0);
  EXPECT_EQ(Q.cbbScreen->count(), 0);
  EXPECT_EQ(Q.cbbVQuality->currentIndex(), -1);
  EXPECT_EQ(Q.cbbAQuality->currentText(), kNormal);
  // Nothing to choose: the video lists are off, the audio one is on.
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality}) EXPECT_FALSE(cb->isEnabled());
  EXPECT_TRUE(Q.cbbAQuality->isEnabled());
  EXPECT_FALSE(Click(Q.cbbVQuality, 0));
  EXPECT_EQ(List.Job(1).VBitrate, "");

  // A job that kept the video entry of its earlier profile shows none of it either.
  List.Select({0});
  Adapter.SetCurrentProfile(&Cat.Sound);
  ASSERT_NE(List.Job(0).VideoCodc, nullptr);
  EXPECT_EQ(Q.cbbFrmSize->count(), 0);
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality}) EXPECT_FALSE(cb->isEnabled());
  // And a video profile again turns them on.
  Adapter.SetCurrentProfile(&Cat.Movie);
  for (QComboBox* cb : {Q.cbbScreen, Q.cbbFrmSize, Q.cbbVQuality, Q.cbbAQuality}) EXPECT_TRUE(cb->isEnabled());
}

TEST(ParamChoices, PlainRules) {
  using namespace params;
  const profiles::TChoiceList rates = profiles::TTextList{"100K", "200K", "300K"};
  EXPECT_EQ(QualityOf(std::nullopt, "100K", "100K"), -1);
  EXPECT_EQ(QualityOf(profiles::TTextList{}, "100K", "100K"), -1);
  EXPECT_EQ(QualityOf(rates, "200k", "200K"), qCustom);  // the default compares exactly
  std::string b = "x";
  EXPECT_FALSE(ApplyQuality(rates, qCustom, b));
  EXPECT_FALSE(ApplyQuality(std::nullopt, qHigh, b));
  EXPECT_EQ(b, "x");

  std::string v;
  EXPECT_TRUE(ValueOfText(profiles::TTextList{"Small", "Big"}, profiles::TTextList{"1", "2"}, "big", v));
  EXPECT_EQ(v, "2");
  EXPECT_FALSE(ValueOfText(profiles::TTextList{"Small", "Big"}, profiles::TTextList{"1"}, "Big", v));
  EXPECT_FALSE(ValueAt(std::nullopt, 0, v));

  struct Vol {
    const char* text;
    int value;
  };
  for (const Vol& c : {Vol{"0%", 0}, Vol{"150%", 150}, Vol{"300", 300}, Vol{"abc%", 100}, Vol{"", 100},
                       Vol{"99999999999%", 100}})
    EXPECT_EQ(VolumeOfText(c.text), c.value) << c.text;
}

}  // namespace
