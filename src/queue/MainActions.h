// What the frames of the queue may use of the main window: its commands, the fields that tell the profile picker
// and the detail window where and what to show, and the picture list the rows and the control panel draw from.
// The main window is one of these; tests make their own.
#pragma once
#include <QAction>
#include <string>

#include "UiCommon.h"

class TMainActions {
 public:
  virtual ~TMainActions() = default;

  bool PopupForItem = false;  // the picker was last asked for by one row's profile picture
  int PopupLeft = 0;          // screen position of the picker when PopupForItem
  int PopupTop = 0;
  std::string ItemInfoText;   // information text of the row whose thumbnail was clicked last

  QAction* actPopupCvtWnd = nullptr;
  QAction* actItemProperty = nullptr;
  QAction* actClip = nullptr;
  QAction* actConvert = nullptr;
  QAction* actCvtPause = nullptr;
  QAction* actCvtStop = nullptr;
  QAction* actRmvItem = nullptr;
  QAction* actClearAll = nullptr;

  ui::TPictureList slphmglstMain16;  // 16x16 pictures of the rows' and the control panel's buttons

  // A command executed from a frame runs only while it is enabled (QAction::trigger checks that too).
  static void Execute(QAction* action) {
    if (action && action->isEnabled()) action->trigger();
  }
  static void SetEnabled(QAction* action, bool enabled) {
    if (action) action->setEnabled(enabled);
  }
};
