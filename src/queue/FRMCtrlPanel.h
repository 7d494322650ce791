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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPathError();

  profiles::TPfDataAdapter& Adapter;
  TMainActions& Main;
  bool Restoring = false;
};
