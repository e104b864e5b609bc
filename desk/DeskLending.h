#pragma once
// The desk's lend and return modes without their window: the pick-up of an
// arrived copy, ordinary lending, and the return with its overdue fine and
// the hand-on of a copy returned away from home (HandOn). The lending rules
// (LendingRules.h) read and judge a lending's facts and give its writes.
// Every action asks its questions first and only then locks, re-checks and
// writes, so no row stays locked while a dialog waits for the worker; each
// opens its transaction in its own body and commits it there.

#include "desk/ConsignDesk.h"
#include "desk/HandOn.h"
#include "desk/LendingRules.h"
#include "desk/basOverdue.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace desk {

// One row of the return grid, newest first.
struct ReturnRow {
    QString barCode, marcRecNo, callNo, location, lendDate, normRetDate, overdueText;
    bool overdue = false;
};

class DeskLending : public LendingWindow {
public:
    // A plain message box of the circulation desks (error boxes beep).
    static void plainBox(bool error, const QString& text);
    explicit DeskLending(ConsignDesk& desk);

    // ---- hooks -----------------------------------------------------------------
    // The attachment dialog over a lending window (frmAttachment).
    std::function<void(LendingWindow&)> showAttachment;

    // ---- settings (per-user, read by the window before each action) -------------
    int fineReturn = 0;  // not 0: fine window after a return
    int returnClear = 1; // 1: the return grid empties for a new borrower

    // ---- lend mode -------------------------------------------------------------
    // A scanned bar code in the lend mode: the reader's arrived copy is
    // collected, any other copy goes to ordinary lending. 0 collected, -1 otherwise.
    int subLendReleBook(const QString& code);
    // Ordinary lending to the loaded reader: 0 lent, -1 refused or failed.
    int subLendBook(const QString& code);
    // Bar code of the loan row last lent or collected (the highlighted row).
    QString markedLoan() const { return m_markedLoan; }
    void clearMarkedLoan() { m_markedLoan.clear(); }

    // ---- return mode -------------------------------------------------------------
    // 0 when the return was recorded and listed, -1 when it stopped earlier.
    int subReturnBook(const QString& code);
    // The return grid shows returns() anew: called once a return is listed,
    // before the boxes that tell what it did.
    std::function<void()> showReturns;

    const QVector<ReturnRow>& returns() const { return m_returns; }
    void clearReturns() { m_returns.clear(); }

    // State the return sets.
    QString m_strRetRedr;
    QString m_strAttachment;

    QString strAttachment() const override { return m_strAttachment; }
    void setStrAttachment(const QString& text) override { m_strAttachment = text; }

private:
    // ---- the steps of the desk's lending ------------------------------------------
    // The loaded reader a lending is for, and the copy as first read.
    struct Lending {
        QString code, certId, grade, redrType;
        LendCopy copy;
    };
    // The copy as it stands, judged with nothing locked, and the worker's
    // questions: true when the lending goes on (else refused, said).
    bool lookBeforeLending(Lending& l);
    // The new loan on top of the reader's list.
    void listNewLoan(const Lending& l, const QString& due);

    // ---- the steps of a pick-up ------------------------------------------------------
    // The scanned copy and the reader it is collected for.
    struct PickUp {
        QString code, certId, propNo, location;
        QString readNow;  // the server's time as the first reads found it
        QString readRule; // the rule of the copy's loan, read without locks
    };
    // The pick-up's locked reads and the updates sent behind them.
    struct PickUpLocks {
        LIB_DB_Stmt now; // the action's time, taken first
        StandingReads standing;
        LIB_DB_Stmt found, loan;
        QVector<LIB_DB_Stmt> updates; // none when the rule read first is gone
    };
    // The copy and its open found rows read, and the decision: nothing when
    // the reader collects it, else what the pick-up ends with (a copy that
    // waits for nobody goes to the ordinary lending).
    std::optional<int> lookAtPickUp(PickUp& p);
    // The three updates of the collection at the time `now`, each as a query
    // of the rows it changed (the group stmt::kUpdates); `ready`, sent with
    // the locks before the action's time is known, they write that time and
    // change nothing unless the found row and the reader's loan under the
    // rule read first are there and `due`, worked out for `now`, is that
    // time's due date too (under a rule of hours the server counts it).
    QVector<LIB_DB_Stmt> addPickUpUpdates(LIB_DB_Batch& batch, const PickUp& p, const QString& now,
                                          const QString& due, bool ready);
    PickUpLocks addPickUpLocks(LIB_DB_Batch& locked, const PickUp& p);
    // The checks of the locked rows in their order: a refusal's message, or "".
    static QString pickUpRefusal(const PickUpLocks& at, const QString& certId);
    // The pick-up refused under its locks, once rolled back: the message, -1.
    static int pickUpRefused(const QString& message);
    // The collected loan on the list: the listed row changed, or the loan read
    // behind the commit put on top.
    void listPickedUp(const PickUp& p, bool listed, const LIB_DB_Stmt& loans, const QString& due);
    // A change as a query of the number of rows it changed.
    static QString countedChange(const QString& sql);

