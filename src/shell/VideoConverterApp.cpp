#include "VideoConverterApp.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <memory>
#include <random>

#include "FMLoad.h"
#include "FMMain.h"
#include "UnitPfDataService.h"
#include "UnitTools.h"

void InstallFontSubstitutions() {
  const QString cjkSans = "Noto Sans CJK SC";
  const QString cjkSerif = "Noto Serif CJK SC";
  const QString latin = "DejaVu Sans";
  QFont::insertSubstitutions("宋体", {cjkSans, cjkSerif, latin});
  QFont::insertSubstitutions("微软雅黑", {cjkSans, latin});
  QFont::insertSubstitutions("Microsoft Sans Serif", {latin, cjkSans});
  QFont::insertSubstitutions("Tahoma", {latin, cjkSans});
}

void InstallChineseTexts() {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  static bool installed = false;
  if (installed) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(chinese, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    installed = true;
  } else {
    delete translator;
  }
}

void KeepNoSettings() {
  // A folder that can never be created: whatever a Qt dialog saves is dropped.
  for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(f, QSettings::UserScope, "/dev/null/nosettings");
    QSettings::setPath(f, QSettings::SystemScope, "/dev/null/nosettings");
  }
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

namespace {

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void ApplySkin() {
  // The skin folder is under the working directory; a missing skin leaves the default look.
  QFile skin(QDir::currentPath() + "/Skin/Snow Leopard.qss");
  if (skin.open(QIODevice::ReadOnly | QIODevice::Text)) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

}  // namespace

int RunVideoConverter(int argc, char** argv) {
  // 1. the application
  QApplication app(argc, argv);
  QApplication::setApplicationName("ZelvanoiPad视频转换器");
  QApplication::setApplicationVersion("1.2.1");
  InstallFontSubstitutions();
  InstallChineseTexts();
  KeepNoSettings();
  // The program reads its catalogue, skin and pictures from its working folder. Started from elsewhere (a file
  // manager, a shell in another folder), it works from the folder it was installed in instead.
  if (!QFileInfo::exists("Profile/general.xml") &&
      QFileInfo::exists(QCoreApplication::applicationDirPath() + "/Profile/general.xml"))
    QDir::setCurrent(QCoreApplication::applicationDirPath());

  // 2. the splash window, painted at once
  TLoadFm splash(QDir::currentPath() + "/");
  splash.ShowNow();

  // 3. the main window; its creation reads the catalogue
  std::unique_ptr<TMainApp> mainApp;
  try {
    mainApp = std::make_unique<TMainApp>();
  } catch (const std::exception& e) {
    splash.close();
    QMessageBox::critical(nullptr, QApplication::applicationName(),
                          QString("无法读取转换方案目录, 程序将退出.\n\n%1").arg(QString::fromUtf8(e.what())));
    return 1;
  }

  // 4. the skin
  ApplySkin();
  // 5. and 6. the splash stays a second, then fades out over another
  Wait(1000);
  splash.FadeOut(1000);

  // 7. the event loop; the first showing creates the frames
  mainApp->show();
  const int code = app.exec();
  mainApp.reset();
  return code;
}
