// The profile picker: a borderless pop-up with the categories on the left and the profiles of the category under
// the mouse on the right. A click on a profile hands it to the adapter as the current profile.
#pragma once
#include <QFontMetrics>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

#include "UiCommon.h"

class QListWidget;
class QPushButton;
class QTimer;
class QLabel;

namespace profiles {
class TPfDataAdapter;
class TProfile;
}

class TFloatConvertForm : public QWidget {
  Q_OBJECT
 public:
  TFloatConvertForm(QWidget* owner, profiles::TPfDataAdapter& adapter);

  // Places the picker (at the given screen point for one item, else above the profile-name box) and shows it.
  void Popup(bool forItem, int left, int top, QWidget* profileBox);
  // The top-left corner at which a window of this size, wanted at this point, lies wholly inside the screen's
  // area (moved up or left as needed, never beyond the area's top-left corner).
  static QPoint PlaceOnScreen(const QPoint& wanted, const QSize& size, const QRect& area);

  // A description wider than maxWidth in the given metrics becomes its longest beginning of at most maxUnits
  // units (a double-byte character two, any other one) followed by "..".
  static QString CutDescription(const QString& desc, const QFontMetrics& metrics, int maxWidth = 450,
                                int maxUnits = 48);

  void lstCatelogMouseAt(const QPoint& pos);
  void lstProfilesMouseMove(const QPoint& pos);
  void lstProfilesClick();
  void FillProfiles(const std::string& categoryName);
  void tmrScrollUPTimer();
  void tmrSrollDownTimer();

  const QString& LastCategoryText() const { return CategoryText; }
  const QString& LastProfileText() const { return ProfileText; }
  const ui::TPictureList& CategoryIcons() const { return slphmglstFCvt; }
  const QPixmap& ProfilePicture() const { return Mp4Picture; }

  QWidget* scrlbxCatelog = nullptr;
  QLabel* spnlCattitle = nullptr;
  QListWidget* lstCatelog = nullptr;
  QWidget* scrlbxProList = nullptr;
  QPushButton* btnScrollUP = nullptr;
  QPushButton* btnScrollDown = nullptr;
  QListWidget* lstProfiles = nullptr;
  QTimer* tmrScrollUP = nullptr;
  QTimer* tmrSrollDown = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Esc, or a press outside the picker, closes it; the closing key or click goes no further.
  bool Dismissing(QObject* watched, QEvent* event);
  void LoadCategories();
  void SelectRow(int row);

  profiles::TPfDataAdapter& Adapter;
  ui::TPictureList slphmglstFCvt;
  QPixmap Mp4Picture;
  QString CategoryText;  // last category entry chosen
  QString ProfileText;   // last profile entry highlighted
  bool SwallowRelease = false;  // the release of the press that closed the picker
  bool SwallowEscape = false;   // the key press of the Esc that closed it
};
