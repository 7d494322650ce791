// A small tool window with the media information text of one item.
#pragma once
#include <QWidget>

class QPlainTextEdit;

class TItmDetailFM : public QWidget {
  Q_OBJECT
 public:
  explicit TItmDetailFM(QWidget* owner);
  // An empty text shows "No Datas"; any other replaces what was shown.
  void ShowInfo(const QString& text);
  // Shows the window without blocking its owner; centred on the owner the first time.
  void ShowNonModal();

  QPlainTextEdit* mmoMdInfo = nullptr;

 protected:
  // Esc closes the window, before the main window's Esc (which deselects the rows) can take it.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Placed = false;
};
