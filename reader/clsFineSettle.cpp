#include "reader/clsFineSettle.h"

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basMsg.h"
#include "platform/oradb/SqlText.h"
#include "reader/ReaderContext.h"
#include "reader/basLTMore.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

FineReceiptPrinter g_fnPrintFineReceipt;

namespace {

const QString kRightPay = QStringLiteral("4005");
const QString kRightReduce = QStringLiteral("4024");
const QString kMsgNotLoaded = QStringLiteral("E超期罚款记录尚未重新读取,请关闭窗口后重新结算!");
// The ticked fines were settled or changed at another desk meanwhile.
const QString kMsgChanged = QStringLiteral("ELT286");
const QString kMsgBadAmount = QStringLiteral("E实罚款额输入错误!");
const QString kMsgBillUsed = QStringLiteral("E票据号已存在!");
const QString kMsgBillUsedWaive = QStringLiteral("ELT179");
// The worker stopped a click of many fines before its commit.
const QString kMsgStopped = QStringLiteral("I结算已经停止：本次交款或免罚没有保存，数据库中没有它的任何改动。");

QString q(const QString& text) { return strSQLQuote(text); }

// The groups of a settlement's writes a failure is told by: the journal rows
// (the bill number's own among them).
const QString kJournal = QStringLiteral("journal");
const QString kBillJournal = QStringLiteral("bill journal");

QString nulls(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("NULL");
    return l.join(QLatin1Char(','));
}

} // namespace

bool blnFineDue(const QString& certId)
{
    if (certId.isEmpty())
        return false;
    g_strCertID = certId;
    DBResultSet rs;
    g_strSQL = QStringLiteral("SELECT debt_flag FROM reader WHERE cert_id=") + q(certId);
    g_intSQLRet = LIB_DB_Select(g_strSQL, rs);
    if (g_intSQLRet < 0)
        return false;
    g_dblExceedFine = rs.rowCount() > 0 ? rs.number(0, 0) : 0.0;
    return lngMoneyFromDouble(g_dblExceedFine) >= 10;
}

clsFineSettle::clsFineSettle() = default;

bool clsFineSettle::blnReady() const
{
    return ready_;
}

Cents clsFineSettle::lngAllowed() const
{
    Cents a = 0;
    for (const FineRow& r : rows_)
        if (r.ticked)
            a += r.fine;
    return a;
}

int clsFineSettle::intCount() const
{
    int n = 0;
    for (const FineRow& r : rows_)
        n += r.ticked ? 1 : 0;
    return n;
}

std::optional<Cents> clsFineSettle::optProposal() const
{
    return optProposeFine(lngAllowed(), varGetSysPara(9).toInt());
}

bool clsFineSettle::blnPayEnabled() const
{
    return ready_ && lngAllowed() >= 10 && blnCheckAuth(kRightPay, false);
}

bool clsFineSettle::blnWaiveEnabled() const
{
    return ready_ && intCount() > 0;
}

bool clsFineSettle::blnAmountEditable() const
{
    return blnCheckAuth(kRightReduce, false);
}

clsFineSettle::LoadResult clsFineSettle::load(const QString& certId)
{
    lastLoad_ = loadRows(certId);
    return lastLoad_;
}

clsFineSettle::LoadResult clsFineSettle::loadRows(const QString& certId)
{
    certId_ = certId;
    rows_.clear();
    total_ = 0;
    ready_ = false;

    // Read without a lock and without a transaction: the window may stay open
    // as long as the worker likes, and a click locks what it settles. A fine
    // whose copy row is gone is listed all the same.
    const QString open = QStringLiteral("exceed_fine_lst.cert_id = ") + q(certId)
                         + QStringLiteral(" AND exceed_fine_lst.debt_deal_flag = ") + q(QStringLiteral("0"));
    const QString finesSQL =
        QStringLiteral("SELECT exceed_fine_lst.prop_no, item.bar_code, item.marc_rec_no, exceed_fine_lst.lend_date, "
                       "exceed_fine_lst.ret_date, exceed_fine_lst.fine_amt, exceed_fine_lst.location_f, "
                       "exceed_fine_lst.norm_ret_date, exceed_fine_lst.remark, exceed_fine_lst.time_unit")
        + strRowsWithCopySQL(QStringLiteral("exceed_fine_lst"), QStringLiteral("prop_no"), true) + QStringLiteral(" WHERE ")
        + open + QStringLiteral(" ORDER BY exceed_fine_lst.lend_date, exceed_fine_lst.prop_no");
    const QString readerSQL = QStringLiteral("select obligate, name from reader where cert_id = ") + q(certId);
    // The fines, the reader and the records of the fines' titles travel
    // together: one round trip however many fines.
    const QString titlesSQL =
        fnTitle ? QString()
                : strMarcPageSQL(QStringLiteral("SELECT item.marc_rec_no")
                                 + strRowsWithCopySQL(QStringLiteral("exceed_fine_lst"), QStringLiteral("prop_no"))
                                 + QStringLiteral(" WHERE ") + open);
    LIB_DB_ReadAhead ahead(fnTitle ? QStringList{finesSQL, readerSQL} : QStringList{finesSQL, readerSQL, titlesSQL});
    // The fines go straight into the window's rows, however many.
    g_strSQL = finesSQL;
    g_intSQLRet = LIB_DB_SelectEach(g_strSQL, [this](const LIB_DB_Row& fine) { subReadRow(fine); });
    if (g_intSQLRet < 0) {
        rows_.clear();
        intShowDBError();
        return LoadResult::Failed;
    }

    subCompleteRows(fnTitle ? QHash<QString, QString>() : mapTitles(titlesSQL));

    DBResultSet reader;
    g_strSQL = readerSQL;
    g_intSQLRet = LIB_DB_Select(g_strSQL, reader);
    readerRead_ = g_intSQLRet == 0;
    if (g_intSQLRet < 0) {
        intShowDBError();
    } else {
        obligate_ = lngMoneyFromDouble(reader.number(0, 0));
        redrName_ = reader.text(0, 1);
    }

    // The stored unpaid total must equal the open rows.
    if (lngMoneyFromDouble(g_dblExceedFine) != total_)
        return blnCorrectTotal(certId) ? LoadResult::Corrected : LoadResult::Failed;

    ready_ = true;
    return LoadResult::Ready;
}

