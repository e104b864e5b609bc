#include "desk/FindLending.h"

#include "common/basDB.h"
#include "common/basDBRefusal.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "desk/DeskFailure.h"

namespace desk {

namespace {

// A copy lent without a location of its own, as the worker is told of it
// after a lost connection: the location stays '99999' until the move to the
// desk's location, a transaction of its own, has committed.
const QString& lentNotMoved() {
    static const QString text =
        QStringLiteral("I网络中断前，该书已借出，但馆藏地没有改为本馆藏地，仍为99999。");
    return text;
}

} // namespace

FoundLend FindLending::intLendFound(const QString& barCode, const Applicant& requester,
                                    const FoundRequest& request) {
    m_request = request;
    // The lending's transaction, under way from its first read (a connection
    // lost before it began has taken nothing of it).
    LIB_DB_Trans trans;
    Lending l{barCode, requester.certId, requester.grade, requester.redrType, LendCopy(), QString()};
    if (const std::optional<FoundLend> ended = lookBeforeLocking(l)) return *ended;

    // The action's time first, after the questions, never before the copy's last
    // return: every judgement and date of the lending comes from it. Then the
    // requester, the copy and the requester's loans locked, and last the request's
    // queue, held while it closes up: the request must still wait in it. One round
    // trip.
    LIB_DB_Batch locked;
    locked.standWhole();
    trans.begin(locked);
    const LIB_DB_Stmt now = addLendingTime(locked, l.copy.propNo);
    const ApplicantReads checks = addApplicantReads(locked, QStringLiteral("SELECT $1::text"),
                                                    QStringLiteral("desk_lend_requester"), {l.certId}, true);
    const LendFactReads facts = addLockedLendFacts(locked, l.copy.propNo, l.certId);
    const LIB_DB_Stmt waiting = addQueueHold(locked, l.certId, l.copy.callNo, l.storedLoc);
    if (locked.run() != 0) {
        // The locked reads have written nothing: their transaction ends, its
        // locks go (a COMMIT refused leaves it to the roll back). A
        // connection lost at that COMMIT is noted as any lost connection.
        if (trans.isOpen() && trans.commit() != 0 && !LIB_DB_Connected()) intShowDBError();
        if (trans.isOpen()) trans.rollback();
        return attemptFailed(locked.failure(), l);
    }
    m_now = strActionTime(now);
    const QString today = m_now.left(10);
    // A refusal commits (nothing is written yet): the locks go before
    // anything is said. The requester as it stands now: its type and grade
    // rule the checks too.
    const std::optional<Applicant> standing = judgeApplicant(checks, l.certId);
    if (!standing) return refused(trans.commit(), LendRefusal::reader());
    l.grade = standing->grade;
    l.redrType = standing->redrType;
    LendFacts f = takeLendFacts(facts, l.certId);
    if (!f.haveCopy) return refused(trans.commit(), LendRefusal::copy(QStringLiteral("ELT130")));
    // The queue held and served is the copy's as first read: a copy moved
    // to another queue since is scanned again.
    if (f.copy.location != l.storedLoc || f.copy.callNo != l.copy.callNo)
        return refused(trans.commit(),
                       LendRefusal::copy(QStringLiteral("E该书的记录已被其他工作站改变，请重新扫描。")));
    atWorkLocation(l, f);
    // The copy as locked: its location rules the due date.
    l.copy = f.copy;
    const LendJudgement j = judgeLending(f, l.certId, l.grade, l.redrType);
    if (j.refusal) return refused(trans.commit(), j.refusal);
    const DBResultSet ownRequest = rowsOf(waiting.rows(), 0, l.certId);
    if (ownRequest.rowCount() < 1) return refused(trans.commit(), LendRefusal::reader());
    // The due date and the found copy's keep end date from the action's time.
    QString beyond;
    const QString due = strDueUnderRule(j.rule, l.copy.location, m_now, &beyond);
    if (due.isEmpty()) return refused(trans.commit(), LendRefusal::copy(beyond));
    const QString keepEnd = strFoundKeepEnd(j.rule, today, &beyond);
    if (keepEnd.isEmpty()) return refused(trans.commit(), LendRefusal::copy(beyond));

    // The lending, the found copy, the request served and its queue closed
    // up, the workload and the commit in one round trip.
    const LendingWrite w{l.certId, l.copy.propNo,  l.copy.callNo,
                         due,      m_strAttachment, varGetSysInfo(4).toString(),
                         j.rule,   l.storedLoc,    ownRequest.text(0, 1),
                         today,    m_request.relegateLocation, keepEnd};
    LIB_DB_Batch writes;
    writes.standWhole();
    {
        LIB_DB_Group lending(writes, stmt::kWrites);
        addLoanCall(writes, w, false);
        addFoundCopy(writes, w, m_request.relegateDate);
        addRequestServed(writes, w);
    }
    // The lending of a copy without a location is only the first of the
    // action's two transactions: its fate is told with the location as it
    // stands then.
    const bool moves = l.storedLoc != l.copy.location;
    if (moves)
        trans.tellFateAs(
            {lentNotMoved(), QString(),
             QStringLiteral("I网络中断前的借出是否完成还不能确定，该书的馆藏地仍为99999：请稍后查看该书的"
                            "记录，确认没有借出再重做。")});
    trans.commit(writes);
    if (LIB_DB_RunWithWorkload(writes, {strLendWorkload()}) < 0) {
        if (trans.isOpen()) trans.rollback();
        return attemptFailed(writes.failure(), l);
    }

    m_lent = FoundCopy{l.copy, l.certId, standing->name, m_request.relegateLocation, today, keepEnd, false, QString()};
    // A copy without a location of its own now stands at the desk's.
    if (moves) moveToDeskLocation(l.copy);
    return FoundLend::Lent;
}

std::optional<FoundLend> FindLending::lookBeforeLocking(Lending& l) {
    // The scan read the copy already, for every requester queued.
    LendFacts f;
    if (m_request.facts) {
        f = takeLendFacts(*m_request.facts, l.certId);
    } else {
        LIB_DB_Batch unlocked;
        const LendFactReads reads = addFirstLendFacts(unlocked, l.barCode, l.certId);
        if (unlocked.run() != 0) {
            // Not this requester's failure: nobody is tried after it.
            intShowDBError();
            return FoundLend::Stop;
        }
        f = takeLendFacts(reads, l.certId);
    }
    if (!f.haveCopy) {
        intShowMsg(QStringLiteral("ELT130"));
        return FoundLend::Stop;
    }
    if (showCopy) showCopy(f.copy);
    atWorkLocation(l, f);
    l.copy = f.copy;
    m_now = f.now;
    const LendJudgement j = judgeLending(f, l.certId, l.grade, l.redrType);
    if (j.refusal) {
        if (j.refusal.about == LendRefusal::About::Reader) return FoundLend::PassOver;
        intShowMsg(j.refusal.message);
        return FoundLend::Stop;
    }
    // Questions first, with nothing locked.
    subAskAboutCopy(*this, showAttachment, l.copy);
    return std::nullopt;
}

void FindLending::atWorkLocation(Lending& l, LendFacts& facts) {
    l.storedLoc = facts.copy.location;
    if (l.storedLoc == QLatin1String("99999")) facts.copy.location = varGetSysInfo(3).toString();
}

FoundLend FindLending::refused(int committed, const LendRefusal& refusal) {
    // A COMMIT that failed (the connection lost) ends the round with its own
    // message: it says nothing about this requester.
    if (committed != 0) {
        intShowDBError();
        return FoundLend::Stop;
    }
    if (refusal.about == LendRefusal::About::Reader) return FoundLend::PassOver;
    intShowMsg(refusal.message);
    return FoundLend::Stop;
}

FoundLend FindLending::attemptFailed(const LIB_DB_Failure& failure, const Lending& l) {
    if (afterFailure(failureScope(failure), false) != AfterFailure::PassOver) {
        // The attempt's own failure, not the rollback its COMMIT met.
        failure.show();
        return FoundLend::Stop;
    }
    LIB_ClearDBError();
    const bool logged =
        LIB_WriteLogKeepingError(QStringLiteral("流通委托"),
                                 QStringLiteral("书刊划到：借给委托读者%1失败，已跳过该读者（条码%2）：%3")
                                     .arg(l.certId, l.barCode, failure.text)) == 0;
    m_passedOver.note(failure, logged);
    return FoundLend::FailedPassOver;
}

void FindLending::moveToDeskLocation(const LendCopy& copy) {
    LIB_DB_Trans move;
    move.tellFateAs(
        {QStringLiteral("I网络中断前，该书已借出，馆藏地也已改为本馆藏地。"), lentNotMoved(),
         QStringLiteral("I该书已借出；馆藏地是否已改为本馆藏地还不能确定，请稍后查看该书的记录。")});
    g_strSQL = "LT_ModiLoca " + strSQLQuote(copy.propNo) + "," + strSQLQuote(copy.location);
    if (move.begin() == 0 && LIB_DB_CallProc(g_strSQL) == 0 && move.commit() == 0) return;
    const LIB_DB_Failure failure = LIB_DB_PendingFailure();
    move.rollback();
    if (!failure.connected) {
        // Noted while the move is under way: the reconnect says what became of it.
        failure.show();
        return;
    }
    LIB_DB_LogError(failure.text, failure.sql);
    LIB_ClearDBError();
    m_lent.moveFailed = true;
    m_lent.moveReason = strServerWords(failure.text);
}

} // namespace desk
