// What the parameter-panel tests share: a small catalogue made in code, a stand-in for the item list (selection,
// current item, size estimates as the rows compute them), the wiring the main window does, and real choices made
// in the drop-down lists with the mouse.
#pragma once
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FRMAllParams.h"
#include "FRMQuickParams.h"
#include "SizeEstimate.h"
#include "UnitPfDataAdapter.h"

namespace paramtest {

using profiles::TAudioCodc;
using profiles::TMediaInfo;
using profiles::TProfile;
using profiles::TVideoCodc;

inline std::unique_ptr<TVideoCodc> Video(const std::string& name, const std::string& codec,
                                         const std::string& sizes, const std::string& bitrates,
                                         const std::string& defaultBitrate) {
  auto v = std::make_unique<TVideoCodc>();
  v->Name = name;
  v->Codec = codec;
  v->FillSizeList("Small,VGA,HD", sizes);
  v->FillBitrateList(bitrates);
  v->Bitrate = defaultBitrate;
  v->FillAspectList("Auto,4:3,16:9", "ignore_me,4:3,16:9");
  v->FillFrameRateList("Source,25,30", "ignore_me,25,30");
  v->FillZoomList("Letterbox,Crop", "letterbox,crop");
  const profiles::TTextList size = profiles::ReadCommaList(sizes);
  v->Size = size.empty() ? "" : size.front();
  v->Aspect = "4:3";
  v->FrameRate = "25";
  v->Zoom = "letterbox";
  return v;
}

inline std::unique_ptr<TAudioCodc> Audio(const std::string& name, const std::string& codec,
                                         const std::string& bitrates, const std::string& defaultBitrate) {
  auto a = std::make_unique<TAudioCodc>();
  a->Name = name;
  a->Codec = codec;
  a->FillBitrateList(bitrates);
  a->Bitrate = defaultBitrate;
  a->FillSampleRateList("22050,44100,48000");
  a->SampleRate = "44100";
  a->FillChannelsList("Mono,Stereo", "1,2");
  a->Channels = "2";
  return a;
}

// Profiles made for the tests. "Movie" offers two video and two audio entries and metadata; "OneRate" has
// one-entry bitrate lists; "Sound" has no video entries.
struct TCatalogue {
  TProfile Movie, OneRate, Sound;
  TCatalogue() {
    Movie.Name = "MP4";
    Movie.FullName = "Movie MP4";
    Movie.Desc = "For the big screen";
    Movie.FillExtList("mp4,mov,mkv");
    Movie.DefaultExt = "mov";
    Movie.VCodecs.push_back(Video("MPEG-4", "mpeg4", "320x240,640x480,1280x720", "200K,400K,1500K", "400K"));
    Movie.VCodecs.push_back(Video("H.264", "libx264", "480x360,960x540,1920x1080", "300K,600K,900K,1200K", "600K"));
    Movie.DefaultVCodec = "MPEG-4";
    Movie.ACodecs.push_back(Audio("AAC", "aac", "64K,128K,192K", "128K"));
    Movie.ACodecs.push_back(Audio("MP3", "libmp3lame", "96K,160K,256K,320K", "160K"));
    Movie.DefaultACodec = "AAC";
    Movie.Metadata = std::make_unique<profiles::TMetadata>();

    OneRate.Name = "One";
    OneRate.FullName = "One rate";
    OneRate.FillExtList("mp4");
    OneRate.DefaultExt = "mp4";
    OneRate.VCodecs.push_back(Video("Only", "mpeg4", "320x240,640x480,1280x720", "700K", "700K"));
    OneRate.DefaultVCodec = "Only";
    OneRate.ACodecs.push_back(Audio("Only", "aac", "96K", "96K"));
    OneRate.DefaultACodec = "Only";

    Sound.Name = "M4A";
    Sound.FullName = "Sound only";
    Sound.FillExtList("m4a,aac");
    Sound.DefaultExt = "m4a";
    Sound.ACodecs.push_back(Audio("AAC", "aac", "64K,128K,192K", "128K"));
    Sound.DefaultACodec = "AAC";
  }
};

// The item list as the panels see it: rows with jobs, a selection in selection order, the current item, and the
// estimates the rows compute when asked to refresh.
struct TItemList {
  struct TRow {
    std::unique_ptr<TMediaInfo> Job = std::make_unique<TMediaInfo>();
    const TVideoCodc* VEntry = nullptr;  // the entries found when the profile was applied
    const TAudioCodc* AEntry = nullptr;
    int64_t Estimate = -1;
    int Refreshes = 0;
  };
  profiles::TPfDataAdapter& Adapter;
  std::vector<TRow> Rows;
  std::vector<int> Selection;
  bool PopupForItem = false;

  TItemList(profiles::TPfDataAdapter& adapter, int count) : Adapter(adapter), Rows(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      Rows[static_cast<size_t>(i)].Job->ItemName = "item" + std::to_string(i);
      Rows[static_cast<size_t>(i)].Job->SourceDuration = 60'000'000;
    }
    Adapter.RegisterProfileListener(1, [this](TProfile* p) { ApplyToSelection(p); });
  }
  TMediaInfo& Job(int i) { return *Rows.at(static_cast<size_t>(i)).Job; }
  TRow& Row(int i) { return Rows.at(static_cast<size_t>(i)); }

