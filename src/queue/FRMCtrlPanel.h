// The control panel below the item list: the picked profile's name, the output folder and the operation log.
#pragma once
#include <QFrame>
#include <string>

#include "EntyMediaInfo.h"
#include "MainActions.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace profiles {
class TPfDataAdapter;
}

class TCtrlPanelFrm : public QFrame {
  Q_OBJECT
 public:
  TCtrlPanelFrm(QWidget* parent, profiles::TPfDataAdapter& adapter, TMainActions& main);
  ~TCtrlPanelFrm() override;

  // Profile listener slot 0, current-item listener slot 2.
  void CurrentProfileChanged(profiles::TProfile* profile);
  void CurrentItemChanged(profiles::TMediaInfo* item);
  // The operation log, reached through the adapter.
  void AppendLogLine(const std::string& text);
  void SetLogText(const std::string& text);

  void edtProfileNameMouseDown();
  void btnOpenCvtWndClick();
  // The check of the folder box, run when its editing ends (Enter, leaving the box) and after the browser.
  void edtOutputBroChange(const QString& text);
  void btnOutputOpenClick();
  void edtOutputBroBrowse();

  QFrame* panelCPMain = nullptr;
  QLabel* lblProfileTitle = nullptr;
  QLineEdit* edtProfileName = nullptr;
  QToolButton* btnOpenCvtWnd = nullptr;
  QLabel* lblOutputTitle = nullptr;
  QLineEdit* edtOutputBro = nullptr;
  QToolButton* btnOutputOpen = nullptr;
  QPlainTextEdit* mmoLog = nullptr;

  // Whether a log line is shown: our own lines, and the libraries' warnings and errors; not the libraries'
  // informational chatter (the encoders' statistics), which comes as "#thread.level: [name @ 0x...] text".
  static bool ShowsInLog(const std::string& line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPathError();
  void ShowFolderMessage(const QString& text);
  void RestoreOutputDir();

  profiles::TPfDataAdapter& Adapter;
  TMainActions& Main;
  bool Checking = false;  // a question or message of the check is open; the box's focus loss is not a new edit
};
