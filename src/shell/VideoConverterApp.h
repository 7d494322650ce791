// The program's start: application, splash, main window, skin, the splash's fade, the event loop.
#pragma once

// Runs the program; returns its exit code. No argument is read (Qt's own platform options aside).
int RunVideoConverter(int argc, char** argv);

// Font names the program asks for, mapped onto installed fonts so that Chinese never shows as boxes.
void InstallFontSubstitutions();

// Qt's own texts (standard buttons, file, folder, font and colour dialogs) in Chinese, and Chinese number and
// date forms. The translator belongs to the application object.
void InstallChineseTexts();

// The program keeps no state: Qt's dialogs, which save their own settings, write nowhere, and Qt's own dialogs
// are used everywhere (native ones would keep their own histories and speak the desktop's language).
void KeepNoSettings();