  void Apply(int i, TProfile& p) {
    TRow& r = Row(i);
    profiles::ApplyProfile(*r.Job, p);
    r.VEntry = r.Job->VideoCodc;
    r.AEntry = r.Job->AudioCodc;
    Refresh(r);
  }
  void ApplyToSelection(TProfile* p) {
    if (!p) return;
    for (int i : Selection) {
      if (Job(i).Converting) break;
      Apply(i, *p);
    }
  }
  void Refresh(TRow& r) {
    r.Estimate = queue::EstimateOutputSize(*r.Job, r.VEntry, r.AEntry);
    ++r.Refreshes;
  }
  void RefreshSizeEstimates() {
    if (PopupForItem) {
      for (TRow& r : Rows)
        if (r.Job.get() == Adapter.CurrentItem) Refresh(r);
      return;
    }
    for (int i : Selection) Refresh(Row(i));
  }
  // Selects the given rows in order; the last becomes current, as a press on each with Ctrl would leave it.
  void Select(const std::vector<int>& rows) {
    Selection = rows;
    Adapter.SetCurrentItem(rows.empty() ? nullptr : &Job(rows.back()));
  }
  // What the item list does when a conversion starts.
  std::function<void()> OnStartConversion;
};

// The frames and their wiring, as the main window creates them.
struct TPanels {
  TQuickParamsFrm Quick;
  TAllParamsFrm All;
  // The quick panel's request for new estimates, for a test that puts its own in its place.
  QMetaObject::Connection QuickSizes;
  TPanels(profiles::TPfDataAdapter& adapter, TItemList& list) : Quick(adapter), All(adapter) {
    Quick.SelectedJobs = [&list] {
      std::vector<TMediaInfo*> jobs;
      for (int i : list.Selection) jobs.push_back(&list.Job(i));
      return jobs;
    };
    QuickSizes = QObject::connect(&Quick, &TQuickParamsFrm::sizeEstimatesChanged, &Quick,
                                  [&list] { list.RefreshSizeEstimates(); });
    QObject::connect(&Quick, &TQuickParamsFrm::videoSectionChanged, &All, &TAllParamsFrm::RefreshVideoSection);
    QObject::connect(&Quick, &TQuickParamsFrm::audioSectionChanged, &All, &TAllParamsFrm::RefreshAudioSection);
    QObject::connect(&All, &TAllParamsFrm::sizeEstimatesChanged, &All, [&list] { list.RefreshSizeEstimates(); });
    QObject::connect(&All, &TAllParamsFrm::quickParamsChanged, &Quick, &TQuickParamsFrm::FillControlData);
    list.OnStartConversion = [this] {
      Quick.ResetControlsState(true, false);
      All.SetSectionsState(false, false);
    };
    Quick.resize(236, 350);
    All.resize(234, 628);
    Quick.show();
    All.show();
  }
};

// Chooses an entry the way the user does: open the list and click the entry in its popup.
inline ::testing::AssertionResult Click(QComboBox* cb, int index) {
  if (!cb->isEnabled()) return ::testing::AssertionFailure() << cb->objectName().toStdString() << " is disabled";
  if (index < 0 || index >= cb->count())
    return ::testing::AssertionFailure() << cb->objectName().toStdString() << " has no entry " << index;
  QTest::mouseClick(cb, Qt::LeftButton);  // opens the popup
  QAbstractItemView* view = cb->view();
  if (!QTest::qWaitFor([view] { return view->isVisible(); }, 10000))
    return ::testing::AssertionFailure() << "the popup of " << cb->objectName().toStdString() << " did not open";
  const QModelIndex item = view->model()->index(index, cb->modelColumn(), view->rootIndex());
  view->scrollTo(item);
  const QPoint at = view->visualRect(item).center();
  // A hand moves across the popup before it settles on the entry; Qt ignores a release that follows the opening
  // press without a move.
  QWidget* port = view->viewport();
  QTest::mouseMove(port, QPoint(1, 1));
  QTest::mouseMove(port, QPoint(port->width() - 2, port->height() - 2));
  QTest::mouseMove(port, at);
  QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
  if (!QTest::qWaitFor([view] { return !view->isVisible(); }, 10000))
    return ::testing::AssertionFailure() << "the popup of " << cb->objectName().toStdString() << " stayed open";
  return ::testing::AssertionSuccess();
}

// Click, and the list shows the entry afterwards.
inline ::testing::AssertionResult Choose(QComboBox* cb, int index) {
  ::testing::AssertionResult clicked = Click(cb, index);
  if (!clicked) return clicked;
  if (cb->currentIndex() != index)
    return ::testing::AssertionFailure() << cb->objectName().toStdString() << " shows " << cb->currentIndex()
                                         << " instead of " << index;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Choose(QComboBox* cb, const QString& text) {
  const int index = cb->findText(text);
  if (index < 0) return ::testing::AssertionFailure() << "no entry " << text.toStdString();
  return Choose(cb, index);
}

inline QStringList Entries(const QComboBox* cb) {
  QStringList out;
  for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
  return out;
}

}  // namespace paramtest