QHash<QString, QString> clsFineSettle::mapTitles(const QString& titlesSQL) const
{
    // Each record once, however many fines share it; its title taken as it
    // is read, the record itself not kept.
    QStringList nos;
    QSet<QString> seen;
    for (const FineRow& r : rows_) {
        const QString& no = r.marcRecNo;
        if (!no.trimmed().isEmpty() && !seen.contains(no)) {
            seen.insert(no);
            nos << no;
        }
    }
    QHash<QString, QString> titles;
    titles.reserve(nos.size());
    if (!nos.isEmpty())
        blnEachReadMarcOf(titlesSQL, nos, [&titles](const QString& no, const MarcRecord& rec) {
            titles.insert(no, strGetMarcTitle(rec, 0));
        });
    return titles;
}

void clsFineSettle::subReadRow(const LIB_DB_Row& fine)
{
    if (rows_.isEmpty())
        rows_.reserve(qsizetype(fine.count()));
    FineRow r;
    r.propNo = fine.text(0);
    r.barCode = fine.text(1);
    r.marcRecNo = fine.text(2);
    r.lendDate = fine.text(3);
    r.retDate = fine.text(4);
    r.fine = lngMoneyFromDouble(fine.number(5));
    r.location = fine.text(6);
    r.normRetDate = fine.text(7);
    r.remark = fine.text(8);
    r.timeUnit = fine.text(9);
    rows_.append(std::move(r));
}

void clsFineSettle::subCompleteRows(const QHash<QString, QString>& titles)
{
    const QString desk = varGetSysInfo(3).toString();
    QHash<QString, bool> refusedAt; // by location: a few for many fines
    for (FineRow& r : rows_) {
        if (fnTitle)
            r.title = fnTitle(r.marcRecNo);
        else
            r.title = titles.value(r.marcRecNo);
        auto refused = refusedAt.constFind(r.location);
        if (refused == refusedAt.cend())
            refused = refusedAt.insert(r.location, !strCheckDeskLocation(desk, r.location, DeskFine).isEmpty());
        r.refused = *refused;
        r.ticked = !r.refused;
        total_ += r.fine;
    }
}

bool clsFineSettle::blnCorrectTotal(const QString& certId)
{
    // The reader row is locked first and the open rows summed after it in a
    // statement of their own: a fine another desk added and committed while
    // this desk waited for the row is in the sum, never lost from the stored
    // total. The correction is upkeep of the load, which shows the fines: a
    // connection lost on its way is said as a load not done, to be done
    // again (done again, it writes what is right then, or nothing).
    LIB_DB_Trans trans(LIB_DB_Trans::Shows);
    const auto failed = [&trans] {
        trans.abort();
        return false;
    };
    if (trans.begin() != 0)
        return failed();
    DBResultSet rs;
    g_strSQL = strLockReaderSQL(QStringLiteral("debt_flag"));
    if (LIB_DB_Select(g_strSQL, rs) < 0)
        return failed();
    g_strSQL = QStringLiteral("SELECT coalesce(sum(fine_amt), 0) FROM exceed_fine_lst WHERE cert_id = ") + q(certId)
               + QStringLiteral(" AND debt_deal_flag = ") + q(QStringLiteral("0"));
    if (LIB_DB_Select(g_strSQL, rs) < 0)
        return failed();
    const Cents open = rs.rowCount() > 0 ? lngMoneyFromDouble(rs.number(0, 0)) : 0;
    g_strSQL = QStringLiteral("update reader set debt_flag = ") + strFormatMoney(open)
               + QStringLiteral(" where cert_id = ") + q(certId);
    if (LIB_DB_Execute(g_strSQL) < 0 || trans.commit() < 0)
        return failed();
    g_dblExceedFine = dblMoneyToDouble(open);
    return true;
}

