/*
 * Holds the state of the request-queue manager for one holding location: the location chooser, the
 * titles with waiting requests there, the chosen title's queue and the server date of its last
 * read. Control runs from choosing a location (cmbLocation_Click) to choosing a title
 * (subShowQueue) to the queue actions, and each action reads the queue again through
 * subReloadQueue so the lists follow the database. Writes go through LIB_DB_Trans, with statements
 * batched into round trips. Actions that renumber the queue first take the lock from
 * desk::strQueueLockSql, then read the rows again under it and refuse when those rows no longer
 * match what was shown. Waiting requests carry relegate_flag "0"; a cancellation sets it to "2"
 * and the number to 0.
 */
#include "consign/basApplyManage.h"

#include "common/basDB.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "desk/ConsignDesk.h"

namespace consign {

namespace {

// Shown through refused() by subDeleteApply and subMoveApply when the request the worker acted on
// is no longer among the waiting ones.
const QString kGone = QStringLiteral("该委托申请已不再等待（已被处理、删除或移动），已重新读取委托队列。");

} // namespace

// Clears the titles, the queue and the chosen title before loading the locations, so nothing of an
// earlier location stays shown; the result is intLoadManageLocations' own.
int ApplyManage::subInitLocation() {
    titles.clear();
    queue.clear();
    titleRow = -1;
    return intLoadManageLocations(locations);
}

int ApplyManage::cmbLocation_Click(int index) {
    // An index out of range leaves every list and the chosen location untouched.
    if (index < 0 || index >= locations.codes.size()) return -1;
    DBResultSet rs;
    // The location's waiting requests lead: their call numbers come in order
    // from the index of the waiting requests by location, and each title is
    // read by its key; nothing sorts the waiting requests of the library.
    if (db.select(" SELECT call_no_lst.call_no,call_no_lst.marc_rec_no,call_no_lst.lend_grd "
                  " FROM call_no_lst WHERE call_no_lst.call_no = ANY (ARRAY("
                  " SELECT DISTINCT relegate_lst.call_no FROM relegate_lst "
                  " WHERE relegate_lst.location=" +
                      q(locations.codes.at(index)) + " AND relegate_lst.relegate_flag=" + q("0") +
                      ")) ORDER BY call_no_lst.call_no",
                  rs) != 0) {
        intShowDBError();
        return -1;
    }
    // The location index, titles and queue change only after the query succeeded, so a failure
    // keeps the lists as they were.
    locations.index = index;
    titles.clear();
    titles.reserve(rs.rowCount());
    for (int i = 0; i < rs.rowCount(); ++i) {
        QueueTitle t;
        t.callNo = rs.text(i, 0);
        t.marcRecNo = rs.text(i, 1);
        t.lendGrd = rs.text(i, 2);
        titles << t;
    }
    // A new title list drops the chosen title row and its queue.
    titleRow = -1;
    queue.clear();
    return 0;
}

// Texts are read lazily for a visible range, with first and last clamped to the list: first -3 and
// last 50 on 20 titles covers rows 0..19. A range with last below first does nothing.
void ApplyManage::subReadTitleTexts(int first, int last) {
    first = qMax(0, first);
    last = qMin(last, int(titles.size()) - 1);
    QStringList nos;
    // Only unread titles that have a record number are asked for; a title without one is still
    // marked read below, with empty texts.
    for (int i = first; i <= last; ++i)
        if (!titles[i].textsRead && !titles[i].marcRecNo.isEmpty()) nos << titles[i].marcRecNo;
    // The records of the titles asked for in one query.
    const QHash<QString, MarcRecord> records = nos.isEmpty() ? QHash<QString, MarcRecord>() : mapReadMarcs(nos);
    for (int i = first; i <= last; ++i) {
        QueueTitle& t = titles[i];
        if (t.textsRead) continue;
        // A number missing from the map is looked up as a default MarcRecord, and texts.value(n)
        // gives an empty string for any text the list lacks.
        const QStringList texts = marcTexts(records.value(t.marcRecNo));
        t.title = texts.value(0);
        t.author = texts.value(1);
        t.publisher = texts.value(2);
        // Marked read even when the texts came back empty, so an unreadable record is not asked
        // for again on the next scroll.
        t.textsRead = true;
    }
}

// Reads the waiting queue of the title at row for the chosen location, joined with each reader's
// name, type and lending grade, in request-number order.
int ApplyManage::subShowQueue(int row) {
    if (row < 0 || row >= titles.size()) return -1;
    const QString date = db.today();
    // Nothing changes when the server date cannot be read, because the expired marks depend on it.
    if (date.isEmpty()) return -1; // the failure is said
    DBResultSet rs;
    if (db.select(" SELECT relegate_lst.cert_id,reader.name,reader.redr_type_code,reader.lend_grd,"
                  " relegate_lst.relegate_date,relegate_lst.relegate_keep_days,"
                  " relegate_lst.relegate_end_date,relegate_lst.relegate_no "
                  " FROM relegate_lst,reader "
                  " WHERE relegate_lst.location=" +
                      q(location()) + " AND relegate_lst.call_no=" + q(titles.at(row).callNo) +
                      " AND relegate_lst.relegate_flag=" + q("0") +
                      " AND relegate_lst.cert_id=reader.cert_id "
                      " ORDER BY relegate_lst.relegate_no",
                  rs) != 0) {
        intShowDBError();
        return -1;
    }
    // The chosen title row, today and the queue are replaced together, and only after the query
    // succeeded.
    titleRow = row;
    today = date;
    queue.clear();
    for (int i = 0; i < rs.rowCount(); ++i) {
        QueueRow r;
        r.certId = rs.text(i, 0);
        r.name = rs.text(i, 1);
        r.redrTypeCode = rs.text(i, 2);
        r.lendGrd = rs.text(i, 3);
        r.relegateDate = rs.text(i, 4);
        r.keepDays = rs.text(i, 5);
        r.endDate = rs.text(i, 6);
        r.relegateNo = rs.text(i, 7).toInt();
        // A plain string comparison, so both dates must share one format; an empty end date sorts
        // before any date and so reads as expired.
        r.expired = r.endDate < today;
        queue << r;
    }
    return 0;
}

// Callers end their transaction before calling this, because the box and the reload must not run
// under the locks; the result is always -1.
int ApplyManage::refused(const QString& text) {
    subManageBox(text, true);
    subReloadQueue();
    return -1;
}

int ApplyManage::subModifyApply(int row, const QString& keepDays, const QString& endDate) {
    if (row < 0 || row >= queue.size()) return -1;
    // The request the row shows (its location and request date too), and
    // only while it still keeps the days and the end date shown (a NULL
    // another program wrote reads as the list showed it). The transaction
    // and the counted write in one round trip, the commit in another.
    const QueueRow& shown = queue.at(row);
    LIB_DB_Trans trans;
    LIB_DB_Batch edit;
    trans.begin(edit);
    // changedRows gives the count of rows the update touched. Each strStillAsRead condition ties
    // the update to a value the list showed, so a request changed elsewhere matches no row.
    const int changed =
        db.changedRows(edit, " UPDATE relegate_lst SET relegate_keep_days=" + q(keepDays) + "," +
                                 " relegate_end_date=" + q(endDate) + " WHERE cert_id=" + q(shown.certId) +
                                 " AND call_no=" + q(currentCallNo()) + " AND location=" + q(location()) +
                                 " AND relegate_flag=" + q("0") + " AND " +
                                 strStillAsRead("relegate_date", shown.relegateDate, false) + " AND " +
                                 strStillAsRead("relegate_keep_days", shown.keepDays, true) + " AND " +
                                 strStillAsRead("relegate_end_date", shown.endDate, false));
    // A negative count means the statement failed; trans.abort() ends the transaction and supplies
    // the result.
    if (changed < 0) return trans.abort();
    // No row matched: the request is no longer waiting or its dates differ from those shown.
    // Nothing is kept, the worker is told and the queue is shown anew.
    if (changed == 0) {
        trans.rollback();
        subChangedElsewhere(QStringLiteral("该委托申请"));
        subReloadQueue();
        return -1;
    }
    // The commit is the second round trip, and its failure aborts as well.
    if (trans.commit() != 0) return trans.abort();
    subReloadQueue();
    return 0;
}

// Cancels a waiting request and moves every later waiting request up by one, so the numbers stay
// consecutive: with 1,2,3,4 and request 2 cancelled, 3 and 4 become 2 and 3.
int ApplyManage::subDeleteApply(int row) {
    if (row < 0 || row >= queue.size()) return -1;
    // Any answer but 1 from the message leaves everything as it is and returns 0.
    if (intShowMsg(QStringLiteral("QCM003")) != 1) return 0;
    // Taken from the shown list before any database work; the row's queue number is not used but
    // read again under the lock.
    const QString certId = queue.at(row).certId, callNo = currentCallNo();
    // The transaction, the queue held and the request read in one round trip.
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    trans.begin(locked);
    // The queue lock comes first, so no other workstation renumbers this title's queue between
    // this read and the writes.
    locked.select(desk::strQueueLockSql(callNo, location()));
    const LIB_DB_Stmt waiting = locked.select("SELECT relegate_no FROM relegate_lst WHERE cert_id=" + q(certId) +
                                              " AND call_no=" + q(callNo) + " AND location=" + q(location()) +
                                              " AND relegate_flag=" + q("0") + " FOR UPDATE");
    if (db.run(locked) != 0) return trans.abort();
    const DBResultSet& rs = waiting.rows();
    // The request is no longer waiting: nothing is written, and kGone is shown after the rollback.
    if (rs.rowCount() < 1) {
        trans.rollback();
        return refused(kGone);
    }
    // The number read under the lock is the one the gap-closing update compares against.
    const QString number = rs.text(0, 0);
    // The two writes and the commit in one more.
    LIB_DB_Batch writes;
    // The request leaves the waiting state with number 0 first, so the second update, which
    // touches flag "0" rows only, does not renumber it.
    writes.execute(" UPDATE relegate_lst SET  relegate_flag=" + q("2") +
                   ", relegate_no=0  WHERE cert_id=" + q(certId) + " AND call_no=" + q(callNo) +
                   " AND location=" + q(location()) + " AND relegate_flag=" + q("0"));
    writes.execute(" UPDATE relegate_lst  SET relegate_no=relegate_no-1  WHERE call_no=" + q(callNo) +
                   " AND location=" + q(location()) + " AND relegate_no>" + q(number) +
                   " AND relegate_flag=" + q("0"));
    // The commit is queued in the same batch as the two writes; if the batch fails to run, the
    // transaction is aborted.
    trans.commit(writes);
    if (db.run(writes) != 0) return trans.abort();
    subReloadQueue();
    return 0;
}

// Swaps the queue numbers of the request at row and its neighbour in the direction asked.
int ApplyManage::subMoveApply(int row, bool down) {
    if (queue.size() <= 1 || row < 0 || row >= queue.size()) return -1;
    if ((down && row == queue.size() - 1) || (!down && row == 0)) return -1;
    // Both readers are identified by reader id from the shown list; their numbers come only from
    // the re-read under the lock.
    const QString readerA = queue.at(row).certId;
    const QString readerB = queue.at(down ? row + 1 : row - 1).certId;
    const QString callNo = currentCallNo();
    // The queue as it stands, held: A must still wait and B be its neighbour.
    // The transaction, the lock and the read in one round trip.
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    trans.begin(locked);
    locked.select(desk::strQueueLockSql(callNo, location()));
    const LIB_DB_Stmt waiting = locked.select("SELECT cert_id, relegate_no FROM relegate_lst WHERE call_no=" +
                                              q(callNo) + " AND location=" + q(location()) +
                                              " AND relegate_flag=" + q("0") + " ORDER BY relegate_no FOR UPDATE");
    if (db.run(locked) != 0) return trans.abort();
    const DBResultSet& rs = waiting.rows();
    // The position of A in the queue as it now stands, ordered by number; -1 when A is no longer
    // waiting.
    int at = -1;
    for (int i = 0; i < rs.rowCount(); ++i) {
        if (rs.text(i, 0) == readerA) at = i;
    }
    const int other = down ? at + 1 : at - 1;
    // Refused when A is gone (kGone), or when the row next to it is no longer B, for example when
    // the shown order A,B has become A,C,B after another workstation's move.
    if (at < 0 || other < 0 || other >= rs.rowCount() || rs.text(other, 0) != readerB) {
        trans.rollback();
        return refused(at < 0 ? kGone : QStringLiteral("委托队列已被其他工作站改变，未移动，已重新读取委托队列。"));
    }
    const QString numberA = rs.text(at, 1), numberB = rs.text(other, 1);
    // The two numbers swapped and the commit in one more.
    LIB_DB_Batch writes;
    // Each update is keyed by reader, title and location among the waiting rows, so the two writes
    // exchange the numbers: A at 3 and B at 4 end as A at 4 and B at 3.
    auto setNumber = [&](const QString& certId, const QString& number) {
        writes.execute(" UPDATE relegate_lst SET relegate_no=" + q(number) + " WHERE cert_id=" + q(certId) +
                       " AND call_no=" + q(callNo) + " AND location=" + q(location()) +
                       " AND relegate_flag=" + q("0"));
    };
    setNumber(readerA, numberB);
    setNumber(readerB, numberA);
    trans.commit(writes);
    if (db.run(writes) != 0) return trans.abort();
    subReloadQueue();
    return 0;
}

// Cancels every waiting request of the chosen title whose end date lies before the server date,
// then reads the queue again.
int ApplyManage::subDeleteOld() {
    if (titleRow < 0 || titleRow >= titles.size()) return -1;
    if (intShowMsg(QStringLiteral("QCM003")) != 1) return 0;
    const QString callNo = currentCallNo();
    LIB_DB_Trans trans;
    // Here each statement is its own round trip inside the transaction.
    if (trans.begin() != 0) return trans.abort();
    // The date is read inside the transaction; without it nothing is written.
    const QString date = db.today();
    if (date.isEmpty()) { // the failure is said
        trans.rollback();
        return -1;
    }
    DBResultSet rs;
    // The queue lock is taken before the update; a failure in the lock, the update or the commit
    // aborts the transaction.
    if (db.select(desk::strQueueLockSql(callNo, location()), rs) != 0 ||
        db.execute(" UPDATE relegate_lst SET relegate_flag=" + q("2") +
                   ", relegate_no=0  WHERE call_no=" + q(callNo) + " AND location=" + q(location()) +
                   " AND relegate_end_date<" + q(date) + " AND relegate_flag=" + q("0")) != 0 ||
        trans.commit() != 0)
        return trans.abort();
    subReloadQueue();
    return 0;
}

// Cancels the expired waiting requests of every title at the chosen location.
int ApplyManage::subDeleteAllOld() {
    // Needs a chosen location; an index of -1 means none.
    if (locations.index < 0) return -1;
    if (intShowMsg(QStringLiteral("QCM003")) != 1) return 0;
    LIB_DB_Trans trans;
    if (trans.begin() != 0) return trans.abort();
    const QString date = db.today();
    if (date.isEmpty()) { // the failure is said
        trans.rollback();
        return -1;
    }
    if (db.execute(" UPDATE relegate_lst SET  relegate_flag=" + q("2") +
                   ", relegate_no=0  WHERE location=" + q(location()) + " AND relegate_end_date<" + q(date) +
                   " AND relegate_lst.relegate_flag=" + q("0")) != 0 ||
        trans.commit() != 0)
        return trans.abort();
    // Choosing the location again re-reads its titles, so titles with no waiting request left drop
    // out, and the chosen title and queue are cleared.
    cmbLocation_Click(locations.index);
    return 0;
}

} // namespace consign
