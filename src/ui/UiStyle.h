// Style sheet helpers.
#pragma once
#include <QStyle>
#include <QWidget>

namespace ui {

// Re-applies the style sheet after a dynamic property that the sheet selects on has changed.
inline void Repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

}  // namespace ui