bool clsFineSettle::blnSetTicked(int index, bool ticked)
{
    if (index < 0 || index >= rows_.size())
        return false;
    FineRow& r = rows_[index];
    if (r.refused) {
        r.ticked = false;
        if (ticked)
            intShowMsg(QStringLiteral("本地无权处理 ") + strLocationName(r.location) + QStringLiteral(" 的超期罚款"));
        return false;
    }
    r.ticked = ticked;
    return true;
}

bool clsFineSettle::blnGuardReady()
{
    if (ready_)
        return true;
    intShowMsg(kMsgNotLoaded);
    return false;
}

QVector<int> clsFineSettle::tickedRows() const
{
    QVector<int> ticked;
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].ticked)
            ticked.append(i);
    return ticked;
}

clsFineSettle::LoadResult clsFineSettle::loadReady(const QString& certId)
{
    // A stored total put right on the way is read once more, so the list
    // stands ready again.
    if (load(certId) == LoadResult::Corrected)
        load(certId);
    return lastLoad_;
}

clsFineSettle::SettleLocks clsFineSettle::addSettleLocks(LIB_DB_Batch& b, const QString& cardsSQL,
                                                        const QString& readerSQL, const QVector<int>& ticked,
                                                        const QString& madeFrom) const
{
    SettleLocks at;
    if (!cardsSQL.isEmpty())
        b.select(cardsSQL);
    at.reader = b.select(readerSQL);
    at.ticked = addLockTicked(b, ticked);
    // Numbers other desks took in this second since the click made its own.
    if (!madeFrom.isEmpty())
        at.taken = b.select(strBillNosSQL(madeFrom));
    return at;
}

clsFineSettle::Locks clsFineSettle::takeLocks(LIB_DB_Batch& locked, const SettleLocks& at, const QVector<int>& ticked,
                                              ClickBill* bill, DBResultSet* reader, QString* now)
{
    if (locked.run() != 0)
        return Locks::Failed;
    const DBResultSet& found = at.ticked.rows();
    if (found.rowCount() != 1 || found.number(0, 0) != double(ticked.size()))
        return Locks::Changed;
    *reader = at.reader.rows();
    *now = found.text(0, 1);
    if (at.taken)
        bill->number = strFirstFreeBill(bill->madeFrom, bill->withReduction, at.taken.rows());
    return Locks::Held;
}

bool clsFineSettle::blnClickEnd(Settled settled, Outcome& out)
{
    switch (settled) {
    case Settled::Committed:
        return true;
    case Settled::Ended:
        break;
    case Settled::LocksFailed:
        intShowDBError();
        break;
    case Settled::Changed:
        // Nothing was written: the worker sees the fines as they stand now
        // before deciding again.
        out.reloaded = true;
        loadReady(certId_);
        intShowMsg(kMsgChanged);
        break;
    case Settled::Stopped:
        intShowMsg(kMsgStopped);
        break;
    }
    return false;
}

QString clsFineSettle::strLockReaderSQL(const QString& columns) const
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM reader WHERE cert_id = ") + q(certId_)
           + QStringLiteral(" FOR UPDATE");
}

LIB_DB_Stmt clsFineSettle::addLockTicked(LIB_DB_Batch& b, const QVector<int>& ticked) const
{
    // The keys and the amounts shown travel as arrays of values: one
    // parameter each whatever their number (a list of row constants in the
    // statement's text is parsed into a tree of one branch per key, which the
    // server refuses beyond some thousands of keys). The server locks the
    // rows, counts those still open with the amounts shown (all of them: the
    // ticked rows unchanged), and takes the click's time, never before the
    // return that made any of the fines, which their settlement follows:
    // one row back however many fines.
    QStringList props, lendDates, fines;
    props.reserve(ticked.size());
    lendDates.reserve(ticked.size());
    fines.reserve(ticked.size());
    for (int i : ticked) {
        props << rows_[i].propNo;
        lendDates << rows_[i].lendDate;
        fines << strFormatMoney(rows_[i].fine);
    }
    return b.prepared(
        QStringLiteral("fine_settle_lock"),
        QStringLiteral("WITH shown (prop_no, lend_date, fine) AS MATERIALIZED ("
                       "SELECT * FROM unnest($2::text[], $3::text[], $4::numeric[])), "
                       "locked AS MATERIALIZED (SELECT exceed_fine_lst.prop_no, exceed_fine_lst.lend_date, "
                       "exceed_fine_lst.fine_amt, exceed_fine_lst.debt_deal_flag, exceed_fine_lst.ret_date "
                       "FROM exceed_fine_lst WHERE exceed_fine_lst.cert_id = $1 AND "
                       "(exceed_fine_lst.prop_no, exceed_fine_lst.lend_date) IN (SELECT prop_no, lend_date FROM shown) "
                       "FOR UPDATE OF exceed_fine_lst) "
                       "SELECT count(*) FILTER (WHERE locked.debt_deal_flag = '0' AND locked.fine_amt = shown.fine), "
                       "desk_take_now((SELECT max(ret_date) FROM locked)) "
                       "FROM locked JOIN shown USING (prop_no, lend_date)"),
        {certId_, QVariant(props), QVariant(lendDates), QVariant(fines)});
}

