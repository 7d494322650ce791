// What the program's file dialogs share: the folder they start in, and their listing in the program's language.
#pragma once
#include <QString>

class QFileDialog;

namespace ui {

// The last folder files or a folder were added from in this run; empty at start.
QString& LastFolder();
// Where an add dialog opens: the last folder used when it still exists, otherwise the user's home.
QString StartFolder();
// Qt's file dialog writes a folder's kind and the dates in the system locale's words; these follow the program's
// locale (the default QLocale) instead.
void UseProgramLocale(QFileDialog& dialog);

}  // namespace ui
