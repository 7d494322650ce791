// One row of the item list: a source file, what its probe found, its job, its progress and state, its buttons.
#pragma once
#include <QFrame>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "EntyMediaInfo.h"
#include "ItemState.h"
#include "MainActions.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace queue {
struct TItemProbe;
}
namespace profiles {
class TPfDataAdapter;
}

class TVidoeItemFrm : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kRowWidth = 730;
  static constexpr int kRowHeight = 52;

  // itemName is the row's key and component name, chosen by the item list.
  TVidoeItemFrm(QWidget* parent, const std::string& itemName, profiles::TPfDataAdapter& adapter, TMainActions& main);
  ~TVidoeItemFrm() override;

  // Takes what the probe of its file found (source fields, the thumbnail at its drawn size, log lines).
  void Probe(queue::TItemProbe& probe);
  void ApplyProfile(profiles::TProfile& profile);
  void RefreshSizeEstimate();
  // The state text, the gauge (percent while converting), the profile picture and the job's flags.
  void SetState(TItemState state, int percent = 0);
  // The time left shown in the gauge beside the percent; negative shows the percent alone.
  void SetTimeLeft(int64_t seconds);
  void SetLook(bool selected);
  // The effects button: image 6 "查看特效" with effects, image 7 "编辑特效" without.
  void SetHasEffects(bool hasEffects);

  profiles::TMediaInfo& MediaInfo() { return *Info; }
  const std::string& ItemName() const { return Info->ItemName; }
  bool Selected() const { return IsSelected; }
  // The first picture as the row draws it (the thumbnail's size); null without one.
  const QImage& Thumbnail() const { return ThumbBitmap; }
  // The size of the thumbnail picture, the box the probe fits the first picture into.
  static constexpr int kThumbWidth = 62;
  static constexpr int kThumbHeight = 41;

  // Aspect fit of a w x h picture into target, centred; the margin rounded to nearest, halves to even.
  static QRect FitRect(int w, int h, const QRect& target);

 signals:
  // The row's press and buttons, answered by the item list; the list sets the row's look on a press.
  void pressed(TVidoeItemFrm* row, Qt::KeyboardModifiers mods);
  void moveUpRequested(TVidoeItemFrm* row);
  void moveDownRequested(TVidoeItemFrm* row);
  void removeRequested(TVidoeItemFrm* row);

 public:

  // Controls, named as in the form.
  QFrame* spnlVideoItem = nullptr;
  QToolButton* btnPopupEffect = nullptr;
  QFrame* spnlImgBorder = nullptr;
  QLabel* imgSlit = nullptr;
  QLabel* lblSourceName = nullptr;
  QProgressBar* sprgrsbrCvt = nullptr;
  QLabel* lblExt = nullptr;
  QLabel* lblLength = nullptr;
  QLabel* imgProfile = nullptr;
  QLabel* lblProfileName = nullptr;
  QLabel* lblSize_C = nullptr;
  QLabel* lblStatu = nullptr;
  QToolButton* btnUp = nullptr;
  QToolButton* btnDown = nullptr;
  QToolButton* btnDel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowEnded(const char* text);
  void DrawThumbnail(const QRect& place);
  void Pressed(Qt::KeyboardModifiers mods);
  void imgProfileClick();
  void imgSlitClick();
  void btnPopupEffectClick();

  profiles::TPfDataAdapter& Adapter;
  TMainActions& Main;
  std::unique_ptr<profiles::TMediaInfo> Info;
  QImage ThumbBitmap;
  profiles::TVideoCodc* VideoEntry = nullptr;
  profiles::TAudioCodc* AudioEntry = nullptr;
  bool IsSelected = false;
};