QString clsFineSettle::strBillNo(const QString& typed, bool withReduction, QString* madeFrom)
{
    // A NUL is no part of a bill number (no statement can carry one): a
    // number of NULs alone is no number, and one is made.
    const QString bill = oradb::sqltext::sendableText(typed).trimmed();
    if (madeFrom)
        madeFrom->clear();
    if (!bill.isEmpty())
        return bill;
    const QString made = strMakeBillNo(varGetSysInfo(0).toString());
    if (made.isEmpty()) {
        intShowDBError();
        return made;
    }
    if (madeFrom)
        *madeFrom = made;
    return strFreeBillNo(made, withReduction);
}

QString clsFineSettle::strFreeBillNo(const QString& base, bool withReduction)
{
    DBResultSet rs;
    g_strSQL = strBillNosSQL(base);
    if (LIB_DB_Select(g_strSQL, rs) != 0) {
        LIB_ClearDBError(); // the journal's unique key still refuses a number taken
        rs = DBResultSet();
    }
    return strFirstFreeBill(base, withReduction, rs);
}

QString clsFineSettle::strBillNosSQL(const QString& base)
{
    // The clock's digits hold no LIKE wildcard.
    return QStringLiteral("SELECT bill_no FROM deposit_account_lst WHERE bill_no LIKE ") + q(base + QLatin1Char('%'));
}

QString clsFineSettle::strFirstFreeBill(const QString& base, bool withReduction, const DBResultSet& taken)
{
    // Several desks take payments in the same second: a number made from the
    // clock gets "-1", "-2", ... behind it until it (and its reduction's "C"
    // number) is free.
    QSet<QString> used;
    for (int i = 0; i < taken.rowCount(); ++i)
        used.insert(taken.text(i, 0));
    for (int n = 0;; ++n) {
        const QString bill = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        if (!used.contains(bill) && !(withReduction && used.contains(bill + QLatin1Char('C'))))
            return bill;
    }
}

// 0 the number is free; 1 already used (message shown); -1 the count failed.
int clsFineSettle::intCheckBill(const QString& billNo, const QString& usedMessage)
{
    const int n = intBillNoCount(billNo);
    if (n < 0)
        return -1;
    if (n > 0) {
        intShowMsg(usedMessage);
        return 1;
    }
    return 0;
}

clsFineSettle::WritesFailure clsFineSettle::writesFailure(const LIB_DB_Failure& failure, int attempt,
                                                          const ClickBill& bill)
{
    WritesFailure f;
    if (!failure.in(kJournal))
        return f; // the pending error is the reason
    f.focus = Focus::BillNo;
    // A journal row, written first: a number taken by another desk
    // meanwhile stops the click before anything else is written.
    if (failure.number != 1)
        return f;
    LIB_ClearDBError();
    if (failure.in(kBillJournal) && !bill.madeFrom.isEmpty() && attempt < 20) {
        f.then = WritesFailure::Then::WriteAgain;
        f.nextBill = strFreeBillNo(bill.madeFrom, bill.withReduction);
        f.focus = Focus::None;
        return f;
    }
    // A refusal rolls back at once: no other desk waits for this
    // reader's rows while the message shows.
    f.then = WritesFailure::Then::Refuse;
    f.refusal = bill.usedMessage;
    return f;
}

clsFineSettle::Settled clsFineSettle::writeClick(LIB_DB_Trans& trans, const ClickWrites& w, int count,
                                                 ClickBill& bill, Outcome& out)
{
    Steps steps = fnProgress ? fnProgress(count) : Steps();
    for (int attempt = 0;; ++attempt) {
        LIB_DB_Failure failure;
        const Settled sent = sendWrites(trans, w, count, bill.number, steps, &failure);
        if (sent == Settled::Committed)
            return sent;
        if (sent == Settled::Stopped) {
            trans.rollback();
            return sent;
        }
        const WritesFailure f = writesFailure(failure, attempt, bill);
        out.billNo = bill.number;
        out.focus = f.focus;
        if (f.then == WritesFailure::Then::WriteAgain) {
            bill.number = f.nextBill;
            continue;
        }
        steps = Steps(); // the progress window goes before the reason is said
        if (f.then == WritesFailure::Then::Refuse)
            trans.abort(f.refusal);
        else
            trans.abort();
        return Settled::Ended;
    }
}

