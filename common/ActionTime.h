#pragma once
// The time of an action, taken for the rest of its transaction: desk_now()
// gives it to every statement and server procedure after it, so that what the
// action judges and every row it writes carry one reading of the server's
// clock. An action that writes takes it in the round trip that takes its
// locks, after its questions.

#include "common/basDBBatch.h"

#include <QList>
#include <QString>
#include <QVariant>

// Added to a batch as the prepared statement `name`; its row is "yyyy-mm-dd
// hh:mm:ss". `after` (a query of one such time, with `params`), when given, is
// a time the action's may not lie before: the last row the action follows
// (the loan a return closes, the return of the copy a lending lends, the
// fines a settlement closes), so that in the hour the clock repeats in autumn
// no row is dated before it.
inline LIB_DB_Stmt addActionTime(LIB_DB_Batch& batch, const QString& name, const QString& after = QString(),
                                 const QList<QVariant>& params = {}) {
    return batch.prepared(name,
                          after.isEmpty() ? QStringLiteral("SELECT desk_take_now()")
                                          : "SELECT desk_take_now((" + after + "))",
                          params);
}

// The time taken, once its batch ran.
inline QString strActionTime(const LIB_DB_Stmt& taken) {
    const DBResultSet& rs = taken.rows();
    return rs.rowCount() > 0 ? rs.text(0, 0) : QString();
}
