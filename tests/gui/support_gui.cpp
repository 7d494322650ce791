// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include "support_gui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "UnitPfDataAdapter.h"
#include "VideoConverterApp.h"

namespace guitest {

// The current handlers are saved in the initialisers, before the body overwrites them. The
// replacements capture this, so the stub has to outlive every dialog call made through them;
// nested stubs must end in reverse order for the right handlers to come back.
TDialogStub::TDialogStub()
    : SavedMessage(ui::TDialogs::Message()),
      SavedConfirm(ui::TDialogs::Confirm()),
      SavedOpenFiles(ui::TDialogs::OpenFiles()),
      SavedChooseFolder(ui::TDialogs::ChooseFolder()),
      SavedOpenUrl(ui::TDialogs::OpenUrl()),
      SavedNotice(ui::TDialogs::Notice()),
      SavedError(ui::TDialogs::Error()),
      SavedChooseFont(ui::TDialogs::ChooseFont()) {
  ui::TDialogs::Error() = [this](QWidget*, const QString&, const QString& text) { Errors.push_back(text); };
  ui::TDialogs::ChooseFont() = [this](QWidget*, QFont& font, QColor& color) {
    // The check comes first because calling an empty std::function throws; without an answer the
    // result is false.
    return FontAnswer && FontAnswer(font, color);
  };
  ui::TDialogs::Notice() = [this](QWidget*, const QString& caption, const QString& text, QMessageBox::Icon icon,
                                  const QString&, const std::function<void()>& onButton) {
    Notices.push_back({caption, text, icon});
    // The action is kept, not run: a test presses the button by calling NoticeButton, which holds
    // only the latest notice's action.
    NoticeButton = onButton;
  };
  ui::TDialogs::Message() = [this](QWidget*, const QString& caption, const QString& text, QMessageBox::Icon icon) {
    Messages.push_back({caption, text, icon});
  };
  ui::TDialogs::Confirm() = [this](QWidget*, const QString&, const QString& text) {
    Questions.push_back(text);
    // The answer is read at the time of the question, so a test can refuse one question and accept
    // the next with the same stub.
    return ConfirmAnswer;
  };
  ui::TDialogs::OpenFiles() = [this](QWidget*, const QString&, const QString& start, const QString&) {
    OpenStarts.push_back(start);
    return FilesToOpen;
  };
  ui::TDialogs::ChooseFolder() = [this](QWidget*, const QString&, const QString& start) {
    FolderStarts.push_back(start);
    return FolderToChoose;
  };
  ui::TDialogs::OpenUrl() = [this](const QUrl& url) {
    OpenedUrls.push_back(url);
    return OpenUrlAnswer;
  };
}

TDialogStub::~TDialogStub() {
  ui::TDialogs::Message() = SavedMessage;
  ui::TDialogs::Confirm() = SavedConfirm;
  ui::TDialogs::OpenFiles() = SavedOpenFiles;
  ui::TDialogs::ChooseFolder() = SavedChooseFolder;
  ui::TDialogs::OpenUrl() = SavedOpenUrl;
  ui::TDialogs::Notice() = SavedNotice;
  ui::TDialogs::Error() = SavedError;
  ui::TDialogs::ChooseFont() = SavedChooseFont;
}

// Call it on the UI thread, because it runs the event loop itself and done() may depend on queued
// signals. The limit is checked between rounds, so a slow event handler can stretch the wait
// beyond it.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // One last check after the limit, as the events just processed may have met the condition.
    if (t.elapsed() > limitMs) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Gives worker threads some time while events are still handled, instead of spinning.
    QTest::qWait(10);
  }
  return true;
}

// The caller owns the window. Font substitutions are installed once per process, before the first
// window is built, however many windows the tests make.
std::unique_ptr<TMainApp> MakeMainApp(std::string* outputDir) {
  static bool fonts = false;
  if (!fonts) {
    fonts = true;
    InstallFontSubstitutions();
  }
  auto app = std::make_unique<TMainApp>();
  const std::string dir = fixtures::TempDir("gui_out");
  app->Adapter().OutputDir = dir;  // before the control panel shows it
  app->show();
  if (outputDir) *outputDir = dir;
  return app;
}

void AddFilesByCommand(TMainApp& app, TDialogStub& dialogs, const std::vector<std::string>& files) {
  // Without this, files from an earlier call would be offered again. The stub must still be
  // installed when the action fires, since the open dialog's handler reads this list.
  dialogs.FilesToOpen.clear();
  for (const std::string& f : files) dialogs.FilesToOpen << QString::fromStdString(f);
  app.actAddFile->trigger();
}

// The point is relative to the label and close to its corner, so a short label is still hit.
void ClickRow(TVidoeItemFrm* row, Qt::KeyboardModifiers mods) {
  QTest::mouseClick(row->lblSourceName, Qt::LeftButton, mods, QPoint(5, 5));
}

// Gives nullptr when there is no category or the first one is empty; later categories are not
// searched. The pointer is borrowed from the adapter's data and must not be deleted.
profiles::TProfile* FirstProfile(TMainApp& app) {
  auto& cats = app.Adapter().DataService->General->Categories;
  if (cats.empty() || cats.front().second->Profiles.empty()) return nullptr;
  return cats.front().second->Profiles.front().get();
}

std::vector<std::string> RowStates(TVideoListFrm& list) {
  std::vector<std::string> states;
  for (int i = 0; i < list.RowCount(); ++i) states.push_back(list.Row(i)->lblStatu->text().toStdString());
  return states;
}

// At 25 pictures a second, 12 seconds make 300 pictures. The file is cached, so only a run that
// finds it missing pays for the encoding.
std::string LongVideo() {
  return fixtures::Make("gui_long.mp4",
                        "-f lavfi -i testsrc=size=640x360:rate=25:duration=12 -f lavfi -i sine=frequency=440:duration=12 "
                        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

}  // namespace guitest

#include <QListWidget>

#include "FMFloatConvert.h"

namespace guitest {

// Returns without a click when the picker is hidden, not exposed in time or short of profile rows,
// so callers have to check the outcome themselves.
void PickInPicker(TMainApp& app, int categoryRow, int profileRow) {
  TFloatConvertForm* picker = app.FloatConvertForm;
  if (!picker || !picker->isVisible()) return;
  QListWidget* cats = picker->lstCatelog;
  // The lists lay out their items in a later event.
  if (!QTest::qWaitForWindowExposed(picker)) return;
  // The count is tested first because item() gives null for a row that does not exist yet. Once
  // itemAt finds something at the row's centre, the layout is done and the mouse position is
  // meaningful.
  WaitFor([&] { return cats->count() > categoryRow && cats->itemAt(cats->visualItemRect(cats->item(categoryRow)).center()); });
  QTest::mouseMove(cats->viewport(), cats->visualItemRect(cats->item(categoryRow)).center());
  // The profile list is examined only after the mouse has moved over the category, so the row
  // number refers to what the picker shows for that hover.
  QListWidget* pros = picker->lstProfiles;
  if (profileRow >= pros->count()) return;
  WaitFor([&] { return pros->itemAt(pros->visualItemRect(pros->item(profileRow)).center()) != nullptr; });
  const QPoint at = pros->visualItemRect(pros->item(profileRow)).center();
  // The pointer reaches the row before the press, so the picker sees the hover and then the click
  // at the same point.
  QTest::mouseMove(pros->viewport(), at);
  QTest::mouseClick(pros->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace guitest
