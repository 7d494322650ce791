// The detailed parameter panel: its sections, fills, change handlers and the refreshes each one makes.
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "test_params_common.h"

namespace {

using namespace paramtest;

// Fixture with three jobs and both parameter panels on one adapter. Choosing an entry in a panel
// writes to the current job, and the tests then look at the job, at the other panel and at the
// rows' refresh counters. The member order matters: Adapter comes before List and Panels, which
// are built from it, and the frame references come after Panels, which holds the frames.
class AllParams : public ::testing::Test {
 protected:
  profiles::TPfDataAdapter Adapter;
  TCatalogue Cat;
  TItemList List{Adapter, 3};
  TPanels Panels{Adapter, List};
  TAllParamsFrm& A = Panels.All;
  TParamCommenFrm& G = *A.CommenFrm();
  TParamVideoFrm& V = *A.VideoFrm();
  TParamAudioFrm& Au = *A.AudioFrm();
  int QuickRefreshes = 0;

  void SetUp() override {
    // Counts the signals that tell the quick panel to refill. A as context object ends the
    // connection together with the panel.
    QObject::connect(&A, &TAllParamsFrm::quickParamsChanged, &A, [this] { ++QuickRefreshes; });
    // The untrimmed end time is taken from this text, so the tests expect 00:01:00 there.
    for (int i = 0; i < 3; ++i) List.Job(i).LengthText = "00:01:00";
  }
  // Selecting comes first because the profile is given to the selected jobs; the last row in the
  // list becomes the current one. Jobs keep their profile, so a later List.Select() alone shows it
  // again, while a row that was not picked still has none.
  void Pick(const std::vector<int>& rows, TProfile& p) {
    List.Select(rows);
    Adapter.SetCurrentProfile(&p);
  }
  // The volume list is included because it is enabled and disabled with the rest, though its
  // entries are fixed and are not cleared with theirs.
  QList<QComboBox*> AllLists() const {
    return {G.cbbExtName, V.cbbVCdec, V.cbbFrmSize, V.cbbBitrate, V.cbbFRate, V.cbbZoom, V.cbbScreen,
            Au.cbbACdc, Au.cbbSRate, Au.cbbABitrate, Au.cbbAChanel, Au.cbbVolumn};
  }
};

TEST_F(AllParams, SectionBarOpensClosesAndShowsMetadataOnlyForItsProfiles) {
  EXPECT_EQ(A.panelAPHeader->text(), QStringLiteral("详细转换参数设置"));
  const QStringList titles = {QStringLiteral(" 一般设置"), QStringLiteral(" 视频设置"), QStringLiteral(" 音频设置"),
                              QStringLiteral(" 标签数据设置")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(A.SectionHeader(i)->text(), titles[i]);
    EXPECT_EQ(A.SectionHeader(i)->height(), 26);
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(A.SectionOpen(i) && A.SectionShown(i)) << i;
  EXPECT_FALSE(A.SectionShown(3));
  EXPECT_EQ(A.MetadataFrm(), nullptr);  // made when first opened
  EXPECT_TRUE(V.isVisible());

  // A click on a title closes its section and another opens it again; the others stay as they are.
  QTest::mouseClick(A.SectionHeader(1), Qt::LeftButton);
  EXPECT_FALSE(A.SectionOpen(1));
  EXPECT_FALSE(V.isVisible());
  EXPECT_TRUE(G.isVisible() && Au.isVisible());
  QTest::mouseClick(A.SectionHeader(1), Qt::LeftButton);
  EXPECT_TRUE(V.isVisible());

  Pick({0}, Cat.Movie);  // offers metadata
  EXPECT_TRUE(A.SectionShown(3));
  EXPECT_TRUE(A.SectionHeader(3)->isVisible());
  QTest::mouseClick(A.SectionHeader(3), Qt::LeftButton);
  ASSERT_NE(A.MetadataFrm(), nullptr);
  EXPECT_TRUE(A.MetadataFrm()->isVisible());
  EXPECT_EQ(A.MetadataFrm()->height(), 240);

  Pick({1}, Cat.OneRate);  // no metadata
  EXPECT_FALSE(A.SectionShown(3));
  EXPECT_FALSE(A.SectionHeader(3)->isVisible());
  // The frame is kept once it has been made; it is only hidden while the profile offers no
  // metadata.
  EXPECT_FALSE(A.MetadataFrm()->isVisible());
  List.Select({2});  // no profile: the section stays as it was
  EXPECT_FALSE(A.SectionShown(3));
  // Row 0 still holds Movie from the earlier Pick(). The section reappears opened without another
  // click, so its open state outlives being hidden.
  List.Select({0});
  EXPECT_TRUE(A.MetadataFrm()->isVisible());
}

TEST_F(AllParams, ATrimmedItemShowsItsTrimsTimes) {
  // Times are in microseconds, and the second one is a length, not an end. Start 12.5 s shows as
  // 00:00:12; the end is 12.5 + 20 = 32.5 s and shows as 00:00:32, fractions being cut off.
  List.Job(1).DurationEft = std::make_unique<profiles::TDurationEft>(profiles::TDurationEft{true, 12500000, 0, 20000000, 0});
  Pick({1}, Cat.Movie);
  EXPECT_EQ(G.sTimePickerStart->text(), "00:00:12");
  EXPECT_EQ(G.sTimePickerEnd->text(), "00:00:32");
  Pick({0}, Cat.Movie);
  EXPECT_EQ(G.sTimePickerStart->text(), "00:00:00");
  EXPECT_EQ(G.sTimePickerEnd->text(), "00:01:00");
}

TEST_F(AllParams, StartsDisabledAndFillsFromTheJob) {
  for (QComboBox* cb : AllLists()) EXPECT_FALSE(cb->isEnabled()) << cb->objectName().toStdString();
  // This list has its entries before any item is selected, unlike the lists that are filled from a
  // profile.
  EXPECT_EQ(Entries(Au.cbbVolumn), QStringList({"0%", "20%", "50%", "100%", "150%", "200%", "300%"}));
  EXPECT_EQ(Au.cbbVolumn->currentText(), "100%");
  EXPECT_EQ(G.sTimePickerStart->text(), "00:00:00");
  EXPECT_EQ(G.sTimePickerEnd->text(), "00:00:00");

  Pick({0}, Cat.Movie);
  for (QComboBox* cb : AllLists()) EXPECT_TRUE(cb->isEnabled()) << cb->objectName().toStdString();
  EXPECT_FALSE(G.sTimePickerStart->isEnabled());  // they only show times
  EXPECT_FALSE(G.sTimePickerEnd->isEnabled());
  EXPECT_EQ(G.sTimePickerEnd->text(), "00:01:00");
  EXPECT_EQ(Entries(G.cbbExtName), QStringList({"mp4", "mov", "mkv"}));
  EXPECT_EQ(G.cbbExtName->currentText(), "mov");
  EXPECT_EQ(Entries(V.cbbVCdec), QStringList({"MPEG-4", "H.264"}));
  EXPECT_EQ(V.cbbVCdec->currentText(), "MPEG-4");
  EXPECT_EQ(V.cbbFrmSize->currentText(), "Small");
  EXPECT_EQ(V.cbbBitrate->currentText(), "400K");
  EXPECT_EQ(V.cbbFRate->currentText(), "25");
  EXPECT_EQ(V.cbbZoom->currentText(), "Letterbox");
  EXPECT_EQ(V.cbbScreen->currentText(), "4:3");
  EXPECT_EQ(Au.cbbACdc->currentText(), "AAC");
  EXPECT_EQ(Au.cbbSRate->currentText(), "44100");
  EXPECT_EQ(Au.cbbABitrate->currentText(), "128K");
  EXPECT_EQ(Au.cbbAChanel->currentText(), "Stereo");

  // An empty aspect shows the first entry.
  List.Job(0).Aspect.clear();
  // Writing to the job directly tells the panel nothing, so the section has to be refilled by
  // hand.
  A.RefreshVideoSection();
  EXPECT_EQ(V.cbbScreen->currentText(), "Auto");

  // An item without profile clears everything and disables it.
  List.Select({1});
  for (QComboBox* cb : AllLists()) EXPECT_FALSE(cb->isEnabled());
  for (QComboBox* cb : AllLists()) {
    // Clearing leaves the fixed volume entries in place; only the profile's lists become empty.
    if (cb != Au.cbbVolumn) {
      EXPECT_EQ(cb->count(), 0) << cb->objectName().toStdString();
    }
  }
  EXPECT_EQ(G.sTimePickerEnd->text(), "00:00:00");
}

// The list is filled from the profile's default extension, not from the job. After "mkv" is chosen
// and the row selected again it reads "mov", while the job still holds "mkv" for the output.
TEST_F(AllParams, ExtensionListShowsTheProfileDefault) {
  Pick({0}, Cat.Movie);
  const int refreshes = List.Row(0).Refreshes;
  ASSERT_TRUE(Choose(G.cbbExtName, "mkv"));
  EXPECT_EQ(List.Job(0).OutExt, "mkv");
  EXPECT_EQ(List.Row(0).Refreshes, refreshes + 1);
  EXPECT_EQ(QuickRefreshes, 0);
  List.Select({0});
  EXPECT_EQ(G.cbbExtName->currentText(), "mov");
  EXPECT_EQ(List.Job(0).OutExt, "mkv");  // showing never writes back
}

// Choosing a codec entry copies its defaults over the current job's codec, size, bitrate, aspect,
// frame rate and zoom, then refills the dependent lists from that entry. It all counts as one
// change: one quick signal and one row refresh.
TEST_F(AllParams, VideoEntryChoiceCopiesItsDefaults) {
  Pick({0, 1}, Cat.Movie);  // item 1 current
  TMediaInfo& job = List.Job(1);
  const int refreshes = List.Row(1).Refreshes;
  ASSERT_TRUE(Choose(V.cbbVCdec, "H.264"));
  EXPECT_EQ(job.VideoCodc, Cat.Movie.VCodecs[1].get());
  EXPECT_EQ(job.VCodec, "libx264");
  EXPECT_EQ(job.FrameSize, "480x360");
  EXPECT_EQ(job.VBitrate, "600K");
  EXPECT_EQ(job.Aspect, "4:3");
  EXPECT_EQ(job.FrameRate, "25");
  EXPECT_EQ(job.Zoom, "letterbox");
  EXPECT_EQ(List.Job(0).VCodec, "mpeg4");  // only the current job
  EXPECT_EQ(Entries(V.cbbBitrate), QStringList({"300K", "600K", "900K", "1200K"}));
  EXPECT_EQ(V.cbbBitrate->currentText(), "600K");
  EXPECT_EQ(QuickRefreshes, 1);
  EXPECT_EQ(List.Row(1).Refreshes, refreshes + 1);
  // The quick panel offers the new entry's choices.
  EXPECT_EQ(Panels.Quick.cbbVQuality->currentText(), QStringLiteral("普通"));
  // Index 0 is the highest quality and picks the top of the entry's bitrates, 1200K out of 300K to
  // 1200K. The choice also travels back to the detailed panel's list.
  ASSERT_TRUE(Choose(Panels.Quick.cbbVQuality, 0));
  EXPECT_EQ(job.VBitrate, "1200K");
  EXPECT_EQ(V.cbbBitrate->currentText(), "1200K");

  // Selected again: the codec list shows the profile's default, the sub-lists the chosen entry's choices.
  List.Select({0});
  List.Select({1});
  // Only the codec list goes back to the profile's default. The lists below it follow
  // job.VideoCodc, which is still H.264, so its sizes and the chosen 1200K are shown.
  EXPECT_EQ(V.cbbVCdec->currentText(), "MPEG-4");
  EXPECT_EQ(Entries(V.cbbFrmSize), QStringList({"Small", "VGA", "HD"}));
  EXPECT_EQ(V.cbbBitrate->currentText(), "1200K");
  EXPECT_EQ(job.VideoCodc, Cat.Movie.VCodecs[1].get());
}

// Volume does not belong to a codec entry, so copying the MP3 defaults must leave the 200 alone.
TEST_F(AllParams, AudioEntryChoiceKeepsTheVolume) {
  Pick({0}, Cat.Movie);
  TMediaInfo& job = List.Job(0);
  ASSERT_TRUE(Choose(Au.cbbVolumn, "200%"));
  EXPECT_EQ(job.Volume, 200);
  ASSERT_TRUE(Choose(Au.cbbACdc, "MP3"));
  EXPECT_EQ(job.AudioCodc, Cat.Movie.ACodecs[1].get());
  EXPECT_EQ(job.ACodec, "libmp3lame");
  EXPECT_EQ(job.ABitrate, "160K");
  EXPECT_EQ(job.SampleRate, "44100");
  EXPECT_EQ(job.Channels, "2");
  EXPECT_EQ(job.Volume, 200);
  EXPECT_EQ(Entries(Au.cbbABitrate), QStringList({"96K", "160K", "256K", "320K"}));
  EXPECT_EQ(Au.cbbVolumn->currentText(), "200%");
  EXPECT_EQ(QuickRefreshes, 1);
  // Bitrates in kilobits become kilobytes by the division by 8: 400K video gives 50 and the new
  // 160K audio gives 20, so 70 * 60 s * 1024 = 4300800 bytes.
  EXPECT_EQ(List.Row(0).Estimate, (400 / 8 + 160 / 8) * 60 * 1024);
}

// Moving to another item with a profile leaves the volume list as it was, so it can read 200% over
// a job whose Volume is 100. Only an item without profile sets it back to 100%.
TEST_F(AllParams, VolumeKeepsItsLastChoiceAcrossItems) {
  Pick({0, 1}, Cat.Movie);
  ASSERT_TRUE(Choose(Au.cbbVolumn, "200%"));
  EXPECT_EQ(List.Job(1).Volume, 200);
  List.Select({0});
  EXPECT_EQ(Au.cbbVolumn->currentText(), "200%");
  EXPECT_EQ(List.Job(0).Volume, 100);
  List.Select({2});  // no profile: cleared
  EXPECT_EQ(Au.cbbVolumn->currentText(), "100%");
}

// Each choice writes its field and makes exactly the refreshes it is listed with.
TEST_F(AllParams, EachChoiceRefreshesWhatItShould) {
  Pick({0, 1}, Cat.Movie);
  TMediaInfo& job = List.Job(1);
  // field reads the job after the choice has been made. quick expects one signal to the quick
  // panel, sizes expects one new size estimate for each selected row.
  struct Case {
    QComboBox* list;
    const char* entry;
    std::function<std::string()> field;
    const char* value;
    bool quick, sizes;
  };
  // The two flags are independent: the extension changes the estimate but not the quick panel, the
  // aspect the reverse, and a bitrate both. The entry is the text on show and the value is what
  // the job stores, as with "HD" and "1280x720".
  const Case cases[] = {
      {G.cbbExtName, "mp4", [&] { return job.OutExt; }, "mp4", false, true},
      {V.cbbFrmSize, "HD", [&] { return job.FrameSize; }, "1280x720", true, true},
      {V.cbbBitrate, "1500K", [&] { return job.VBitrate; }, "1500K", true, true},
      {V.cbbFRate, "30", [&] { return job.FrameRate; }, "30", false, false},
      {V.cbbZoom, "Crop", [&] { return job.Zoom; }, "crop", false, false},
      {V.cbbScreen, "16:9", [&] { return job.Aspect; }, "16:9", true, false},
      {Au.cbbSRate, "48000", [&] { return job.SampleRate; }, "48000", false, false},
      {Au.cbbABitrate, "64K", [&] { return job.ABitrate; }, "64K", true, true},
      {Au.cbbAChanel, "Mono", [&] { return job.Channels; }, "1", false, false},
      {Au.cbbVolumn, "50%", [&] { return std::to_string(job.Volume); }, "50", false, false},
  };
  for (const Case& c : cases) {
    // The choices add up on the same job, so each case measures differences from counters taken
    // just before it.
    const int quick = QuickRefreshes;
    const int r0 = List.Row(0).Refreshes, r1 = List.Row(1).Refreshes;
    ASSERT_TRUE(Choose(c.list, c.entry)) << c.entry;
    EXPECT_EQ(c.field(), c.value) << c.entry;
    EXPECT_EQ(QuickRefreshes - quick, c.quick ? 1 : 0) << c.entry;
    EXPECT_EQ(List.Row(1).Refreshes - r1, c.sizes ? 1 : 0) << c.entry;
    EXPECT_EQ(List.Row(0).Refreshes - r0, c.sizes ? 1 : 0) << c.entry;  // every selected item is estimated
  }
  // The quick panel shows what the detailed one chose.
  EXPECT_EQ(Panels.Quick.cbbFrmSize->currentText(), "HD");
  EXPECT_EQ(Panels.Quick.cbbScreen->currentText(), "16:9");
  EXPECT_EQ(Panels.Quick.cbbVQuality->currentText(), QStringLiteral("高(输出文件大)"));
  EXPECT_EQ(Panels.Quick.cbbAQuality->currentText(), QStringLiteral("低(输出文件小)"));
  // The other selected job kept everything.
  const TMediaInfo& other = List.Job(0);
  EXPECT_EQ(other.OutExt, "mov");
  EXPECT_EQ(other.FrameSize, "320x240");
  EXPECT_EQ(other.Channels, "2");
  EXPECT_EQ(other.Volume, 100);
}

TEST_F(AllParams, ProfileWithoutVideoEntriesLeavesTheVideoSectionEmpty) {
  Pick({0}, Cat.Sound);
  for (QComboBox* cb : {V.cbbVCdec, V.cbbFrmSize, V.cbbBitrate, V.cbbFRate, V.cbbZoom, V.cbbScreen}) {
    EXPECT_FALSE(cb->isEnabled());
    EXPECT_EQ(cb->count(), 0);
  }
  EXPECT_TRUE(Au.cbbACdc->isEnabled());
  EXPECT_EQ(Au.cbbACdc->currentText(), "AAC");
  EXPECT_EQ(G.cbbExtName->currentText(), "m4a");
  // The next item with video entries gets the section back.
  Pick({1}, Cat.Movie);
  EXPECT_TRUE(V.cbbVCdec->isEnabled());
  EXPECT_EQ(V.cbbVCdec->count(), 2);
}

// Starting a conversion disables the lists without clearing them. Selecting an item then decides
// afresh from that job's own Converting flag: row 0 is converting and stays disabled, row 1 is not
// and is enabled even though another job is running.
TEST_F(AllParams, ListsStayDisabledFromConversionStartUntilTheCurrentItemChanges) {
  Pick({0, 1}, Cat.Movie);
  List.OnStartConversion();
  for (QComboBox* cb : AllLists()) EXPECT_FALSE(cb->isEnabled()) << cb->objectName().toStdString();
  EXPECT_EQ(V.cbbVCdec->currentText(), "MPEG-4");  // kept on show
  // Choose() reports failure on a disabled list, and the job keeps its 400K.
  EXPECT_FALSE(Choose(V.cbbBitrate, "1500K"));
  EXPECT_EQ(List.Job(1).VBitrate, "400K");

  List.Job(0).Converting = true;
  List.Select({0});
  for (QComboBox* cb : AllLists()) EXPECT_FALSE(cb->isEnabled());
  List.Select({1});
  for (QComboBox* cb : AllLists()) EXPECT_TRUE(cb->isEnabled()) << cb->objectName().toStdString();
}

TEST_F(AllParams, StripedBackground) {
  const QImage img = V.grab().toImage();
  // Also guards the coordinates below: on a scaled display the image would be taller and the
  // points would no longer match.
  ASSERT_EQ(img.height(), 170);
  struct Pixel {
    int x, y;
    QColor color;
  };
  // Bands are 28 pixels high and alternate from band0: y 0 to 27 is band0, 28 to 55 is band1, and
  // 168 / 28 = 6 is even, so band0 again. The line at x = 78 crosses the bands down to the last
  // row.
  const QColor band0(220, 233, 242), band1(245, 250, 255), line(198, 198, 198);
  // Points between the label column and the lists, clear of any text.
  for (const Pixel& p : {Pixel{90, 1, band0}, Pixel{90, 27, band0}, Pixel{90, 28, band1}, Pixel{90, 55, band1},
                         Pixel{90, 56, band0}, Pixel{90, 168, band0}, Pixel{1, 30, band1}, Pixel{206, 30, band1},
                         Pixel{78, 2, line}, Pixel{78, 30, line}, Pixel{78, 169, line}})
    EXPECT_EQ(img.pixelColor(p.x, p.y).rgb(), p.color.rgb()) << p.x << "," << p.y;
  // Beyond the bands the frame's own background shows.
  EXPECT_NE(img.pixelColor(0, 30).rgb(), band1.rgb());
  EXPECT_NE(img.pixelColor(210, 30).rgb(), band1.rgb());
  const QImage audio = Au.grab().toImage();
  EXPECT_EQ(audio.pixelColor(90, 1).rgb(), band0.rgb());
  EXPECT_EQ(audio.pixelColor(78, 130).rgb(), line.rgb());
}

TEST_F(AllParams, WheelOverAListScrollsInsteadOfChoosing) {
  Pick({0}, Cat.Movie);
  A.resize(234, 200);  // the sections no longer fit
  // Lets the layout settle, so that the scroll bar has a range before the wheel event arrives.
  QApplication::processEvents();
  const std::string before = List.Job(0).VBitrate;
  // -120 is one wheel notch downwards, which an ordinary combo box would take as a step to the
  // next entry.
  QWheelEvent wheel(QPointF(5, 5), V.cbbBitrate->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(V.cbbBitrate, &wheel);
  EXPECT_EQ(List.Job(0).VBitrate, before);
  EXPECT_EQ(V.cbbBitrate->currentText(), "400K");
  EXPECT_GT(A.scrlbxAPContent->verticalScrollBar()->value(), 0);
}

// Every profile of the shipped catalogue fills both panels, shows its defaults, and filling writes nothing back.
TEST_F(AllParams, EveryShippedProfileFillsBothPanels) {
  // Collects the fields a choice can write as strings, so that one comparison covers them all and
  // a failure prints the values.
  auto fields = [](const TMediaInfo& j) {
    return std::vector<std::string>{j.OutExt,   j.VCodec,  j.FrameSize,  j.VBitrate, j.Aspect,
                                    j.FrameRate, j.Zoom,   j.ACodec,     j.ABitrate, j.SampleRate,
                                    j.Channels,  std::to_string(j.Volume)};
  };
  int seen = 0;
  for (auto& category : Adapter.DataService->General->Categories) {
    for (auto& p : category.second->Profiles) {
      SCOPED_TRACE(p->FullName);
      ++seen;
      List.Row(0).Job = std::make_unique<TMediaInfo>();  // a fresh job keeps no entry of the profile before
      // The new job has lost what the fixture set up, so it gets a length of 60 s in microseconds.
      List.Job(0).SourceDuration = 60'000'000;
      Pick({0}, *p);
      const TMediaInfo& job = List.Job(0);
      const std::vector<std::string> before = fields(job);
      // Pick() has already filled the panels. Filling them once more after the snapshot shows that
      // setting the lists from code does not run the handlers that write to the job.
      Panels.Quick.FillControlData();
      A.FillSections();
      EXPECT_EQ(fields(job), before);

      EXPECT_EQ(G.cbbExtName->count(), static_cast<int>(p->ExtItems.size()));
      EXPECT_EQ(G.cbbExtName->currentText().toStdString(), p->DefaultExt);
      EXPECT_EQ(A.SectionShown(3), p->Metadata != nullptr);
      EXPECT_EQ(V.cbbVCdec->count(), static_cast<int>(p->VCodecs.size()));
      EXPECT_EQ(V.cbbVCdec->isEnabled(), !p->VCodecs.empty());
      EXPECT_EQ(Au.cbbACdc->count(), static_cast<int>(p->ACodecs.size()));
      // Null for a profile without video entries, where the checks on a default entry do not
      // apply.
      if (const TVideoCodc* v = job.VideoCodc) {
        EXPECT_EQ(V.cbbVCdec->currentText().toStdString(), v->Name);
        if (v->BitrateItems && !v->BitrateItems->empty()) {
          // The default shows as normal unless it sits at an end of the list.
          const int q = Panels.Quick.cbbVQuality->currentIndex();
          // Rules out -1, which a combo box returns when nothing is chosen.
          EXPECT_TRUE(q == 0 || q == 1 || q == 2) << q;
          EXPECT_EQ(V.cbbBitrate->currentText().toStdString(), v->Bitrate);
        }
        if (v->SizeItems) {
          EXPECT_EQ(Panels.Quick.cbbFrmSize->count(), static_cast<int>(v->SizeItems->size()));
        }
      }
      if (const TAudioCodc* a = job.AudioCodc) {
        EXPECT_EQ(Au.cbbACdc->currentText().toStdString(), a->Name);
        if (a->BitrateItems && !a->BitrateItems->empty()) {
          EXPECT_EQ(Au.cbbABitrate->currentText().toStdString(), a->Bitrate);
        }
      }
    }
  }
  // Without this an empty catalogue would pass, because the loops would check nothing.
  EXPECT_GT(seen, 10);
}

}  // namespace
