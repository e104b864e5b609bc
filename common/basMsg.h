#pragma once
// Message table, message boxes and system parameters.

#include "common/DBResultSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

extern DBResultSet g_varMsg;
extern DBResultSet g_varSysPara;

// Reads the messages and the system parameters; a failing query is reported
// through intShowDBError: -1.
int intInitBaseData();
// The same reads without a report: -1 with the error pending and the read
// named in `failedRead` ("读取系统消息（表 msg_mst）").
int intReadBaseData(QString* failedRead = nullptr);
// Its two queries (to be read ahead with the start-up's).
QStringList strBaseDataSQLs();
QString strGetMsg(const QString& text);
// Shows the box for a code (or a literal text with its type letter) and
// returns 1 (OK) or 2 (Cancel).
int intShowMsg(const QString& text, int flag = 0);
QVariant varGetSysPara(int code);

// The text of a refused settings save: which file, and why.
QString strSettingsSaveError(const QString& file, const QString& reason);
// Saves keys of one section of the per-user settings store, all or none.
// When the store refuses, the daily log keeps the refusal and the worker is
// told (an error box with strSettingsSaveError); false then.
bool blnSaveUserSettings(const QString& appName, const QString& section,
                         const QList<std::pair<QString, QString>>& values);
