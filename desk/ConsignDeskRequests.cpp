#include "desk/ConsignDesk.h"

#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"
#include "desk/basDueDate.h"

#include <optional>


namespace desk {

// ---- requests -------------------------------------------------------------------------

int ConsignDesk::subApplyBook(int titleIndex, int holdingIndex)
{
    if (titleIndex < 0 || titleIndex >= m_titles.size())
        return -1;
    TitleRow& t = m_titles[titleIndex];
    if (holdingIndex < 0 || holdingIndex >= t.holdings.size())
        return -1;
    return subApplyBook(t.listedCallNo.isEmpty() ? t.callNo() : t.listedCallNo, t.holdings[holdingIndex]);
}

ConsignDesk::PlacingReads ConsignDesk::addPlacingReads(LIB_DB_Batch& b, const PlacingCheck& c, bool locked,
                                                       const QString& queueLock)
{
    // Read-only before the keep-days dialog; under the reader's lock (the
    // caller's transaction) when writing. The reader and its card come
    // first, with what the reader's standing rests on. The queue is held
    // before the reader's requests are locked, as every change of a queue
    // holds it before its rows: a request of this reader waiting in that
    // queue is not held here while the queue's own change waits for it.
    // Named prepared statements: they run at every placing. $1 is the
    // reader (the call number for the queue's reads), $2 the call number
    // (the location), $3 the date (the server's own before it is known).
    const QString lock = locked ? QStringLiteral(" FOR UPDATE") : QString();
    const QString lendLock = locked ? QStringLiteral(" FOR UPDATE OF lend_lst") : QString();
    const QString prefix = locked ? QStringLiteral("desk_placing_locked_") : QStringLiteral("desk_placing_");
    auto add = [&](const char* name, const QString& sql, const QList<QVariant>& params) {
        return b.prepared(prefix + QLatin1String(name), sql, params);
    };
    const bool serverDay = c.today.isEmpty();
    const QString day = serverDay ? strServerDayExpr() : QStringLiteral("$3");
    auto dated = [&](QList<QVariant> params) {
        if (!serverDay)
            params << c.today;
        return params;
    };
    PlacingReads at;
    at.standing = addStandingReads(b, c.certId, m_strCard, locked);
    // From the queue's lock on, what is read is read while the queue is held.
    std::optional<LIB_DB_Group> queueHeld;
    if (locked && !queueLock.isEmpty()) {
        queueHeld.emplace(b, stmt::kQueue);
        at.queueLock = b.select(queueLock);
    }
    at.arrived = add(serverDay ? "arrived_now" : "arrived",
                     "SELECT call_no FROM relegate_arri_lst WHERE cert_id = $1 AND call_no = $2 AND "
                     "relegate_keep_end_date >= " + day + " AND relegate_end_flag < '3'" + lock,
                     dated({c.certId, c.callNo}));
    at.sameTitle = add("same_title",
                       "SELECT item.call_no FROM item, lend_lst WHERE lend_lst.prop_no = item.prop_no AND "
                       "lend_lst.cert_id = $1 AND item.call_no = $2" + lendLock,
                       {c.certId, c.callNo});
    at.loans = add("loans",
                   "SELECT lend_lst.cert_id, item.location, call_no_lst.circ_type_code, call_no_lst.call_no "
                   "FROM lend_lst, item, call_no_lst WHERE lend_lst.prop_no = item.prop_no "
                   "AND item.call_no = call_no_lst.call_no AND lend_lst.cert_id = $1" + lendLock,
                   {c.certId});
    at.requests =
        add("requests", "SELECT call_no FROM relegate_lst WHERE cert_id = $1 AND relegate_flag = '0'" + lock, {c.certId});
    // The requesters per title are judged on the queue and the copies as
    // they stand, not on the counts the title list showed.
    at.queue = add(serverDay ? "queue_now" : "queue",
                   "SELECT max(relegate_no), count(*) FILTER (WHERE relegate_end_date >= " + day
                       + ") FROM relegate_lst WHERE call_no = $1 AND location = $2 AND relegate_flag = '0'",
                   dated({c.callNo, c.location}));
    at.lendable = add("lendable",
                      "SELECT count(*) FROM item WHERE call_no = $1 AND location = $2 AND book_stat_code = '41'",
                      {c.callNo, c.location});
    return at;
}

QString ConsignDesk::strPlacingReaderRefusal(const PlacingReads& at, PlacingCheck& c)
{
    // The reader as it stands: refused as its load would refuse it, its
    // type's rule, grade and limits in force for the rest.
    if (const QString refused = strStandingRefusal(at.standing, c.today, &c.reader); !refused.isEmpty())
        return refused;
    if (at.loans.rows().rowCount() >= toInt(c.value(redr::MaxLendQty)))
        return QStringLiteral("ELT110");
    c.rule = intFindRuleIndex(c.location, c.circType, c.value(redr::RedrTypeCode));
    if (c.rule < 0)
        return QStringLiteral("ELT161");
    if (c.titleGrade > c.value(redr::LendGrd))
        return QStringLiteral("ELT164") + c.callNo;
    return QString();
}

QString ConsignDesk::strPlacingQueueRefusal(const PlacingReads& at, PlacingCheck& c, HoldingRow& holding)
{
    // The row shows the queue and the copies as read.
    const DBResultSet& queue = at.queue.rows();
    c.lastNo = queue.rowCount() > 0 ? toInt(queue.text(0, 0)) : 0;
    holding.queued = queue.rowCount() > 0 ? toInt(queue.text(0, 1)) : 0;
    const DBResultSet& lendable = at.lendable.rows();
    holding.lendable = lendable.rowCount() > 0 ? toInt(lendable.text(0, 0)) : 0;
    const int p = static_cast<int>(varGetSysPara(8).toDouble());
    const int limit = p < 0 ? -p : p * holding.lendable;
    if (holding.queued >= limit)
        return QStringLiteral("E该书已达到最大委托人数：") + QString::number(limit) + QStringLiteral("人");
    if (at.arrived.rows().rowCount() > 0)
        return QStringLiteral("E该读者已委托该书并已到书");
    if (at.sameTitle.rows().rowCount() > 0)
        return QStringLiteral("ELT165");
    const DBResultSet& loans = at.loans.rows();
    int atLoc = 0, atLocType = 0;
    for (int r = 0; r < loans.rowCount(); ++r) {
        if (loans.text(r, 1) != c.location)
            continue;
        ++atLoc;
        if (loans.text(r, 2) == c.circType)
            ++atLocType;
    }
    if (atLoc >= toInt(g_varCircRule.text(c.rule, circrule::MaxLendQty)))
        return QStringLiteral("ELT120");
    if (atLocType >= toInt(g_varCircRule.text(c.rule, circrule::LimtLendQty)))
        return QStringLiteral("ELT121");
    const DBResultSet& rs = at.requests.rows();
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (rs.text(r, 0) == c.callNo)
            return QStringLiteral("E该读者已经委托了该种书");
    }
    const int maxPreg = toInt(c.value(redr::MaxPregQty));
    if (rs.rowCount() >= maxPreg)
        return QStringLiteral("E该读者已达到最大委托册数：") + QString::number(maxPreg) + QStringLiteral("册");
    // The keep days: a type without any refuses before the dialog, and the
    // days chosen must still be within the most of the type read under the lock.
    const int maxDays = toInt(c.value(redr::MaxPregDays));
    if (maxDays < 1 || c.days > maxDays)
        return QStringLiteral("E该读者类型的最大委托保留天数为") + QString::number(maxDays)
             + QStringLiteral("天，不能委托！");
    return QString();
}

