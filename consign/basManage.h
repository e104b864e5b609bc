#pragma once
// What the two management windows (request queues, found copies) share: their
// location list, counted database calls, the keep-days arithmetic of their
// edit dialogs and their plain message boxes.

#include "common/DBResultSet.h"
#include "common/basDBBatch.h"
#include "consign/basConsign.h"

#include <QString>
#include <QStringList>

namespace consign {

// The desk locations (operation type 3) in their sort order, no "all" entry,
// nothing chosen. 0, or -1 after reporting the database error.
int intLoadManageLocations(Chooser& chooser);

// Whether the text is a date "yyyy-mm-dd" (an end date the dialogs may take).
bool blnIsKeepDate(const QString& text);
// The end date of the keep-days dialogs: `beginDate` plus the days typed (an
// empty or non-numeric text counts 0), "yyyy-mm-dd"; "" when the begin date
// is no date or the sum falls outside the years 1 to 9999.
QString strKeepEndDate(const QString& beginDate, const QString& days);

// The condition that `column` still holds what a list read from it. The
// program's reads give a NULL as 0 (a number column) or "" (a text column,
// whose trailing blanks they cut): a NULL matches what they gave for it.
QString strStillAsRead(const QString& column, const QString& read, bool number);

// A plain box titled "流通委托" (information icon, or error with a beep).
void subManageBox(const QString& text, bool error = false);

// Database calls of the management logic (the statement's text in the
// shared scratch g_strSQL for the error report).
struct ManageDb {
    int select(const QString& sql, DBResultSet& rs);
    int execute(const QString& sql);
    // The server's date, "yyyy-mm-dd".
    QString today();
    // Sends a batch: 0, or -1 with its failure.
    int run(LIB_DB_Batch& batch);
    // A window's edit of one row, written only while the row holds what the
    // window read (`sql`, an UPDATE whose WHERE names them), sent with
    // `opening` (which opens the caller's transaction): the rows it changed,
    // 0 when no row holds what was read any longer, -1 when the batch failed
    // (its failure pending). The caller ends its transaction.
    int changedRows(LIB_DB_Batch& opening, const QString& sql);
};

// An edit of a row that no longer holds what its window read, once the
// edit's transaction has ended: "ECM013" said of `what` (the window reads
// its list again).
void subChangedElsewhere(const QString& what);

} // namespace consign