    // ---- the steps of a return ----------------------------------------------------
    // A return on its way: the scanned copy, its loan and what follows from them.
    struct ReturnCase {
        QString code, deskLoc, today;
        // The locking round trip's reads: the action's time, the copy, the
        // readers locked (the borrower with the requesters, or the borrower
        // alone when the requesters were not had in time: then those locked
        // without a wait and those queued), the loan.
        struct {
            LIB_DB_Stmt now, copy, readers, requesters, queuedNow, loan;
        } at;
        bool away = false;     // the copy stands outside the desk's location group
        QString marcUse;       // of the copy's record
        DBResultSet loan;      // the loan as locked, with its borrower
        QString borrower, maxLend;
        Cents debt = 0;        // the borrower's, before this return, as locked
        QString propNo, callNo, location, dueDate;
        OverdueJudgement j;
        QSet<QString> lockedReaders; // the borrower and the requesters locked
        QStringList heldRequesters;  // requesters held elsewhere beyond the lock wait: passed over
        // The closing round trip's reads.
        LIB_DB_Stmt holds, candidates, queued;
        bool readAhead = true;    // the hand-on's reads came with the closing
        bool queueNotHad = false; // the queue's lock or rows not had: no hand-on, the copy goes home
        bool queueHeld = false;   // ... because another desk held them beyond the lock wait
        ApplicantReads checks;
        LendFactReads handOnAt;
        QString workload;
        LIB_DB_Stmt remaining, owed; // read behind the commit
        QString v(int col) const { return loan.text(0, col); }
    };
    // The action's time, the copy, the borrower and the requesters the
    // hand-on may test locked in reader-number order, then the loan and the
    // copy; after the question the borrower then shown (`shownBorrower`) is
    // locked whoever holds the loan now. Before a question (a loan with an
    // attachment) no requester is locked: they are locked after it.
    // `ownFirst`: the borrower locked without waiting, then the requesters
    // not held elsewhere (none waited for), and the requesters queued.
    void addReturnLocks(LIB_DB_Batch& batch, ReturnCase& r, const QString& shownBorrower,
                        bool ownFirst = false);
    // Sends `locks` (addReturnLocks), which opens the return's transaction.
    // When the readers' lock was not had in time (or met a deadlock), the
    // return's own locks are taken again within that transaction without
    // waiting a second time, the requesters held elsewhere noted
    // (r.heldRequesters, the daily log) and passed over. False when the
    // locks were not had (the failure pending, for the return to end its
    // transaction and report).
    bool lockReturn(LIB_DB_Batch& locks, ReturnCase& r, const QString& shownBorrower);
    // Whether the readers' lock of the return's first round trip failed for
    // another desk holding a requester (a lock wait, a deadlock).
    static bool requestersHeldElsewhere(const LIB_DB_Failure& failure);
    // What refuses the return on the locked rows ("" none); takes the copy's facts.
    QString returnRefusal(ReturnCase& r);
    // The action's time from the round trip that locked the return.
    void takeReturnTime(ReturnCase& r);
    // The borrower on the panel, before any question or refusal.
    void showBorrower(ReturnCase& r);
    // The loan relocked after the question must still be as it was ("" it is).
    static QString relockRefusal(const ReturnCase& r, const DBResultSet& relocked);
    // The overdue time and fine of the loan as locked (r.loan).
    void judgeReturnOverdue(ReturnCase& r);
    // The loan closed and what the rest of the return reads and writes, and
    // for a copy away from home the hand-on's reads (see subReturnBook).
    void addReturnClosing(ReturnCase& r, LIB_DB_Batch& closing);
    // The hand-on's locked reads of every requester queued and the queue.
    void addHandOnReads(ReturnCase& r, LIB_DB_Batch& closing, const QString& queueOf,
                        const QList<QVariant>& queueParams);
    // The borrower's remaining loans, and the debt when the fine window may
    // open, read behind the commit.
    void addReturnTail(ReturnCase& r, LIB_DB_Batch& batch) const;
    // The closing of a copy away from home failed: true when only the
    // hand-on's reads failed (the return stands): when the queue's lock or
    // rows were not had, the hand-on is given up after that one wait
    // (r.queueNotHad; written to the daily log; a failure other than the
    // lock wait kept for the report), else each attempt reads for itself
    // (r.readAhead false). The error is cleared.
    bool onlyHandOnReadsFailed(ReturnCase& r, const LIB_DB_Failure& failure);
    // The hand-on of the copy: the requesters queued that the return locked,
    // in queue order.
    HandOn handOnOf(LIB_DB_Trans& trans, const ReturnCase& r);
    // The closing message of a copy away from home: handed on or not, and
    // the requesters and the queue another desk held.
    static QString awayFromHomeText(const ReturnCase& r, bool handedOn);
    // The returned copy on top of the return grid.
    void listReturn(const ReturnCase& r);
    // The return listed, the borrower's loan count on the panel (from the
    // reads behind the commit) and both shown, before any box.
    void showReturned(const ReturnCase& r, const LIB_DB_Failure& tailFailure);
    // The copy's notices and the fine window (a failure among the reads
    // behind the commit reported instead).
    void showReturnTail(const ReturnCase& r, const LIB_DB_Failure& tailFailure);

    ConsignDesk& m_desk;
    QString m_markedLoan;
    QVector<ReturnRow> m_returns;
    QString m_prevRetRedr;
    // The requesters the hand-on passed over for a failure (and a queue not
    // had), reported once the return has committed.
    PassedOver m_passedOver;
    QString m_now; // server time of the action
};

} // namespace desk