QString ConsignDesk::strPlacingRefusal(const PlacingReads& at, PlacingCheck& c, HoldingRow& holding)
{
    const QString refused = strPlacingReaderRefusal(at, c);
    return refused.isEmpty() ? strPlacingQueueRefusal(at, c, holding) : refused;
}

int ConsignDesk::subApplyBook(const QString& callNo, HoldingRow& holding)
{
    const QString loc = holding.location;
    if (loc.isEmpty())
        return -1;
    PlacingCheck c;
    c.certId = g_strCertID;
    c.callNo = callNo;
    c.location = loc;

    // The server's date, the title's type and grade, and what the checks read
    // (the arrived copies and the queue on the server's date), in one round
    // trip; the checks themselves keep their order, once before the keep
    // days are asked, so that a refusal comes before the worker types
    // anything; no lock is held while the dialog waits.
    // The title's circulation type and lending grade, which the checks go by.
    auto addTitle = [&callNo](LIB_DB_Batch& b) {
        return b.prepared(QStringLiteral("desk_placing_title"),
                          "SELECT circ_type_code, lend_grd FROM call_no_lst WHERE call_no = $1", {callNo});
    };
    auto takeTitle = [&c](const LIB_DB_Stmt& read) {
        const DBResultSet& title = read.rows();
        c.circType = title.rowCount() > 0 ? title.text(0, 0) : QString();
        c.titleGrade = title.rowCount() > 0 ? title.text(0, 1) : QString();
    };
    LIB_DB_Batch first;
    const LIB_DB_Stmt date = first.serverDate();
    const LIB_DB_Stmt titleRow = addTitle(first);
    const PlacingReads unlocked = addPlacingReads(first, c, false);
    if (first.run() != 0) {
        intShowDBError();
        return -1;
    }
    c.today = date.rows().text(0, 0).left(10);
    takeTitle(titleRow);
    if (const QString refused = strPlacingRefusal(unlocked, c, holding); !refused.isEmpty()) {
        intShowMsg(refused);
        return -1;
    }
    const int maxDays = toInt(c.value(redr::MaxPregDays));
    // A closed dialog, or no positive number of days, places nothing.
    const std::optional<int> days = askKeepDays ? askKeepDays(c.today, maxDays) : std::optional<int>(maxDays);
    if (!days || *days <= 0 || *days > maxDays)
        return -1;
    c.days = *days;

    // Then lock, check again on what the rows hold now, and write. The
    // reader's row first: two desks placing for the same reader wait for each
    // other here, so the limits see each other's requests. The queue is held
    // next, before the reader's requests, to the commit: its length and its
    // last number are those the new request joins. One round trip from BEGIN
    // to the counts.
    // The action's time is taken first, after the dialog: the checks, the
    // request's date and its end date follow it, whatever the dialog showed.
    // The title is read again with them.
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    locked.standWhole();
    trans.begin(locked);
    const LIB_DB_Stmt now = addActionTime(locked, QStringLiteral("desk_placing_now"));
    const LIB_DB_Stmt titleNow = addTitle(locked);
    c.today.clear(); // the reads compare with the action's day
    const PlacingReads under = addPlacingReads(locked, c, true, strQueueLockSql(callNo, loc));
    if (locked.run() != 0) {
        // Before the queue is held nothing stands to be undone: the
        // transaction ends; from its lock on it is rolled back.
        if (trans.isOpen())
            return locked.failure().in(stmt::kQueue) ? trans.abort() : trans.endReporting();
        intShowDBError();
        return -1;
    }
    c.today = strActionTime(now).left(10);
    takeTitle(titleNow);
    // A refusal ends the transaction first.
    if (const QString refused = strPlacingRefusal(under, c, holding); !refused.isEmpty())
        return trans.endRefusing(refused);
    const QString endDate = strDayAfter(c.today, c.days);
    if (endDate.isEmpty())
        return trans.endRefusing(QStringLiteral("E委托截止日期将超出日历的最后一天（9999-12-31）：委托保留天数")
                                 + QString::number(c.days) + QStringLiteral("天，不能委托。"));
    LIB_DB_Batch write;
    write.execute(
        "INSERT INTO relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days, "
        "relegate_end_date, relegate_location, wkr_no, relegate_flag) VALUES (" + q(c.certId) + ", " + q(callNo)
        + ", " + q(loc) + ", " + QString::number(c.lastNo + 1) + ", " + q(c.today) + ", "
        + q(QString::number(c.days)) + ", " + q(endDate) + ", " + q(varGetSysInfo(3)) + ", " + q(varGetSysInfo(4))
        + ", '0')");
    // The commit, and the request list read again behind it, in the same round trip.
    trans.commit(write);
    const int written = writeThenList(write, 1);
    if (written < 0)
        return trans.abort();
    // The row shows the queue as this request left it.
    ++holding.queued;
    if (written == 0)
        holding.applied = true;
    return 0;
}

