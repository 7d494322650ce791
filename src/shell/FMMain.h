// The main window: toolbar, menus and commands, the panels that hold the frames, the enabling rules and the
// guard on closing. Every command becomes a call on the item list or on one of the windows it shows.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "MainActions.h"
#include "RunReport.h"
#include "UiCommon.h"

class QMenu;
class QSplitter;
class TCtrlPanelFrm;
class TFloatConvertForm;
class TItmDetailFM;
class TQtDispatcher;
class TQuickParamsFrm;
class TPlayControlFrm;
class TAllParamsFrm;
class TToolBarFrm;
class TVideoListFrm;

namespace profiles {
class TPfDataAdapter;
class TPFTools;
class TMediaInfo;
class TProfile;
}

// Addresses of the help menu's pages.
namespace weblinks {
inline const char* const kHelpOnline = "https://www.zelvano.com/ipad-video-converter/guide.html";
inline const char* const kContactUs = "https://www.zelvano.com/contact.html";
}

class TMainApp : public QMainWindow, public TMainActions {
  Q_OBJECT
 public:
  static const char* const kCaption;

  // Creates the adapter, which loads the catalogue: throws profiles::ECatalogueError when it cannot be read.
  TMainApp();
  ~TMainApp() override;

  // Listeners of the adapter: current item slot 0, profile slot 3.
  void CurrentItemChanged(profiles::TMediaInfo* job);
  void CurrentProfileChanged(profiles::TProfile* profile);

  void actAddFileExecute();
  void actAddDicExecute();
  void actRmvItemExecute();
  void actClearAllExecute();
  void actItemPropertyExecute();
  void actSelectAllExecute();
  void actUnSelectExecute();
  void actConvertExecute();
  void actCvtPauseExecute();
  void actCvtStopExecute();
  void actClipExecute();
  void actPopupCvtWndExecute();
  void actExitExecute();
  void actHelpOnlineExecute();
  void actContactUsExecute();
  void actAboutUsExecute();
  void actMoveUpExecute();
  void actMoveDownExecute();
  void actPlayPauseExecute();
  void KeepOnScreen();
  void actAllParamsExecute(bool shown);

  // What the item list reports: the end of a run, the whole run's progress, the files an add could not open.
  void RunFinished(const TRunReport& report);
  void RunProgress(int percent);
  void AddFailed(const std::vector<TAddFailure>& failed);
  // Files and folders dropped on the item list, added as the add commands add them.
  void DropPaths(const QStringList& paths);

  // The open dialog's filter in Qt's form.
  static QString DialogFilter();
  bool Converting() const;

  profiles::TPfDataAdapter& Adapter() { return *PfDataAdapter; }
  profiles::TPFTools& Tools() { return *PFTools; }

  // Remaining actions (those the frames use are in TMainActions).
  QAction* actAddFile = nullptr;
  QAction* actAddDic = nullptr;
  QAction* actSelectAll = nullptr;
  QAction* actUnSelect = nullptr;
  QAction* actExit = nullptr;
  QAction* actHelpOnline = nullptr;
  QAction* actContactUs = nullptr;
  QAction* actAboutUs = nullptr;
  QAction* actMoveUp = nullptr;     // the current item one place up (Up)
  QAction* actMoveDown = nullptr;   // and down (Down)
  QAction* actPlayPause = nullptr;  // the preview plays or pauses (Space)
  QAction* actAllParams = nullptr;  // shows or hides the detailed parameters' column (checkable)

  QMenu* pmMainFile = nullptr;
  QMenu* pmMainRmv = nullptr;
  ui::TPictureList slphmglstMain43;
  ui::TPictureList slphmglstControl16_d;
  ui::TPictureList slphmglstMain64;

  QWidget* panelContent = nullptr;
  QWidget* panelLeft = nullptr;
  QWidget* panelPlay = nullptr;
  QWidget* panelParams = nullptr;
  QSplitter* Splitter = nullptr;  // its handles are spltr1 and spltr2

  // The window owns its frames; a frame that has gone reads as none.
  QPointer<TToolBarFrm> ToolBarFrm;
  TVideoListFrm* VideoListFrm = nullptr;
  QPointer<TCtrlPanelFrm> CtrlPanelFrm;
  QPointer<TQuickParamsFrm> QuickParamsFrm;
  QPointer<TPlayControlFrm> PlayControlFrm;
  QPointer<TAllParamsFrm> AllParamsFrm;
  QPointer<TFloatConvertForm> FloatConvertForm;
  QPointer<TItmDetailFM> ItmDetailFM;

 signals:
  // The preview's player: released (false) before the effects editor opens its own and when the window
  // closes, re-created (true) after the editor has closed.
  void enablePlayerRequested(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateFrames();
  // The seams between the frames, which never hold each other.
  void ConnectFrames();
  // Modal: returns when the editor has closed.
  void ShowEffectsEditor();
  void SetActionImage(QAction* action, int index);
  void AddFilesToList(const std::vector<std::string>& names);
  void TearDown();
  void CloseAfterStop();
  // The commands that would change the current item follow whether it converts.
  void RefreshItemCommands();
  void SetClientWidth(int width);
  bool HandleDrop(QEvent* event);

  std::unique_ptr<TQtDispatcher> Dispatcher;  // first in, last out: everything that posts events goes before it
  std::unique_ptr<profiles::TPfDataAdapter> PfDataAdapter;
  std::unique_ptr<profiles::TPFTools> PFTools;
  QString dlgOpenMainFilter;
  bool FramesCreated = false;
  bool ExitRequested = false;
  bool ClosePending = false;  // a close asked for while the item list's stop waited
  bool TornDown = false;
};
