/*
 * Reads one key from the connection INI file of the program folder, and shows a description as a
 * run error that is cleared again afterwards.
 */
#include "shell/basShellIni.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basFile.h"

#include "platform/text/IniFile.h"

QString strReadConnectionIni(const QString& section, const QString& key)
{
    const QString folder = g_strPath[0];
    // With no program folder known, the result is empty and no file is read.
    if (folder.isEmpty())
        return {};
    return text::getPrivateProfileString(section, key, QString(),
                                         strResolvePath(folder, QStringLiteral("qorlan.ini")));
}

void subShowRunError(const QString& description)
{
    LIB_SetRunError(13, description);
    intShowDBError();
    LIB_ClearRunError();
}
