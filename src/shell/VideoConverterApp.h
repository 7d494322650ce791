// The program's start: application, splash, main window, skin, the splash's fade, the event loop.
#pragma once

// Runs the program; returns its exit code. No argument is read (Qt's own platform options aside).
int RunVideoConverter(int argc, char** argv);

// Font names the program asks for, mapped onto installed fonts so that Chinese never shows as boxes.
void InstallFontSubstitutions();