clsFineSettle::Settled clsFineSettle::sendWrites(LIB_DB_Trans& trans, const ClickWrites& w, int count,
                                                 const QString& bill, const Steps& steps,
                                                 LIB_DB_Failure* failure) const
{
    // The journal first, with the first rows; the reader row, the workloads
    // and the commit with the last. Nothing is committed before the last
    // round trip: a click stopped or failed before it leaves nothing. Each
    // round trip stands or falls whole (a failure ends the click, or writes
    // it all again under another number): the server keeps no savepoint per
    // row.
    const int perTrip = qMax(1, rowsPerRoundTrip);
    int k = 0;
    for (bool first = true;; first = false) {
        LIB_DB_Batch b;
        b.standWhole();
        if (first)
            w.journal(b, bill);
        for (const int upTo = qMin(count, k + perTrip); k < upTo; ++k)
            w.row(b, k, bill);
        if (k < count) {
            if (b.run() != 0) {
                *failure = b.failure();
                return Settled::Ended;
            }
            if (steps && !steps(k))
                return Settled::Stopped;
            continue;
        }
        w.reader(b);
        trans.commit(b);
        if (LIB_DB_RunWithWorkload(b, w.workloads) == 0)
            return Settled::Committed;
        *failure = b.failure();
        return Settled::Ended;
    }
}

void clsFineSettle::subAddJournalCall(LIB_DB_Batch& b, const QString& type, int payMode, const QString& dateTime,
                                      const QString& billNo, Cents amount, bool reduction) const
{
    // The bill number is typed by the worker: it travels as a value, never in
    // the statement's text.
    LIB_DB_Group journal(b, kJournal);
    std::optional<LIB_DB_Group> billJournal;
    if (!reduction)
        billJournal.emplace(b, kBillJournal);
    b.preparedWrite(QStringLiteral("fine_journal_row"),
                    QStringLiteral("CALL INSERT_DEPOSIT_ACCOUNT_LST($1, $2, $3, '1', $4, $5, $6, $7)"),
                    {certId_, type, QString::number(payMode), dateTime, billNo, g_strWkrNo, strFormatMoney(amount)});
}

QString clsFineSettle::strUpdateReaderCall(Cents debt, std::optional<Cents> obligate) const
{
    return QStringLiteral("LT_UPD_reader_new ") + q(certId_) + QLatin1Char(',') + nulls(17) + QLatin1Char(',')
           + strFormatMoney(debt) + QLatin1Char(',') + nulls(10) + QLatin1Char(',')
           + (obligate ? strFormatMoney(*obligate) : QStringLiteral("NULL")) + QStringLiteral(",NULL");
}

void clsFineSettle::subAddSettleRowCall(LIB_DB_Batch& b, const FineRow& row, Cents charged, const QString& billNo,
                                        const QString& dateTime, const QString& remark) const
{
    // Bill number and note are the worker's text: values, not statement text.
    // Without a date-time the row takes the click's time (desk_now()) as it
    // is written. The statement's text is made once.
    const bool clock = dateTime.isEmpty();
    static const auto text = [](const QString& at) {
        return QStringLiteral("CALL LT_UPD_exceed_fine_lst($1, $2, $3, ") + nulls(8) + QStringLiteral(", $4, $5, ")
               + at + QStringLiteral(", '1', $6, $7, NULL, NULL)");
    };
    static const QString atClock = text(strServerDateExpr());
    static const QString atTime = text(QStringLiteral("$8"));
    QList<QVariant> values{row.propNo, certId_, row.lendDate, strFormatMoney(charged), billNo, g_strWkrNo, remark};
    if (!clock)
        values << dateTime;
    b.preparedWrite(clock ? QStringLiteral("fine_settle_row_now") : QStringLiteral("fine_settle_row"),
                    clock ? atClock : atTime, values);
}

void clsFineSettle::subPrint(const Receipt& receipt)
{
    // The slip's rows are made only for a slip that prints.
    if (!g_fnPrintFineReceipt)
        return;
    FineReceipt slip = receipt.head;
    slip.certId = certId_;
    slip.redrName = redrName_;
    slip.workerNo = g_strWkrNo;
    slip.rows.reserve(receipt.ticked.size());
    for (int k = 0; k < receipt.ticked.size(); ++k)
        slip.rows.append(receiptRow(rows_[receipt.ticked[k]], receipt.charged.value(k)));
    g_fnPrintFineReceipt(slip);
}

FineReceipt::Row clsFineSettle::receiptRow(const FineRow& row, Cents charged)
{
    FineReceipt::Row r;
    r.propNo = row.propNo;
    r.barCode = row.barCode;
    r.title = row.title;
    r.fine = row.fine;
    r.charged = charged;
    r.lendDate = strFineDateText(row.timeUnit, row.lendDate);
    r.retDate = strFineDateText(row.timeUnit, row.retDate);
    r.overdue = strOverdueText(row.timeUnit, row.normRetDate, row.retDate);
    r.location = strLocationName(row.location);
    r.normRetDate = row.normRetDate;
    r.remark = row.remark;
    return r;
}

