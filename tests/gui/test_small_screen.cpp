// On a 1366 x 768 laptop screen (the offscreen platform is given that screen): the window stays wholly on it,
// with its close box reachable, when the detailed column is shown.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "support_gui.h"

using namespace guitest;

TEST(SmallScreen, DetailedColumnKeepsTheWindowOnTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->geometry().size(), QSize(1366, 768));
  const QRect area = screen->availableGeometry();
  TDialogStub dialogs;
  auto app = MakeMainApp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  struct TCase {
    const char* where;
    int left;  // of the frame; -1 leaves the window where the program put it
  };
  for (const TCase& c : {TCase{"as the program places it", -1}, TCase{"at the right edge", 1}}) {
    SCOPED_TRACE(c.where);
    if (c.left >= 0) app->move(area.right() + 1 - app->frameGeometry().width(), app->y());
    ASSERT_TRUE(WaitFor([&] { return area.contains(app->frameGeometry()); }));
    const int narrow = app->width();
    app->actAllParams->trigger();
    ASSERT_TRUE(app->panelParams->isVisible());
    EXPECT_GT(app->width(), narrow + 200);  // grown, not squeezed
    EXPECT_TRUE(WaitFor([&] { return area.contains(app->frameGeometry()); }, 5000))
        << app->frameGeometry().left() << ".." << app->frameGeometry().right();
    EXPECT_TRUE(area.contains(app->frameGeometry().topRight()));  // the close box's corner
    // On a real X display (xvfb-run with QT_QPA_PLATFORM=xcb) the screen is saved for a look.
    if (QGuiApplication::platformName() == "xcb" && c.left < 0) {
      QTest::qWait(300);
      QDir().mkpath("/tmp/zelvano_screens");
      QProcess::execute("import", {"-window", "root", "/tmp/zelvano_screens/small_screen_detailed_x11.png"});
    }
    app->actAllParams->trigger();
    EXPECT_EQ(app->width(), narrow);
  }
}
