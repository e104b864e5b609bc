#pragma once
// Whom a file that runs (or steers) code as the desk's account may come from:
// the library, description and programs of an add-in, a theme's description,
// the updater. Such a file is used only when it and every folder from the
// program folder down to it belong to the running account or root and nobody
// else may write them (no write bit for the group or others), and no link
// stands on the way. A file outside the program folder is judged with its real
// folders from the root of the file system down.
//
// Judge before anything of the file is read, loaded or started.

#include <QString>

// "" when the file may be used; else why not, in a sentence for the daily log
// and the add-in manager ("<path> 可被本账户以外的账户写入（权限 0775）").
// `programFolder` "" means the program folder of the run (g_strPath[0]).
QString strUntrustedReason(const QString& file, const QString& programFolder = QString());
