/*
 * Reads the database's schema version at start and turns a mismatch, a missing record or a failed
 * read into a failed-start box. intCheckSchemaVersion runs the query through g_strSQL, counts a
 * missing schema_version table as version 1, and compares the result with kSchemaVersion;
 * strSchemaVersionMessage words the older and newer cases.
 */
#include "common/basDBVersion.h"

#include "common/basDB.h"
#include "common/basDBRefusal.h"
#include "common/basStart.h"

namespace {
const QString kVersionSQL = QStringLiteral("SELECT version FROM schema_version");
} // namespace

QString strSchemaVersionSQL() { return kVersionSQL; }

QString strSchemaVersionMessage(int found) {
    if (found < kSchemaVersion)
        return QStringLiteral("数据库的版本是 %1，本程序要用版本 %2 的数据库。请系统管理员先升级数据库"
                              "（scripts/upgrade-db 数据库），再启动本程序。启动失败！")
            .arg(found)
            .arg(kSchemaVersion);
    return QStringLiteral("数据库的版本是 %1，比本程序要用的版本 %2 新。请使用与数据库同一版本的程序"
                          "（升级本程序）。启动失败！")
        .arg(found)
        .arg(kSchemaVersion);
}

int intCheckSchemaVersion() {
    g_strSQL = kVersionSQL;
    DBResultSet rs;
    int found = 0;
    if (LIB_DB_Select(g_strSQL, rs) != 0) {
        // No such table: no version recorded.
        const bool unrecorded =
            g_lngErrNo == kErrNoSuchTable && g_strErrText.contains(QLatin1String("schema_version"));
        // Said before the messages are read: in the start's own words.
        if (!unrecorded)
            return intShowStartFailure(
                startFailureOfRead(QStringLiteral("读取数据库的版本号（表 schema_version）"), g_lngErrNo, g_strErrText));
        // Only a missing schema_version table gets here, so its error is cleared and the database
        // counts as version 1.
        LIB_ClearDBError();
        found = 1;
    } else {
        bool ok = false;
        // Exactly one row holding an integer gives the version; two rows or text like "abc" give
        // 0.
        found = rs.rowCount() == 1 ? rs.text(0, 0).trimmed().toInt(&ok) : 0;
        if (!ok) found = 0;
    }
    if (found == kSchemaVersion) return 0;
    // Zero or a negative number both get the "no version recorded" message.
    const QString text = found > 0 ? strSchemaVersionMessage(found)
                                   : QStringLiteral("数据库没有记录一个版本号（表 schema_version），本程序要用版本 %1 "
                                                    "的数据库。启动失败！")
                                         .arg(kSchemaVersion);
    return intShowStartFailure({text, {}, {},
                                QStringLiteral("数据库的版本与本程序的版本是否一致（数据库用 scripts/upgrade-db 升级）")});
}