LIB_DB_Stmt ConsignDesk::addRequestListQuery(LIB_DB_Batch& batch)
{
    return batch.prepared(QStringLiteral("desk_request_list"),
                          "SELECT relegate_lst.call_no, relegate_lst.location, relegate_lst.relegate_date, "
                          "relegate_lst.relegate_end_date, relegate_lst.relegate_no, call_no_lst.marc_rec_no "
                          "FROM relegate_lst, call_no_lst WHERE relegate_lst.call_no = call_no_lst.call_no "
                          "AND relegate_lst.cert_id = $1 AND relegate_lst.relegate_flag = '0' "
                          "ORDER BY relegate_lst.relegate_date DESC, relegate_lst.id DESC",
                          {g_strCertID});
}

QString ConsignDesk::requestRecordsSQL()
{
    // $1: the reader.
    return QStringLiteral("SELECT call_no_lst.marc_rec_no FROM relegate_lst, call_no_lst WHERE relegate_lst.call_no = "
                          "call_no_lst.call_no AND relegate_lst.cert_id = $1 AND relegate_lst.relegate_flag = '0'");
}

ConsignDesk::ListReads ConsignDesk::addRequestList(LIB_DB_Batch& batch)
{
    ListReads at;
    at.list = addRequestListQuery(batch);
    at.texts = addTexts(batch, QStringLiteral("desk_request_texts"), requestRecordsSQL(), {g_strCertID});
    return at;
}

void ConsignDesk::takeRequestList(const ListReads& at, int mark)
{
    const DBResultSet& rs = at.list.rows();
    QStringList nos;
    for (int r = 0; r < rs.rowCount(); ++r)
        nos << rs.text(r, 5);
    fillRequests(rs, textsOf(nos, at.texts), mark);
}

