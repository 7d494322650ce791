// The widget helpers every frame uses, in one include: text conversions, fonts, picture lists, style helpers and
// the program's replaceable dialogs.
#pragma once
#include "Dialogs.h"
#include "PictureList.h"
#include "UiFonts.h"
#include "UiStyle.h"
#include "UiText.h"
