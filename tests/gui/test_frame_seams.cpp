// The seams between the main window's frames end with either side: a frame destroyed before its peer leaves
// no call behind, and the window closes cleanly without it.
#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "FRMAllParams.h"
#include "FRMCtrlPanel.h"
#include "FRMPlayControl.h"
#include "FRMQuickParams.h"
#include "UnitPfDataAdapter.h"
#include "support_gui.h"

using namespace guitest;

namespace {

TEST(FrameSeams, PreviewGoneBeforeTheWindowAsksForItsPlayer) {
  TDialogStub dialogs;
  auto app = MakeMainApp();
  ASSERT_TRUE(app->PlayControlFrm);
  delete app->PlayControlFrm.data();
  EXPECT_TRUE(app->PlayControlFrm.isNull());
  emit app->enablePlayerRequested(false);
  emit app->enablePlayerRequested(true);
  app->actPlayPause->trigger();  // the key that reaches the preview's buttons
  app->close();
  EXPECT_TRUE(dialogs.Errors.empty());
}

struct TPeerCase {
  const char* gone;
  std::function<QWidget*(TMainApp&)> frame;
  std::function<void(TMainApp&)> fire;  // the peer's signals that led to the gone frame
};

TEST(FrameSeams, PanelGoneBeforeItsPeersSignal) {
  const TPeerCase cases[] = {
      {"detailed parameters", [](TMainApp& a) -> QWidget* { return a.AllParamsFrm; },
       [](TMainApp& a) {
         emit a.QuickParamsFrm->videoSectionChanged();
         emit a.QuickParamsFrm->audioSectionChanged();
         emit a.QuickParamsFrm->sizeEstimatesChanged();
       }},
      {"quick parameters", [](TMainApp& a) -> QWidget* { return a.QuickParamsFrm; },
       [](TMainApp& a) {
         emit a.AllParamsFrm->quickParamsChanged();
         emit a.AllParamsFrm->sizeEstimatesChanged();
       }},
      {"control panel", [](TMainApp& a) -> QWidget* { return a.CtrlPanelFrm; },
       [](TMainApp& a) {
         a.Adapter().SetCurrentProfile(FirstProfile(a));
         a.Adapter().AddLogLine("a line with no log to show it");
       }},
  };
  for (const TPeerCase& c : cases) {
    SCOPED_TRACE(c.gone);
    TDialogStub dialogs;
    auto app = MakeMainApp();
    QPointer<QWidget> frame = c.frame(*app);
    ASSERT_TRUE(frame);
    delete frame.data();
    EXPECT_EQ(c.frame(*app), nullptr);
    c.fire(*app);
    // The adapter's listeners of the gone frame are gone with it too.
    app->Adapter().SetCurrentItem(nullptr);
    app->Adapter().SetCurrentProfile(FirstProfile(*app));
    app->close();
  }
}

}  // namespace
