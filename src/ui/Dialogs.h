// The program's dialogs, reached through replaceable functions so that tests never block.
#pragma once
#include <QColor>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "FileDialogs.h"

namespace ui {

// The program's dialogs. Production shows the real ones; tests replace them.
struct TDialogs {
  // A message without a question. Does not block: the box is window-modal and deletes itself.
  using TMessage = std::function<void(QWidget* parent, const QString& caption, const QString& text,
                                      QMessageBox::Icon icon)>;
  // A question with Yes and No; true for Yes.
  using TConfirm = std::function<bool(QWidget* parent, const QString& caption, const QString& text)>;
  // Several existing files, the dialog opening in start; empty when cancelled.
  using TOpenFiles = std::function<QStringList(QWidget* parent, const QString& caption, const QString& start,
                                               const QString& filter)>;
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
    static TOpenFiles f = [](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
      QFileDialog d(parent, caption, start, filter);
      d.setFileMode(QFileDialog::ExistingFiles);
      UseProgramLocale(d);
      return d.exec() == QDialog::Accepted ? d.selectedFiles() : QStringList();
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
  // Opens a folder in the desktop's file manager; says so when the folder is missing or nothing could open it.
  static void OpenFolder(QWidget* parent, const QString& caption, const QString& dir, const QString& missingText) {
    if (!QFileInfo(dir).isDir()) {
      Message()(parent, caption, missingText, QMessageBox::Warning);
      return;
    }
    if (!OpenUrl()(QUrl::fromLocalFile(dir)))
      Message()(parent, caption, "无法打开这个文件夹 (没有可以打开文件夹的程序):\n" + dir, QMessageBox::Warning);
  }
  static TChooseFolder& ChooseFolder() {
    static TChooseFolder f = [](QWidget* parent, const QString& caption, const QString& start) {
      QFileDialog d(parent, caption, start);
      d.setFileMode(QFileDialog::Directory);
      d.setOption(QFileDialog::ShowDirsOnly);
      UseProgramLocale(d);
      return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
    };
    return f;
  }
  // An error the user must acknowledge before going on (a snapshot that could not be saved).
  using TError = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

  static TError& Error() {
    static TError f = [](QWidget* parent, const QString& caption, const QString& text) {
      QMessageBox::critical(parent, caption, text);
    };
    return f;
  }
  // A font and its colour, starting from the given ones; true when the user confirmed, with the choice in them.
  using TChooseFont = std::function<bool(QWidget* parent, QFont& font, QColor& color)>;

  static TChooseFont& ChooseFont() {
    static TChooseFont f = [](QWidget* parent, QFont& font, QColor& color) {
      bool ok = false;
      const QFont chosen = QFontDialog::getFont(&ok, font, parent, QStringLiteral("字体"));
      if (!ok) return false;
      font = chosen;
      // Qt's font dialog has no colour: the colour is asked for next; cancelling it keeps the colour.
      const QColor c = QColorDialog::getColor(color, parent, QStringLiteral("文字颜色"));
      if (c.isValid()) color = c;
      return true;
    };
    return f;
  }
};

}  // namespace ui
