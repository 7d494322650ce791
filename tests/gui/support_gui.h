// Helpers of the widget tests: the program's main window with dialogs that never block, waiting on events.
#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMMain.h"

class TVidoeItemFrm;
class TVideoListFrm;

namespace guitest {

struct TShownMessage {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon;
};

// Replaces the program's dialogs while it lives; restores them afterwards.
class TDialogStub {
 public:
  TDialogStub();
  ~TDialogStub();
  std::vector<TShownMessage> Messages;
  std::vector<QString> Questions;
  bool ConfirmAnswer = true;
  QStringList FilesToOpen;
  QString FolderToChoose;
  std::vector<QString> OpenStarts;    // the folder each open dialog started in
  std::vector<QString> FolderStarts;  // the folder each folder browser started in
  std::vector<QUrl> OpenedUrls;
  bool OpenUrlAnswer = true;  // false: nothing on the desktop could open the address
  std::vector<TShownMessage> Notices;   // messages with an extra button (the end of a run)
  std::function<void()> NoticeButton;   // the last notice's extra button
  std::vector<QString> Errors;          // texts of the errors that must be acknowledged
  // The font dialog's answer: nothing cancels it; otherwise the font and colour chosen.
  std::function<bool(QFont& font, QColor& color)> FontAnswer;

 private:
  ui::TDialogs::TMessage SavedMessage;
  ui::TDialogs::TConfirm SavedConfirm;
  ui::TDialogs::TOpenFiles SavedOpenFiles;
  ui::TDialogs::TChooseFolder SavedChooseFolder;
  ui::TDialogs::TOpenUrl SavedOpenUrl;
  ui::TDialogs::TNotice SavedNotice;
  ui::TDialogs::TError SavedError;
  ui::TDialogs::TChooseFont SavedChooseFont;
};

// Processes events until done() holds or the limit passes; returns done().
bool WaitFor(const std::function<bool()>& done, int limitMs = 60000);

// The main window, shown (so its frames exist), writing into a fresh output folder.
std::unique_ptr<TMainApp> MakeMainApp(std::string* outputDir = nullptr);

// Adds files through the File menu's command, with the open dialog answered by the stub.
void AddFilesByCommand(TMainApp& app, TDialogStub& dialogs, const std::vector<std::string>& files);

// A press on the row's file name, with modifiers.
void ClickRow(TVidoeItemFrm* row, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The first profile of the first category (the iPad H.264 one).
profiles::TProfile* FirstProfile(TMainApp& app);

// The state texts of all rows, top to bottom.
std::vector<std::string> RowStates(TVideoListFrm& list);

// A video fixture long enough to stop midway (about 12 s of 640x360).
std::string LongVideo();

}  // namespace guitest

namespace guitest {
// In the open picker: the mouse over a category row, then a click on a profile row.
void PickInPicker(TMainApp& app, int categoryRow, int profileRow);
}  // namespace guitest
