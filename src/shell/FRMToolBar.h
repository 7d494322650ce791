// The toolbar frame at the top of the main window: picture-only buttons bound to the main window's commands.
#pragma once
#include <QFrame>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

class TToolBarFrm : public QFrame {
  Q_OBJECT
 public:
  struct TCommands {
    QAction* actAddFile = nullptr;
    QMenu* pmMainFile = nullptr;
    QAction* actRmvItem = nullptr;
    QMenu* pmMainRmv = nullptr;
    QAction* actClip = nullptr;
    QAction* actConvert = nullptr;
    QAction* actCvtPause = nullptr;
    QAction* actCvtStop = nullptr;
  };
  TToolBarFrm(QWidget* parent, const TCommands& commands);

  QToolBar* stlbrOpps = nullptr;
  QToolButton* tbtnAddFile = nullptr;
  QToolButton* tbtnRmvFile = nullptr;
  QToolButton* tbtnClip = nullptr;
  QToolButton* tbtnConvert = nullptr;
  QToolButton* tbtnPause = nullptr;
  QToolButton* tbtnStop = nullptr;
  QFrame* spnlInfo = nullptr;
  QLabel* lblTipInfo = nullptr;
  QLabel* lblTipInfo1 = nullptr;
};
