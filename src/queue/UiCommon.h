// Small pieces shared by the frames and the shell: fonts as on a 96-DPI canvas, picture lists loaded from the
// program's Resource folder, and the dialogs, reached through replaceable functions so that tests never block.
#pragma once
#include "Icons.h"
#include <QDesktopServices>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QUrl>
#include <QWidget>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// Font sizes in points are meant for a 96-DPI canvas (18 points = 24 pixels), whatever the screen says.
inline int PointsToPixels(double points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

inline QFont PointFont(const QString& family, double points, bool bold = false) {
  QFont f(family);
  f.setPixelSize(PointsToPixels(points));
  f.setBold(bold);
  return f;
}

inline QFont PixelFont(const QString& family, int pixels, bool bold = false) {
  QFont f(family);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// Pictures <prefix>_<i> (.svg, else .png) from <appDir>Resource/. A missing picture is an empty pixmap: the control shows none.
class TImageList {
 public:
  TImageList() = default;
  TImageList(const std::string& appDir, const QString& prefix, int count) { Load(appDir, prefix, count); }
  void Load(const std::string& appDir, const QString& prefix, int count) {
    Images.clear();
    for (int i = 0; i < count; ++i)
      Images.emplace_back(icons::Picture(Q(appDir) + "Resource/" + prefix + "_" + QString::number(i)));
  }
  QPixmap Get(int index) const {
    return index >= 0 && index < static_cast<int>(Images.size()) ? Images[static_cast<size_t>(index)] : QPixmap();
  }
  int Count() const { return static_cast<int>(Images.size()); }

 private:
  std::vector<QPixmap> Images;
};

// Re-applies the style sheet after a dynamic property that the sheet selects on has changed.
inline void Repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

// The program's dialogs. Production shows the real ones; tests replace them.
struct TDialogs {
  // A message without a question. Does not block: the box is window-modal and deletes itself.
  using TMessage = std::function<void(QWidget* parent, const QString& caption, const QString& text,
                                      QMessageBox::Icon icon)>;
  // A question with Yes and No; true for Yes.
  using TConfirm = std::function<bool(QWidget* parent, const QString& caption, const QString& text)>;
  // Several existing files; empty when cancelled.
  using TOpenFiles = std::function<QStringList(QWidget* parent, const QString& caption, const QString& filter)>;
  // One folder; empty when cancelled.
  using TChooseFolder = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

  static TMessage& Message() {
    static TMessage f = [](QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon) {
      auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
    };
    return f;
  }
  static TConfirm& Confirm() {
    static TConfirm f = [](QWidget* parent, const QString& caption, const QString& text) {
      return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
             QMessageBox::Yes;
    };
    return f;
  }
  static TOpenFiles& OpenFiles() {
    static TOpenFiles f = [](QWidget* parent, const QString& caption, const QString& filter) {
      return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
    };
    return f;
  }
  // A message with one extra button beside OK (for instance "open the output folder"); the button runs
  // onButton. Does not block, like Message.
  using TNotice = std::function<void(QWidget* parent, const QString& caption, const QString& text,
                                     QMessageBox::Icon icon, const QString& buttonText,
                                     const std::function<void()>& onButton)>;

  static TNotice& Notice() {
    static TNotice f = [](QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
                          const QString& buttonText, const std::function<void()>& onButton) {
      auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
      box->setAttribute(Qt::WA_DeleteOnClose);
      if (!buttonText.isEmpty() && onButton) {
        QPushButton* extra = box->addButton(buttonText, QMessageBox::ActionRole);
        QObject::connect(extra, &QPushButton::clicked, box, [onButton] { onButton(); });
      }
      box->open();
    };
    return f;
  }
  // Hands an address (a web page, a folder as a file URL) to the desktop.
  using TOpenUrl = std::function<bool(const QUrl& url)>;

  static TOpenUrl& OpenUrl() {
    static TOpenUrl f = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return f;
  }
  static TChooseFolder& ChooseFolder() {
    static TChooseFolder f = [](QWidget* parent, const QString& caption, const QString& start) {
      return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    };
    return f;
  }
};

}  // namespace ui
