// A small tool window with the media information text of one item.
#pragma once
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
namespace profiles {
class TMediaInfo;
}

class TItmDetailFM : public QWidget {
  Q_OBJECT
 public:
  explicit TItmDetailFM(QWidget* owner);
  // An empty text shows "No Datas"; any other replaces what was shown.
  void ShowInfo(const QString& text);
  // Shows the window without blocking its owner; centred on the owner the first time.
  void ShowNonModal();
  // The tracks of job, whose sound tracks to keep and which subtitle track to draw into the picture; nullptr hides
  // the choices. The job is the current item's and must stay so while shown.
  void ShowTracks(profiles::TMediaInfo* job);
  // The current item changed: the choices of another job are hidden; those of this one are shown anew (enabled
  // only while it is not converting).
  void CurrentItemChanged(profiles::TMediaInfo* job);

  QPlainTextEdit* mmoMdInfo = nullptr;
  QWidget* spnlTracks = nullptr;
  std::vector<QCheckBox*> chkAudio;  // one per sound track, in stream order
  QComboBox* cbbBurnSub = nullptr;   // "不烧录", then every subtitle track (text or pictures)

 protected:
  // Esc closes the window, before the main window's Esc (which deselects the rows) can take it.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Placed = false;
  profiles::TMediaInfo* Job = nullptr;
  std::vector<int> AudioNumbers, SubNumbers;  // the stream numbers behind the boxes and the list's entries
  void chkAudioClick();
  void cbbBurnSubChange(int index);
};
