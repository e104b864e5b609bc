/*
 * Builds, reads and judges the facts of a lending, then gives its dates and writes. A caller adds
 * addLendFacts' prepared reads (and, for a queued request, addQueueHold) to a batch and runs it.
 * takeLendFacts then turns the rows into one reader's LendFacts, and judgeLending checks them in a
 * fixed order, giving a refusal or the rule in force. strDueUnderRule and strFoundKeepEnd turn
 * that rule into dates, and the add*Write helpers queue the writes into the caller's batch. The
 * rule, close-day and open-time caches are globals: strDueUnderRule reloads the last two for day
 * rules.
 */
#include "desk/LendingRules.h"

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "desk/ConsignDesk.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"
#include "desk/basDueDate.h"
#include "desk/basOverdue.h"

namespace desk {

namespace {

// Maps a three-letter weekday code to its one-character Chinese name by position, e.g. "TUE" gives
// "二"; an unknown code comes back unchanged.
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
    // closeRow is a row of the close-day cache: its columns 0 and 1 go into the text as the
    // period's ends and column 2 as the days postponed.
    if (why.calendar.closeRow >= 0) {
        const int r = why.calendar.closeRow;
        what = QStringLiteral("%1的闭馆日期%2至%3（顺延%4天）")
                   .arg(strLocationName(location), g_varLocaCloseDay.text(r, 0), g_varLocaCloseDay.text(r, 1),
                        QString::number(toInt(g_varLocaCloseDay.text(r, 2))));
    } else if (!why.calendar.week.isEmpty()) {
        // No close row but a weekday means the location's weekly closing day moved the date.
        what = QStringLiteral("%1每周%2闭馆").arg(strLocationName(location), weekdayName(why.calendar.week));
    } else {
        // Neither calendar cause applies, so the rule's own term is named; unit "D" reads as days
        // and any other unit as hours.
        what = QStringLiteral("借阅规则%1的借期%2%3")
                   .arg(strRuleText(rule, circrule::RuleNo),
                        QString::number(toInt(strRuleText(rule, circrule::NormTerm))),
                        strRuleText(rule, circrule::TimeUnit) == QLatin1String("D") ? QStringLiteral("天")
                                                                                      : QStringLiteral("小时"));
    }
    // The text starts with "E" like the other refusal messages of this file (the ELT codes).
    return QStringLiteral("E应还日期将超出日历的最后一天（9999-12-31）：") + what + QStringLiteral("，") + ending +
           QStringLiteral("。");
}

// The copy row of a lending, with the location group of the copy's location,
// the borrower of its loan, the free copies of its title on the shelf and the
// server's time. Read under a lock, the borrower and the shelf are read again
// afterwards: a sub-select keeps the snapshot the statement started with.
QString copySelect() {
    // Columns are read by position in takeLendFacts: 0–11 fill LendCopy, 12 the group, 13 the
    // borrower, 14 the shelf count and 15 the server's time, so a new column must keep this order.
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

} // namespace

// ---- the facts -----------------------------------------------------------------------

LendFactReads addLendFacts(LIB_DB_Batch& b, const QString& key, const QString& code, bool locked,
                           const QString& prefix, const QString& whose, const QList<QVariant>& readerParams) {
    // Copy statements bind only `code` as $1, so `key` and `where` must use no other placeholder.
    auto ofCopy = [&](const char* name, const QString& sql) {
        return b.prepared(prefix + QLatin1String(name), sql, {code});
    };
    // Reader statements bind `readerParams`, which must fill every placeholder in `whose`.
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
    // Without `locked`, at.borrower stays an empty statement and takeLendFacts keeps column 13 of
    // the copy row.
    if (locked)
        at.borrower = ofCopy("borrower", "SELECT cert_id FROM lend_lst WHERE prop_no = (SELECT item.prop_no "
                                         "FROM item WHERE " + where + ")");
    {
        // The readers' own rows: a failure among them is about a requester.
        LIB_DB_Group own(b, stmt::kRequester);
        // Only arrivals still waiting for the reader count.
        at.arrivals = ofReaders("arrivals", "SELECT prop_no, call_no_f, cert_id FROM preg_arri_lst WHERE cert_id " +
                                                whose + " AND pregarri_deal_flag = '0'");
        // judgeLending reads these columns by index: 1 the copy's location, 2 its circulation
        // type, 3 its title (call_no).
        at.loans = ofReaders("loans", "SELECT lend_lst.cert_id, item.location, call_no_lst.circ_type_code, "
                                      "call_no_lst.call_no FROM lend_lst, item, call_no_lst WHERE "
                                      "lend_lst.prop_no = item.prop_no AND item.call_no = call_no_lst.call_no "
                                      "AND lend_lst.cert_id " + whose +
                                      QString(locked ? " FOR UPDATE OF lend_lst" : ""));
    }
    // The same holds for the shelf count: unlocked, column 14 of the copy row stands.
    if (locked)
        at.shelf = ofCopy("shelf", "SELECT count(*) FROM item WHERE call_no = (SELECT item.call_no FROM item "
                                   "WHERE " + where + ") AND book_stat_code = '41' AND book_lend_flag = '0'");
    // Statements not added stay default, and takeLendFacts tests them for truth before reading
    // them.
    return at;
}

// The first read, by bar code and unlocked; the one reader is bound to "= $1" as certId.
LendFactReads addFirstLendFacts(LIB_DB_Batch& b, const QString& barCode, const QString& certId) {
    return addLendFacts(b, QStringLiteral("item.bar_code"), barCode, false, QStringLiteral("desk_lend_bar_code_"),
                        QStringLiteral("= $1"), {certId});
}

// The locked read, by prop_no, so the copy row, the borrower, the loans and the shelf are all read
// under the locks.
LendFactReads addLockedLendFacts(LIB_DB_Batch& b, const QString& propNo, const QString& certId) {
    return addLendFacts(b, QStringLiteral("item.prop_no"), propNo, true, QStringLiteral("desk_lend_locked_prop_no_"),
                        QStringLiteral("= $1"), {certId});
}

LIB_DB_Stmt addLendingTime(LIB_DB_Batch& b, const QString& propNo) {
    return addActionTime(b, QStringLiteral("desk_lend_now"),
                         QStringLiteral("SELECT max(ret_date) FROM lend_hist WHERE prop_no_f = $1"), {propNo});
}

// Everything here comes from the rows already run; nothing is read or locked.
LendFacts takeLendFacts(const LendFactReads& at, const QString& certId) {
    LendFacts f;
    const DBResultSet& rs = at.copy.rows();
    // No copy row: haveCopy stays false and every other fact keeps its default; HandOn stops on
    // that.
    if (rs.rowCount() < 1) return f;
    f.haveCopy = true;
    LendCopy& c = f.copy;
    // The twelve fields are taken in LendCopy's declaration order, matching copySelect's first
    // twelve columns.
    c = LendCopy{rs.text(0, 0), rs.text(0, 1), rs.text(0, 2), rs.text(0, 3), rs.text(0, 4),  rs.text(0, 5),
                 rs.text(0, 6), rs.text(0, 7), rs.text(0, 8), rs.text(0, 9), rs.text(0, 10), rs.text(0, 11)};
    f.group = rs.text(0, 12);
    f.borrower = rs.text(0, 13);
    f.shelf = toInt(rs.text(0, 14));
    f.now = rs.text(0, 15);
    // The re-read borrower replaces column 13 only for a copy flagged "1"; e.g. flag "1" with no
    // lend_lst row left gives "" and so haveLoan false.
    if (at.borrower && c.bookLendFlag == QLatin1String("1")) {
        const DBResultSet& loan = at.borrower.rows();
        f.borrower = loan.rowCount() > 0 ? loan.text(0, 0) : QString();
    }
    f.haveLoan = !f.borrower.isEmpty();
    // Arrivals are kept only for a copy flagged "2", and only the rows of `certId`, since the
    // reads may cover several readers.
    if (c.bookLendFlag == QLatin1String("2")) {
        const DBResultSet& arrivals = at.arrivals.rows();
        for (int r = 0; r < arrivals.rowCount(); ++r)
            if (arrivals.text(r, 2) == certId) f.arrivals.push_back({arrivals.text(r, 0), arrivals.text(r, 1)});
    }
    // The reads may cover several readers: the reader's own loans.
    f.loans = rowsOf(at.loans.rows(), 0, certId);
    // A locked recount overrides column 14; a recount with no row gives 0.
    if (at.shelf) f.shelf = at.shelf.rows().rowCount() > 0 ? toInt(at.shelf.rows().text(0, 0)) : 0;
    return f;
}

// The lock statement's result is not returned; only its place in the kQueue group matters, so its
// failure is told apart from the request's.
LIB_DB_Stmt addQueueHold(LIB_DB_Batch& b, const QString& certId, const QString& callNo, const QString& storedLoc) {
    {
        LIB_DB_Group held(b, stmt::kQueue);
        b.prepared(QStringLiteral("desk_lend_queue_lock"),
                   "SELECT " + strQueueLockExpr(QStringLiteral("$1"), QStringLiteral("$2")), {callNo, storedLoc});
    }
    LIB_DB_Group own(b, stmt::kRequester);
    // Only requests flagged "0" and ending on or after the server's day are read, each locked FOR
    // UPDATE; no row means the request is gone.
    return b.prepared(QStringLiteral("desk_lend_queue_now"),
                      "SELECT cert_id, relegate_no FROM relegate_lst WHERE cert_id = $1 AND call_no = $2 "
                      "AND location = $3 AND relegate_flag = '0' AND relegate_end_date >= " +
                          strServerDayExpr() + " FOR UPDATE",
                      {certId, callNo, storedLoc});
}

// ---- the judgement -----------------------------------------------------------------

LendJudgement judgeLending(const LendFacts& f, const QString& certId, const QString& grade,
                           const QString& redrType) {
    // The checks run in this order and the first refusal returns; refusals before the rule lookup
    // carry rule -1, later ones the rule found.
    const LendCopy& c = f.copy;
    LendJudgement j;
    // A copy flagged "1" with a borrower refuses the reader when the reader holds it already,
    // otherwise the copy.
    if (c.bookLendFlag == QLatin1String("1") && f.haveLoan)
        return {f.borrower == certId ? LendRefusal::reader(QStringLiteral("ELT112"))
                                     : LendRefusal::copy(QStringLiteral("ELT113"))};
    // A copy flagged "3" is refused whoever asks.
    if (c.bookLendFlag == QLatin1String("3")) return {LendRefusal::copy(strHeldForConsignment())};
    // Any status code other than "41" refuses the copy, with the status's name appended to the
    // message.
    if (c.bookStatCode != QLatin1String("41"))
        return {LendRefusal::copy(QStringLiteral("ELT114") + strItemStatusName(c.bookStatCode))};
    // The grades compare as strings, character by character.
    if (grade < c.titleGrade) return {LendRefusal::reader(QStringLiteral("ELT115") + c.titleGrade)};
    // A copy flagged "2" lends only when one of the reader's waiting arrivals names this prop_no;
    // otherwise ELT116 when an arrival is for another copy of the same title, ELT117 when none is.
    if (c.bookLendFlag == QLatin1String("2")) {
        bool sameTitle = false;
        for (const QStringList& a : f.arrivals) {
            j.reservedOk = j.reservedOk || a.value(0) == c.propNo;
            sameTitle = sameTitle || a.value(1) == c.callNo;
        }
        if (!j.reservedOk)
            return {LendRefusal::copy(sameTitle ? QStringLiteral("ELT116") : QStringLiteral("ELT117"))};
    }
    // Unless system parameter 4 reads yes, a reader who already has a loan of the same title is
    // refused.
    if (!blnParamYes(varGetSysPara(4))) {
        for (int r = 0; r < f.loans.rowCount(); ++r)
            if (f.loans.text(r, 3) == c.callNo) return {LendRefusal::reader(QStringLiteral("ELT118"))};
    }
    // The rule is looked up by the copy's location, its circulation type and the reader's type;
    // none found refuses the reader.
    j.rule = intFindRuleIndex(c.location, c.circType, redrType);
    if (j.rule < 0) return {LendRefusal::reader(QStringLiteral("ELT119"))};
    // Only loans at the copy's location count; e.g. MaxLendQty 5 and five loans there give ELT120,
    // and LimtLendQty 2 with two of the same type gives ELT121.
    int atLoc = 0, atLocType = 0;
    for (int r = 0; r < f.loans.rowCount(); ++r) {
        if (f.loans.text(r, 1) != c.location) continue;
        ++atLoc;
        if (f.loans.text(r, 2) == c.circType) ++atLocType;
    }
    if (atLoc >= toInt(strRuleText(j.rule, circrule::MaxLendQty)))
        return {LendRefusal::reader(QStringLiteral("ELT120")), j.rule};
    if (atLocType >= toInt(strRuleText(j.rule, circrule::LimtLendQty)))
        return {LendRefusal::reader(QStringLiteral("ELT121")), j.rule};
    // A copy not reserved for the reader needs more free copies on the shelf than KeepBookQty:
    // with KeepBookQty 1, a shelf of 1 is refused and a shelf of 2 lends.
    if (!j.reservedOk && f.shelf <= toInt(strRuleText(j.rule, circrule::KeepBookQty)))
        return {LendRefusal::reader(QStringLiteral("ELT122")), j.rule};
    return j;
}

// ---- the dates ---------------------------------------------------------------------

QString strDueUnderRule(int rule, const QString& location, const QString& now, QString* refusal,
                        const QString& ending) {
    // Day rules reload the location's close days and open times into the global caches first;
    // other units use the caches as they stand.
    const QString unit = strRuleText(rule, circrule::TimeUnit);
    if (unit == QLatin1String("D")) {
        g_varLocaCloseDay = varGetCloseDay(location);
        g_varLocaOpenTime = varGetOpenTime(location);
    }
    DueBeyond why;
    const QString due = strDueDate(unit, toInt(strRuleText(rule, circrule::NormTerm)), now, g_varLocaCloseDay,
                                   g_varLocaOpenTime, &why);
    // `refusal` is set to "" when the date was reached, so a caller can test it for emptiness as
    // well as the returned date.
    if (refusal) *refusal = why.reached() ? beyondCalendar(why, rule, location, ending) : QString();
    return due;
}

QString strFoundKeepEnd(int rule, const QString& today, QString* refusal) {
    // strDayAfter gives "" past the calendar's end; the message is written only when `refusal` is
    // given, and HandOn passes none and tests the date instead.
    const int days = toInt(strRuleText(rule, circrule::PregKeepDays));
    const QString end = strDayAfter(today, days);
    if (end.isEmpty() && refusal)
        *refusal = QStringLiteral("E到书保留截止日期将超出日历的最后一天（9999-12-31）：借阅规则%1的保留天数%2天，"
                                  "不能借出。")
                       .arg(strRuleText(rule, circrule::RuleNo), QString::number(days));
    return end;
}

// ---- the writes ---------------------------------------------------------------------

void addLoanCall(LIB_DB_Batch& writes, const LendingWrite& w, bool handOn) {
    // Both procedures take the same six values; the desk's variant adds two fixed arguments.
    const QList<QVariant> lendArgs = {w.certId, w.propNo, w.due, strRuleText(w.rule, circrule::RuleNo),
                                      w.attachment, w.worker};
    if (handOn)
        writes.preparedWrite(QStringLiteral("desk_lend_handon_call"),
                             QStringLiteral("CALL LT_lendbook($1, $2, $3, $4, $5, $6)"), lendArgs);
    else
        writes.preparedWrite(QStringLiteral("desk_lend_call"),
                             QStringLiteral("CALL LT_lendbook_new($1, $2, $3, $4, $5, $6, '0', '1')"), lendArgs);
}

void addFoundCopy(LIB_DB_Batch& writes, const LendingWrite& w, const QVariant& placed) {
    // The keep days go through toInt, so the stored text is a plain number, e.g. " 7" becomes "7".
    const QString keepDays = QString::number(toInt(strRuleText(w.rule, circrule::PregKeepDays)));
    // $4 fills both the arrival and the notice date with `today`; the row's end flag starts at
    // "1", with the worker's location as the find location.
    writes.preparedWrite(
        QStringLiteral("desk_lend_found_row"),
        QStringLiteral("INSERT INTO relegate_arri_lst (cert_id, prop_no, call_no, relegate_arri_date, "
                       "relegate_noti_date, relegate_keep_end_date, relegate_keep_days, relegate_lend_date, "
                       "relegate_ret_date, relegate_location, relegate_find_location, relegate_ret_location, "
                       "relegate_end_flag, resp_wkr, relegate_date) VALUES ($1, $2, $3, $4, $4, $5, $6, NULL, "
                       "NULL, $7, $8, NULL, '1', $9, $10)"),
        {w.certId, w.propNo, w.callNo, w.today, w.keepEnd, keepDays, w.pickUp, varGetSysInfo(3), w.worker, placed});
    // Flag "3" makes later judgements refuse the copy as held for consignment.
    writes.preparedWrite(QStringLiteral("desk_lend_held"),
                         QStringLiteral("UPDATE item SET book_lend_flag = '3' WHERE prop_no = $1"), {w.propNo});
}

void addRequestServed(LIB_DB_Batch& writes, const LendingWrite& w) {
    // The served request is flagged "1" and numbered 0; then every waiting request behind it moves
    // up one, e.g. with queueNo 2, numbers 3 and 4 become 2 and 3.
    writes.preparedWrite(QStringLiteral("desk_lend_served"),
                         QStringLiteral("UPDATE relegate_lst SET relegate_flag = '1', relegate_no = 0 WHERE "
                                        "cert_id = $1 AND call_no = $2 AND relegate_flag = '0'"),
                         {w.certId, w.callNo});
    writes.preparedWrite(QStringLiteral("desk_lend_served_close_up"),
                         QStringLiteral("UPDATE relegate_lst SET relegate_no = relegate_no - 1 WHERE "
                                        "call_no = $1 AND location = $2 AND relegate_no > $3 AND "
                                        "relegate_flag = '0'"),
                         {w.callNo, w.storedLoc, w.queueNo});
}

void addRequestTakenOut(LIB_DB_Batch& writes, const LendingWrite& w, const QString& borrower) {
    // Every row of the reader for this title is deleted, whatever its flag or location; the
    // close-up then renumbers only the stored location's queue, without a flag filter.
    writes.preparedWrite(QStringLiteral("desk_lend_taken_out"),
                         QStringLiteral("DELETE FROM relegate_lst WHERE cert_id = $1 AND call_no = $2"),
                         {w.certId, w.callNo});
    writes.preparedWrite(QStringLiteral("desk_lend_taken_out_close_up"),
                         QStringLiteral("UPDATE relegate_lst SET relegate_no = relegate_no - 1 WHERE "
                                        "call_no = $1 AND location = $2 AND relegate_no > $3"),
                         {w.callNo, w.storedLoc, w.queueNo});
    // The returning borrower's row of this copy, flagged "4" and returned `today`, is set to "6".
    writes.preparedWrite(QStringLiteral("desk_lend_lent_on"),
                         QStringLiteral("UPDATE relegate_arri_lst SET relegate_end_flag = '6' WHERE "
                                        "cert_id = $1 AND prop_no = $2 AND relegate_ret_date = $3 AND "
                                        "relegate_end_flag = '4'"),
                         {borrower, w.propNo, w.today});
    // Sent after the close-up, so the constraint is checked against the renumbered queue.
    writes.execute("SET CONSTRAINTS relegate_queue_uk IMMEDIATE");
}

QString strLendWorkload() {
    return strJobQtyCall(QStringLiteral("401"), 0, 1, 0);
}

// ---- the caches and the desk -----------------------------------------------------

QString strHeldForConsignment() {
    return QStringLiteral("E该书处于委托借出状态，请在委托借阅模块中处理。");
}

// A linear search of the rule cache; the first row with that number wins.
int intRuleByNo(const QString& ruleNo) {
    for (int r = 0; r < g_varCircRule.rowCount(); ++r)
        if (g_varCircRule.text(r, circrule::RuleNo) == ruleNo) return r;
    return -1;
}

QString strRuleText(int rule, int col) {
    return g_varCircRule.text(rule, col);
}

QString strDeskGroupCode() {
    const QVariant& p = g_varLocaProperty;
    // A list-valued property gives its first element ("" when empty); a string is taken whole, not
    // split as a list.
    if (p.canConvert<QVariantList>() && p.typeId() != QMetaType::QString) {
        const QVariantList l = p.toList();
        return l.isEmpty() ? QString() : l.first().toString();
    }
    return p.toString();
}

QString strDeskNames(QString list) {
    QStringList names;
    // Splits on commas, one name per code; e.g. "A,B," gives two names, since the trailing comma
    // leaves an empty list that ends the loop.
    while (!list.isEmpty()) {
        const int comma = list.indexOf(QLatin1Char(','));
        const QString code = comma < 0 ? list : list.left(comma);
        list = comma < 0 ? QString() : list.mid(comma + 1);
        names << strLocationName(code);
    }
    return names.join(QLatin1Char(','));
}

bool blnPriceCallsForNotice(const QString& price) {
    bool ok = false;
    // An unparseable price never calls for the notice; e.g. " 120.00" against parameter 6 of 100
    // does.
    const double p = price.trimmed().toDouble(&ok);
    return ok && p >= varGetSysPara(6).toDouble();
}

void subAskAboutCopy(LendingWindow& window, const std::function<void(LendingWindow&)>& showAttachment,
                     const LendCopy& copy) {
    // The trimmed attachment is stored first, and the dialog is shown only when that text is
    // non-empty and a callback was given.
    window.setStrAttachment(copy.attachment.trimmed());
    if (!window.strAttachment().isEmpty() && showAttachment) showAttachment(window);
    if (blnPriceCallsForNotice(copy.price)) intShowMsg(QStringLiteral("ILT104") + copy.price);
}

void PassedOver::report() {
    // The first pass-over's failure is shown before the one that stopped the round; each is then
    // cleared, so a second report shows nothing, while count_ and allLogged_ wait for begin().
    for (LIB_DB_Failure* failure : {&first_, &stop_}) {
        if (failure->failed()) failure->show();
        *failure = LIB_DB_Failure();
    }
}

} // namespace desk
