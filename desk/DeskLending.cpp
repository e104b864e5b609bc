#include "desk/DeskLending.h"

#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"
#include "desk/MisplacedScan.h"
#include "platform/ui/DialogService.h"

namespace desk {

namespace {

// A copy of a location of the desk's own group that names the desks that
// may lend it: the refusal when this desk is not one of them, else "".
QString deskLendRefusal(const LendFacts& f) {
    if (f.group != strDeskGroupCode()) return QString();
    const QString allowed = strCheckDeskLocation(f.copy.location, varGetSysInfo(3), DeskLend);
    return allowed.isEmpty() ? QString() : QStringLiteral("ELT111") + strDeskNames(allowed);
}

} // namespace

DeskLending::DeskLending(ConsignDesk& desk) : m_desk(desk) {}

void DeskLending::plainBox(bool error, const QString& text) {
    ui::BoxRequest box;
    box.icon = error ? ui::BoxIcon::Error : ui::BoxIcon::Information;
    box.title = QStringLiteral("流通委托");
    box.text = text;
    box.beep = error;
    ui::DialogService::current().showBox(box);
}

QString DeskLending::countedChange(const QString& sql) {
    return "WITH changed AS (" + sql + " RETURNING 1) SELECT count(*) FROM changed";
}

// ---- the desk's lending ----------------------------------------------------------------

int DeskLending::subLendBook(const QString& code) {
    // The lending's transaction, under way from its first read (a connection
    // lost before it began has taken nothing of it).
    LIB_DB_Trans trans;
    Lending l{code, m_desk.readerValue(redr::CertId), m_desk.readerValue(redr::LendGrd),
              m_desk.readerValue(redr::RedrTypeCode), LendCopy()};
    if (!lookBeforeLending(l)) return -1;

    // The action's time first, after the questions, never before the copy's last
    // return: every judgement and date of the lending comes from it. Then the
    // reader and its card, the copy and the reader's loans locked, and judged
    // again on what the locks hold now. One round trip.
    LIB_DB_Batch locked;
    locked.standWhole();
    trans.begin(locked);
    const LIB_DB_Stmt now = addLendingTime(locked, l.copy.propNo);
    const StandingReads standing = addStandingReads(locked, l.certId, m_desk.loadedCard());
    const LendFactReads facts = addLockedLendFacts(locked, l.copy.propNo, l.certId);
    if (locked.run() != 0) {
        // Nothing written: the transaction ends, its locks go, then the report.
        if (trans.isOpen()) return trans.endReporting();
        intShowDBError();
        return -1;
    }
    m_now = strActionTime(now);
    // The reader as it stands now: its type and grade rule the checks too.
    DBResultSet reader;
    if (const QString refused = strStandingRefusal(standing, m_now.left(10), &reader); !refused.isEmpty())
        return trans.endRefusing(refused);
    l.grade = reader.text(0, redr::LendGrd);
    l.redrType = reader.text(0, redr::RedrTypeCode);
    const LendFacts f = takeLendFacts(facts, l.certId);
    if (!f.haveCopy) return trans.endRefusing(QStringLiteral("E该书的索书号没有书目记录，不能借出。"));
    // The copy as locked: its location rules the desks that may lend it, the
    // due date and the listed loan.
    l.copy = f.copy;
    if (const QString refused = deskLendRefusal(f); !refused.isEmpty()) return trans.endRefusing(refused);
    const LendJudgement j = judgeLending(f, l.certId, l.grade, l.redrType);
    if (j.refusal) return trans.endRefusing(j.refusal.message);
    // The due date from the action's time.
    QString beyond;
    const QString due = strDueUnderRule(j.rule, l.copy.location, m_now, &beyond);
    if (due.isEmpty()) return trans.endRefusing(beyond);

    // The loan, the workload and the commit in one round trip.
    LendingWrite w;
    w.certId = l.certId;
    w.propNo = l.copy.propNo;
    w.due = due;
    w.attachment = m_strAttachment;
    w.worker = varGetSysInfo(4).toString();
    w.rule = j.rule;
    LIB_DB_Batch writes;
    writes.standWhole();
    {
        LIB_DB_Group lending(writes, stmt::kWrites);
        addLoanCall(writes, w, false);
    }
    trans.commit(writes);
    if (LIB_DB_RunWithWorkload(writes, {strLendWorkload()}) < 0) return trans.abort();
    listNewLoan(l, due);
    return 0;
}

bool DeskLending::lookBeforeLending(Lending& l) {
    LIB_DB_Batch unlocked;
    const LendFactReads reads = addFirstLendFacts(unlocked, l.code, l.certId);
    if (unlocked.run() != 0) {
        intShowDBError();
        return false;
    }
    const LendFacts f = takeLendFacts(reads, l.certId);
    if (!f.haveCopy) {
        intShowMsg(QStringLiteral("E该书的索书号没有书目记录，不能借出。"));
        return false;
    }
    l.copy = f.copy;
    m_now = f.now;
    if (const QString refused = deskLendRefusal(f); !refused.isEmpty()) {
        intShowMsg(refused);
        return false;
    }
    if (const LendJudgement j = judgeLending(f, l.certId, l.grade, l.redrType); j.refusal) {
        intShowMsg(j.refusal.message);
        return false;
    }
    // Questions first, with nothing locked.
    subAskAboutCopy(*this, showAttachment, l.copy);
    return true;
}

void DeskLending::listNewLoan(const Lending& l, const QString& due) {
    LoanRow loan;
    loan.certId = l.certId;
    loan.propNo = l.copy.propNo;
    loan.lendDate = m_now;
    loan.normRetDate = due;
    loan.marcRecNo = l.copy.marcRecNo;
    loan.barCode = l.copy.barCode;
    loan.callNo = l.copy.callNo;
    loan.bookStatCode = l.copy.bookStatCode;
    loan.location = l.copy.location;
    loan.bookLendFlag = QStringLiteral("1");
    m_markedLoan = l.copy.barCode;
    m_desk.subLoanMade(loan);
}

// ---- pick-up ---------------------------------------------------------------------------

int DeskLending::pickUpRefused(const QString& message) {
    plainBox(true, message);
    return -1;
}

std::optional<int> DeskLending::lookAtPickUp(PickUp& p) {
    // The copy and its open found rows in one round trip. Named prepared
    // statements, as the rest of the pick-up's: they run at every pick-up.
    LIB_DB_Batch first;
    const LIB_DB_Stmt copyRow = first.prepared(
        QStringLiteral("desk_pickup_copy"),
        "SELECT prop_no, location, " + strServerDateExpr() +
            ", (SELECT min(rule_no_f) FROM lend_lst WHERE lend_lst.prop_no = item.prop_no) FROM item "
            "WHERE bar_code = $1",
        {p.code});
    const LIB_DB_Stmt foundRows = first.prepared(
        QStringLiteral("desk_pickup_found"),
        QStringLiteral("SELECT cert_id, relegate_keep_end_date FROM relegate_arri_lst WHERE prop_no = (SELECT prop_no "
                       "FROM item WHERE bar_code = $1) AND relegate_end_flag < '3' "
                       "ORDER BY relegate_keep_end_date DESC, id DESC"),
        {p.code});
    if (first.run() != 0) {
        intShowDBError();
        return -1;
    }
    const DBResultSet& copy = copyRow.rows();
    if (copy.rowCount() < 1) {
        // A reader's card scanned here is said as such.
        const std::optional<bool> card = blnIsReaderCard(p.code);
        if (!card) {
            intShowDBError();
            return -1;
        }
        plainBox(true, *card ? strCardNotCopy(p.code) : QStringLiteral("该书条码不存在。"));
        return -1;
    }
    p.propNo = copy.text(0, 0);
    p.location = copy.text(0, 1);
    p.readNow = copy.text(0, 2);
    const QString today = p.readNow.left(10);
    p.readRule = copy.text(0, 3);
    const DBResultSet& arri = foundRows.rows();
    bool waiting = false;
    QString mine; // keep end date of the reader's first arrival of the copy
    bool haveMine = false;
    for (int r = 0; r < arri.rowCount(); ++r) {
        waiting = waiting || arri.text(r, 1) >= today;
        if (!haveMine && arri.text(r, 0) == p.certId) {
            haveMine = true;
            mine = arri.text(r, 1);
        }
    }
    if (!waiting && !haveMine) {
        subLendBook(p.code);
        return -1;
    }
    if (!haveMine) {
        plainBox(true, QStringLiteral("该书不是该读者的委托到书。"));
        return -1;
    }
    if (!waiting && mine < today) {
        plainBox(true, QStringLiteral("已经超过到书保留截至日期。"));
        return -1;
    }
    return std::nullopt;
}

namespace {

// The values of a statement as its parameters $1, $2, ... in the order the
// text names them.
class StatementValues {
public:
    QString operator()(const QVariant& v) {
        values_ << v;
        return QStringLiteral("$%1").arg(values_.size());
    }
    const QList<QVariant>& values() const { return values_; }

private:
    QList<QVariant> values_;
};

// Whether a rule counts its loans in hours (else in days).
bool countsHours(int rule) {
    return strRuleText(rule, circrule::TimeUnit) != QLatin1String("D");
}

} // namespace

QVector<LIB_DB_Stmt> DeskLending::addPickUpUpdates(LIB_DB_Batch& b, const PickUp& p, const QString& now,
                                                   const QString& due, bool ready) {
    // Ready, the updates are worked out before the action's time is known:
    // they write that time as the server took it (desk_now(), a second or
    // more after the first reads' `now` perhaps), and change nothing unless
    // the found row and the reader's loan under the rule read first are
    // there and `due` is the due date of that time: under a rule of days the
    // time's day is `now`'s; under a rule of hours the server counts the due
    // date from it, within the calendar.
    const int rule = ready ? intRuleByNo(p.readRule) : -1;
    const bool hours = rule >= 0 && countsHours(rule);
    const QString name = !ready ? QStringLiteral("desk_pickup_again_")
                         : hours ? QStringLiteral("desk_pickup_ready_hours_")
                                 : QStringLiteral("desk_pickup_ready_");
    const QString hourCount = hours ? strRuleText(rule, circrule::NormTerm) : QString();
    auto readyIf = [&](StatementValues& v, const QString& copyNo) {
        if (!ready) return QString();
        const QString reader = v(p.certId), loanRule = v(p.readRule);
        const QString dueHolds =
            hours ? "desk_now() + make_interval(hours => " + v(toInt(hourCount)) + ") < timestamp '10000-01-01'"
                  : "to_char(desk_now(), 'YYYY-MM-DD') = " + v(now.left(10));
        return QStringLiteral(" AND EXISTS (SELECT 1 FROM relegate_arri_lst WHERE cert_id = %1 AND "
                              "prop_no = %2 AND relegate_end_flag < '3') AND EXISTS (SELECT 1 FROM "
                              "lend_lst WHERE prop_no = %2 AND cert_id = %1 AND rule_no_f = %3) AND %4")
            .arg(reader, copyNo, loanRule, dueHolds);
    };
    auto timeOf = [&](StatementValues& v) {
        return ready ? QStringLiteral("to_char(desk_now(), 'YYYY-MM-DD HH24:MI:SS')") : v(now);
    };
    auto dayOf = [&](StatementValues& v) {
        return ready ? QStringLiteral("to_char(desk_now(), 'YYYY-MM-DD')") : v(now.left(10));
    };
    LIB_DB_Group updates(b, stmt::kUpdates);
    QVector<LIB_DB_Stmt> at;
    StatementValues loan;
    const QString lendDate = timeOf(loan);
    const QString dueDate =
        hours ? "to_char(desk_now() + make_interval(hours => " + loan(toInt(hourCount)) + "), 'YYYY-MM-DDHH24:MI:SS')"
              : loan(due);
    const QString worker = loan(varGetSysInfo(4)), loanCopy = loan(p.propNo);
    const QString loanIf = readyIf(loan, loanCopy);
    at << b.prepared(name + QStringLiteral("loan"),
                     countedChange("UPDATE lend_lst SET lend_date = " + lendDate + ", norm_ret_date = " + dueDate +
                                   ", resp_wkr = " + worker + " WHERE prop_no = " + loanCopy + loanIf),
                     loan.values());
    StatementValues copy;
    const QString copyNo = copy(p.propNo);
    const QString copyIf = readyIf(copy, copyNo);
    at << b.prepared(name + QStringLiteral("copy"),
                     countedChange("UPDATE item SET book_lend_flag = '1' WHERE prop_no = " + copyNo + copyIf),
                     copy.values());
    StatementValues found;
    const QString lendDay = dayOf(found);
    const QString foundReader = found(p.certId), foundCopy = found(p.propNo);
    const QString foundIf = readyIf(found, foundCopy);
    at << b.prepared(name + QStringLiteral("found"),
                     countedChange("UPDATE relegate_arri_lst SET relegate_end_flag = '3', relegate_lend_date = " +
                                   lendDay + " WHERE cert_id = " + foundReader + " AND prop_no = " + foundCopy +
                                   " AND relegate_end_flag < '3'" + foundIf),
                     found.values());
    return at;
}

DeskLending::PickUpLocks DeskLending::addPickUpLocks(LIB_DB_Batch& locked, const PickUp& p) {
    PickUpLocks at;
    // The action's time first: never before the loan's (the find's), which
    // the collection follows.
    at.now = addActionTime(locked, QStringLiteral("desk_pickup_now"),
                           QStringLiteral("SELECT lend_date FROM lend_lst WHERE prop_no = $1"), {p.propNo});
    // The reader's standing as the load judged it, read again.
    at.standing = addStandingReads(locked, p.certId, m_desk.loadedCard());
    at.found = locked.prepared(QStringLiteral("desk_pickup_lock_found"),
                               QStringLiteral("SELECT relegate_end_flag FROM relegate_arri_lst WHERE "
                                              "cert_id = $1 AND prop_no = $2 AND relegate_end_flag < '3' "
                                              "FOR UPDATE"),
                               {p.certId, p.propNo});
    at.loan = locked.prepared(QStringLiteral("desk_pickup_lock_loan"),
                              QStringLiteral("SELECT rule_no_f, cert_id FROM lend_lst WHERE prop_no = $1 "
                                             "FOR UPDATE"),
                              {p.propNo});
    // The updates ride along, worked out for the time the first reads found;
    // they change nothing when the action's time is another.
    const int readRule = intRuleByNo(p.readRule);
    if (readRule >= 0) {
        const QString due = strDueUnderRule(readRule, p.location, p.readNow);
        if (!due.isEmpty()) at.updates = addPickUpUpdates(locked, p, p.readNow, due, true);
    }
    return at;
}

QString DeskLending::pickUpRefusal(const PickUpLocks& at, const QString& certId) {
    if (at.found.rows().rowCount() < 1)
        return QStringLiteral("该书已不是该读者待取的委托到书（已被取消或已领取）。");
    const DBResultSet& rs = at.loan.rows();
    if (rs.rowCount() < 1 || rs.text(0, 1) != certId) return QStringLiteral("该书没有该读者的借阅记录，不能领取。");
    if (intRuleByNo(rs.text(0, 0)) < 0)
        return QStringLiteral("该书借阅记录的流通规则（%1）不存在，不能领取。").arg(rs.text(0, 0));
    return QString();
}

void DeskLending::listPickedUp(const PickUp& p, bool listed, const LIB_DB_Stmt& loans, const QString& due) {
    if (listed) {
        m_desk.subLoanCollected(p.code, m_now, due);
    } else if (loans.ran()) {
        QVector<LoanRow> rows;
        takeLoans(loans, m_now.left(10), rows);
        for (const LoanRow& l : rows)
            if (l.barCode == p.code) m_desk.subLoanListed(l);
    }
    m_markedLoan = p.code;
}

int DeskLending::subLendReleBook(const QString& code) {
    PickUp p;
    p.code = code;
    p.certId = g_strCertID;
    if (const std::optional<int> ended = lookAtPickUp(p)) return *ended;

    // The reader's standing, the reader's open found row and the loan,
    // locked and read again; the reader first, as every lending locks it
    // before the copy and its loans. The three updates travel behind them,
    // each counting the rows it changed: each changes nothing unless the
    // found row and the reader's loan are there under the rule the due date
    // was worked out for (the one read first, without locks).
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    locked.standWhole();
    trans.begin(locked);
    const PickUpLocks at = addPickUpLocks(locked, p);
    if (locked.run() != 0) {
        if (!trans.isOpen()) {
            intShowDBError();
            return -1;
        }
        // An update that failed where a check refuses: the refusal, as when
        // the updates were sent after the checks.
        const QString refused =
            locked.failure().in(stmt::kUpdates) ? pickUpRefusal(at, p.certId) : QString();
        if (refused.isEmpty()) return trans.abort();
        LIB_ClearDBError();
        trans.rollback();
        return pickUpRefused(refused);
    }
    // Every judgement and date of the collection from the action's time.
    m_now = strActionTime(at.now);
    const QString today = m_now.left(10);
    if (const QString refused = strStandingRefusal(at.standing, today); !refused.isEmpty())
        return trans.abort(refused);
    if (const QString refused = pickUpRefusal(at, p.certId); !refused.isEmpty()) {
        trans.rollback();
        return pickUpRefused(refused);
    }
    const QString lockedRule = at.loan.rows().text(0, 0);
    QString beyond;
    const QString due =
        strDueUnderRule(intRuleByNo(lockedRule), p.location, m_now, &beyond, QStringLiteral("不能领取"));
    if (due.isEmpty()) {
        trans.rollback();
        return pickUpRefused(beyond);
    }
    // A rule changed since it was read, or a time whose due date is not the
    // first reads' (another day under a rule of days): the updates changed
    // nothing and go again for the rule in force at the action's time.
    LIB_DB_Batch again;
    again.standWhole();
    QVector<LIB_DB_Stmt> updates = at.updates;
    const bool sameDue = countsHours(intRuleByNo(lockedRule)) || m_now.left(10) == p.readNow.left(10);
    if (updates.isEmpty() || lockedRule != p.readRule || !sameDue) {
        updates = addPickUpUpdates(again, p, m_now, due, false);
        if (again.run() != 0) return trans.abort();
    }
    // One that changed none undoes them all.
    for (const LIB_DB_Stmt& changed : updates) {
        if (toInt(changed.rows().text(0, 0)) < 1) {
            trans.rollback();
            return pickUpRefused(QStringLiteral("该书的记录已被其他工作站改变，未能领取，请重新扫描。"));
        }
    }
    // The commit; a loan not on the list (it was cleared) is read behind it.
    const bool listed = m_desk.blnLoanListed(code);
    LIB_DB_Batch done;
    done.standWhole();
    trans.commit(done);
    LIB_DB_Stmt loans;
    if (!listed) {
        done.afterCommit();
        loans = addLoans(done, p.certId);
    }
    if (done.run() != 0 && !done.failure().behindCommit) return trans.abort();
    listPickedUp(p, listed, loans, due);
    // The loans read behind the commit failed: the collection stands, the
    // failure is said (the list does not show the loan).
    if (done.failure().failed()) done.failure().show();
    return 0;
}

} // namespace desk
