#pragma once
// Overdue-fine settlement of one reader, without a window.
//
// load() reads the reader's open fine rows and figures without a lock and
// leaves no transaction open, so other desks work on the reader while the
// window shows. The worker ticks rows and pays or waives; pay() and waive()
// begin a transaction, lock the reader row and the ticked fine rows (waiting
// within the lock time-out), check that each ticked row is still open with the
// amount shown, then write the fine rows, the reader's unpaid total and
// prepaid balance, the money journal and the workload counters and commit.
// The locks travel with the transaction's begin and the re-check's reads, the
// writes with the commit: a click of up to rowsPerRoundTrip fines costs the
// same round trips however many it settles. A click of more sends its rows
// that many a round trip, in its one transaction, the progress told between
// two (fnProgress); stopped there, it is rolled back whole.
// Rows settled or changed elsewhere meanwhile end the click with nothing
// written and the list read again. A click's transaction is its own and ends
// with the click: nothing is pending when the window closes. After a
// correction of the stored total or a commit nothing can be paid or waived
// until load() runs again. The correction is part of the load: a load whose
// correction's end was lost with the connection is said as not done.
//
// Messages and questions go through intShowMsg / intShowDBError.

#include "common/DBResultSet.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "reader/basFineMoney.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// What a receipt shows of a committed settlement.
struct FineReceipt {
    enum class Kind { Paid, Waived };
    struct Row {
        QString propNo;
        QString barCode;
        QString title;
        Cents fine = 0;
        Cents charged = 0;
        // As the fine list shows them.
        QString lendDate;
        QString retDate;
        QString overdue;
        QString location; // its name
        QString normRetDate;
        QString remark;
    };
    Kind kind = Kind::Paid;
    QString certId;
    QString redrName;
    QString billNo;
    QString dateTime;
    QString workerNo;
    int payMode = 0;        // 0 cash, 1 card, 2 prepaid balance
    Cents allowed = 0;      // chargeable total of the settled rows
    Cents collected = 0;    // amount taken (0 for a waiver)
    Cents reduction = 0;    // amount let go
    Cents obligateAfter = 0; // prepaid balance after a prepaid payment
    QVector<Row> rows;
};

// The print step of a settlement: runs after the commit only. The slip window
// installs it; without one nothing prints.
using FineReceiptPrinter = std::function<void(const FineReceipt&)>;
extern FineReceiptPrinter g_fnPrintFineReceipt;

// Whether reader `certId` owes enough (0.10 or more) for a settlement to be
// opened: sets g_strCertID and reads the stored unpaid total into
// g_dblExceedFine. False for an empty id, and for a failed read (shown to no
// one; g_dblExceedFine then stays as it was).
bool blnFineDue(const QString& certId);

class clsFineSettle {
public:
    struct FineRow {
        QString propNo;
        QString barCode;
        QString marcRecNo;
        QString lendDate;
        QString retDate;
        Cents fine = 0;
        QString location;
        QString normRetDate;
        QString remark;
        QString timeUnit;
        QString title;
        bool refused = false; // this desk may not settle fines of that location
        bool ticked = false;
    };

    enum class LoadResult {
        Ready,     // rows read; nothing locked, no transaction open
        Failed,    // read failed (error shown)
        Corrected  // stored unpaid total corrected and committed; read again before settling
    };

    enum class Focus { None, Amount, BillNo };

    struct PayInput {
        QString amountText;
        QString billNo;
        QString remark;
        int payMode = 0;
    };

    struct Outcome {
        bool done = false;       // committed
        bool reloaded = false;   // the ticked rows changed elsewhere: nothing written, rows read again
        QString amountText;      // what the amount box shows afterwards
        QString billNo;          // what the bill box shows afterwards
        Focus focus = Focus::None;
    };

    // Title of a MARC record; when unset, the titles of all listed fines come
    // from the catalogue with the fines, in the same round trip.
    std::function<QString(const QString& marcRecNo)> fnTitle;
    // Shows the bill number a payment or waiver is booked under, made or
    // typed, before the question that confirms it waits for the worker.
    std::function<void(const QString& billNo)> fnShowBill;
    // The progress of a click's writes: made for the `count` ticked fines
    // once the click's locks are held, told the fines written after each
    // round trip but the last (which carries the commit); false stops the
    // click, which is then rolled back whole. It goes before anything is
    // said at the click's end. The window shows the progress window; without
    // one a click runs to its end.
    using Steps = std::function<bool(int written)>;
    std::function<Steps(int count)> fnProgress;
    // Ticked fines a round trip of a click's writes carries.
    static inline int rowsPerRoundTrip = 1000;

    clsFineSettle();

    LoadResult load(const QString& certId);
    LoadResult lastLoad() const { return lastLoad_; }
    // load(), once more when the stored total had to be put right, so the
    // rows stand ready to settle; the result of the last load.
    LoadResult loadReady(const QString& certId);