clsFineSettle::Outcome clsFineSettle::pay(const PayInput& in)
{
    Outcome out;
    out.amountText = in.amountText.trimmed();
    out.billNo = in.billNo;
    if (!blnGuardReady())
        return out;
    if (!blnCheckAuth(kRightPay, true))
        return out;

    // 1-3. The amount and the bill number.
    Payment p;
    ClickBill bill;
    bill.usedMessage = kMsgBillUsed;
    if (!blnPayAmountAndBill(out, &p.amount, &bill))
        return out;

    // 4. The question, with the bill number in view.
    p.ticked = tickedRows();
    if (fnShowBill)
        fnShowBill(bill.number);
    if (intShowMsg(QStringLiteral("W已选择") + QString::number(p.ticked.size())
                   + QStringLiteral("条记录,即将进行交款操作,是否继续?"))
        != 1)
        return out;

    // 5-6. Amount against the chargeable total.
    p.allowed = lngAllowed();
    if (!blnPayAmountAllowed(p.allowed, p.amount, out))
        return out;
    if (p.ticked.isEmpty())
        return out;

    // 7. A prepaid payment needs the balance the database holds now. Refused
    // here, the reader row is not locked: a window left open after this
    // refusal must not hold up the other desks' writes to the reader.
    p.mode = qBound(0, in.payMode, 2);
    if (p.mode == 2 && !blnPrepaidCovers(p.amount))
        return out;

    // 8-15. The locks, the writes and the commit; the click's transaction
    // has ended when its end is said.
    p.remark = in.remark;
    Receipt receipt;
    const Settled settled = settlePayment(p, bill, out, &receipt);
    return clickOutcome(settled, bill, receipt, out);
}

clsFineSettle::Settled clsFineSettle::settlePayment(const Payment& p, ClickBill& bill, Outcome& out,
                                                    Receipt* receipt)
{
    // 8. Nothing is held while the window shows: the click begins, locks the
    // reader row and then the ticked fine rows (each waiting within the lock
    // time-out), and settles only rows still open with the amounts shown. The
    // reader's totals are read under the lock: what is written is derived from
    // what the database holds, never from what the window showed earlier.
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    trans.begin(locked);
    const SettleLocks at = addSettleLocks(locked, QString(), strLockReaderSQL(QStringLiteral("debt_flag, obligate")),
                                          p.ticked, bill.madeFrom);
    DBResultSet reader;
    QString now;
    if (const Locks took = takeLocks(locked, at, p.ticked, &bill, &reader, &now); took != Locks::Held) {
        trans.rollback();
        return took == Locks::Changed ? Settled::Changed : Settled::LocksFailed;
    }
    const Cents debt = reader.rowCount() > 0 ? lngMoneyFromDouble(reader.number(0, 0)) : 0;
    const Cents obligate = reader.rowCount() > 0 ? lngMoneyFromDouble(reader.number(0, 1)) : 0;
    obligate_ = obligate;
    if (p.mode == 2 && obligate - p.amount < 0) {
        // Spent elsewhere since the check above: the reader row is locked now,
        // so the click ends with everything rolled back.
        trans.rollback();
        blnBalanceTooSmall(obligate, p.amount);
        return Settled::Ended;
    }
    // 10-11. Only an unpaid total above zero is taken over by the window.
    if (debt <= 0) {
        trans.abort(QStringLiteral("E读者无未处理超期罚款记录,请检查!"));
        return Settled::Ended;
    }
    g_dblExceedFine = dblMoneyToDouble(debt);

    // 9. The rows, each charged its share of the amount.
    QVector<Cents> fines;
    fines.reserve(p.ticked.size());
    for (int i : p.ticked)
        fines.append(rows_[i].fine);
    const QVector<Cents> charged = arrSplitFine(fines, p.amount);
    // 10-12. Unpaid total (the reduction leaves the debt with the amount paid)
    // and, for a prepaid payment, the balance.
    const Cents reduction = p.allowed - p.amount;
    const Cents newDebt = qMax<Cents>(0, debt - p.allowed);
    const std::optional<Cents> newObligate =
        p.mode == 2 ? std::optional<Cents>(obligate - p.amount) : std::nullopt;

    // Journal first: a bill number taken by another desk meanwhile stops the
    // payment before anything else is written. Then the rows, the reader, the
    // workload (13; a failed counter does not stop the payment) and the
    // commit (15), together.
    const int n = int(p.ticked.size());
    ClickWrites w;
    w.journal = [&](LIB_DB_Batch& b, const QString& billNo) {
        subAddJournalCall(b, QStringLiteral("5"), p.mode, now, billNo, p.amount);
        if (reduction > 0)
            subAddJournalCall(b, QStringLiteral("6"), 0, now, billNo + QLatin1Char('C'), reduction, true);
    };
    w.row = [&](LIB_DB_Batch& b, int k, const QString& billNo) {
        const FineRow& row = rows_[p.ticked[k]];
        subAddSettleRowCall(b, row, charged[k], billNo, now,
                            p.remark + QStringLiteral(" LT2(") + row.remark + QLatin1Char(')'));
    };
    w.reader = [&](LIB_DB_Batch& b) { b.callProc(strUpdateReaderCall(newDebt, newObligate)); };
    w.workloads << strJobQtyCall(QStringLiteral("415"), n, n, dblMoneyToDouble(p.amount));
    if (reduction > 0)
        w.workloads << strJobQtyCall(QStringLiteral("419"), n, n, dblMoneyToDouble(reduction));
    if (const Settled written = writeClick(trans, w, n, bill, out); written != Settled::Committed)
        return written;

    g_dblExceedFine = dblMoneyToDouble(newDebt);
    if (newObligate)
        obligate_ = *newObligate;
    FineReceipt& slip = receipt->head;
    slip.kind = FineReceipt::Kind::Paid;
    slip.billNo = bill.number;
    slip.dateTime = now;
    slip.payMode = p.mode;
    slip.allowed = p.allowed;
    slip.collected = p.amount;
    slip.reduction = qMax<Cents>(0, reduction);
    slip.obligateAfter = newObligate.value_or(obligate);
    receipt->ticked = p.ticked;
    receipt->charged = charged;
    return Settled::Committed;
}