int ConsignDesk::writeThenList(LIB_DB_Batch& writes, int mark)
{
    writes.afterCommit();
    const ListReads at = addRequestList(writes);
    if (writes.run() != 0) {
        if (!writes.failure().behindCommit)
            return -1;
        intShowDBError();
        m_requests.clear();
        return 1;
    }
    takeRequestList(at, mark);
    return 0;
}

int ConsignDesk::subLoadApplyList(int mark)
{
    // The list and the records of its titles in one round trip.
    LIB_DB_Batch b;
    const ListReads at = addRequestList(b);
    if (b.run() != 0) {
        intShowDBError();
        return -1;
    }
    takeRequestList(at, mark);
    return 0;
}

void ConsignDesk::fillRequests(const DBResultSet& rs, const QVector<QStringList>& texts, int mark)
{
    m_requests.clear();
    for (int r = 0; r < rs.rowCount(); ++r) {
        RequestRow row;
        row.callNo = rs.text(r, 0);
        row.location = rs.text(r, 1);
        row.relegateDate = rs.text(r, 2);
        row.endDate = rs.text(r, 3);
        row.relegateNo = toInt(rs.text(r, 4));
        row.marcRecNo = rs.text(r, 5);
        row.title = texts[r][0];
        row.author = texts[r][1];
        row.publisher = texts[r][2];
        m_requests.push_back(row);
    }
    m_markedRequest = mark == 1 && !m_requests.isEmpty() ? 0 : -1;
}

int ConsignDesk::subDeleteApply(int row)
{
    if (row < 0 || row >= m_requests.size())
        return -1;
    const RequestRow r = m_requests[row];
    return subDeleteApply(r);
}

int ConsignDesk::subDeleteApply(const RequestRow& request)
{
    if (intShowMsg(QStringLiteral("QCM003")) != 1)
        return 1;
    // The queue is renumbered from the request's number as it stands now, not
    // as the list showed it: a request served or moved meanwhile is found here.
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    trans.begin(locked);
    locked.select(strQueueLockSql(request.callNo, request.location));
    const LIB_DB_Stmt waiting = locked.prepared(QStringLiteral("desk_deleting_request"),
                                                "SELECT relegate_no FROM relegate_lst WHERE cert_id = $1 AND "
                                                "call_no = $2 AND location = $3 AND relegate_flag = '0' FOR UPDATE",
                                                {g_strCertID, request.callNo, request.location});
    if (locked.run() != 0) {
        if (trans.isOpen())
            return trans.abort();
        intShowDBError();
        return -1;
    }
    const DBResultSet& rs = waiting.rows();
    if (rs.rowCount() < 1) {
        trans.rollback();
        intShowMsg(QStringLiteral("E该委托申请已不再等待（已被处理或删除），请查看刷新后的申请列表！"));
        subLoadApplyList(0);
        return -1;
    }
    const int number = toInt(rs.text(0, 0));
    // The two writes, the queue's new length, the commit and the request list
    // in one round trip.
    LIB_DB_Batch write;
    write.execute("UPDATE relegate_lst SET relegate_flag = '2', relegate_no = 0 WHERE cert_id = " + q(g_strCertID)
                  + " AND call_no = " + q(request.callNo) + " AND location = " + q(request.location)
                  + " AND relegate_flag = '0'");
    write.execute("UPDATE relegate_lst SET relegate_no = relegate_no - 1 WHERE call_no = " + q(request.callNo)
                  + " AND location = " + q(request.location) + " AND relegate_no > " + q(QString::number(number))
                  + " AND relegate_flag = '0'");
    const LIB_DB_Stmt queued = write.prepared(QStringLiteral("desk_deleting_queue"),
                                              "SELECT count(*) FROM relegate_lst WHERE call_no = $1 AND location = $2 "
                                              "AND relegate_flag = '0' AND relegate_end_date >= " + strServerDayExpr(),
                                              {request.callNo, request.location});
    // The commit, and the request list read again behind it.
    trans.commit(write);
    if (writeThenList(write, 0) < 0)
        return trans.abort();
    const DBResultSet& left = queued.rows();
    subQueueLeft(request.callNo, request.location, left.rowCount() > 0 ? toInt(left.text(0, 0)) : 0);
    return 0;
}

void ConsignDesk::subQueueLeft(const QString& callNo, const QString& location, int queued)
{
    // The row of that queue counts anew and may take a request again.
    for (TitleRow& t : m_titles) {
        if (!t.listed || t.listedCallNo != callNo)
            continue;
        for (HoldingRow& h : t.holdings) {
            if (h.location != location)
                continue;
            h.queued = queued;
            h.applied = false;
        }
    }
}

} // namespace desk
