/*
 * Gives the management windows their shared helpers. The location list is loaded and trimmed, and
 * dates are checked and added with QDate. It builds the condition text that checks a row still
 * holds what was read. Its database calls put each statement into g_strSQL before running it, so
 * an error report can show the statement.
 */
#include "consign/basManage.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "desk/DeskLending.h"

#include <QDate>

namespace consign {

int intLoadManageLocations(Chooser& chooser) {
    chooser.clear();
    if (intLoadLocations(chooser, QString()) != 0) return -1;
    // Index -1 leaves nothing chosen.
    chooser.names.removeLast(); // "所有馆藏地"
    chooser.hasAll = false;
    chooser.index = -1;
    return 0;
}

bool blnIsKeepDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

QString strStillAsRead(const QString& column, const QString& read, bool number) {
    // A number column compares through COALESCE, so a NULL matches the 0 the reads gave for it.
    if (number) return QStringLiteral("COALESCE(%1, 0)=%2").arg(column, q(read));
    // No empty literal: the statements take one for NULL.
    if (read.isEmpty()) return QStringLiteral("COALESCE(length(rtrim(%1)), 0)=0").arg(column);
    return QStringLiteral("rtrim(%1)=%2").arg(column, q(read));
}

QString strKeepEndDate(const QString& beginDate, const QString& days) {
    const QDate begin = QDate::fromString(beginDate.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!begin.isValid()) return QString();
    bool ok = false;
    // Surrounding blanks are trimmed first. Text that does not parse, such as "abc", counts as 0
    // days, which gives the begin date itself.
    const qint64 n = days.trimmed().toLongLong(&ok);
    const QDate end = begin.addDays(ok ? n : 0);
    // addDays can reach years the four-digit format cannot hold, such as year 0 or 10000; those
    // give "".
    return end.isValid() && end.year() >= 1 && end.year() <= 9999 ? end.toString(QStringLiteral("yyyy-MM-dd"))
                                                                  : QString();
}

void subManageBox(const QString& text, bool error) {
    desk::DeskLending::plainBox(error, text);
}

int ManageDb::select(const QString& sql, DBResultSet& rs) {
    g_strSQL = sql;
    return LIB_DB_Select(sql, rs);
}

int ManageDb::execute(const QString& sql) {
    g_strSQL = sql;
    return LIB_DB_Execute(sql);
}

int ManageDb::run(LIB_DB_Batch& batch) {
    return batch.run();
}

int ManageDb::changedRows(LIB_DB_Batch& opening, const QString& sql) {
    // The UPDATE is wrapped in a CTE with RETURNING 1, so one SELECT counts its changed rows in
    // the same batch as the opening statements. An UPDATE whose WHERE no longer matches counts 0.
    const LIB_DB_Stmt changed =
        opening.select("WITH changed AS (" + sql + " RETURNING 1) SELECT count(*) FROM changed");
    if (run(opening) != 0) return -1;
    // When no row comes back, the count is 0.
    return changed.rows().rowCount() > 0 ? changed.rows().text(0, 0).toInt() : 0;
}

void subChangedElsewhere(const QString& what) {
    intShowMsg(QStringLiteral("ECM013") + what);
}

QString ManageDb::today() {
    return varGetSysInfo(1).toString().left(10);
}

} // namespace consign