bool clsFineSettle::blnPayAmountAndBill(Outcome& out, Cents* amount, ClickBill* bill)
{
    // 1. The amount: plain decimal, not negative.
    Cents& t = *amount;
    if (!blnParseMoney(out.amountText, &t) || t < 0) {
        intShowMsg(kMsgBadAmount);
        out.focus = Focus::Amount;
        return false;
    }
    out.amountText = strFormatMoney(t);

    // 2-3. The bill number, made from the server clock when none was typed.
    // A reduction is booked under the bill number followed by "C": both must be free.
    bill->withReduction = lngAllowed() - t > 0;
    bill->number = strBillNo(out.billNo, bill->withReduction, &bill->madeFrom);
    if (bill->number.isEmpty())
        return false;
    out.billNo = bill->number;
    const bool typed = bill->madeFrom.isEmpty();
    int billState = typed ? intCheckBill(bill->number, kMsgBillUsed) : 0;
    if (billState == 0 && typed && bill->withReduction)
        billState = intCheckBill(bill->number + QLatin1Char('C'), kMsgBillUsed);
    if (billState != 0) {
        if (billState > 0)
            out.focus = Focus::BillNo;
        return false;
    }
    return true;
}

bool clsFineSettle::blnPayAmountAllowed(Cents allowed, Cents t, Outcome& out)
{
    if (allowed - 10 >= t) {
        if (!blnCheckAuth(kRightReduce, true))
            return false;
        if (t == 0) {
            intShowMsg(QStringLiteral("E实际罚款额为0,请使用免罚!"));
            out.focus = Focus::Amount;
            return false;
        }
    } else {
        if (t > lngMaxFine()) {
            intShowMsg(QStringLiteral("E实际罚款额过大!"));
            out.focus = Focus::Amount;
            return false;
        }
        if (t > allowed && intShowMsg(QStringLiteral("Q实际罚款额超过最大可罚款额,是否继续?")) != 1) {
            out.focus = Focus::Amount;
            return false;
        }
    }
    return true;
}

bool clsFineSettle::blnPrepaidCovers(Cents t)
{
    DBResultSet balance;
    g_strSQL = QStringLiteral("SELECT obligate FROM reader WHERE cert_id = ") + q(certId_);
    if (LIB_DB_Select(g_strSQL, balance) < 0) {
        intShowDBError();
        return false;
    }
    obligate_ = balance.rowCount() > 0 ? lngMoneyFromDouble(balance.number(0, 0)) : 0;
    return !blnBalanceTooSmall(obligate_, t);
}

bool clsFineSettle::blnBalanceTooSmall(Cents obligate, Cents t)
{
    if (obligate - t >= 0)
        return false;
    intShowMsg(QStringLiteral("E读者预付款不足(") + strFormatMoney(obligate) + QStringLiteral("),不能罚款!"));
    return true;
}

