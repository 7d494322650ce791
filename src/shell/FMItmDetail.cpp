#include "FMItmDetail.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UiCommon.h"

TItmDetailFM::TItmDetailFM(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("TItmDetailFM");
  setWindowTitle("媒体文件信息");
  resize(464, 262);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mmoMdInfo = new QPlainTextEdit(this);
  mmoMdInfo->setObjectName("mmoMdInfo");
  mmoMdInfo->setFrameShape(QFrame::NoFrame);
  // Shows only: read-only, yet still scrollable and selectable for copying.
  mmoMdInfo->setReadOnly(true);
  mmoMdInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  mmoMdInfo->setFont(ui::PixelFont("Microsoft Sans Serif", 12));
  QPalette pal = mmoMdInfo->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    pal.setColor(g, QPalette::Text, QColor(128, 0, 0));
  mmoMdInfo->setPalette(pal);
  mmoMdInfo->setStyleSheet("color: rgb(128, 0, 0);");
  mmoMdInfo->setPlainText("暂无信息");
  layout->addWidget(mmoMdInfo);
}

void TItmDetailFM::ShowInfo(const QString& text) {
  // The text's CR LF line ends are shown as plain line breaks.
  QString shown = text;
  shown.replace("\r\n", "\n");
  mmoMdInfo->setPlainText(text.isEmpty() ? QStringLiteral("No Datas") : shown);
}

void TItmDetailFM::ShowNonModal() {
  if (!Placed && parentWidget()) {
    Placed = true;
    const QRect owner = parentWidget()->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
}

bool TItmDetailFM::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TItmDetailFM::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}