    // State after load().
    const QString& certId() const { return certId_; }
    const QVector<FineRow>& rows() const { return rows_; }
    // The rows as last read are the basis of a settlement (the last load was
    // Ready and nothing was settled since).
    bool blnReady() const;
    QString strRedrName() const { return redrName_; }
    Cents lngObligate() const { return obligate_; }
    bool blnReaderRead() const { return readerRead_; }
    Cents lngTotal() const { return total_; }
    Cents lngAllowed() const;
    int intCount() const;
    Cents lngMaxFine() const { return lngAllowed() + 5; }
    // The amount to propose for the ticked rows (none for an unknown rounding mode).
    std::optional<Cents> optProposal() const;

    // Ticks or unticks a row. A refused row stays unticked and its message is
    // shown; returns false then.
    bool blnSetTicked(int index, bool ticked);

    // Button states.
    bool blnPayEnabled() const;
    bool blnWaiveEnabled() const;
    bool blnAmountEditable() const;

    Outcome pay(const PayInput& in);
    Outcome waive(const PayInput& in);

    // Cancel: g_dblExceedFine takes the total of all open rows.
    void cancel();
    // Closing the window in any other way: nothing more is settled until
    // load() runs again.
    void release();

private:
    // The bill number a click's writes go under: typed, or made from the
    // clock (its clock digits in madeFrom); a reduction is booked under it
    // followed by "C" too. `usedMessage` is said when a typed number was
    // taken meanwhile.
    struct ClickBill {
        QString number;
        QString madeFrom;
        bool withReduction = false;
        QString usedMessage;
    };

