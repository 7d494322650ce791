// The window as a person sees it: empty, with items, converting, with the picker open. Every label's text fits
// its control (nothing clipped), and each state is saved as a picture in /tmp/zelvano_screens for a look.
// Mouse events go through the window system, as a person's would (hover and enter/leave included).
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include "FMFloatConvert.h"
#include "FRMCtrlPanel.h"
#include "FRMToolBar.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "Fixtures.h"
#include "VideoConverterApp.h"
#include "support_gui.h"

using namespace guitest;

namespace {

const QString kDir = "/tmp/zelvano_screens";

// The main window with the picker (a window of its own) drawn where it stands.
void Save(TMainApp& app, const QString& name) {
  QDir().mkpath(kDir);
  QPixmap shot = app.grab();
  if (app.FloatConvertForm && app.FloatConvertForm->isVisible()) {
    QPainter p(&shot);
    p.drawPixmap(app.FloatConvertForm->pos() - app.pos(), app.FloatConvertForm->grab());
  }
  EXPECT_TRUE(shot.save(kDir + "/" + name + ".png"));
  // On a real X display (xvfb-run with QT_QPA_PLATFORM=xcb) the whole screen is taken as well.
  if (QGuiApplication::platformName() == "xcb") {
    QTest::qWait(300);
    QProcess::execute("import", {"-window", "root", kDir + "/" + name + "_x11.png"});
  }
}

// Labels whose text needs more room than they have, named for the message.
std::vector<std::string> Clipped(QWidget* root) {
  std::vector<std::string> out;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().isEmpty() || !l->pixmap().isNull()) continue;
    const int need = l->fontMetrics().horizontalAdvance(l->text());
    if (need > l->contentsRect().width() || l->fontMetrics().height() > l->height() + 2)
      out.push_back(l->objectName().toStdString() + " '" + l->text().toStdString() + "' needs " +
                    std::to_string(need) + "x" + std::to_string(l->fontMetrics().height()) + ", has " +
                    std::to_string(l->width()) + "x" + std::to_string(l->height()));
  }
  return out;
}

}  // namespace

TEST(Screens, EveryStateRendersWithoutClippedTexts) {
  TDialogStub dialogs;
  // With the program's skin, as it starts.
  QFile skin(QDir::currentPath() + "/Skin/Snow Leopard.qss");
  ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
  qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  InstallChineseTexts();  // as the program starts
  auto app = MakeMainApp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  TVideoListFrm* list = app->VideoListFrm;
  Save(*app, "1_empty");
  EXPECT_EQ(Clipped(app.get()), std::vector<std::string>{});

  AddFilesByCommand(*app, dialogs, {fixtures::VideoWithSound(), fixtures::AudioOnly(), LongVideo(), fixtures::AviPal()});
  ASSERT_EQ(list->RowCount(), 4);
  ClickRow(list->Row(0));
  ClickRow(list->Row(2), Qt::ShiftModifier);
  QTest::mouseClick(app->CtrlPanelFrm->btnOpenCvtWnd, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app->FloatConvertForm));
  QListWidget* cats = app->FloatConvertForm->lstCatelog;
  WaitFor([&] { return cats->count() > 0 && cats->itemAt(cats->visualItemRect(cats->item(0)).center()); });
  QTest::mouseMove(cats->viewport(), cats->visualItemRect(cats->item(0)).center());
  QListWidget* pros = app->FloatConvertForm->lstProfiles;
  WaitFor([&] { return pros->count() > 1 && pros->itemAt(pros->visualItemRect(pros->item(1)).center()); });
  QTest::mouseMove(pros->viewport(), pros->visualItemRect(pros->item(1)).center());
  Save(*app, "3_picker");
  EXPECT_EQ(Clipped(app->FloatConvertForm), std::vector<std::string>{});
  PickInPicker(*app, 0, 0);
  Save(*app, "2_items");
  EXPECT_EQ(Clipped(app.get()), std::vector<std::string>{});

  app->actConvert->trigger();
  auto anyConverting = [&] {
    for (int i = 0; i < list->RowCount(); ++i)
      if (list->Row(i)->lblStatu->text().startsWith("转换中...") && list->Row(i)->sprgrsbrCvt->value() > 0) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(anyConverting));
  Save(*app, "4_converting");
  EXPECT_EQ(Clipped(app.get()), std::vector<std::string>{});
  EXPECT_FALSE(app->ToolBarFrm->spnlInfo->visibleRegion().isEmpty());  // the tips are not pushed off the bar
  // The menus with their keys.
  for (int m : {0, 1, 2}) {
    QMenu* menu = app->menuBar()->actions()[m]->menu();
    menu->popup(app->mapToGlobal(QPoint(10, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QDir().mkpath(kDir);
    EXPECT_TRUE(menu->grab().save(kDir + QString("/6_menu%1.png").arg(m)));
    menu->hide();
  }
  // The detailed parameters' column beside the others.
  app->actAllParams->trigger();
  Save(*app, "5_all_params");
  EXPECT_EQ(Clipped(app.get()), std::vector<std::string>{});
  app->actExit->trigger();
  qApp->setStyleSheet(QString());
}
