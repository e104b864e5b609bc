#pragma once
// Qt's own windows and dialogs (print, print preview, page set-up, file,
// colour and font dialogs, the standard buttons) carry English texts unless a
// translation is installed; the program speaks Chinese throughout, so it loads
// Qt's simplified-Chinese catalogue at start.

#include <QString>

namespace ui {

// Installs Qt's zh_CN translation of its base module ("qtbase_zh_CN.qm") on
// the application, read from `folder`, or from Qt's translations folder when
// none is given, and the Chinese of the few file-dialog texts it lacks
// ("Folder"). True when it is installed (also when it already was); false
// when no such catalogue is found, and the texts then stay Qt's own.
// Needs the application object.
bool installQtTranslations(const QString& folder = QString());

// The program's default locale: Chinese (China), so that what Qt formats by
// the default locale (the file dialog's file types, calendars, date and
// number boxes without a format of their own) speaks Chinese. Its numbers
// keep the plain form the program writes (no group separators); the dates
// and numbers the program formats itself do not depend on it.
void useChineseLocale();

// Before the application object is made: where the environment names no
// locale or the C one (LANG unset, "C", "POSIX" or "C.<codeset>", LC_ALL
// unset), LANG becomes "zh_CN.UTF-8" when the C library knows that locale, so
// that Qt's system locale (the file dialog's dates and sizes) is Chinese too.
// True when it set LANG.
bool preferChineseSystemLocale();

} // namespace ui