    LoadResult loadRows(const QString& certId);
    // The titles of the listed fines' records, by record number, from the
    // rows of `titlesSQL` (read with the fines).
    QHash<QString, QString> mapTitles(const QString& titlesSQL) const;
    // A fine as read, a row of the window's.
    void subReadRow(const LIB_DB_Row& fine);
    // The rows read, each with its title (by fnTitle, else from `titles`),
    // ticked unless refused; their total.
    void subCompleteRows(const QHash<QString, QString>& titles);
    // Puts the stored unpaid total right (the open rows' sum, read under the
    // reader row's lock) in a transaction of its own: false when that
    // failed (said).
    bool blnCorrectTotal(const QString& certId);
    bool blnGuardReady();
    // The indexes of the ticked rows, in the list's order.
    QVector<int> tickedRows() const;
    // The steps of a payment before anything is locked, each false (with what
    // was shown, and the box to go back to in `out`) when the click ends there:
    // the amount typed and the bill number (given or made from the clock, its
    // reduction's taken into account), the amount against the chargeable total
    // `allowed`, and a prepaid payment's balance as the database holds it
    // (kept in obligate_).
    bool blnPayAmountAndBill(Outcome& out, Cents* amount, ClickBill* bill);
    bool blnPayAmountAllowed(Cents allowed, Cents t, Outcome& out);
    bool blnPrepaidCovers(Cents t);
    // Whether a prepaid balance cannot pay `t` (said to the worker).
    static bool blnBalanceTooSmall(Cents obligate, Cents t);
    // What a click locks and reads in the round trip that opens its
    // transaction: the reader's cards (when `cardsSQL` is given), the reader
    // row (`readerSQL`), then the ticked rows with the click's time and,
    // for a number made from the clock, the journal's numbers of that second.
    struct SettleLocks {
        LIB_DB_Stmt reader, ticked, taken;
    };
    SettleLocks addSettleLocks(LIB_DB_Batch& locked, const QString& cardsSQL, const QString& readerSQL,
                               const QVector<int>& ticked, const QString& madeFrom) const;
    // How a click ended once its locks were asked for: committed; ended with
    // what it said (its transaction ended); its locks failed, the failure
    // pending; the ticked rows changed elsewhere (nothing written); stopped
    // by the worker before its commit (rolled back whole).
    enum class Settled { Committed, Ended, LocksFailed, Changed, Stopped };
    // What a click's locks found.
    enum class Locks { Held, Changed, Failed };
    // Sends those locks (`locked` opens the click's transaction): Held, the
    // ticked rows unchanged (*reader and *now read, and for a number made
    // from the clock the first free one in bill->number); Changed, they are
    // not the ticked rows, still open with the amounts shown; Failed, the
    // failure pending. The click ends its transaction.
    Locks takeLocks(LIB_DB_Batch& locked, const SettleLocks& at, const QVector<int>& ticked, ClickBill* bill,
                    DBResultSet* reader, QString* now);
    // What the end of a click says once its transaction has ended: the
    // failure of its locks, or the list read again and the change said
    // (out.reloaded), or that it was stopped; true when it committed.
    bool blnClickEnd(Settled settled, Outcome& out);
    // A payment from its locks to its commit: the ticked rows charged their
    // share of `amount` (of `allowed`), paid by `mode`; the slip of what was
    // committed in *receipt.
    struct Payment {
        QVector<int> ticked;
        Cents amount = 0;
        Cents allowed = 0;
        int mode = 0;
        QString remark;
    };
    // What a committed click's slip shows: its figures, and the rows settled
    // (indexes into rows_) with the amount charged for each (none: nothing).
    struct Receipt {
        FineReceipt head;
        QVector<int> ticked;
        QVector<Cents> charged;
    };
    Settled settlePayment(const Payment& p, ClickBill& bill, Outcome& out, Receipt* receipt);
    // A waiver of the ticked rows (`total` of them) from its locks to its commit.
    Settled settleWaiver(const QVector<int>& ticked, Cents total, const QString& remark, ClickBill& bill,
                         Outcome& out, Receipt* receipt);
    // Locks the reader row, reading `columns` of it.
    QString strLockReaderSQL(const QString& columns) const;
    // Locks the ticked fine rows and takes the click's time: one row, the
    // number of them still open with the amounts shown (all of them: the
    // ticked rows unchanged) and the time.
    LIB_DB_Stmt addLockTicked(LIB_DB_Batch& locked, const QVector<int>& ticked) const;
    // The typed bill number, or, when none was typed, a free one made from the
    // server clock (its clock digits in *madeFrom); "" when none could be made
    // (the error is shown).
    QString strBillNo(const QString& typed, bool withReduction, QString* madeFrom);
    // The first of base, base-1, base-2, ... that the journal does not hold
    // (nor, for a reduction, followed by "C"); read now, or from the rows of
    // strBillNosSQL(base).
    QString strFreeBillNo(const QString& base, bool withReduction);
    static QString strBillNosSQL(const QString& base);
    static QString strFirstFreeBill(const QString& base, bool withReduction, const DBResultSet& taken);
    int intCheckBill(const QString& billNo, const QString& usedMessage);
    // The writes of a click once its locks are held: the journal rows under
    // the bill number (subAddJournalCall), each ticked row (the k-th of the
    // click's), then the reader row; the workload calls go with the commit.
    struct ClickWrites {
        std::function<void(LIB_DB_Batch&, const QString& bill)> journal;
        std::function<void(LIB_DB_Batch&, int k, const QString& bill)> row;
        std::function<void(LIB_DB_Batch&)> reader;
        QStringList workloads;
    };
    // Sends `w` for `count` ticked rows in the click's open transaction and
    // commits, under a number made from the clock that another desk took
    // meanwhile again under the next free one: Committed, Stopped (rolled
    // back), or Ended (the failure said, `out` with the bill number and the
    // box to go back to).
    Settled writeClick(LIB_DB_Trans& trans, const ClickWrites& w, int count, ClickBill& bill, Outcome& out);
    // One attempt of those writes under `bill`, rowsPerRoundTrip rows a
    // round trip, `steps` told between two: Committed, Stopped (nothing
    // ended), or Ended with the batch's failure in *failure.
    Settled sendWrites(LIB_DB_Trans& trans, const ClickWrites& w, int count, const QString& bill,
                       const Steps& steps, LIB_DB_Failure* failure) const;
    // What a click's failed writes come to: written again under the next
    // free number (a number made from the clock that another desk took
    // meanwhile, its journal row written first); or the click ends, with the
    // pending error, or with the refusal said (a typed number taken).
    struct WritesFailure {
        enum class Then { WriteAgain, ReportError, Refuse };
        Then then = Then::ReportError;
        QString nextBill; // WriteAgain
        QString refusal;  // Refuse
        Focus focus = Focus::None;
    };
    WritesFailure writesFailure(const LIB_DB_Failure& failure, int attempt, const ClickBill& bill);
    // Adds the journal row of a payment or reduction under the bill number:
    // `reduction` the one under the bill number followed by "C".
    void subAddJournalCall(LIB_DB_Batch& b, const QString& type, int payMode, const QString& dateTime,
                           const QString& billNo, Cents amount, bool reduction = false) const;
    QString strUpdateReaderCall(Cents debt, std::optional<Cents> obligate) const;
    // Adds the call that marks a fine row settled under the bill with the
    // amount charged for it, at `dateTime` ("" for the server's clock).
    void subAddSettleRowCall(LIB_DB_Batch& b, const FineRow& row, Cents charged, const QString& billNo,
                             const QString& dateTime, const QString& remark) const;
    // Prints the slip of a committed click (g_fnPrintFineReceipt), when one prints.
    void subPrint(const Receipt& receipt);
    // What a click gives back once it ended as `settled`: committed under
    // `bill`, the list to be read again before anything more, and the slip
    // printed; else what its end said (blnClickEnd).
    Outcome clickOutcome(Settled settled, const ClickBill& bill, const Receipt& receipt, Outcome out);
    static FineReceipt::Row receiptRow(const FineRow& row, Cents charged);

    QString certId_;
    QVector<FineRow> rows_;
    Cents total_ = 0;
    QString redrName_;
    Cents obligate_ = 0;
    bool readerRead_ = false;
    bool ready_ = false;
    LoadResult lastLoad_ = LoadResult::Failed;
};
