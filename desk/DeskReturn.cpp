#include "desk/DeskLending.h"

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"
#include "desk/MisplacedScan.h"
#include "desk/basOverdue.h"

namespace desk {

namespace {

Cents cents(const QVariant& v) {
    Cents c = 0;
    return blnParseMoney(v.toString(), &c) ? c : 0;
}

// The loan of a copy with its borrower. The loan's reader number is compared
// in the reader table's collation, so the reader is found by its key.
const char* kReturnSelect =
    "SELECT lend_lst.norm_ret_date, lend_lst.rule_no_f, item.prop_no, item.marc_rec_no, item.location, "
    "item.call_no, item.bar_code, item.book_stat_code, item.book_lend_flag, lend_lst.attachment, "
    "reader.cert_id, "
    "reader.redr_type_code, reader.name, reader.dept, reader.sex, reader.debt_flag, reader.total_lend_qty, "
    "reader.year_lend_qty, reader_cert.end_date, reader_cert.redr_cert_id, item.price, lend_lst.lend_date "
    "FROM lend_lst, item, reader, reader_cert WHERE item.prop_no = lend_lst.prop_no "
    "AND reader.cert_id = lend_lst.cert_id COLLATE \"default\" AND reader_cert.cert_id = reader.cert_id "
    "AND item.bar_code = ";
namespace ret {
enum Column {
    NormRetDate = 0,
    RuleNo,
    PropNo,
    MarcRecNo,
    Location,
    CallNo,
    BarCode,
    StatCode,
    LendFlag,
    Attachment,
    CertId,
    RedrType,
    Name,
    Dept,
    Sex,
    Debt,
    TotalQty,
    YearQty,
    EndDate,
    CardNo,
    Price,
    LendDate
};
}

// A pattern of the server's regular expressions for a text that is not
// blank, blanks counted as QString::trimmed() counts them (sent as a value).
QString notBlankPattern() {
    QString blanks = QStringLiteral(" \t\n\v\f\r");
    for (const ushort c : {0x85, 0xa0, 0x1680, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000})
        blanks += QChar(c);
    blanks += QChar(0x2000) + QStringLiteral("-") + QChar(0x200a);
    return QStringLiteral("[^") + blanks + QStringLiteral("]");
}

const QString kRecordChanged = QStringLiteral("E该书的借阅记录已被其他工作站改变，请重新扫描。");

} // namespace

// ---- return ------------------------------------------------------------------------------

void DeskLending::addReturnLocks(LIB_DB_Batch& b, ReturnCase& r, const QString& shownBorrower,
                                 bool ownFirst) {
    const QString loanSql = QString::fromLatin1(kReturnSelect) +
                            "$1 ORDER BY reader_cert.cert_flag = '1' DESC, reader_cert.redr_cert_id";
    // The action's time first: never before the loan's, which the return
    // follows. After a question it is taken anew.
    r.at.now = addActionTime(b, QStringLiteral("desk_return_now"),
                             QStringLiteral("SELECT lend_lst.lend_date FROM lend_lst JOIN item ON item.prop_no = "
                                            "lend_lst.prop_no WHERE item.bar_code = $1"),
                             {r.code});
    if (shownBorrower.isEmpty()) // the copy as the first round trip read it serves the rest
        r.at.copy = b.prepared(
            QStringLiteral("desk_return_copy_at"),
            QStringLiteral("SELECT item.location, marc.marc_use_flag, location_lst.location_property "
                           "FROM item LEFT JOIN marc ON marc.marc_rec_no = item.marc_rec_no "
                           "LEFT JOIN location_lst ON location_lst.location = item.location WHERE item.bar_code = $1"),
            {r.code});
    // $1 the bar code, $2 the desk's location group.
    const QString queued =
        "SELECT relegate_lst.cert_id COLLATE \"default\" FROM item JOIN relegate_lst ON "
        "relegate_lst.call_no = item.call_no AND relegate_lst.location = item.location "
        "LEFT JOIN location_lst ON location_lst.location = item.location WHERE item.bar_code = $1 "
        "AND coalesce(location_lst.location_property, '') <> $2 AND relegate_lst.relegate_flag = '0' "
        "AND relegate_lst.relegate_end_date >= " + strServerDayExpr();
    // Before the attachment's question nobody queued is waited for: the
    // locks go before the question, and the requesters are locked after it.
    const QString queuedUnlessAsked =
        queued + " AND NOT EXISTS (SELECT 1 FROM lend_lst JOIN item asked ON asked.prop_no = lend_lst.prop_no "
                 "WHERE asked.bar_code = $1 AND lend_lst.attachment ~ $3)";
    // The loan's borrower, or the one shown before the question, as parameter `at`.
    auto borrower = [&](const char* at) {
        return shownBorrower.isEmpty()
                   ? QStringLiteral("SELECT lend_lst.cert_id COLLATE \"default\" FROM lend_lst JOIN item ON "
                                    "item.prop_no = lend_lst.prop_no WHERE item.bar_code = ") +
                         QLatin1String(at)
                   : QStringLiteral("SELECT ") + QLatin1String(at) + QStringLiteral("::text");
    };
    const QString name =
        shownBorrower.isEmpty() ? QStringLiteral("desk_return_lock") : QStringLiteral("desk_return_relock");
    const QString lock =
        QStringLiteral("SELECT cert_id FROM reader WHERE cert_id IN (%1) ORDER BY cert_id FOR UPDATE");
    const QVariant own = shownBorrower.isEmpty() ? QVariant(r.code) : QVariant(shownBorrower);
    r.at.requesters = r.at.queuedNow = LIB_DB_Stmt();
    if (!ownFirst) {
        LIB_DB_Group readers(b, stmt::kReaders);
        r.at.readers =
            shownBorrower.isEmpty()
                ? b.prepared(name + QStringLiteral("_unasked"),
                             lock.arg(borrower("$1") + " UNION " + queuedUnlessAsked),
                             {r.code, strDeskGroupCode(), notBlankPattern()})
                : b.prepared(name, lock.arg(borrower("$3") + " UNION " + queued),
                             {r.code, strDeskGroupCode(), shownBorrower});
    } else {
        // The requesters were not had in time: the borrower alone decides
        // the return, without a second wait; the requesters held elsewhere
        // are passed over.
        r.at.readers = b.prepared(name + QStringLiteral("_own"), lock.arg(borrower("$1")) + " NOWAIT", {own});
        r.at.requesters = b.prepared(QStringLiteral("desk_return_lock_free"),
                                     lock.arg(queued) + " SKIP LOCKED", {r.code, strDeskGroupCode()});
        r.at.queuedNow = b.prepared(QStringLiteral("desk_return_queued"), queued, {r.code, strDeskGroupCode()});
    }
    r.at.loan =
        b.prepared(QStringLiteral("desk_return_loan_locked"), loanSql + " FOR UPDATE OF lend_lst, item", {r.code});
}

bool DeskLending::requestersHeldElsewhere(const LIB_DB_Failure& f) {
    return f.in(stmt::kReaders) && (f.number == 54 || f.number == 60) && f.connected;
}

bool DeskLending::lockReturn(LIB_DB_Batch& locks, ReturnCase& r, const QString& shownBorrower) {
    r.heldRequesters.clear();
    if (locks.run() == 0) return true;
    if (!locks.failure().inTrans || !requestersHeldElsewhere(locks.failure())) return false;
    LIB_ClearDBError();
    LIB_DB_Batch retaken;
    retaken.standWhole();
    addReturnLocks(retaken, r, shownBorrower, true);
    if (retaken.run() != 0) return false;
    const DBResultSet& locked = r.at.requesters.rows();
    const DBResultSet& queuedNow = r.at.queuedNow.rows();
    for (int i = 0; i < queuedNow.rowCount(); ++i) {
        const QString certId = queuedNow.text(i, 0);
        if (rowsOf(locked, 0, certId).rowCount() < 1 && !r.heldRequesters.contains(certId))
            r.heldRequesters << certId;
    }
    r.heldRequesters.sort();
    for (const QString& certId : r.heldRequesters)
        LIB_WriteLogKeepingError(
            QStringLiteral("流通委托"),
            QStringLiteral("还书转借：委托读者%1的记录未能锁定，已跳过该读者（条码%2）").arg(certId, r.code));
    return true;
}

void DeskLending::takeReturnTime(ReturnCase& r) {
    m_now = strActionTime(r.at.now);
    r.today = m_now.left(10);
}

QString DeskLending::returnRefusal(ReturnCase& r) {
    const DBResultSet& copy = r.at.copy.rows();
    if (copy.rowCount() < 1) return QStringLiteral("ELT130");
    takeReturnTime(r);
    r.marcUse = copy.text(0, 1);
    r.away = copy.text(0, 2) != strDeskGroupCode();
    if (!r.away) {
        const QString allowed = strCheckDeskLocation(copy.text(0, 0), r.deskLoc, DeskReturn);
        if (!allowed.isEmpty()) return QStringLiteral("ELT131") + strDeskNames(allowed);
    }
    const DBResultSet& loan = r.at.loan.rows();
    if (loan.rowCount() < 1) return QStringLiteral("ELT132");
    if (loan.text(0, ret::LendFlag) == QLatin1String("3")) return strHeldForConsignment();
    // The loan's borrower must be one of the readers locked: a loan that
    // changed hands meanwhile is refused without waiting on its new reader.
    if (rowsOf(r.at.readers.rows(), 0, loan.text(0, ret::CertId)).rowCount() < 1) return kRecordChanged;
    return QString();
}

void DeskLending::showBorrower(ReturnCase& r) {
    r.borrower = r.v(ret::CertId);
    m_strRetRedr = r.borrower;
    QString typeName;
    for (int i = 0; i < g_varRedrType.rowCount(); ++i) {
        if (g_varRedrType.text(i, redrtype::Code) == r.v(ret::RedrType)) {
            typeName = g_varRedrType.text(i, redrtype::Name);
            r.maxLend = g_varRedrType.text(i, redrtype::MaxLendQty);
            break;
        }
    }
    ReaderPanel p;
    p.name = r.v(ret::Name);
    p.sex = strSexName(r.v(ret::Sex));
    p.dept = r.v(ret::Dept);
    p.certId = r.v(ret::CardNo);
    p.typeName = typeName;
    p.endDate = r.v(ret::EndDate);
    p.loans = QStringLiteral("?/") + r.maxLend;
    p.yearTotal = r.v(ret::YearQty) + QStringLiteral("/") + r.v(ret::TotalQty);
    r.debt = cents(r.v(ret::Debt));
    p.debt = strFormatMoney(r.debt);
    g_strCertID = r.borrower;
    // The borrower stands on the panel before any question or refusal.
    m_desk.subShowBorrower(p);
}

QString DeskLending::relockRefusal(const ReturnCase& r, const DBResultSet& relocked) {
    if (relocked.rowCount() < 1) return QStringLiteral("ELT132");
    // The copy's location was judged before the question (the desks that
    // may take it back, whether it goes home): a copy moved meanwhile is
    // scanned again.
    if (relocked.text(0, ret::CertId) != r.borrower || relocked.text(0, ret::LendDate) != r.v(ret::LendDate) ||
        relocked.text(0, ret::Attachment) != r.v(ret::Attachment) ||
        relocked.text(0, ret::Location) != r.v(ret::Location) ||
        relocked.text(0, ret::LendFlag) == QLatin1String("3"))
        return kRecordChanged;
    return QString();
}

void DeskLending::judgeReturnOverdue(ReturnCase& r) {
    r.propNo = r.v(ret::PropNo);
    r.callNo = r.v(ret::CallNo);
    r.location = r.v(ret::Location);
    r.dueDate = r.v(ret::NormRetDate);
    int rule = intRuleByNo(r.v(ret::RuleNo));
    if (rule < 0) rule = 0;
    FineTerms terms;
    terms.timeUnit = strRuleText(rule, circrule::TimeUnit);
    terms.graceUnits = toInt(strRuleText(rule, circrule::UnfineExtDays));
    terms.firstUnits = toInt(strRuleText(rule, circrule::FstFineDays));
    terms.firstPrice = lngMoneyFromDouble(g_varCircRule.number(rule, circrule::FstFinePrice));
    terms.otherPrice = lngMoneyFromDouble(g_varCircRule.number(rule, circrule::OtherFinePrice));
    if (terms.timeUnit == QLatin1String("D")) {
        g_varLocaCloseDay = varGetCloseDay(r.location);
        g_varLocaOpenTime = varGetOpenTime(r.location);
    }
    r.j = judgeOverdue(r.dueDate, m_now, terms, g_varLocaCloseDay, g_varLocaOpenTime,
                       static_cast<int>(varGetSysPara(9).toDouble()));
}

void DeskLending::addReturnClosing(ReturnCase& r, LIB_DB_Batch& closing) {
    const QString wkr = varGetSysInfo(4).toString();
    // The waiting, still valid requests of the title at the copy's stored
    // location, in queue order: a copy away from home is handed on to one.
    // Parameters $1 to $3 of the prepared statements that name it.
    const QString queueOf = QStringLiteral(
        "FROM relegate_lst WHERE relegate_lst.call_no = $1 AND relegate_lst.location = $2 "
        "AND relegate_lst.relegate_flag = '0' AND relegate_lst.relegate_end_date >= $3");
    const QList<QVariant> queueParams = {r.callNo, r.location, r.today};
    closing.preparedWrite(QStringLiteral("desk_return_close"),
                          QStringLiteral("CALL LT_retbook_new($1, $2, $3, $4, $5, $6, $7, $8)"),
                          {r.propNo, r.borrower, r.j.judgedDue, r.j.count, strFormatMoney(r.j.fine), r.j.unit,
                           r.j.fineText, wkr});
    // $1 the borrower, $2 the copy.
    const QString collectedRow =
        QStringLiteral("FROM relegate_arri_lst WHERE cert_id = $1 AND prop_no = $2 AND relegate_end_flag = '3'");
    closing.prepared(QStringLiteral("desk_return_collected"), "SELECT cert_id " + collectedRow + " FOR UPDATE",
                     {r.borrower, r.propNo});
    r.holds = closing.prepared(QStringLiteral("desk_return_holds"),
                               QStringLiteral("SELECT cert_id FROM preg_lst WHERE call_no = $1 AND "
                                              "preg_end_date >= $2 AND location = $3 AND preg_flag = '0'"),
                               {r.callNo, r.today, r.location});
    if (r.away) {
        r.candidates = closing.prepared(QStringLiteral("desk_return_candidates"),
                                        "SELECT relegate_lst.cert_id, relegate_lst.relegate_no, "
                                        "relegate_lst.relegate_location " + queueOf +
                                            " ORDER BY relegate_lst.relegate_no",
                                        queueParams);
        r.checks = addApplicantReads(closing, "SELECT relegate_lst.cert_id " + queueOf,
                                     QStringLiteral("desk_return_queue"), queueParams);
        closing.preparedWrite(
            QStringLiteral("desk_return_travel"),
            "INSERT INTO relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
            "relegate_lend_date, relegate_ret_date, relegate_ret_location, relegate_end_flag, resp_wkr) "
            "SELECT $1::text, $2::text, $3::text, $4::text, $4::text, $4::text, $5::text, '4', $6::text "
            "WHERE NOT EXISTS (SELECT 1 " + collectedRow + ")",
            {r.borrower, r.propNo, r.callNo, r.today, r.deskLoc, wkr});
    }
    closing.preparedWrite(QStringLiteral("desk_return_collected_home"),
                          "UPDATE relegate_arri_lst SET relegate_end_flag = '4', relegate_ret_date = $3, "
                          "relegate_ret_location = $4 WHERE cert_id = $1 AND prop_no = $2 AND "
                          "relegate_end_flag = '3' AND (SELECT count(*) " + collectedRow + ") = 1",
                          {r.borrower, r.propNo, r.today, r.deskLoc});
    closing.preparedWrite(QStringLiteral("desk_return_hold"), QStringLiteral("CALL LT_retpregbook_held($1, $2, $3, $4)"),
                          {r.propNo, r.callNo, r.location, r.today});
    // Last, for a copy away from home, the hand-on's locked reads for every
    // requester queued whose reader the first round trip locked, then the
    // queue itself: its lock and its waiting requests, when anybody waits.
    // A request placed since then is not handed the copy: its reader would be
    // locked after the copy and the queue, the other way round from every
    // lending.
    for (const LIB_DB_Stmt& locked : {r.at.readers, r.at.requesters}) {
        const DBResultSet& lockedRows = locked.rows();
        for (int i = 0; i < lockedRows.rowCount(); ++i)
            r.lockedReaders.insert(lockedRows.text(i, 0));
    }
    if (r.away) addHandOnReads(r, closing, queueOf, queueParams);
}

void DeskLending::addHandOnReads(ReturnCase& r, LIB_DB_Batch& closing, const QString& queueOf,
                                 const QList<QVariant>& queueParams) {
    // Their failure undoes only them: the return goes on, and the hand-on
    // reads for itself.
    closing.wholePartFromHere();
    LIB_DB_Group handOnReads(closing, stmt::kHandOnReads);
    // The readers come through a sub-select: a plan that cannot see how
    // many there are costs what the session's kept plan costs, so the
    // server keeps that plan instead of planning the join at every
    // return.
    r.handOnAt = addLendFacts(closing, QStringLiteral("item.prop_no"), r.propNo, true,
                              QStringLiteral("desk_handon_"), QStringLiteral("= ANY ((SELECT $1::text[])::text[])"),
                              {QStringList(r.lockedReaders.values())});
    LIB_DB_Group queue(closing, stmt::kQueue);
    closing.prepared(QStringLiteral("desk_handon_queue_lock"),
                     "SELECT " + strQueueLockExpr(QStringLiteral("$1"), QStringLiteral("$2")) +
                         " WHERE EXISTS (SELECT 1 " + queueOf + ")",
                     queueParams);
    r.queued = closing.prepared(QStringLiteral("desk_handon_queue"),
                                "SELECT relegate_lst.cert_id, relegate_lst.relegate_no " + queueOf + " FOR UPDATE",
                                queueParams);
}

void DeskLending::addReturnTail(ReturnCase& r, LIB_DB_Batch& b) const {
    r.remaining = b.prepared(QStringLiteral("desk_return_remaining"),
                             QStringLiteral("SELECT prop_no FROM lend_lst WHERE cert_id = $1"), {r.borrower});
    r.owed = fineReturn != 0 ? b.prepared(QStringLiteral("desk_return_owed"),
                                          QStringLiteral("SELECT debt_flag FROM reader WHERE cert_id = $1"),
                                          {r.borrower})
                             : LIB_DB_Stmt();
}

bool DeskLending::onlyHandOnReadsFailed(ReturnCase& r, const LIB_DB_Failure& f) {
    if (!f.in(stmt::kHandOnReads) || failureScope(f) == FailureScope::Connection) return false;
    r.readAhead = false;
    r.queueNotHad = f.in(stmt::kQueue);
    if (r.queueNotHad) {
        // A queue held elsewhere beyond the lock wait is said in the closing
        // message; another failure is reported once the return has committed.
        r.queueHeld = f.number == 54;
        if (!r.queueHeld) m_passedOver.stopped(f);
        LIB_WriteLogKeepingError(
            QStringLiteral("流通委托"),
            QStringLiteral("还书转借：委托队列未能锁定，该书不再转借（财产号%1）：%2").arg(r.propNo, f.text));
    }
    LIB_ClearDBError();
    return true;
}

QString DeskLending::awayFromHomeText(const ReturnCase& r, bool handedOn) {
    QString text = handedOn ? QStringLiteral("该书为委托借阅书刊，有本地读者委托该书。")
                            : QStringLiteral("该书为委托借阅书刊。");
    if (!r.heldRequesters.isEmpty())
        text += QStringLiteral("\n委托读者%1的记录正被其他工作站使用，未能转借给该读者。")
                    .arg(r.heldRequesters.join(QStringLiteral("、")));
    if (r.queueHeld) text += QStringLiteral("\n该书的委托队列正被其他工作站使用，未能转借给委托读者。");
    return text;
}

HandOn DeskLending::handOnOf(LIB_DB_Trans& trans, const ReturnCase& r) {
    // Every member named: the read-ahead facts only when the closing read them.
    const HandOnCopy copy{r.propNo,
                          r.borrower,
                          r.callNo,
                          r.location,
                          m_strAttachment,
                          m_now,
                          r.readAhead ? std::optional<LendFactReads>(r.handOnAt) : std::nullopt,
                          r.readAhead ? r.queued : LIB_DB_Stmt()};
    return HandOn(trans, copy,
                  rowsOf(r.candidates.rows(), 0, [&](const QString& c) { return r.lockedReaders.contains(c); }),
                  r.checks, m_passedOver);
}

void DeskLending::listReturn(const ReturnCase& r) {
    if (returnClear == 1 && r.borrower != m_prevRetRedr) m_returns.clear();
    m_prevRetRedr = r.borrower;
    ReturnRow row;
    row.barCode = r.v(ret::BarCode);
    row.marcRecNo = r.v(ret::MarcRecNo);
    row.callNo = r.callNo;
    row.location = strLocationName(r.location);
    row.lendDate = r.v(ret::LendDate);
    row.normRetDate = r.dueDate;
    row.overdue = r.j.count > 0;
    if (row.overdue)
        row.overdueText = QString::number(r.j.count) +
                          (r.j.unit == QLatin1String("D") ? QStringLiteral("天") : QStringLiteral("小时"));
    m_returns.prepend(row);
}

void DeskLending::showReturned(const ReturnCase& r, const LIB_DB_Failure& tailFailure) {
    listReturn(r);
    // Without the remaining loans read the count stays unknown ("?").
    if (!tailFailure.failed() || !r.remaining.failed())
        m_desk.setLoanCount(r.remaining.rows().rowCount(), r.maxLend);
    m_desk.panelChanged(false);
    if (showReturns) showReturns();
}

void DeskLending::showReturnTail(const ReturnCase& r, const LIB_DB_Failure& tailFailure) {
    if (tailFailure.failed() && r.remaining.failed()) {
        tailFailure.show();
        return;
    }
    if (blnPriceCallsForNotice(r.v(ret::Price))) intShowMsg(QStringLiteral("ILT105") + r.v(ret::Price));
    if (r.v(ret::StatCode) != QLatin1String("41"))
        intShowMsg(QStringLiteral("ILT101") + strItemStatusName(r.v(ret::StatCode)));
    if (r.marcUse == QLatin1String("2")) intShowMsg(QStringLiteral("ILT102"));

    if (fineReturn != 0) {
        if (tailFailure.failed()) {
            tailFailure.show();
            return;
        }
        const DBResultSet& owed = r.owed.rows();
        g_dblExceedFine = owed.rowCount() > 0 ? owed.number(0, 0) : 0.0;
        if (lngMoneyFromDouble(g_dblExceedFine) >= 10 && m_desk.showFineWindow) {
            m_desk.showFineWindow();
            // What the fine window settled no longer stands on the panel.
            m_desk.setPanelDebt(strFormatMoney(lngMoneyFromDouble(g_dblExceedFine)));
            m_desk.panelChanged(false);
        }
    }
}

int DeskLending::subReturnBook(const QString& code) {
    ReturnCase r;
    r.code = code;
    r.deskLoc = varGetSysInfo(3).toString();
    // The copy, then the loan's borrower locked, with the requesters the
    // hand-on may test when the copy stands away from home (the title's
    // waiting, still valid requests at its stored location), all in
    // reader-number order, then the loan and the copy: one round trip that
    // opens the return's transaction. Named prepared statements: they run at
    // every return. $1 is the bar code, $2 the desk's location group; after a
    // question $3 is the borrower then shown, locked whoever holds the loan
    // now. Requesters held elsewhere beyond the lock wait are passed over
    // (lockReturn).
    LIB_DB_Trans trans;
    LIB_DB_Batch first;
    first.standWhole();
    trans.begin(first);
    addReturnLocks(first, r, QString());
    if (!lockReturn(first, r, QString())) return trans.abort();
    // A refusal or a question gives the locks up first; a reader's card
    // scanned for a copy is said as such.
    if (const QString refused = returnRefusal(r); !refused.isEmpty()) {
        if (refused != QLatin1String("ELT130")) return trans.abort(refused);
        trans.rollback(); // its locks go before the card is asked after
        const std::optional<QString> said = strNoCopyRefusal(code, refused);
        return said ? trans.abort(*said) : trans.abort();
    }
    r.loan = r.at.loan.rows();
    showBorrower(r);
    const QString attachment = r.v(ret::Attachment);
    // The question with nothing locked; then everything is locked again and
    // the loan must still be as it was.
    if (!attachment.trimmed().isEmpty()) {
        trans.rollback();
        if (intShowMsg(QStringLiteral("QLT102") + attachment) != 1) return -1;
        LIB_DB_Batch again;
        again.standWhole();
        trans.begin(again);
        addReturnLocks(again, r, r.borrower);
        if (!lockReturn(again, r, r.borrower)) return trans.abort();
        if (const QString refused = relockRefusal(r, r.at.loan.rows()); !refused.isEmpty())
            return trans.abort(refused);
        // The rest follows the loan as locked now (its due date or rule may
        // have changed while the question was open, and the borrower's
        // unpaid total), and the answer's time: the same-day test, the fine
        // and every date of the return.
        r.loan = r.at.loan.rows();
        r.debt = cents(r.v(ret::Debt));
        takeReturnTime(r);
    }
    m_strAttachment = attachment.trimmed().isEmpty() ? QString() : attachment;
    const bool sameDayOk = blnParamYes(varGetSysPara(23));
    if (!sameDayOk && r.v(ret::LendDate).left(10) == r.today) return trans.abort(QStringLiteral("ELT171"));
    judgeReturnOverdue(r);

    // The loan closed, then what the rest of the action reads, in one round
    // trip: the copy's collected row, a waiting hold of the title, and for a
    // copy away from home the requests and the requester check's reads of
    // every requester queued. Behind them the writes that follow from what
    // those reads find, each as a statement that finds it again: a copy away
    // from home without a collected row given a row of its own to travel
    // with, or the collected row closed (when it is the only one), and a
    // waiting hold given the copy.
    // Named prepared statements: they run at every return.
    LIB_DB_Batch closing;
    closing.standWhole();
    addReturnClosing(r, closing);
    r.workload = strJobQtyCall(QStringLiteral("402"), 0, 1, 0);
    // The borrower's remaining loans, and the debt when the fine window may
    // open, read behind the commit; a read behind it that failed is reported
    // where it was read.
    const std::function<void(LIB_DB_Batch&)> addTail = [this, &r](LIB_DB_Batch& b) { addReturnTail(r, b); };
    LIB_DB_Failure tailFailure;
    bool handedOn = false;
    m_passedOver.begin();
    // At home nothing is handed on: the workload and the commit go with the
    // closing. Away from home the closing goes first; the copy is offered to
    // the requesters queued and the lending that takes it goes with the
    // workload and the commit; when nobody takes it they follow alone.
    LIB_DB_Batch last = std::move(closing);
    if (r.away) {
        if (last.run() != 0 && !onlyHandOnReadsFailed(r, last.failure())) return trans.abort();
        HandOn handOn = handOnOf(trans, r);
        while (!r.queueNotHad && !handedOn) {
            last = LIB_DB_Batch();
            last.standWhole(); // a failure returns to the attempt's savepoint
            HandOnResult offered = handOn.offer(last);
            if (offered == HandOnResult::Ready) {
                trans.commit(last);
                const int written = LIB_DB_RunWithWorkload(last, {r.workload, strLendWorkload()}, addTail);
                if (written == 1) tailFailure = last.failure();
                handedOn = written >= 0;
                if (!handedOn) offered = handOn.lendingFailed(last.failure());
            }
            if (offered == HandOnResult::Undone) return trans.abort();
            if (!handedOn && offered != HandOnResult::PassOver) break;
        }
        if (!handedOn) last = LIB_DB_Batch();
    }
    if (!handedOn) {
        trans.commit(last);
        const int written = LIB_DB_RunWithWorkload(last, {r.workload}, addTail);
        if (written < 0) return trans.abort();
        if (written == 1) tailFailure = last.failure();
    }
    const bool held = r.holds.rows().rowCount() > 0;
    m_desk.setPanelDebt(strFormatMoney(r.debt + r.j.fine));
    // The panel and the grid show the return before any box waits.
    showReturned(r, tailFailure);
    // A requester passed over for a database failure: its report, now that
    // nothing is locked any more.
    m_passedOver.report();

    // What the commit did, in the order it did it.
    if (held) intShowMsg(QStringLiteral("ILT103"));
    if (r.away) plainBox(false, awayFromHomeText(r, handedOn));
    showReturnTail(r, tailFailure);
    return 0;
}

} // namespace desk
