/*
 * Loads a reader for the desk and judges its standing, and judges requesters and a loaded reader's
 * standing again from batched reads. intLoadRedr runs in one transaction: it locks the reader and
 * card, refuses on the record's flags, ends run-out suspensions and stores the open count, then
 * reads loans, arrived copies and requests in a batch that carries the commit when nothing else
 * did. The requester check and the standing check repeat those tests in the load's order on rows
 * already read, writing nothing and returning a result instead of showing messages. RowsByKey and
 * rowsOf split batched results by reader so that several requesters share one round trip.
 */
#include "desk/ConsignDesk.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basMsg.h"
#include "desk/ConsignDeskText.h"
#include "desk/DeskFailure.h"
#include "desk/MisplacedScan.h"
#include "platform/oradb/SqlText.h"
#include "reader/basFineMoney.h"

#include <functional>

namespace desk {

namespace {

// Text that does not parse as a number, empty text included, counts as 0.
double toNumber(const QString& s)
{
    bool ok = false;
    const double d = s.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QString money(double v) { return strFormatMoney(lngMoneyFromDouble(v)); }

// The reader's row is locked before its card's (FOR UPDATE locks the tables
// in the order they are named), as the return and the lending lock them: a
// load beside a return of the reader's copy must not meet it the other way round.
const char* kReaderSelect =
    "SELECT reader.cert_id, reader.redr_type_code, reader.lend_grd, reader.id_card, reader.name, reader.dept, "
    "reader.sex, reader.volt_flag, reader.debt_flag, reader.total_lend_qty, reader.year_lend_qty, "
    "reader.redr_flag, reader.redr_del_day, reader.sex, reader.sex, reader.sex, reader.sex, reader.sex, "
    "reader_cert.cert_flag, reader_cert.bgn_date, reader_cert.end_date, reader.sex FROM reader, reader_cert ";

// Its twelve columns are in ViolationRow's field order; callers append the condition after WHERE.
const char* kVoltSelect =
    "SELECT reader_volt_lst.cert_id, punish_date, volt_code, prop_no, location_f, real_fine_amt, fine_date, "
    "bill_no, froz_end_date, volt_deal_flag, resp_wkr, remark FROM reader_volt_lst WHERE ";

} // namespace

// ---- reader load ------------------------------------------------------------------

void subMergeRedrType(DBResultSet& rec)
{
    if (rec.rowCount() < 1)
        return;
    const QString code = rec.text(0, redr::RedrTypeCode);
    int hit = -1;
    for (int r = 0; r < g_varRedrType.rowCount(); ++r) {
        if (g_varRedrType.text(r, redrtype::Code) == code) {
            hit = r;
            break;
        }
    }
    // An unknown type code writes empty values into all six type columns.
    auto put = [&](int col, int typeCol) {
        rec.setCell(col, 2, hit < 0 ? QVariant(QString()) : g_varRedrType.value(hit, typeCol));
    };
    put(redr::TypeName, redrtype::Name);
    put(redr::ChkValidity, redrtype::ChkValidityPeriod);
    put(redr::MaxLendQty, redrtype::MaxLendQty);
    put(redr::MaxDebtAmt, redrtype::MaxDebtAmt);
    put(redr::MaxPregQty, redrtype::MaxPregQty);
    put(redr::MaxPregDays, redrtype::MaxPregDays);
}

void ConsignDesk::subClearRedrInfo()
{
    // Only the panel is emptied; m_recRedr, the card and g_strCertID keep the last reader.
    m_panel = ReaderPanel();
    m_readerShown = false;
}

void ConsignDesk::fillPanel()
{
    // Starting from an empty panel drops the previous loan count, which stays empty until
    // setLoanCount runs.
    m_panel = ReaderPanel();
    m_panel.name = readerValue(redr::Name);
    m_panel.sex = strSexName(readerValue(redr::Sex));
    m_panel.dept = readerValue(redr::Dept);
    m_panel.certId = readerValue(redr::CertId);
    m_panel.typeName = readerValue(redr::TypeName);
    m_panel.endDate = readerValue(redr::EndDate);
    setLendTotals();
    // DebtFlag holds the unpaid amount as text, shown here formatted through money.
    m_panel.debt = money(toNumber(readerValue(redr::DebtFlag)));
}

namespace {

// The loans of the readers a condition on lend_lst.cert_id names.
QString loansSQL(const QString& whose)
{
    // The ten columns are in the order loanRowsOf reads them; loans come oldest lend date first,
    // ties broken by prop_no.
    return "SELECT lend_lst.cert_id, lend_lst.prop_no, lend_lst.lend_date, lend_lst.norm_ret_date, item.marc_rec_no, "
           "item.bar_code, item.call_no, item.book_stat_code, item.location, item.book_lend_flag FROM lend_lst, item "
           "WHERE lend_lst.cert_id " + whose + " AND lend_lst.prop_no = item.prop_no "
           "ORDER BY lend_lst.lend_date, lend_lst.prop_no";
}

// The reader's loans; `cert` is the quoted number or a parameter.
QString loanSQLOf(const QString& cert)
{
    return loansSQL("= " + cert);
}

} // namespace

namespace {

// The rows `hits` of a result, in that order, with its field names and types.
DBResultSet rowsAt(const DBResultSet& rs, const QVector<int>& hits)
{
    // Every column's cells 0 and 1 are copied even when hits is empty, so a key with no rows still
    // yields a zero-row result with names and types.
    DBResultSet out(int(hits.size()), rs.fieldCount());
    for (int c = 0; c < rs.fieldCount(); ++c) {
        out.setCell(c, 0, rs.cell(c, 0));
        out.setCell(c, 1, rs.cell(c, 1));
        for (int i = 0; i < hits.size(); ++i)
            out.setValue(i, c, rs.value(hits[i], c));
    }
    return out;
}

} // namespace

DBResultSet rowsOf(const DBResultSet& rs, int col, const std::function<bool(const QString&)>& keep)
{
    QVector<int> hits;
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (keep(rs.text(r, col)))
            hits.push_back(r);
    }
    return rowsAt(rs, hits);
}

RowsByKey::RowsByKey(const DBResultSet& rs, int col)
    : m_rs(rs)
{
    // One pass builds each key's row indices in ascending order; only a reference to rs is kept,
    // so rowsOf reads rows that must still exist.
    for (int r = 0; r < rs.rowCount(); ++r)
        m_rows[rs.text(r, col)].push_back(r);
}

DBResultSet RowsByKey::rowsOf(const QString& key) const
{
    // An absent key gives an empty index list and so a result with no rows.
    return rowsAt(m_rs, m_rows.value(key));
}

bool RowsByKey::contains(const QString& key) const
{
    return m_rows.contains(key);
}

DBResultSet rowsOf(const DBResultSet& rs, int col, const QString& key)
{
    return rowsOf(rs, col, [&key](const QString& v) { return v == key; });
}

namespace {

void loanRowsOf(const DBResultSet& rs, const QString& now, QVector<LoanRow>& rows)
{
    // The output list is emptied first, so each call replaces rather than appends.
    rows.clear();
    for (int r = 0; r < rs.rowCount(); ++r) {
        LoanRow l;
        l.certId = rs.text(r, 0);
        l.propNo = rs.text(r, 1);
        l.lendDate = rs.text(r, 2);
        l.normRetDate = rs.text(r, 3);
        l.marcRecNo = rs.text(r, 4);
        l.barCode = rs.text(r, 5);
        l.callNo = rs.text(r, 6);
        l.bookStatCode = rs.text(r, 7);
        l.location = rs.text(r, 8);
        l.bookLendFlag = rs.text(r, 9);
        // Due and now compare as text: a due value on the same day with a time part starts with
        // now and therefore sorts after it.
        l.overdue = l.normRetDate < now; // a loan due today, at any hour, is not overdue
        // Any status code other than "41" marks the loan abnormal.
        l.abnormal = l.bookStatCode != QLatin1String("41");
        rows.push_back(l);
    }
}

} // namespace

LIB_DB_Stmt addLoans(LIB_DB_Batch& batch, const QString& certId)
{
    return batch.prepared(QStringLiteral("desk_loans"), loanSQLOf(QStringLiteral("$1")), {certId});
}

void takeLoans(const LIB_DB_Stmt& loans, const QString& now, QVector<LoanRow>& rows)
{
    loanRowsOf(loans.rows(), now, rows);
}

void ConsignDesk::panelChanged(bool newReader)
{
    if (showPanel)
        showPanel(newReader);
}

void ConsignDesk::takeLoadedReader(const DBResultSet& rs, const QString& card)
{
    m_recRedr = rs;
    m_strCard = card;
    subMergeRedrType(m_recRedr);

    // The reader is shown from here on, also when a check refuses it. Another
    // reader's violations never stay on the panel.
    g_strCertID = readerValue(redr::CertId);
    // g_strCertID is set before anything else reads it, because addViolationUpdates and
    // addLoadReads take the reader's number from it.
    fillPanel();
    m_readerShown = true;
    m_violations.clear();
    m_violationsFront = false;
    // Loans and arrived copies are cleared too; the later steps of the load refill them.
    m_loans.clear();
    m_arrived.clear();
    panelChanged(true);
}

QString ConsignDesk::strOutOfDate(const QString& today) const
{
    // Only reader types with validity checking ("1") are tested; others pass here.
    if (readerValue(redr::ChkValidity) != QLatin1String("1"))
        return QString();
    const QString bgn = readerValue(redr::BgnDate).left(10);
    const QString end = readerValue(redr::EndDate).left(10);
    // Dates compare as their first ten characters; a card whose begin lies after today fails as
    // well as one already ended, and the message carries both as "begin-end".
    if (end < today || bgn > today)
        return QStringLiteral("ELT105") + bgn + QStringLiteral("-") + end;
    return QString();
}

void ConsignDesk::addViolationUpdates(LIB_DB_Batch& writes, const DBResultSet& volt, const QString& today)
{
    for (int r = 0; r < volt.rowCount(); ++r) {
        ViolationRow v{volt.text(r, 0), volt.text(r, 1), volt.text(r, 2), volt.text(r, 3),
                       volt.text(r, 4), volt.text(r, 5), volt.text(r, 6), volt.text(r, 7),
                       volt.text(r, 8), volt.text(r, 9), volt.text(r, 10), volt.text(r, 11)};
        // A fine and suspension ("3") whose end has passed becomes "2": it is written and still
        // listed; a run-out suspension ("1") becomes "0", is written and drops out of the list.
        const QString state = strVoltStateNow(v.voltDealFlag, v.frozEndDate, today);
        if (state != v.voltDealFlag) {
            const QString call = "LT_UPD_reader_volt_lst " + q(v.certId) + "," + q(v.punishDate)
                               + ",NULL,NULL,NULL,NULL,NULL,NULL,NULL," + q(state) + ",NULL,NULL";
            // A failed update refuses the reader after the roll back, for a
            // suspension as for a fine and suspension; the desk stays open.
            writes.callProc(call);
            v.voltDealFlag = state;
        }
        if (v.voltDealFlag != QLatin1String("0"))
            m_violations.push_back(v);
    }
    // The record's VoltFlag becomes the count of violations still open, so later reads of the
    // record agree with the stored count.
    m_recRedr.setCell(redr::VoltFlag, 2, static_cast<int>(m_violations.size()));
    QString call = "LT_UPD_reader " + q(g_strCertID);
    // The procedure takes the reader number and then 27 arguments, all NULL except position 18,
    // which carries that count.
    for (int pos = 2; pos <= 28; ++pos)
        call += pos == 18 ? QStringLiteral(",") + QString::number(m_violations.size()) : QStringLiteral(",NULL");
    writes.callProc(call);
}

ConsignDesk::LoadReads ConsignDesk::addLoadReads(LIB_DB_Batch& reads, const QString& today)
{
    LoadReads at;
    at.loans = addLoans(reads, g_strCertID);
    auto arriFromOf = [](const QString& cert, const QString& day) {
        // Arrived copies are those with relegate_end_flag below '3' whose keep end date is today
        // or later.
        return " FROM relegate_arri_lst, item WHERE relegate_arri_lst.cert_id = " + cert
             + " AND relegate_arri_lst.relegate_end_flag < '3' AND relegate_arri_lst.relegate_keep_end_date >= " + day
             + " AND relegate_arri_lst.prop_no = item.prop_no";
    };
    at.arrived = reads.prepared(
        QStringLiteral("desk_load_arrived"),
        "SELECT relegate_arri_lst.call_no, relegate_arri_lst.prop_no, relegate_arri_lst.relegate_location, "
        "relegate_arri_lst.relegate_arri_date, relegate_arri_lst.relegate_keep_end_date, item.marc_rec_no"
            + arriFromOf(QStringLiteral("$1"), QStringLiteral("$2")),
        {g_strCertID, today});
    at.requests = mode == ModeRequest ? addRequestListQuery(reads) : LIB_DB_Stmt();
    // The texts query has a name per mode because its text differs and one prepared name keeps one
    // text; it covers the arrived copies' records and, in request mode, the requests', so one
    // query serves both showArrived and takeRequestList.
    at.texts = addTexts(reads,
                        mode == ModeRequest ? QStringLiteral("desk_load_texts_requests")
                                            : QStringLiteral("desk_load_texts"),
                        "SELECT item.marc_rec_no" + arriFromOf(QStringLiteral("$1"), QStringLiteral("$2"))
                            + (mode == ModeRequest ? " UNION " + requestRecordsSQL() : QString()),
                        {g_strCertID, today});
    return at;
}

bool ConsignDesk::refusedForFines()
{
    const double debt = toNumber(readerValue(redr::DebtFlag));
    // Below 10 in lngMoneyFromDouble's units the debt neither opens the fine window nor refuses.
    if (lngMoneyFromDouble(debt) < 10)
        return false;
    g_dblExceedFine = debt;
    // The window runs only when fineLend is 1; it may lower g_dblExceedFine, which the panel and
    // the limit then use.
    if (fineLend == 1 && showFineWindow)
        showFineWindow();
    m_panel.debt = money(g_dblExceedFine);
    panelChanged(false);
    const double maxDebt = toNumber(readerValue(redr::MaxDebtAmt));
    // The reader is refused once the remaining total reaches the type's most: 60 against a most of
    // 50 refuses, 40 does not.
    if (lngMoneyFromDouble(g_dblExceedFine) < lngMoneyFromDouble(maxDebt))
        return false;
    intShowMsg(QStringLiteral("ELT107") + money(maxDebt));
    return true;
}

void ConsignDesk::showArrived(const LoadReads& at)
{
    const DBResultSet& arri = at.arrived.rows();
    QStringList arriNos;
    // Column 5 is the record number; textsOf returns one text list per number in the same order,
    // so arriTexts[r] belongs to row r.
    for (int r = 0; r < arri.rowCount(); ++r)
        arriNos << arri.text(r, 5);
    const QVector<QStringList> arriTexts = textsOf(arriNos, at.texts);
    for (int r = 0; r < arri.rowCount(); ++r) {
        const QStringList& t = arriTexts[r];
        m_arrived.push_back({arri.text(r, 0), arri.text(r, 1), arri.text(r, 2), arri.text(r, 3), arri.text(r, 4),
                             arri.text(r, 5), t[0], t[1], t[2]});
    }
    // The window opens only when there is something to show and the hook is set.
    if (!m_arrived.isEmpty() && showFindList)
        showFindList(m_arrived);
}

int ConsignDesk::intJudgeLoans(const LoadReads& at)
{
    bool overdue = false, abnormal = false;
    for (const LoanRow& l : m_loans) {
        overdue = overdue || l.overdue;
        abnormal = abnormal || l.abnormal;
    }
    // Overdue is reported before abnormal, and both before the loan limit.
    if (overdue) {
        intShowMsg(QStringLiteral("ELT108"));
        return -1;
    }
    if (abnormal) {
        intShowMsg(QStringLiteral("ELT109"));
        return -1;
    }
    if (mode == ModeRequest) {
        // A reader already at the limit cannot request: 5 loans against a most of 5 refuses.
        if (m_loans.size() >= toInt(readerValue(redr::MaxLendQty))) {
            intShowMsg(QStringLiteral("ELT110"));
            return -1;
        }
        // The request list comes from rows the load's batch already read, with mark 0.
        takeRequestList({at.requests, at.texts}, 0);
    }
    return 0;
}

int ConsignDesk::intLoadRedr(const QString& card)
{
    // The reader locked and the server's date, with the transaction's start.
    LIB_DB_Trans trans(LIB_DB_Trans::Shows);
    LIB_DB_Batch first;
    first.standWhole();
    trans.begin(first);
    // A typed card's text goes as a statement's literal would: without the
    // characters a statement cannot carry.
    const LIB_DB_Stmt reader = first.prepared(QStringLiteral("desk_load_reader"),
                                              QString::fromLatin1(kReaderSelect)
                                                  + "WHERE reader_cert.redr_cert_id = $1 AND reader_cert.cert_id = "
                                                    "reader.cert_id FOR UPDATE",
                                              {oradb::sqltext::sendableText(card)});
    const LIB_DB_Stmt date = first.serverDate();
    // A failed first batch ends through the transaction when it opened; when it did not, the
    // database error is shown directly.
    if (first.run() != 0) {
        if (trans.isOpen())
            return trans.endReporting();
        intShowDBError();
        return -1;
    }
    if (reader.rows().rowCount() < 1) {
        // A copy's bar code scanned here is said as such.
        const std::optional<QString> refused = strNoCardRefusal(card);
        // With no row the card is either refused with strNoCardRefusal's message or the failure is
        // reported; both end the transaction.
        return refused ? trans.endRefusing(*refused) : trans.endReporting();
    }
    takeLoadedReader(reader.rows(), card);

    // The record's own flags refuse before any further read: reader flag "0" gives ELT102 with
    // RedrDelDay, card flag "0" gives ELT103.
    if (readerValue(redr::RedrFlag) == QLatin1String("0"))
        return trans.endRefusing(QStringLiteral("ELT102") + readerValue(redr::RedrDelDay));
    const QString certFlag = readerValue(redr::CertFlag);
    if (certFlag == QLatin1String("0"))
        return trans.endRefusing(QStringLiteral("ELT103"));
    if (certFlag == QLatin1String("2")) {
        // The loss date with the commit. The card is refused whatever that
        // read gives; a read that failed is reported after the refusal.
        LIB_DB_Batch lost;
        const LIB_DB_Stmt lossDate = lost.prepared(QStringLiteral("desk_load_loss"),
                                                   QStringLiteral("SELECT lose_date FROM cert_loss WHERE "
                                                                  "redr_cert_id = $1 AND cert_lose_flag = '1'"),
                                                   {oradb::sqltext::sendableText(card)});
        // The commit is added to the loss batch, so the read and the end of the transaction take
        // one round trip.
        trans.commit(lost);
        const bool read = lost.run() == 0;
        if (!read && trans.isOpen())
            trans.rollback();
        const DBResultSet& loss = lossDate.rows();
        intShowMsg(QStringLiteral("ELT104") + (loss.rowCount() > 0 ? loss.text(0, 0) : QString()));
        if (!read)
            lost.failure().show();
        return -1;
    }

    // The server's date, cut to ten characters, is the today of every later comparison.
    const QString now = date.rows().text(0, 0).left(10);
    // The message of a card out of date waits until the reader's rows are no
    // longer locked; it still comes before the violations' message.
    QString outOfDateText = strOutOfDate(now);
    // outOfDate keeps its value after the message is shown and cleared, for the decisions further
    // down.
    const bool outOfDate = !outOfDateText.isEmpty();
    auto showOutOfDate = [&] {
        if (!outOfDateText.isEmpty())
            intShowMsg(outOfDateText);
        outOfDateText.clear();
    };

    bool inTrans = true;
    // Violations are read and rewritten only when the record counts some; their rows stay locked
    // while the states change.
    if (toInt(readerValue(redr::VoltFlag)) > 0) {
        DBResultSet volt;
        if (select(QString::fromLatin1(kVoltSelect) + "cert_id = " + q(g_strCertID)
                       + " AND reader_volt_lst.volt_deal_flag <> '0' FOR UPDATE",
                   volt)
            != 0)
            return trans.endReporting();
        // The run-out suspensions, the reader's count and the commit travel together.
        LIB_DB_Batch writes;
        addViolationUpdates(writes, volt, now);
        // The commit goes with these writes, so the later reads are sent without one.
        trans.commit(writes);
        inTrans = false;
        if (writes.run() != 0) {
            // A failed batch that left the transaction open is aborted there; otherwise the error
            // is shown.
            if (trans.isOpen())
                return trans.abort();
            intShowDBError();
            return -1;
        }
        showOutOfDate();
        if (!m_violations.isEmpty()) {
            m_violationsFront = true;
            panelChanged(false);
            intShowMsg(QStringLiteral("ELT106"));
            // A reader in date stops at the violations; an out-of-date reader goes on so that its
            // loans can still be read for the ELT133 message.
            if (!outOfDate)
                return -1;
        }
    }

    // What the rest of the load shows, read in one go (with the commit when
    // the reader's rows are still locked): loans, arrived copies, requests and
    // the records of their titles.
    LIB_DB_Batch reads;
    reads.standWhole();
    const LoadReads at = addLoadReads(reads, now);
    // Only when no violation writes carried the commit does this batch carry it.
    if (inTrans)
        trans.commit(reads);
    if (reads.run() != 0) {
        if (trans.isOpen())
            trans.rollback();
        intShowDBError();
        return -1;
    }
    // Without violation writes the out-of-date message shows here, after the commit; otherwise it
    // was already shown and this does nothing.
    showOutOfDate();
    if (refusedForFines())
        return -1;

    // Loans are taken before the out-of-date refusal, which names them with ELT133 only when the
    // reader holds some; that reader is refused either way.
    loanRowsOf(at.loans.rows(), now, m_loans);
    if (outOfDate) {
        if (!m_loans.isEmpty())
            intShowMsg(QStringLiteral("ELT133"));
        return -1;
    }
    setLoanCount(int(m_loans.size()), readerValue(redr::MaxLendQty));
    panelChanged(false);
    showArrived(at);
    if (intJudgeLoans(at) != 0)
        return -1;
    m_violationsFront = false;
    return 0;
}

// ---- requester check ------------------------------------------------------------

ApplicantReads addApplicantReads(LIB_DB_Batch& b, const QString& who, const QString& name,
                                 const QList<QVariant>& params, bool locked)
{
    // Without a name each read is a plain select with who inline; with one, each gets the name
    // plus its own suffix and all of them share params.
    auto add = [&](const char* part, const QString& sql) {
        return name.isEmpty() ? b.select(sql) : b.prepared(name + QLatin1String(part), sql, params);
    };
    ApplicantReads at;
    // Read, not locked, for the choice of whom to try: the lending to the
    // chosen requester reads the reader again under its own locks. Locking a
    // whole queue's readers here would take them in another order than the
    // desks serving those readers do.
    // The reader table keys its rows in the database's collation. The
    // requesters' own rows: a failure among them is about a requester.
    {
        LIB_DB_Group own(b, stmt::kRequester);
        // Only cards with cert_flag '1' join, so a reader without such a card gets no row and
        // fails the check; who is read as w(cert_id) and its values given the "default" collation
        // for the IN.
        at.readers = add("_readers", QString::fromLatin1(kReaderSelect) + "WHERE reader.cert_id IN (SELECT w.cert_id "
                              "COLLATE \"default\" FROM (" + who + ") w(cert_id)) AND reader_cert.cert_flag = '1' "
                              "AND reader.cert_id = reader_cert.cert_id ORDER BY reader.cert_id"
                              + QString(locked ? " FOR UPDATE" : ""));
    }
    at.date = b.serverDate();
    LIB_DB_Group own(b, stmt::kRequester);
    // Violations and loans are read for the whole list and split by reader later through
    // RowsByKey.
    at.violations = add("_violations", QString::fromLatin1(kVoltSelect) + "cert_id IN (" + who
                             + ") AND volt_deal_flag <> '0' ORDER BY cert_id");
    at.loans = add("_loans", loansSQL("IN (" + who + ")"));
    return at;
}

ApplicantRows::ApplicantRows(const ApplicantReads& at)
    : readers(at.readers.rows(), redr::CertId)
    , violations(at.violations.rows(), 0)
    , loans(at.loans.rows(), 0)
    , now(at.date.rows().text(0, 0).left(10))
{
}

int intJudgeApplicant(const ApplicantReads& at, const QString& certId, DBResultSet& record)
{
    // This overload groups the reads anew on each call; judging several requesters is cheaper with
    // one ApplicantRows.
    return intJudgeApplicant(ApplicantRows(at), certId, record);
}

int intJudgeApplicant(const ApplicantRows& rows, const QString& certId, DBResultSet& record)
{
    // record takes the requester's row before any test, so the caller sees what was read; a
    // missing reader leaves it empty and fails.
    record = rows.readers.rowsOf(certId);
    auto value = [&record](int col) { return record.rowCount() > 0 ? record.text(0, col) : QString(); };
    if (record.rowCount() < 1)
        return -1;
    subMergeRedrType(record);
    if (value(redr::RedrFlag) == QLatin1String("0"))
        return -1;
    const QString& now = rows.now;
    if (value(redr::ChkValidity) == QLatin1String("1")) {
        if (value(redr::EndDate).left(10) < now || value(redr::BgnDate).left(10) > now)
            return -1;
    }
    // Any open violation row refuses here, whatever its end date, when the record's count is above
    // zero.
    if (toInt(value(redr::VoltFlag)) > 0 && rows.violations.contains(certId))
        return -1;
    const double debt = toNumber(value(redr::DebtFlag));
    // A debt of 10 or more in lngMoneyFromDouble's units is left in g_dblExceedFine even when the
    // requester passes.
    if (lngMoneyFromDouble(debt) >= 10) {
        g_dblExceedFine = debt;
        if (lngMoneyFromDouble(debt) >= lngMoneyFromDouble(toNumber(value(redr::MaxDebtAmt))))
            return -1;
    }
    QVector<LoanRow> loans;
    loanRowsOf(rows.loans.rowsOf(certId), now, loans);
    bool overdue = false, abnormal = false;
    for (const LoanRow& l : loans) {
        overdue = overdue || l.overdue;
        abnormal = abnormal || l.abnormal;
    }
    if (overdue || abnormal)
        return -1;
    // The same limit as the load: loans at or above MaxLendQty refuse.
    if (loans.size() >= toInt(value(redr::MaxLendQty)))
        return -1;
    return 0;
}

int intCheckApplicant(const QString& certId, DBResultSet& record)
{
    // The reader with its violations, the server's date and the loans, and
    // the commit, in one round trip.
    LIB_DB_Trans trans(LIB_DB_Trans::Shows);
    LIB_DB_Batch b;
    trans.begin(b);
    // The requester list is the single parameter $1, so checking one reader reuses the prepared
    // statements named from desk_check_one.
    const ApplicantReads at =
        addApplicantReads(b, QStringLiteral("SELECT $1::text"), QStringLiteral("desk_check_one"), {certId});
    trans.commit(b);
    // Begin and commit share the batch, so a failure may leave the transaction open; it is then
    // ended with the failure reported, or the error is shown when it is already closed.
    if (b.run() != 0) {
        // It has written nothing: its end commits, and the failure is said.
        if (trans.isOpen())
            trans.endReporting();
        else
            intShowDBError();
        return -2;
    }
    return intJudgeApplicant(at, certId, record);
}

QString strVoltStateNow(const QString& dealFlag, const QString& frozEndDate, const QString& today)
{
    // A suspension whose end date has passed ends; one without an end date runs on.
    const bool runOut = !frozEndDate.isEmpty() && frozEndDate.left(10) < today;
    if (runOut && dealFlag == QLatin1String("1"))
        return QStringLiteral("0");
    if (runOut && dealFlag == QLatin1String("3"))
        return QStringLiteral("2");
    return dealFlag;
}

// ---- the loaded reader's standing, read again at a lending ------------------------

StandingReads addStandingReads(LIB_DB_Batch& b, const QString& certId, const QString& card, bool locked)
{
    // The card goes as the load sent it.
    const QString sentCard = oradb::sqltext::sendableText(card);
    StandingReads at;
    // Two names because the locking text differs and one prepared name keeps one text.
    const QString name = locked ? QStringLiteral("desk_standing_reader") : QStringLiteral("desk_standing_reader_now");
    // $1 is the reader number and $2 the card, so a card now tied to another reader yields no row.
    at.reader = b.prepared(name,
                           QString::fromLatin1(kReaderSelect)
                               + "WHERE reader_cert.redr_cert_id = $2 AND reader_cert.cert_id = reader.cert_id "
                                 "AND reader.cert_id = $1" + (locked ? " FOR UPDATE" : ""),
                           {certId, sentCard});
    at.loss = b.prepared(QStringLiteral("desk_standing_loss"),
                         QStringLiteral("SELECT lose_date FROM cert_loss WHERE redr_cert_id = $1 AND "
                                        "cert_lose_flag = '1'"),
                         {sentCard});
    at.violations = b.prepared(QStringLiteral("desk_standing_violations"),
                               QStringLiteral("SELECT volt_deal_flag, froz_end_date FROM reader_volt_lst WHERE "
                                              "cert_id = $1 AND volt_deal_flag <> '0'"),
                               {certId});
    at.loans = b.prepared(QStringLiteral("desk_standing_loans"),
                          QStringLiteral("SELECT lend_lst.norm_ret_date, item.book_stat_code FROM lend_lst, item "
                                         "WHERE lend_lst.cert_id = $1 AND item.prop_no = lend_lst.prop_no"),
                          {certId});
    return at;
}

QString strStandingRefusal(const StandingReads& at, const QString& today, DBResultSet* read)
{
    // A copy of the row merged with its type, so both the caller's record and the checks see the
    // type's limits.
    DBResultSet record = at.reader.rows();
    subMergeRedrType(record);
    // read gets the record before any test, so the caller sees the reader as read even when it is
    // refused.
    if (read)
        *read = record;
    if (record.rowCount() < 1)
        return QStringLiteral("ELT101");
    auto value = [&record](int col) { return record.text(0, col); };
    if (value(redr::RedrFlag) == QLatin1String("0"))
        return QStringLiteral("ELT102") + value(redr::RedrDelDay);
    const QString certFlag = value(redr::CertFlag);
    if (certFlag == QLatin1String("0"))
        return QStringLiteral("ELT103");
    if (certFlag == QLatin1String("2")) {
        const DBResultSet& loss = at.loss.rows();
        return QStringLiteral("ELT104") + (loss.rowCount() > 0 ? loss.text(0, 0) : QString());
    }
    if (value(redr::ChkValidity) == QLatin1String("1")) {
        const QString bgn = value(redr::BgnDate).left(10);
        const QString end = value(redr::EndDate).left(10);
        if (end < today || bgn > today)
            return QStringLiteral("ELT105") + bgn + QStringLiteral("-") + end;
    }
    // Unlike the load, a suspension that has run out counts as ended without being written, so
    // only violations still open by strVoltStateNow refuse.
    if (toInt(value(redr::VoltFlag)) > 0) {
        const DBResultSet& volt = at.violations.rows();
        for (int r = 0; r < volt.rowCount(); ++r) {
            if (strVoltStateNow(volt.text(r, 0), volt.text(r, 1), today) != QLatin1String("0"))
                return QStringLiteral("ELT106");
        }
    }
    const double debt = toNumber(value(redr::DebtFlag));
    const double maxDebt = toNumber(value(redr::MaxDebtAmt));
    // No fine window is offered here; the stored debt alone is compared, 60 against a most of 50
    // refusing.
    if (lngMoneyFromDouble(debt) >= 10 && lngMoneyFromDouble(debt) >= lngMoneyFromDouble(maxDebt))
        return QStringLiteral("ELT107") + money(maxDebt);
    const DBResultSet& loans = at.loans.rows();
    bool abnormal = false;
    // An overdue loan returns at once, while abnormal status refuses only after every loan is
    // checked, so overdue wins.
    for (int r = 0; r < loans.rowCount(); ++r) {
        if (loans.text(r, 0) < today) // a loan due today, at any hour, is not overdue
            return QStringLiteral("ELT108");
        abnormal = abnormal || loans.text(r, 1) != QLatin1String("41");
    }
    return abnormal ? QStringLiteral("ELT109") : QString();
}

std::optional<Applicant> applicantOf(const DBResultSet& record)
{
    if (record.rowCount() < 1)
        return std::nullopt;
    return Applicant{record.text(0, redr::CertId), record.text(0, redr::Name), record.text(0, redr::LendGrd),
                     record.text(0, redr::RedrTypeCode)};
}

std::optional<Applicant> judgeApplicant(const ApplicantReads& at, const QString& certId)
{
    return judgeApplicant(ApplicantRows(at), certId);
}

std::optional<Applicant> judgeApplicant(const ApplicantRows& rows, const QString& certId)
{
    DBResultSet record;
    // Any refusal gives nothing; a fit requester comes from the record the judgement filled.
    if (intJudgeApplicant(rows, certId, record) != 0)
        return std::nullopt;
    return applicantOf(record);
}

} // namespace desk
