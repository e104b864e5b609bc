#include "desk/DeskLending.h"

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "desk/basOverdue.h"
#include "platform/oradb/Database.h"
#include "platform/ui/DialogService.h"

#include <QDate>
#include <QSet>

namespace desk {

namespace {

QString q(const QVariant& v) {
    return strSQLQuote(v);
}

int toInt(const QString& s) {
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    return ok ? static_cast<int>(d) : 0;
}

Cents cents(const QVariant& v) {
    Cents c = 0;
    return blnParseMoney(v.toString(), &c) ? c : 0;
}

QString deskGroupCode() {
    const QVariant& p = g_varLocaProperty;
    if (p.canConvert<QVariantList>() && p.typeId() != QMetaType::QString) {
        const QVariantList l = p.toList();
        return l.isEmpty() ? QString() : l.first().toString();
    }
    return p.toString();
}

// The names of a comma list of desk locations, joined by ",".
QString deskNames(QString list) {
    QStringList names;
    while (!list.isEmpty()) {
        const int comma = list.indexOf(QLatin1Char(','));
        const QString code = comma < 0 ? list : list.left(comma);
        list = comma < 0 ? QString() : list.mid(comma + 1);
        names << strLocationName(code);
    }
    return names.join(QLatin1Char(','));
}

int ruleByNo(const QString& ruleNo) {
    for (int r = 0; r < g_varCircRule.rowCount(); ++r)
        if (g_varCircRule.text(r, circrule::RuleNo) == ruleNo) return r;
    return -1;
}

QString ruleText(int rule, int col) {
    return g_varCircRule.text(rule, col);
}

QString weekdayName(const QString& week) {
    static const char* const kCodes[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    static const char* const kNames[] = {"日", "一", "二", "三", "四", "五", "六"};
    for (int i = 0; i < 7; ++i)
        if (week == QLatin1String(kCodes[i])) return QString::fromUtf8(kNames[i]);
    return week;
}

// A date that would lie past the calendar's last day: the refusal names the
// calendar row, or the rule, that would take it there. `ending` ends the text
// ("不能借出" ...).
QString beyondCalendar(const DueBeyond& why, int rule, const QString& location, const QString& ending) {
    QString what;
    if (why.calendar.closeRow >= 0) {
        const int r = why.calendar.closeRow;
        what = QStringLiteral("%1的闭馆日期%2至%3（顺延%4天）")
                   .arg(strLocationName(location), g_varLocaCloseDay.text(r, 0), g_varLocaCloseDay.text(r, 1),
                        QString::number(toInt(g_varLocaCloseDay.text(r, 2))));
    } else if (!why.calendar.week.isEmpty()) {
        what = QStringLiteral("%1每周%2闭馆").arg(strLocationName(location), weekdayName(why.calendar.week));
    } else {
        what = QStringLiteral("借阅规则%1的借期%2%3")
                   .arg(ruleText(rule, circrule::RuleNo), QString::number(toInt(ruleText(rule, circrule::NormTerm))),
                        ruleText(rule, circrule::TimeUnit) == QLatin1String("D") ? QStringLiteral("天")
                                                                                 : QStringLiteral("小时"));
    }
    return QStringLiteral("E应还日期将超出日历的最后一天（9999-12-31）：") + what + QStringLiteral("，") + ending +
           QStringLiteral("。");
}

// A found copy's keep end date past the calendar's end: the rule's keep days.
QString keepBeyondCalendar(int rule) {
    return QStringLiteral("E到书保留截止日期将超出日历的最后一天（9999-12-31）：借阅规则%1的保留天数%2天，不能借出。")
        .arg(ruleText(rule, circrule::RuleNo), QString::number(toInt(ruleText(rule, circrule::PregKeepDays))));
}

// The due date of a loan under a cached rule, lent `now` at a copy's
// location; "" when it would lie past the calendar's end: `refusal` then
// takes the message, ended by `ending`.
QString dueUnderRule(int rule, const QString& location, const QString& now, QString* refusal = nullptr,
                     const QString& ending = QStringLiteral("不能借出")) {
    const QString unit = ruleText(rule, circrule::TimeUnit);
    if (unit == QLatin1String("D")) {
        g_varLocaCloseDay = varGetCloseDay(location);
        g_varLocaOpenTime = varGetOpenTime(location);
    }
    DueBeyond why;
    const QString due = strDueDate(unit, toInt(ruleText(rule, circrule::NormTerm)), now, g_varLocaCloseDay,
                                   g_varLocaOpenTime, &why);
    if (refusal) *refusal = why.reached() ? beyondCalendar(why, rule, location, ending) : QString();
    return due;
}

bool priceCallsForNotice(const QString& price) {
    bool ok = false;
    const double p = price.trimmed().toDouble(&ok);
    return ok && p >= varGetSysPara(6).toDouble();
}

// The copy row of a lending, with the location group of the copy's location,
// the borrower of its loan, the free copies of its title on the shelf and the
// server's time. Read under a lock, the borrower and the shelf are read again
// afterwards: a sub-select keeps the snapshot the statement started with.
QString copySelect() {
    return QStringLiteral(
               "SELECT item.prop_no, item.marc_rec_no, item.location, item.call_no, item.bar_code, "
               "item.book_stat_code, item.book_lend_flag, item.attachment, call_no_lst.lend_grd, "
               "call_no_lst.circ_type_code, item.price, item.in_date, location_lst.location_property, "
               "(SELECT min(lend_lst.cert_id) FROM lend_lst WHERE lend_lst.prop_no = item.prop_no), "
               "(SELECT count(*) FROM item shelf WHERE shelf.call_no = item.call_no AND shelf.book_stat_code "
               "= '41' "
               "AND shelf.book_lend_flag = '0'), ") +
           strServerDateExpr() +
           QStringLiteral(" FROM item JOIN call_no_lst ON call_no_lst.call_no = item.call_no "
                          "LEFT JOIN location_lst ON location_lst.location = item.location WHERE ");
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

// Each hand-on attempt runs from this savepoint of the return's transaction.
const QString kHandOnSavepoint = QStringLiteral("hand_on");

const QString kHeldForConsignment = QStringLiteral("E该书处于委托借出状态，请在委托借阅模块中处理。");
const QString kRecordChanged = QStringLiteral("E该书的借阅记录已被其他工作站改变，请重新扫描。");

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

// ---- the lending core ---------------------------------------------------------------

LendFactReads DeskLending::addFactReads(const QString& key, const QString& code, bool locked, LIB_DB_Batch& b,
                                        const QString& prefix, const QString& whose,
                                        const QList<QVariant>& readerParams) {
    auto ofCopy = [&](const char* name, const QString& sql) {
        return b.prepared(prefix + QLatin1String(name), sql, {code});
    };
    auto ofReaders = [&](const char* name, const QString& sql) {
        return b.prepared(prefix + QLatin1String(name), sql, readerParams);
    };
    const QString where = key + QStringLiteral(" = $1");
    LendFactReads at;
    // The locks in their order: the copy, then the readers' loans (their
    // readers locked before). Read under the locks, the borrower and the
    // shelf are read again by statements of their own: a sub-select keeps the
    // snapshot its statement started with.
    at.copy = ofCopy("copy", copySelect() + where + (locked ? " FOR UPDATE OF item" : ""));
    at.borrower =
        locked ? ofCopy("borrower", "SELECT cert_id FROM lend_lst WHERE prop_no = (SELECT item.prop_no FROM item "
                                    "WHERE " + where + ")")
               : -1;
    // Only arrivals still waiting for the reader count.
    at.arrivals = ofReaders("arrivals", "SELECT prop_no, call_no_f, cert_id FROM preg_arri_lst WHERE cert_id " +
                                            whose + " AND pregarri_deal_flag = '0'");
    at.loans = ofReaders("loans", "SELECT lend_lst.cert_id, item.location, call_no_lst.circ_type_code, "
                                  "call_no_lst.call_no FROM lend_lst, item, call_no_lst WHERE "
                                  "lend_lst.prop_no = item.prop_no AND item.call_no = call_no_lst.call_no "
                                  "AND lend_lst.cert_id " + whose + QString(locked ? " FOR UPDATE OF lend_lst" : ""));
    // The readers' own rows: a failure among them is about a requester.
    b.join(at.arrivals, stmt::kRequester);
    b.join(at.loans, stmt::kRequester);
    at.shelf = locked ? ofCopy("shelf", "SELECT count(*) FROM item WHERE call_no = (SELECT item.call_no "
                                        "FROM item WHERE " + where + ") AND book_stat_code = '41' AND "
                                        "book_lend_flag = '0'")
                      : -1;
    return at;
}

void DeskLending::takeFacts(const LIB_DB_Batch& b, const LendFactReads& at, const QString& certId, LendFacts& f) {
    f = LendFacts();
    const DBResultSet& rs = b.rows(at.copy);
    if (rs.rowCount() < 1) return;
    f.haveCopy = true;
    LendCopy& c = f.copy;
    c = LendCopy{rs.text(0, 0), rs.text(0, 1), rs.text(0, 2), rs.text(0, 3), rs.text(0, 4),  rs.text(0, 5),
                 rs.text(0, 6), rs.text(0, 7), rs.text(0, 8), rs.text(0, 9), rs.text(0, 10), rs.text(0, 11)};
    f.group = rs.text(0, 12);
    f.borrower = rs.text(0, 13);
    f.shelf = toInt(rs.text(0, 14));
    f.now = rs.text(0, 15);
    if (at.borrower >= 0 && c.bookLendFlag == QLatin1String("1")) {
        const DBResultSet& loan = b.rows(at.borrower);
        f.borrower = loan.rowCount() > 0 ? loan.text(0, 0) : QString();
    }
    f.haveLoan = !f.borrower.isEmpty();
    if (c.bookLendFlag == QLatin1String("2")) {
        const DBResultSet& arrivals = b.rows(at.arrivals);
        for (int r = 0; r < arrivals.rowCount(); ++r)
            if (arrivals.text(r, 2) == certId) f.arrivals.push_back({arrivals.text(r, 0), arrivals.text(r, 1)});
    }
    // The reads may cover several readers: the reader's own loans.
    f.loans = rowsOf(b.rows(at.loans), 0, certId);
    if (at.shelf >= 0) f.shelf = b.rows(at.shelf).rowCount() > 0 ? toInt(b.rows(at.shelf).text(0, 0)) : 0;
}

int DeskLending::readFacts(const QString& key, const QString& code, bool locked, LendFacts& f, LIB_DB_Batch& b,
                           const std::function<void(LIB_DB_Batch&)>& more) {
    f = LendFacts();
    const QString certId = m_desk.readerValue(redr::CertId);
    // Named prepared statements, one set per key and lock: they run at every
    // lending. $1 is the copy's bar code or property number, or the reader.
    const QString prefix = QStringLiteral("desk_lend_") + (locked ? QStringLiteral("locked_") : QString()) +
                           QString(key).remove(QStringLiteral("item.")) + QLatin1Char('_');
    // Everything in one round trip.
    const LendFactReads at = addFactReads(key, code, locked, b, prefix, QStringLiteral("= $1"), {certId});
    f.at = at;
    if (more) more(b);
    if (m_desk.run(b) != 0) return -1;
    takeFacts(b, at, certId, f);
    return 0;
}

DeskLending::ReaderRecheck DeskLending::addReaderRecheck(Lender who, LIB_DB_Batch& b, const QString& certId) {
    ReaderRecheck at;
    if (who == Lender::Desk)
        at.standing = addStandingReads(b, certId, m_desk.loadedCard());
    else
        at.requester = addApplicantReads(b, QStringLiteral("SELECT $1::text"), QStringLiteral("desk_lend_requester"),
                                         {certId}, true);
    return at;
}

DeskLending::Outcome DeskLending::judgeReaderAgain(Attempt& a, const LIB_DB_Batch& b,
                                                   const ReaderRecheck& at) {
    // The reader's record as it stands now: its type and grade rule the
    // lending's checks too.
    DBResultSet now;
    if (a.loud()) {
        const QString refusal = strStandingRefusal(b, at.standing, a.today, &now);
        if (!refusal.isEmpty()) return Outcome{refusal, -1};
    } else {
        if (m_desk.intJudgeApplicant(b, at.requester, a.certId) != 0) return Outcome{QString(), -1};
        now = m_desk.readerRecord();
    }
    a.grade = now.text(0, redr::LendGrd);
    a.redrType = now.text(0, redr::RedrTypeCode);
    return {};
}

DeskLending::LendEnd DeskLending::attemptFailed(const Attempt& a, const DeskFailure& failure, bool writing) {
    if (a.handOn()) return handOnAttemptFailed(a, failure);
    // Locked reads have written nothing: their transaction ends, its locks go.
    if (!writing && a.trans->isOpen()) a.trans->commit();
    if (a.find()) return findAttemptFailed(a, failure);
    if (writing) a.trans->rollback();
    return lendFailed();
}

DeskLending::LendEnd DeskLending::findAttemptFailed(const Attempt& a, const DeskFailure& failure) {
    LIB_DB_Trans& trans = *a.trans;
    if (afterFailure(failureScope(failure), false) != AfterFailure::PassOver) {
        if (trans.isOpen()) trans.rollback();
        intShowDBError();
        return LendEnd::Stop;
    }
    const KeptError failed = KeptError::pending();
    LIB_ClearDBError();
    if (trans.isOpen()) trans.rollback();
    LIB_WriteLogFile(QStringLiteral("流通委托"),
                     QStringLiteral("书刊划到：借给委托读者%1失败，已跳过该读者（条码%2）：%3")
                         .arg(a.certId, a.code, failed.text));
    if (m_failedAttempts++ == 0) m_passedOverError = failed;
    return LendEnd::FailedPassOver;
}

void DeskLending::reportFailedAttempts() {
    if (m_passedOverError.kind != 0) m_passedOverError.show();
    m_passedOverError = KeptError();
}

DeskLending::Outcome DeskLending::judge(const LendFacts& f, const QString& certId, const QString& grade,
                                        const QString& redrType, int& rule, bool& reservedOk) {
    const LendCopy& c = f.copy;
    reservedOk = false;
    rule = -1;
    if (c.bookLendFlag == QLatin1String("1") && f.haveLoan)
        return f.borrower == certId ? Outcome{QStringLiteral("ELT112"), -1}
                                    : Outcome{QStringLiteral("ELT113"), 1};
    if (c.bookLendFlag == QLatin1String("3")) return {kHeldForConsignment, 1};
    if (c.bookStatCode != QLatin1String("41"))
        return {QStringLiteral("ELT114") + strItemStatusName(c.bookStatCode), 1};
    if (grade < c.titleGrade) return {QStringLiteral("ELT115") + c.titleGrade, -1};
    if (c.bookLendFlag == QLatin1String("2")) {
        bool sameTitle = false;
        for (const QStringList& a : f.arrivals) {
            reservedOk = reservedOk || a.value(0) == c.propNo;
            sameTitle = sameTitle || a.value(1) == c.callNo;
        }
        if (!reservedOk) return {sameTitle ? QStringLiteral("ELT116") : QStringLiteral("ELT117"), 1};
    }
    if (!blnParamYes(varGetSysPara(4))) {
        for (int r = 0; r < f.loans.rowCount(); ++r)
            if (f.loans.text(r, 3) == c.callNo) return {QStringLiteral("ELT118"), -1};
    }
    rule = intFindRuleIndex(c.location, c.circType, redrType);
    if (rule < 0) return {QStringLiteral("ELT119"), -1};
    int atLoc = 0, atLocType = 0;
    for (int r = 0; r < f.loans.rowCount(); ++r) {
        if (f.loans.text(r, 1) != c.location) continue;
        ++atLoc;
        if (f.loans.text(r, 2) == c.circType) ++atLocType;
    }
    if (atLoc >= toInt(ruleText(rule, circrule::MaxLendQty))) return {QStringLiteral("ELT120"), -1};
    if (atLocType >= toInt(ruleText(rule, circrule::LimtLendQty))) return {QStringLiteral("ELT121"), -1};
    if (!reservedOk && f.shelf <= toInt(ruleText(rule, circrule::KeepBookQty)))
        return {QStringLiteral("ELT122"), -1};
    return {};
}

DeskLending::LendEnd DeskLending::lendFailed() {
    intShowDBError();
    return LendEnd::Refused;
}

DeskLending::KeptError DeskLending::KeptError::pending() {
    return KeptError{g_intErrKind, g_lngErrNo, g_strErrMsgCode, g_strErrText, g_strErrProc, g_strSQL};
}

void DeskLending::KeptError::show() const {
    g_intErrKind = kind;
    g_lngErrNo = number;
    g_strErrMsgCode = msgCode;
    g_strErrText = text;
    g_strErrProc = proc;
    g_strSQL = sql;
    intShowDBError();
}

DeskLending::LendEnd DeskLending::handOnAttemptFailed(const Attempt& a, const DeskFailure& failure) {
    LIB_DB_Trans& trans = a.ret->trans;
    const AfterFailure next = afterFailure(failureScope(failure), true);
    if (next == AfterFailure::UndoAll) {
        trans.abort();
        return LendEnd::Undone;
    }
    const KeptError failed = KeptError::pending();
    LIB_ClearDBError();
    if (trans.rollbackTo(kHandOnSavepoint) != 0) {
        trans.abort();
        return LendEnd::Undone;
    }
    const bool passOver = next == AfterFailure::PassOver;
    LIB_WriteLogFile(QStringLiteral("流通委托"),
                     (passOver ? QStringLiteral("还书转借：借给委托读者%1失败，已跳过该读者（财产号%2）：%3")
                               : QStringLiteral("还书转借：借给委托读者%1失败，该书不再转借（财产号%2）：%3"))
                         .arg(a.certId, a.copy.propNo, failed.text));
    if (m_failedAttempts++ == 0) m_passedOverError = failed;
    return passOver ? LendEnd::PassOver : LendEnd::Stop;
}

DeskLending::Attempt DeskLending::startAttempt(Lender who, const QString& code) const {
    Attempt a;
    a.who = who;
    a.code = code;
    a.certId = m_desk.readerValue(redr::CertId);
    a.grade = m_desk.readerValue(redr::LendGrd);
    a.redrType = m_desk.readerValue(redr::RedrTypeCode);
    return a;
}

DeskLending::LendEnd DeskLending::refuse(const Attempt& a, const Outcome& o, bool inTrans) {
    if (inTrans && !a.handOn()) a.trans->commit();
    if (a.loud() || (a.find() && o.silent == 1)) intShowMsg(o.message);
    if (a.loud()) return LendEnd::Refused;
    return o.silent == 1 ? LendEnd::Stop : LendEnd::PassOver;
}

DeskLending::Outcome DeskLending::noTitle(const Attempt& a) {
    return {a.find() ? QStringLiteral("ELT130") : QStringLiteral("E该书的索书号没有书目记录，不能借出。"), 1};
}

void DeskLending::atWorkLocation(Attempt& a, LendFacts& facts) const {
    a.storedLoc = facts.copy.location;
    if (a.find() && a.storedLoc == QLatin1String("99999")) facts.copy.location = varGetSysInfo(3).toString();
}

std::optional<DeskLending::LendEnd> DeskLending::lookBeforeLocking(Attempt& a) {
    if (a.handOn()) {
        // It asks nothing: its facts are read once, under the locks.
        a.copy.propNo = a.code;
        a.copy.callNo = a.ret->callNo;
        a.storedLoc = a.ret->location;
        return std::nullopt;
    }
    // The find desk's scan read them already, for every requester queued.
    LIB_DB_Batch unlocked;
    LendFacts& f = a.f;
    if (a.find() && m_found.facts)
        takeFacts(*m_found.facts, m_found.factsAt, a.certId, f);
    else if (readFacts(QStringLiteral("item.bar_code"), a.code, false, f, unlocked) != 0)
        return lendFailed();
    if (!f.haveCopy) return refuse(a, noTitle(a), false);
    if (a.find() && showCopy) showCopy(f.copy);
    atWorkLocation(a, f);
    a.copy = f.copy;
    m_now = f.now;
    if (a.loud() && f.group == deskGroupCode()) {
        const QString allowed = strCheckDeskLocation(a.copy.location, varGetSysInfo(3), DeskLend);
        if (!allowed.isEmpty()) {
            intShowMsg(QStringLiteral("ELT111") + deskNames(allowed));
            return LendEnd::Refused;
        }
    }
    const Outcome o = judge(f, a.certId, a.grade, a.redrType, a.rule, a.reservedOk);
    if (o.silent != 0) return refuse(a, o, false);

    // Questions first, with nothing locked.
    m_strAttachment = a.copy.attachment.trimmed();
    if (!m_strAttachment.isEmpty() && showAttachment) showAttachment(*this);
    if (priceCallsForNotice(a.copy.price)) intShowMsg(QStringLiteral("ILT104") + a.copy.price);
    return std::nullopt;
}

std::optional<DeskLending::LendEnd> DeskLending::readLocked(Attempt& a, LIB_DB_Batch& lockedReads,
                                                            int& queueAt) {
    // The queue held, then the requester's own request in it, still valid on
    // the action's day.
    auto holdQueue = [&](LIB_DB_Batch& b) {
        b.join(b.prepared(QStringLiteral("desk_lend_queue_lock"),
                          "SELECT " + strQueueLockExpr(QStringLiteral("$1"), QStringLiteral("$2")),
                          {a.copy.callNo, a.storedLoc}),
               stmt::kQueue);
        queueAt = b.prepared(QStringLiteral("desk_lend_queue_now"),
                             "SELECT cert_id, relegate_no FROM relegate_lst WHERE cert_id = $1 AND call_no = $2 "
                             "AND location = $3 AND relegate_flag = '0' AND relegate_end_date >= " +
                                 strServerDayExpr() + " FOR UPDATE",
                             {a.certId, a.copy.callNo, a.storedLoc});
        b.join(queueAt, stmt::kRequester);
    };
    // The action's time first, after the questions: every judgement and
    // date of the lending comes from it. The hand-on's is the return's.
    const int nowAt = a.handOn() ? -1 : addActionTime(lockedReads, QStringLiteral("desk_lend_now"));
    // The reader, read again with what its standing rests on.
    const ReaderRecheck recheck = addReaderRecheck(a.who, lockedReads, a.certId);
    if (readFacts(QStringLiteral("item.prop_no"), a.copy.propNo, true, a.f, lockedReads,
                  a.loud() ? std::function<void(LIB_DB_Batch&)>() : holdQueue) != 0)
        return attemptFailed(a, failedNow(lockedReads), false);
    if (nowAt >= 0) m_now = strActionTime(lockedReads, nowAt);
    a.today = m_now.left(10);
    const Outcome o = judgeReaderAgain(a, lockedReads, recheck);
    if (o.silent != 0) return refuse(a, o, true);
    return std::nullopt;
}

void DeskLending::addLendingWrites(const Attempt& a, LIB_DB_Batch& writes, const QString& due) {
    const QString ruleNo = ruleText(a.rule, circrule::RuleNo);
    const QString wkr = varGetSysInfo(4).toString();
    const QList<QVariant> lendArgs = {a.certId, a.copy.propNo, due, ruleNo, m_strAttachment, wkr};
    if (a.handOn())
        writes.preparedWrite(QStringLiteral("desk_lend_handon_call"),
                             QStringLiteral("CALL LT_lendbook($1, $2, $3, $4, $5, $6)"), lendArgs);
    else
        writes.preparedWrite(QStringLiteral("desk_lend_call"),
                             QStringLiteral("CALL LT_lendbook_new($1, $2, $3, $4, $5, $6, '0', '1')"), lendArgs);
    if (!a.loud()) addServingWrites(a, writes, wkr);
}

void DeskLending::addServingWrites(const Attempt& a, LIB_DB_Batch& writes, const QString& wkr) {
    const LendCopy& copy = a.copy;
    const QString keepDays = QString::number(toInt(ruleText(a.rule, circrule::PregKeepDays)));
    const QString keepEnd = strDayAfter(a.today, keepDays.toInt());
    const QString pickUp = a.find() ? m_found.relegateLocation : a.requester.pickUp;
    m_lent.keepEndDate = keepEnd;
    writes.preparedWrite(
        QStringLiteral("desk_lend_found_row"),
        QStringLiteral("INSERT INTO relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
                       "relegate_noti_date, relegate_keep_end_date, relegate_keep_days, relegate_lend_date, "
                       "relegate_ret_date, relegate_location, relegate_find_location, relegate_ret_location, "
                       "relegate_end_flag, resp_wkr, relegate_date) VALUES ($1, $2, $3, $4, $4, $5, $6, NULL, "
                       "NULL, $7, $8, NULL, '1', $9, $10)"),
        {a.certId, copy.propNo, copy.callNo, a.today, keepEnd, keepDays, pickUp, varGetSysInfo(3), wkr,
         a.find() ? QVariant(m_found.relegateDate) : QVariant()});
    writes.preparedWrite(QStringLiteral("desk_lend_held"),
                         QStringLiteral("UPDATE item SET book_lend_flag = '3' WHERE prop_no = $1"), {copy.propNo});
    // The find desk serves the request; the hand-on takes it out. Then
    // the queue closes up behind it.
    if (a.find()) {
        writes.preparedWrite(QStringLiteral("desk_lend_served"),
                             QStringLiteral("UPDATE relegate_lst SET relegate_flag = '1', relegate_no = 0 WHERE "
                                            "cert_id = $1 AND call_no = $2 AND relegate_flag = '0'"),
                             {a.certId, copy.callNo});
        writes.preparedWrite(QStringLiteral("desk_lend_served_close_up"),
                             QStringLiteral("UPDATE relegate_lst SET relegate_no = relegate_no - 1 WHERE "
                                            "call_no = $1 AND location = $2 AND relegate_no > $3 AND "
                                            "relegate_flag = '0'"),
                             {copy.callNo, a.storedLoc, a.queueNo});
        return;
    }
    writes.preparedWrite(QStringLiteral("desk_lend_taken_out"),
                         QStringLiteral("DELETE FROM relegate_lst WHERE cert_id = $1 AND call_no = $2"),
                         {a.certId, copy.callNo});
    writes.preparedWrite(QStringLiteral("desk_lend_taken_out_close_up"),
                         QStringLiteral("UPDATE relegate_lst SET relegate_no = relegate_no - 1 WHERE "
                                        "call_no = $1 AND location = $2 AND relegate_no > $3"),
                         {copy.callNo, a.storedLoc, a.queueNo});
    // The return's row of this copy is lent on together with the lending.
    writes.preparedWrite(QStringLiteral("desk_lend_lent_on"),
                         QStringLiteral("UPDATE relegate_arri_lst SET relegate_end_flag = '6' WHERE "
                                        "cert_id = $1 AND prop_no = $2 AND relegate_ret_date = $3 AND "
                                        "relegate_end_flag = '4'"),
                         {a.ret->borrower, copy.propNo, a.today});
    // The queue's closing up is checked here, inside the attempt,
    // not at the commit where it would undo the return with it.
    writes.execute("SET CONSTRAINTS relegate_queue_uk IMMEDIATE");
}

void DeskLending::listNewLoan(const Attempt& a, const QString& due) {
    LoanRow l;
    l.certId = a.certId;
    l.propNo = a.copy.propNo;
    l.lendDate = m_now;
    l.normRetDate = due;
    l.marcRecNo = a.copy.marcRecNo;
    l.barCode = a.copy.barCode;
    l.callNo = a.copy.callNo;
    l.bookStatCode = a.copy.bookStatCode;
    l.location = a.copy.location;
    l.bookLendFlag = QStringLiteral("1");
    m_desk.m_loans.prepend(l);
    m_markedLoan = a.copy.barCode;
    m_desk.setLoanCount(int(m_desk.m_loans.size()), m_desk.readerValue(redr::MaxLendQty));
    m_desk.countLend();
    if (m_desk.showPanel) m_desk.showPanel(false);
}

DeskLending::LendEnd DeskLending::lendCopy(Attempt& a) {
    // The desk and the find desk lend in a transaction of their own; the
    // hand-on lends inside the return's, which its lending commits.
    LIB_DB_Trans own = m_desk.transaction();
    LIB_DB_Trans& trans = a.handOn() ? a.ret->trans : own;
    a.trans = &trans;
    if (const std::optional<LendEnd> ended = lookBeforeLocking(a)) return *ended;

    // Lock the reader, the copy and the reader's loans; judge again on what the
    // locks hold now. The hand-on and the find desk also hold the request's
    // queue, last, while they close it up: the request must still wait in it.
    // The hand-on's reads follow the return's writes: they came with its
    // closing, for every requester queued, and an attempt writes from its
    // savepoint; only when they failed there does each attempt read its own.
    const bool readAhead = a.handOn() && a.ret->facts;
    LIB_DB_Batch lockedReads;
    int queueAt = -1;
    if (readAhead) {
        takeFacts(*a.ret->facts, a.ret->factsAt, a.certId, a.f);
        a.today = m_now.left(10); // the return's time
    } else {
        if (a.handOn()) {
            // A requester's attempt that fails is undone back to here: the
            // return stands and the next requester is tried.
            lockedReads.savepoint(kHandOnSavepoint);
        } else {
            trans.begin(lockedReads);
        }
        if (const std::optional<LendEnd> ended = readLocked(a, lockedReads, queueAt)) return *ended;
    }
    if (!a.f.haveCopy) return refuse(a, noTitle(a), true);
    atWorkLocation(a, a.f);
    if (a.handOn()) a.copy = a.f.copy;
    const Outcome o = judge(a.f, a.certId, a.grade, a.redrType, a.rule, a.reservedOk);
    if (o.silent != 0) return refuse(a, o, true);
    if (!a.loud()) {
        // The request must still wait in the queue, now locked.
        const DBResultSet waiting =
            rowsOf(readAhead ? a.ret->facts->rows(a.ret->queueAt) : lockedReads.rows(queueAt), 0, a.certId);
        if (waiting.rowCount() < 1) {
            if (!a.handOn()) trans.commit();
            return LendEnd::PassOver;
        }
        a.queueNo = waiting.text(0, 1);
    }
    // The due date, and the found copy's keep end date, from the action's time.
    QString beyond;
    const QString due = dueUnderRule(a.rule, a.copy.location, m_now, &beyond);
    if (due.isEmpty()) return refuse(a, Outcome{beyond, 1}, true);
    if (!a.loud() && strDayAfter(a.today, toInt(ruleText(a.rule, circrule::PregKeepDays))).isEmpty())
        return refuse(a, Outcome{keepBeyondCalendar(a.rule), 1}, true);
    // The lending, its writes, the workload and the commit in one round trip,
    // as named prepared statements. The hand-on commits the return with it:
    // its workload goes first.
    LIB_DB_Batch writes;
    writes.group(stmt::kWrites);
    if (readAhead) writes.savepoint(kHandOnSavepoint);
    addLendingWrites(a, writes, due);
    QStringList workloads;
    if (a.handOn()) workloads << a.ret->workload;
    workloads << strJobQtyCall(QStringLiteral("401"), 0, 1, 0);
    trans.commit(writes);
    const int written = m_desk.writeWithWorkload(writes, workloads, a.handOn() ? a.ret->after : nullptr,
                                                 a.handOn() ? &a.ret->committed : nullptr);
    if (written < 0) return attemptFailed(a, failedNow(writes), true);
    if (a.handOn()) a.ret->tailFailed = written == 1;

    if (a.find()) {
        m_lent = FoundCopy{a.copy,   a.certId, m_desk.readerValue(redr::Name), m_found.relegateLocation, a.today,
                           m_lent.keepEndDate, false};
        // A copy without a location of its own now stands at the desk's.
        if (a.storedLoc != a.copy.location) m_lent.moveFailed = !moveToDeskLocation(trans, a);
    }
    if (a.loud()) listNewLoan(a, due);
    return LendEnd::Lent;
}

bool DeskLending::moveToDeskLocation(LIB_DB_Trans& trans, const Attempt& a) {
    if (trans.begin() == 0 &&
        m_desk.callProc("LT_ModiLoca " + q(a.copy.propNo) + "," + q(a.copy.location)) == 0 &&
        trans.commit() == 0)
        return true;
    trans.rollback();
    LIB_ClearDBError();
    return false;
}

int DeskLending::subLendBook(const QString& code) {
    Attempt a = startAttempt(Lender::Desk, code);
    return lendCopy(a) == LendEnd::Lent ? 0 : -1;
}

int DeskLending::intLendFound(const QString& barCode, const FoundRequest& request) {
    m_found = request;
    Attempt a = startAttempt(Lender::Find, barCode);
    switch (lendCopy(a)) {
    case LendEnd::Lent:
        return 0;
    case LendEnd::Stop:
    case LendEnd::Undone:
        return 1;
    case LendEnd::FailedPassOver:
        return -2;
    case LendEnd::Refused:
    case LendEnd::PassOver:
        break;
    }
    return -1;
}

DeskLending::HandOnResult DeskLending::intLendToApplicant(HandOnReturn& ret, const HandOnRequester& who) {
    Attempt a = startAttempt(Lender::HandOn, ret.propNo);
    a.ret = &ret;
    a.requester = who;
    switch (lendCopy(a)) {
    case LendEnd::Lent:
        return HandOnResult::Lent;
    case LendEnd::Stop:
        return HandOnResult::Stop;
    case LendEnd::Undone:
        return HandOnResult::Undone;
    case LendEnd::Refused:
    case LendEnd::PassOver:
    case LendEnd::FailedPassOver:
        break;
    }
    return HandOnResult::PassOver;
}

DeskLending::HandOnResult DeskLending::subPassToApplicant(HandOnReturn& ret, const DBResultSet& candidates,
                                                          const LIB_DB_Batch& checks,
                                                          const ApplicantReads& at) {
    // The requester check's rows grouped once, for every candidate.
    const ApplicantRows rows(checks, at);
    for (int i = 0; i < candidates.rowCount(); ++i) {
        if (m_desk.intJudgeApplicant(rows, candidates.text(i, 0)) != 0) continue;
        const HandOnResult r =
            intLendToApplicant(ret, HandOnRequester{candidates.text(i, 0), candidates.text(i, 2)});
        if (r != HandOnResult::PassOver) return r;
    }
    return HandOnResult::PassOver;
}

// ---- pick-up ---------------------------------------------------------------------------

int DeskLending::pickUpFailed(LIB_DB_Trans& trans, const QString& message) {
    trans.rollback();
    plainBox(true, message);
    return -1;
}

std::optional<int> DeskLending::lookAtPickUp(PickUp& p) {
    // The copy and its open found rows in one round trip. Named prepared
    // statements, as the rest of the pick-up's: they run at every pick-up.
    LIB_DB_Batch first;
    const int copyAt = first.prepared(
        QStringLiteral("desk_pickup_copy"),
        "SELECT prop_no, location, " + strServerDateExpr() +
            ", (SELECT min(rule_no_f) FROM lend_lst WHERE lend_lst.prop_no = item.prop_no) FROM item "
            "WHERE bar_code = $1",
        {p.code});
    const int arriAt = first.prepared(
        QStringLiteral("desk_pickup_found"),
        QStringLiteral("SELECT cert_id, relegate_keep_end_date FROM relegate_arri_lst WHERE prop_no = (SELECT prop_no "
                       "FROM item WHERE bar_code = $1) AND relegate_end_flag < '3' "
                       "ORDER BY relegate_keep_end_date DESC, id DESC"),
        {p.code});
    if (m_desk.run(first) != 0) {
        intShowDBError();
        return -1;
    }
    const DBResultSet& copy = first.rows(copyAt);
    if (copy.rowCount() < 1) {
        plainBox(true, QStringLiteral("该书条码不存在。"));
        return -1;
    }
    p.propNo = copy.text(0, 0);
    p.location = copy.text(0, 1);
    p.readNow = copy.text(0, 2);
    const QString today = p.readNow.left(10);
    p.readRule = copy.text(0, 3);
    const DBResultSet& arri = first.rows(arriAt);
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

QVector<int> DeskLending::addPickUpUpdates(LIB_DB_Batch& b, const PickUp& p, const QString& now, const QString& due,
                                           bool ready) {
    const QString name = ready ? QStringLiteral("desk_pickup_ready_") : QStringLiteral("desk_pickup_again_");
    // Each update's values, then those of its condition when ready: the
    // reader, the copy and the rule read first, and the time the update's
    // values were worked out for.
    auto readyIf = [&](QList<QVariant>& values, const QString& copyNo) {
        if (!ready) return QString();
        values << p.certId << p.readRule << now;
        const QString reader = QStringLiteral("$%1").arg(values.size() - 2);
        const QString rule = QStringLiteral("$%1").arg(values.size() - 1);
        const QString time = QStringLiteral("$%1").arg(values.size());
        return QStringLiteral(" AND EXISTS (SELECT 1 FROM relegate_arri_lst WHERE cert_id = %1 AND "
                              "prop_no = %2 AND relegate_end_flag < '3') AND EXISTS (SELECT 1 FROM "
                              "lend_lst WHERE prop_no = %2 AND cert_id = %1 AND rule_no_f = %3) AND "
                              "to_char(desk_now(), 'YYYY-MM-DD HH24:MI:SS') = %4")
            .arg(reader, copyNo, rule, time);
    };
    b.group(stmt::kUpdates);
    QVector<int> at;
    QList<QVariant> loan = {now, due, varGetSysInfo(4), p.propNo};
    const QString loanIf = readyIf(loan, QStringLiteral("$4"));
    at << b.prepared(name + QStringLiteral("loan"),
                     countedChange("UPDATE lend_lst SET lend_date = $1, norm_ret_date = $2, resp_wkr = $3 "
                                   "WHERE prop_no = $4" + loanIf),
                     loan);
    QList<QVariant> copy = {p.propNo};
    const QString copyIf = readyIf(copy, QStringLiteral("$1"));
    at << b.prepared(name + QStringLiteral("copy"),
                     countedChange("UPDATE item SET book_lend_flag = '1' WHERE prop_no = $1" + copyIf), copy);
    QList<QVariant> found = {now.left(10), p.certId, p.propNo};
    const QString foundIf = readyIf(found, QStringLiteral("$3"));
    at << b.prepared(name + QStringLiteral("found"),
                     countedChange("UPDATE relegate_arri_lst SET relegate_end_flag = '3', relegate_lend_date = $1 "
                                   "WHERE cert_id = $2 AND prop_no = $3 AND relegate_end_flag < '3'" + foundIf),
                     found);
    b.group(QString());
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
    const int readRuleAt = ruleByNo(p.readRule);
    if (readRuleAt >= 0) {
        const QString due = dueUnderRule(readRuleAt, p.location, p.readNow);
        if (!due.isEmpty()) at.updates = addPickUpUpdates(locked, p, p.readNow, due, true);
    }
    return at;
}

QString DeskLending::pickUpRefusal(const LIB_DB_Batch& locked, const PickUpLocks& at, const QString& certId) {
    if (locked.rows(at.found).rowCount() < 1)
        return QStringLiteral("该书已不是该读者待取的委托到书（已被取消或已领取）。");
    const DBResultSet& rs = locked.rows(at.loan);
    if (rs.rowCount() < 1 || rs.text(0, 1) != certId) return QStringLiteral("该书没有该读者的借阅记录，不能领取。");
    if (ruleByNo(rs.text(0, 0)) < 0)
        return QStringLiteral("该书借阅记录的流通规则（%1）不存在，不能领取。").arg(rs.text(0, 0));
    return QString();
}

void DeskLending::listPickedUp(const PickUp& p, LoanRow* listed, const LIB_DB_Batch& done, int loansAt,
                               const QString& due) {
    if (listed) {
        listed->lendDate = m_now;
        listed->normRetDate = due;
        listed->bookLendFlag = QStringLiteral("1");
    } else if (done.failedAt() < 0) {
        QVector<LoanRow> rows;
        ConsignDesk::takeLoans(done, loansAt, m_now.left(10), rows);
        for (const LoanRow& l : rows)
            if (l.barCode == p.code) m_desk.m_loans.prepend(l);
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
    LIB_DB_Trans trans = m_desk.transaction();
    LIB_DB_Batch locked;
    trans.begin(locked);
    const PickUpLocks at = addPickUpLocks(locked, p);
    if (m_desk.run(locked) != 0) {
        if (!trans.isOpen()) {
            intShowDBError();
            return -1;
        }
        // An update that failed where a check refuses: the refusal, as when
        // the updates were sent after the checks.
        const QString refused =
            locked.failedIn(stmt::kUpdates) ? pickUpRefusal(locked, at, p.certId) : QString();
        if (refused.isEmpty()) return trans.abort();
        LIB_ClearDBError();
        return pickUpFailed(trans, refused);
    }
    // Every judgement and date of the collection from the action's time.
    m_now = strActionTime(locked, at.now);
    const QString today = m_now.left(10);
    if (const QString refused = strStandingRefusal(locked, at.standing, today); !refused.isEmpty())
        return trans.abort(refused);
    if (const QString refused = pickUpRefusal(locked, at, p.certId); !refused.isEmpty())
        return pickUpFailed(trans, refused);
    const QString lockedRule = locked.rows(at.loan).text(0, 0);
    QString beyond;
    const QString due =
        dueUnderRule(ruleByNo(lockedRule), p.location, m_now, &beyond, QStringLiteral("不能领取"));
    if (due.isEmpty()) return pickUpFailed(trans, beyond);
    // A rule changed since it was read, or a time other than the first
    // reads': the updates changed nothing and go again for the rule in force
    // at the action's time.
    LIB_DB_Batch again;
    const LIB_DB_Batch* updated = &locked;
    QVector<int> updates = at.updates;
    if (updates.isEmpty() || lockedRule != p.readRule || m_now != p.readNow) {
        updates = addPickUpUpdates(again, p, m_now, due, false);
        if (m_desk.run(again) != 0) return trans.abort();
        updated = &again;
    }
    // One that changed none undoes them all.
    for (const int i : updates) {
        if (toInt(updated->rows(i).text(0, 0)) < 1)
            return pickUpFailed(trans,
                                QStringLiteral("该书的记录已被其他工作站改变，未能领取，请重新扫描。"));
    }
    // The commit; a loan not on the list (it was cleared) is read behind it.
    LoanRow* listed = nullptr;
    for (LoanRow& l : m_desk.m_loans) {
        if (l.barCode == code) {
            listed = &l;
            break;
        }
    }
    LIB_DB_Batch done;
    trans.commit(done);
    int loansAt = -1;
    if (!listed) {
        done.afterCommit();
        loansAt = ConsignDesk::addLoans(done, p.certId);
    }
    if (m_desk.run(done) != 0 && !done.failedBehindCommit()) return trans.abort();
    listPickedUp(p, listed, done, loansAt, due);
    return 0;
}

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
    r.at.requesters = r.at.queuedNow = -1;
    if (!ownFirst) {
        r.at.readers =
            shownBorrower.isEmpty()
                ? b.prepared(name + QStringLiteral("_unasked"),
                             lock.arg(borrower("$1") + " UNION " + queuedUnlessAsked),
                             {r.code, deskGroupCode(), notBlankPattern()})
                : b.prepared(name, lock.arg(borrower("$3") + " UNION " + queued),
                             {r.code, deskGroupCode(), shownBorrower});
        b.join(r.at.readers, stmt::kReaders);
    } else {
        // The requesters were not had in time: the borrower alone decides
        // the return, without a second wait; the requesters held elsewhere
        // are passed over.
        r.at.readers = b.prepared(name + QStringLiteral("_own"), lock.arg(borrower("$1")) + " NOWAIT", {own});
        r.at.requesters = b.prepared(QStringLiteral("desk_return_lock_free"),
                                     lock.arg(queued) + " SKIP LOCKED", {r.code, deskGroupCode()});
        r.at.queuedNow = b.prepared(QStringLiteral("desk_return_queued"), queued, {r.code, deskGroupCode()});
    }
    r.at.loan =
        b.prepared(QStringLiteral("desk_return_loan_locked"), loanSql + " FOR UPDATE OF lend_lst, item", {r.code});
}

bool DeskLending::requestersHeldElsewhere(const DeskFailure& f) {
    return f.in(stmt::kReaders) && (f.number == 54 || f.number == 60) && f.connected;
}

const LIB_DB_Batch* DeskLending::lockReturn(LIB_DB_Trans& trans, LIB_DB_Batch& first, LIB_DB_Batch& retaken,
                                            ReturnCase& r, const QString& shownBorrower) {
    r.heldRequesters.clear();
    trans.begin(first);
    if (m_desk.run(first) == 0) return &first;
    if (!trans.isOpen()) {
        intShowDBError();
        return nullptr;
    }
    if (!requestersHeldElsewhere(failedNow(first))) {
        trans.abort();
        return nullptr;
    }
    LIB_ClearDBError();
    addReturnLocks(retaken, r, shownBorrower, true);
    if (m_desk.run(retaken) != 0) {
        trans.abort();
        return nullptr;
    }
    const DBResultSet& locked = retaken.rows(r.at.requesters);
    const DBResultSet& queuedNow = retaken.rows(r.at.queuedNow);
    for (int i = 0; i < queuedNow.rowCount(); ++i) {
        const QString certId = queuedNow.text(i, 0);
        if (rowsOf(locked, 0, certId).rowCount() < 1 && !r.heldRequesters.contains(certId))
            r.heldRequesters << certId;
    }
    r.heldRequesters.sort();
    for (const QString& certId : r.heldRequesters)
        LIB_WriteLogFile(
            QStringLiteral("流通委托"),
            QStringLiteral("还书转借：委托读者%1的记录未能锁定，已跳过该读者（条码%2）").arg(certId, r.code));
    return &retaken;
}

void DeskLending::takeReturnTime(ReturnCase& r, const LIB_DB_Batch& locked) {
    m_now = strActionTime(locked, r.at.now);
    r.today = m_now.left(10);
}

QString DeskLending::returnRefusal(ReturnCase& r, const LIB_DB_Batch& first) {
    const DBResultSet& copy = first.rows(r.at.copy);
    if (copy.rowCount() < 1) return QStringLiteral("ELT130");
    takeReturnTime(r, first);
    r.marcUse = copy.text(0, 1);
    r.away = copy.text(0, 2) != deskGroupCode();
    if (!r.away) {
        const QString allowed = strCheckDeskLocation(copy.text(0, 0), r.deskLoc, DeskReturn);
        if (!allowed.isEmpty()) return QStringLiteral("ELT131") + deskNames(allowed);
    }
    const DBResultSet& loan = first.rows(r.at.loan);
    if (loan.rowCount() < 1) return QStringLiteral("ELT132");
    if (loan.text(0, ret::LendFlag) == QLatin1String("3")) return kHeldForConsignment;
    // The loan's borrower must be one of the readers locked: a loan that
    // changed hands meanwhile is refused without waiting on its new reader.
    if (rowsOf(first.rows(r.at.readers), 0, loan.text(0, ret::CertId)).rowCount() < 1) return kRecordChanged;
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
    m_desk.subClearRedrInfo();
    m_desk.m_violations.clear();
    m_desk.m_violationsFront = false;
    ReaderPanel& p = m_desk.m_panel;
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
    m_desk.m_readerShown = true;
    g_strCertID = r.borrower;
    // The borrower stands on the panel before any question or refusal.
    if (m_desk.showPanel) m_desk.showPanel(true);
}

QString DeskLending::relockRefusal(const ReturnCase& r, const DBResultSet& relocked) {
    if (relocked.rowCount() < 1) return QStringLiteral("ELT132");
    if (relocked.text(0, ret::CertId) != r.borrower || relocked.text(0, ret::LendDate) != r.v(ret::LendDate) ||
        relocked.text(0, ret::Attachment) != r.v(ret::Attachment) ||
        relocked.text(0, ret::LendFlag) == QLatin1String("3"))
        return kRecordChanged;
    return QString();
}

void DeskLending::judgeReturnOverdue(ReturnCase& r, const DBResultSet& locked) {
    r.propNo = r.v(ret::PropNo);
    r.callNo = r.v(ret::CallNo);
    r.location = r.v(ret::Location);
    // The fine follows the loan as locked: its due date or rule may have
    // changed while the question was open.
    r.dueDate = locked.text(0, ret::NormRetDate);
    int rule = ruleByNo(locked.text(0, ret::RuleNo));
    if (rule < 0) rule = 0;
    FineTerms terms;
    terms.timeUnit = ruleText(rule, circrule::TimeUnit);
    terms.graceUnits = toInt(ruleText(rule, circrule::UnfineExtDays));
    terms.firstUnits = toInt(ruleText(rule, circrule::FstFineDays));
    terms.firstPrice = lngMoneyFromDouble(g_varCircRule.number(rule, circrule::FstFinePrice));
    terms.otherPrice = lngMoneyFromDouble(g_varCircRule.number(rule, circrule::OtherFinePrice));
    if (terms.timeUnit == QLatin1String("D")) {
        g_varLocaCloseDay = varGetCloseDay(r.location);
        g_varLocaOpenTime = varGetOpenTime(r.location);
    }
    r.j = judgeOverdue(r.dueDate, m_now, terms, g_varLocaCloseDay, g_varLocaOpenTime,
                       static_cast<int>(varGetSysPara(9).toDouble()));
}

void DeskLending::addReturnClosing(ReturnCase& r, LIB_DB_Batch& closing, const LIB_DB_Batch& lockedBy) {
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
    for (const int at : {r.at.readers, r.at.requesters}) {
        if (at < 0) continue;
        const DBResultSet& lockedRows = lockedBy.rows(at);
        for (int i = 0; i < lockedRows.rowCount(); ++i)
            r.lockedReaders.insert(lockedRows.text(i, 0));
    }
    if (!r.away) return;
    closing.group(stmt::kHandOnReads);
    // The readers come through a sub-select: a plan that cannot see how
    // many there are costs what the session's kept plan costs, so the
    // server keeps that plan instead of planning the join at every
    // return.
    r.handOnAt = addFactReads(QStringLiteral("item.prop_no"), r.propNo, true, closing, QStringLiteral("desk_handon_"),
                              QStringLiteral("= ANY ((SELECT $1::text[])::text[])"),
                              {QStringList(r.lockedReaders.values())});
    const int queueLock =
        closing.prepared(QStringLiteral("desk_handon_queue_lock"),
                         "SELECT " + strQueueLockExpr(QStringLiteral("$1"), QStringLiteral("$2")) +
                             " WHERE EXISTS (SELECT 1 " + queueOf + ")",
                         queueParams);
    r.queued = closing.prepared(QStringLiteral("desk_handon_queue"),
                                "SELECT relegate_lst.cert_id, relegate_lst.relegate_no " + queueOf + " FOR UPDATE",
                                queueParams);
    closing.join(queueLock, stmt::kQueue);
    closing.join(r.queued, stmt::kQueue);
    closing.group(QString());
}

void DeskLending::addReturnTail(ReturnCase& r, LIB_DB_Batch& b) const {
    r.remaining = b.prepared(QStringLiteral("desk_return_remaining"),
                             QStringLiteral("SELECT prop_no FROM lend_lst WHERE cert_id = $1"), {r.borrower});
    r.owed = fineReturn != 0 ? b.prepared(QStringLiteral("desk_return_owed"),
                                          QStringLiteral("SELECT debt_flag FROM reader WHERE cert_id = $1"),
                                          {r.borrower})
                             : -1;
}

bool DeskLending::onlyHandOnReadsFailed(const DeskFailure& f) {
    return f.in(stmt::kHandOnReads) && failureScope(f) != FailureScope::Connection;
}

void DeskLending::giveUpHandOnWithoutQueue(ReturnCase& r, const DeskFailure& f) {
    r.queueNotHad = f.in(stmt::kQueue);
    if (r.queueNotHad) {
        // A queue held elsewhere beyond the lock wait is said in the closing
        // message; another failure is reported once the return has committed.
        r.queueHeld = f.number == 54;
        if (!r.queueHeld && m_failedAttempts++ == 0) m_passedOverError = KeptError::pending();
        LIB_WriteLogFile(QStringLiteral("流通委托"),
                         QStringLiteral("还书转借：委托队列未能锁定，该书不再转借（财产号%1）：%2")
                             .arg(r.propNo, g_strErrText));
    }
    LIB_ClearDBError();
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

DeskLending::HandOnResult DeskLending::handOnReturned(LIB_DB_Trans& trans, ReturnCase& r,
                                                      const LIB_DB_Batch& closing, bool readAhead,
                                                      const std::function<void(LIB_DB_Batch&)>& addTail,
                                                      LIB_DB_Batch& last, int& written) {
    // The requesters queued that the return locked, in queue order.
    const DBResultSet candidates =
        rowsOf(closing.rows(r.candidates), 0, [&](const QString& c) { return r.lockedReaders.contains(c); });
    // Every member named: the read-ahead facts only when the closing read them.
    HandOnReturn ret{trans, r.propNo, r.borrower, r.callNo, r.location, r.workload, addTail,
                     readAhead ? &closing : nullptr, readAhead ? r.handOnAt : LendFactReads{},
                     readAhead ? r.queued : -1, LIB_DB_Batch{}, false};
    const HandOnResult result = subPassToApplicant(ret, candidates, closing, r.checks);
    if (result == HandOnResult::Lent) {
        written = ret.tailFailed ? 1 : 0;
        last = ret.committed;
    }
    return result;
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

void DeskLending::showReturned(const ReturnCase& r, const LIB_DB_Batch& last, const KeptError& tailError) {
    listReturn(r);
    // Without the remaining loans read the count stays unknown ("?").
    if (tailError.kind == 0 || last.failedAt() != r.remaining)
        m_desk.setLoanCount(last.rows(r.remaining).rowCount(), r.maxLend);
    if (m_desk.showPanel) m_desk.showPanel(false);
    if (showReturns) showReturns();
}

void DeskLending::showReturnTail(const ReturnCase& r, const LIB_DB_Batch& last, const KeptError& tailError) {
    if (tailError.kind != 0 && last.failedAt() == r.remaining) {
        tailError.show();
        return;
    }
    if (priceCallsForNotice(r.v(ret::Price))) intShowMsg(QStringLiteral("ILT105") + r.v(ret::Price));
    if (r.v(ret::StatCode) != QLatin1String("41"))
        intShowMsg(QStringLiteral("ILT101") + strItemStatusName(r.v(ret::StatCode)));
    if (r.marcUse == QLatin1String("2")) intShowMsg(QStringLiteral("ILT102"));

    if (fineReturn != 0) {
        if (tailError.kind != 0) {
            tailError.show();
            return;
        }
        const DBResultSet& owed = last.rows(r.owed);
        g_dblExceedFine = owed.rowCount() > 0 ? owed.number(0, 0) : 0.0;
        if (lngMoneyFromDouble(g_dblExceedFine) >= 10 && m_desk.showFineWindow) {
            m_desk.showFineWindow();
            // What the fine window settled no longer stands on the panel.
            m_desk.m_panel.debt = strFormatMoney(lngMoneyFromDouble(g_dblExceedFine));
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
    LIB_DB_Trans trans = m_desk.transaction();
    LIB_DB_Batch first, firstRetaken;
    addReturnLocks(first, r, QString());
    const LIB_DB_Batch* lockedBy = lockReturn(trans, first, firstRetaken, r, QString());
    if (!lockedBy) return -1;
    // A refusal or a question gives the locks up first.
    if (const QString refused = returnRefusal(r, *lockedBy); !refused.isEmpty()) return trans.abort(refused);
    r.loan = lockedBy->rows(r.at.loan);
    showBorrower(r);

    const QString attachment = r.v(ret::Attachment);
    // The question with nothing locked; then everything is locked again and
    // the loan must still be as it was.
    LIB_DB_Batch again, againRetaken;
    if (!attachment.trimmed().isEmpty()) {
        trans.rollback();
        if (intShowMsg(QStringLiteral("QLT102") + attachment) != 1) return -1;
        addReturnLocks(again, r, r.borrower);
        lockedBy = lockReturn(trans, again, againRetaken, r, r.borrower);
        if (!lockedBy) return -1;
        if (const QString refused = relockRefusal(r, lockedBy->rows(r.at.loan)); !refused.isEmpty())
            return trans.abort(refused);
        // The answer's time: the same-day test, the fine and every date of
        // the return follow it.
        takeReturnTime(r, *lockedBy);
    }
    m_strAttachment = attachment.trimmed().isEmpty() ? QString() : attachment;
    const bool sameDayOk = blnParamYes(varGetSysPara(23));
    if (!sameDayOk && r.v(ret::LendDate).left(10) == r.today) return trans.abort(QStringLiteral("ELT171"));
    judgeReturnOverdue(r, lockedBy->rows(r.at.loan));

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
    addReturnClosing(r, closing, *lockedBy);
    r.workload = strJobQtyCall(QStringLiteral("402"), 0, 1, 0);
    // The borrower's remaining loans, and the debt when the fine window may
    // open, read behind the commit.
    const std::function<void(LIB_DB_Batch&)> addTail = [this, &r](LIB_DB_Batch& b) { addReturnTail(r, b); };
    // At home nothing is handed on: the workload and the commit go with them.
    // Away from home the hand-on commits the return with its lending; when
    // nobody takes the copy the workload and the commit follow alone.
    LIB_DB_Batch last; // the batch with the commit and the reads behind it
    int written = -1;
    bool handedOn = false;
    beginAttempts();
    if (!r.away) {
        trans.commit(closing);
        written = m_desk.writeWithWorkload(closing, {r.workload}, addTail, &last);
        if (written < 0) return trans.abort();
    } else {
        bool readAhead = true;
        if (m_desk.run(closing) != 0) {
            const DeskFailure failure = failedNow(closing);
            if (!onlyHandOnReadsFailed(failure)) return trans.abort();
            // Only the hand-on's reads failed (a lock not had in time, say):
            // the return stands; without its queue nobody is tried, else each
            // attempt reads for itself.
            giveUpHandOnWithoutQueue(r, failure);
            readAhead = false;
        }
        if (!r.queueNotHad && closing.rows(r.candidates).rowCount() > 0) {
            const HandOnResult handOn = handOnReturned(trans, r, closing, readAhead, addTail, last, written);
            if (handOn == HandOnResult::Undone) return -1;
            handedOn = handOn == HandOnResult::Lent;
        }
        if (!handedOn) {
            LIB_DB_Batch commit;
            trans.commit(commit);
            written = m_desk.writeWithWorkload(commit, {r.workload}, addTail, &last);
            if (written < 0) return trans.abort();
        }
    }
    // A read behind the commit that failed: reported where it was read.
    const KeptError tailError = written == 1 ? KeptError::pending() : KeptError();
    const bool held = closing.rows(r.holds).rowCount() > 0;
    m_desk.m_panel.debt = strFormatMoney(r.debt + r.j.fine);
    // The panel and the grid show the return before any box waits.
    showReturned(r, last, tailError);
    // A requester passed over for a database failure: its report, now that
    // nothing is locked any more.
    reportFailedAttempts();

    // What the commit did, in the order it did it.
    if (held) intShowMsg(QStringLiteral("ILT103"));
    if (r.away) plainBox(false, awayFromHomeText(r, handedOn));
    showReturnTail(r, last, tailError);
    return 0;
}

} // namespace desk
