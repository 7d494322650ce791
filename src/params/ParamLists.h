// Small helpers the parameter frames share: filling drop-down lists from choice lists without running any change
// handler, and the label/list geometry of the sections.
#pragma once
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QString>
#include <string>

#include "CommaText.h"
#include "UiText.h"

namespace params {

using ui::Q;
using ui::S;

// A drop-down list with a fixed set of entries chosen by the user only (no typing).
inline QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int width) {
  auto* cb = new QComboBox(parent);
  cb->setObjectName(name);
  cb->setEditable(false);
  cb->setGeometry(x, y, width, 22);
  cb->setEnabled(false);
  return cb;
}

inline QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Empties a list; its change handlers do not run.
inline void ClearList(QComboBox* cb) {
  const QSignalBlocker block(cb);
  cb->clear();
}

// Shows the texts of a present list and selects a position (-1: no selection); an absent list empties the control.
inline void FillList(QComboBox* cb, const profiles::TChoiceList& items, int select) {
  const QSignalBlocker block(cb);
  cb->clear();
  if (!items) return;
  for (const std::string& item : *items) cb->addItem(Q(item));
  cb->setCurrentIndex(select >= 0 && select < cb->count() ? select : -1);
}

inline void FillList(QComboBox* cb, const profiles::TTextList& items, int select) {
  FillList(cb, profiles::TChoiceList(items), select);
}

inline void SelectPosition(QComboBox* cb, int position) {
  const QSignalBlocker block(cb);
  cb->setCurrentIndex(position >= 0 && position < cb->count() ? position : -1);
}

}  // namespace params