clsFineSettle::Outcome clsFineSettle::waive(const PayInput& in)
{
    Outcome out;
    out.amountText = in.amountText;
    out.billNo = in.billNo;
    if (!blnGuardReady())
        return out;

    // 1. The right to let fines go.
    if (!blnCheckAuth(kRightReduce, true))
        return out;

    // 2-3. Bill number.
    ClickBill bill;
    bill.usedMessage = kMsgBillUsedWaive;
    bill.number = strBillNo(out.billNo, false, &bill.madeFrom);
    if (bill.number.isEmpty())
        return out;
    out.billNo = bill.number;
    const int billState = bill.madeFrom.isEmpty() ? intCheckBill(bill.number, kMsgBillUsedWaive) : 0;
    if (billState != 0) {
        if (billState > 0)
            out.focus = Focus::BillNo;
        return out;
    }

    // 4. The question, with the bill number in view; Cancel empties the bill number.
    if (fnShowBill)
        fnShowBill(bill.number);
    if (intShowMsg(QStringLiteral("WLT285")) != 1) {
        out.billNo.clear();
        return out;
    }

    const QVector<int> ticked = tickedRows();
    if (ticked.isEmpty())
        return out;
    Receipt receipt;
    const Settled settled = settleWaiver(ticked, lngAllowed(), in.remark, bill, out, &receipt);
    return clickOutcome(settled, bill, receipt, out);
}

clsFineSettle::Outcome clsFineSettle::clickOutcome(Settled settled, const ClickBill& bill, const Receipt& receipt,
                                                   Outcome out)
{
    if (!blnClickEnd(settled, out))
        return out;
    out.billNo = bill.number;
    ready_ = false; // settled: the list is read again before anything more
    out.done = true;
    subPrint(receipt);
    return out;
}

clsFineSettle::Settled clsFineSettle::settleWaiver(const QVector<int>& ticked, Cents total, const QString& remark,
                                                   ClickBill& bill, Outcome& out, Receipt* receipt)
{
    // 5. The reader and its cards (other than cancelled ones), then the ticked
    // fine rows, waiting for other desks within the lock time-out. A failure
    // here writes nothing and ends the transaction; rows settled or changed
    // elsewhere meanwhile end the click with the list read again. The reader
    // is named first so that its row is locked before its cards, as the
    // desk's reader load and return lock them.
    const QString cardsSQL =
        QStringLiteral("SELECT reader_cert.redr_cert_id, reader.cert_id FROM reader, reader_cert "
                       "WHERE reader_cert.cert_id = reader.cert_id AND reader.cert_id = ")
        + q(certId_) + QStringLiteral(" AND reader_cert.cert_flag <> ") + q(QStringLiteral("0"))
        + QStringLiteral(" FOR UPDATE");
    LIB_DB_Trans trans;
    LIB_DB_Batch locked;
    trans.begin(locked);
    const SettleLocks at =
        addSettleLocks(locked, cardsSQL, strLockReaderSQL(QStringLiteral("debt_flag")), ticked, bill.madeFrom);
    DBResultSet reader;
    QString journalTime;
    if (const Locks took = takeLocks(locked, at, ticked, &bill, &reader, &journalTime); took != Locks::Held) {
        trans.rollback();
        return took == Locks::Changed ? Settled::Changed : Settled::LocksFailed;
    }
    const Cents debt = reader.rowCount() > 0 ? lngMoneyFromDouble(reader.number(0, 0)) : 0;

    // 10 (first). Journal: a bill number taken meanwhile stops here. 6. The
    // rows: nothing charged, the note alone, each with the click's time as
    // it writes the row. 7-8. Unpaid total, never below zero. 9. Workload.
    // 11. Commit.
    const Cents newDebt = qMax<Cents>(0, debt - total);
    const int n = int(ticked.size());
    ClickWrites w;
    w.journal = [&](LIB_DB_Batch& b, const QString& billNo) {
        subAddJournalCall(b, QStringLiteral("6"), 0, journalTime, billNo, total);
    };
    w.row = [&](LIB_DB_Batch& b, int k, const QString& billNo) {
        subAddSettleRowCall(b, rows_[ticked[k]], 0, billNo, QString(), remark);
    };
    w.reader = [&](LIB_DB_Batch& b) { b.callProc(strUpdateReaderCall(newDebt, std::nullopt)); };
    w.workloads << strJobQtyCall(QStringLiteral("419"), n, n, dblMoneyToDouble(total));
    if (const Settled written = writeClick(trans, w, n, bill, out); written != Settled::Committed)
        return written;

    g_dblExceedFine = dblMoneyToDouble(qMax<Cents>(0, lngMoneyFromDouble(g_dblExceedFine) - total));
    FineReceipt& slip = receipt->head;
    slip.kind = FineReceipt::Kind::Waived;
    slip.billNo = bill.number;
    slip.dateTime = journalTime;
    slip.allowed = total;
    slip.reduction = total;
    slip.obligateAfter = obligate_;
    receipt->ticked = ticked;
    return Settled::Committed;
}

void clsFineSettle::cancel()
{
    g_dblExceedFine = dblMoneyToDouble(total_);
    release();
}

void clsFineSettle::release()
{
    // Nothing is pending: a click's transaction ends with the click, and any
    // row lock goes with it.
    ready_ = false;
}
