#pragma once
// The desk's lend and return modes without their window: the pick-up of an
// arrived copy, ordinary lending, the return with its overdue fine, and the
// hand-on of a copy returned away from home to the first fit requester.
//
// One lending core serves the ordinary lending (refusals shown as messages)
// and the hand-on (silent: stop or pass the requester over). Every action
// asks its questions first and only then locks, re-checks and writes, so no
// row stays locked while a dialog waits for the worker.

#include "desk/ConsignDesk.h"
#include "desk/DeskFailure.h"
#include "desk/basOverdue.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace desk {

// A window that lends: the attachment dialog shows and sets its attachment text.
class LendingWindow {
public:
    virtual ~LendingWindow() = default;
    virtual QString strAttachment() const = 0;
    virtual void setStrAttachment(const QString& text) = 0;
};

// The copy row of a lending: item joined to its title.
struct LendCopy {
    QString propNo, marcRecNo, location, callNo, barCode, bookStatCode, bookLendFlag, attachment, titleGrade,
        circType, price, inDate;
};

// Where the reads a lending judges on stand in a batch (DeskLending::addFactReads).
struct LendFactReads {
    int copy = -1, borrower = -1, arrivals = -1, loans = -1, shelf = -1;
};

// The request the find desk serves: its queue number, pick-up location and
// date; and, when the scan read them, the lending's first reads (unlocked).
struct FoundRequest {
    QString relegateNo, relegateLocation, relegateDate;
    const LIB_DB_Batch* facts = nullptr;
    LendFactReads factsAt;
};

// What the find desk lent: the copy (at its working location), the requester,
// the pick-up location, the found date and the keep end date.
struct FoundCopy {
    LendCopy copy;
    QString certId, name, pickUp, arriDate, keepEndDate;
    bool moveFailed = false; // a copy without location could not be moved to the desk's
};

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

    // ---- find desk -------------------------------------------------------------
    // Lends a scanned copy to the requester the desk's reader record holds (just
    // checked), serving the request: 0 lent (lentFound() tells what), 1 stop with
    // the copy's message shown, -1 pass the requester over, -2 pass the
    // requester over after a failure that concerns only that requester
    // (written to the daily log, kept for failedAttempts()).
    int intLendFound(const QString& barCode, const FoundRequest& request);
    // The requesters of one round of attempts passed over for a failure (-2
    // above): none after beginAttempts(); reportFailedAttempts() shows the
    // first one's error, once nothing is locked any more.
    void beginAttempts() { m_passedOverError = KeptError(); m_failedAttempts = 0; }
    int failedAttempts() const { return m_failedAttempts; }
    void reportFailedAttempts();
    // The reads a lending judges on, added as prepared statements of the
    // family `prefix`: the copy (whose column `key` of item holds `code`, $1)
    // with its loan and the free copies on the shelf, and the reserved
    // arrivals and loans of the readers that `whose` names (a condition on a
    // reader number, "= $1" or an IN of a sub-query) with `readerParams`.
    // `locked` locks the copy and the loans (their readers locked before).
    static LendFactReads addFactReads(const QString& key, const QString& code, bool locked, LIB_DB_Batch& batch,
                                      const QString& prefix, const QString& whose,
                                      const QList<QVariant>& readerParams);
    const FoundCopy& lentFound() const { return m_lent; }
    // The find desk's copy display, once the copy row is read.
    std::function<void(const LendCopy&)> showCopy;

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
    // How one lending ended, whoever lends: each caller answers in its own terms.
    enum class LendEnd {
        Lent,
        Refused,        // the desk's lending refused or failed (said)
        Stop,           // no requester can have the copy
        PassOver,       // this requester is passed over
        FailedPassOver, // passed over after a failure about this requester (logged, kept)
        Undone,         // the hand-on failed: the whole return undone (reported)
    };
    // What the hand-on of a returned copy answers.
    enum class HandOnResult {
        Lent,     // a requester took the copy: the return committed with the lending
        PassOver, // this requester (or, for the hand-on, nobody) took it: the return still open
        Stop,     // no requester can have the copy: it goes home
        Undone,   // the return was rolled back and the error reported
    };
    // The return whose copy is handed on: its open transaction and what the
    // lending takes from it. The lending that takes the copy commits the
    // return with it and leaves here what the commit read.
    struct HandOnReturn {
        LIB_DB_Trans& trans;
        QString propNo, borrower; // the copy and the borrower of the returned loan (its lent-on row)
        QString callNo, location; // the copy's title and stored location: the queue
        QString workload;         // the return's workload call, sent with the commit
        std::function<void(LIB_DB_Batch&)> after; // the return's reads behind the commit
        // The lending's locked reads of every requester queued, read with the
        // return's closing (null when they failed there: each attempt reads
        // its own), and the queue's waiting requests (cert_id, relegate_no).
        const LIB_DB_Batch* facts = nullptr;
        LendFactReads factsAt;
        int queueAt = -1;
        // Set by the lending that committed: the batch with the reads behind
        // the commit, and whether one of them failed (the pending error).
        LIB_DB_Batch committed;
        bool tailFailed = false;
    };
    // A requester the hand-on tries: the reader and the pick-up location.
    struct HandOnRequester {
        QString certId, pickUp;
    };
    // The hand-on of a returned copy, inside the return's transaction, to the
    // candidates (cert_id, relegate_no, relegate_location) in queue order,
    // each judged by the requester check on the batch's reads: Lent, PassOver
    // when nobody took it, or Undone.
    HandOnResult subPassToApplicant(HandOnReturn& ret, const DBResultSet& candidates,
                                    const LIB_DB_Batch& checks, const ApplicantReads& at);
    // Lends the returned copy to the requester just checked.
    HandOnResult intLendToApplicant(HandOnReturn& ret, const HandOnRequester& who);

    struct Outcome {
        QString message; // what the ordinary lending shows ("" none)
        int silent = 0;  // what the hand-on makes of it: 1 stop, -1 pass over, 0 go on
    };
    struct LendFacts {
        LendCopy copy;
        bool haveCopy = false;
        QString group;    // location group of the copy's location
        QString now;      // the server's date and time
        QString borrower; // of the copy's loan, when flagged on loan
        bool haveLoan = false;
        QVector<QStringList> arrivals; // the reader's waiting reserved arrivals (prop_no, call_no_f)
        DBResultSet loans;             // the reader's loans: cert_id, location, circ_type, call_no
        int shelf = 0;
        int rule = -1;
        LendFactReads at; // where readFacts put its reads
    };
    enum class Lender { Desk, HandOn, Find };
    // The reader's standing read again and locked, first in a lending's
    // transaction: the loaded reader with the card it was loaded by (the
    // desk), or the requester with a valid card (the find desk, the hand-on).
    struct ReaderRecheck {
        StandingReads standing;
        ApplicantReads requester;
    };

    // One lending on its way: who lends to whom, and what its reads found.
    struct Attempt {
        Lender who = Lender::Desk;
        LIB_DB_Trans* trans = nullptr; // the lending's transaction (the hand-on's: the return's)
        HandOnReturn* ret = nullptr;   // the hand-on's return
        HandOnRequester requester;     // the hand-on's requester
        QString code, certId, grade, redrType;
        // The copy's stored location: a copy without a location of its own
        // ('99999') is lent by the find desk as one of the desk's location
        // (rule, limits, closed days), its request queue stays the stored one.
        QString storedLoc;
        QString today, queueNo;
        LendFacts f;
        LendCopy copy;
        int rule = -1;
        bool reservedOk = false;
        bool loud() const { return who == Lender::Desk; } // refusals shown
        bool find() const { return who == Lender::Find; } // stops shown, passes silent
        // Inside the return's transaction: a refusal leaves it open for the
        // return, a failure ends the whole action (-2).
        bool handOn() const { return who == Lender::HandOn; }
    };
    // ---- the steps of a lending ----------------------------------------------------
    // The lending core. `code` is a bar code (Desk, Find) or a property number (HandOn).
    Attempt startAttempt(Lender who, const QString& code) const;
    LendEnd lendCopy(Attempt& a);
    // A refusal: the ordinary lending shows it (Refused); the hand-on and
    // the find desk stop or pass the requester over, the find desk showing
    // its stops. Inside the transaction nothing has been written yet: it
    // ends first (the hand-on's stays open for the return).
    LendEnd refuse(const Attempt& a, const Outcome& o, bool inTrans);
    static Outcome noTitle(const Attempt& a);
    // The copy's working location (see Attempt::storedLoc).
    void atWorkLocation(Attempt& a, LendFacts& facts) const;
    // The copy as it stands, judged with nothing locked, and the worker's
    // questions: nothing when the lending goes on, else what it ends with.
    std::optional<LendEnd> lookBeforeLocking(Attempt& a);
    // The reads under the locks, into `lockedReads` (the transaction or the
    // hand-on's savepoint opened): the reader again, the copy, the loans and,
    // for a requester, the queue (`queueAt`). Nothing when they were read and
    // the reader still passes, else what the lending ends with.
    std::optional<LendEnd> readLocked(Attempt& a, LIB_DB_Batch& lockedReads, int& queueAt);
    // The loan procedure's call, and for a requester what serves the request.
    void addLendingWrites(const Attempt& a, LIB_DB_Batch& writes, const QString& due);
    // The found copy, the copy held, the request served (find desk) or taken
    // out (hand-on, with the return's row lent on) and the queue closed up.
    void addServingWrites(const Attempt& a, LIB_DB_Batch& writes, const QString& wkr);
    // The ordinary lending's new loan on top of the reader's list.
    void listNewLoan(const Attempt& a, const QString& due);
    // Reads the copy (whose column `key` of item holds `code`), its loan,
    // the reader's reserved arrivals and loans and the free copies on the
    // shelf; `locked` locks the copy and the reader's loans (the caller has
    // added the reader's lock before them: addReaderRecheck). All in one
    // batch (the caller's: a locked one opens the transaction), `more` adds
    // what the caller reads after them.
    int readFacts(const QString& key, const QString& code, bool locked, LendFacts& f, LIB_DB_Batch& batch,
                  const std::function<void(LIB_DB_Batch&)>& more = {});
    ReaderRecheck addReaderRecheck(Lender who, LIB_DB_Batch& batch, const QString& certId);
    // What those reads make of the reader now: nothing when it passes (the
    // attempt takes the reader's type and grade as read); the desk's reader
    // refused with the message its load gives; a requester who no longer
    // passes the requester check passed over without a word.
    Outcome judgeReaderAgain(Attempt& a, const LIB_DB_Batch& batch, const ReaderRecheck& at);
    // A lending whose locked reads (`writing` false) or writes failed: what
    // it ends with (see failureScope and afterFailure). The desk's lending
    // ends its transaction (a commit when it has written nothing) and
    // reports; the others as below.
    LendEnd attemptFailed(const Attempt& a, const DeskFailure& failure, bool writing);
    // The find desk's attempt that failed: passed over (logged and kept)
    // when the failure concerns only its requester, else stopped (reported).
    LendEnd findAttemptFailed(const Attempt& a, const DeskFailure& failure);
    // A copy without a location of its own, lent by the find desk, moved to
    // the desk's location in a transaction of its own: false when it failed.
    bool moveToDeskLocation(LIB_DB_Trans& trans, const Attempt& a);
    // The facts of reader `certId` from those reads.
    static void takeFacts(const LIB_DB_Batch& batch, const LendFactReads& at, const QString& certId,
                          LendFacts& f);
    // The checks of a lending in their order, on what readFacts read.
    Outcome judge(const LendFacts& f, const QString& certId, const QString& grade, const QString& redrType,
                  int& rule, bool& reservedOk);
    LendEnd lendFailed(); // reported
    // A hand-on attempt that failed (the return's own statements went
    // before it). A deadlock or a lost session undo the whole return
    // (reported); any other failure undoes the attempt back to its
    // savepoint, writes the requester to the daily log and keeps the error
    // for the report after the commit; it passes the requester over when it
    // concerns only that requester, else it ends the hand-on and the copy
    // goes home.
    LendEnd handOnAttemptFailed(const Attempt& a, const DeskFailure& failure);

    // ---- the steps of a return ----------------------------------------------------
    // A return on its way: the scanned copy, its loan and what follows from them.
    struct ReturnCase {
        QString code, deskLoc, today;
        // The locking round trip's reads: the action's time, the copy, the
        // readers locked (the borrower with the requesters, or the borrower
        // alone when the requesters were not had in time: then those locked
        // without a wait and those queued), the loan.
        struct {
            int now = -1, copy = -1, readers = -1, requesters = -1, queuedNow = -1, loan = -1;
        } at;
        bool away = false;     // the copy stands outside the desk's location group
        QString marcUse;       // of the copy's record
        DBResultSet loan;      // the loan as first read, with its borrower
        QString borrower, maxLend;
        Cents debt = 0;        // the borrower's, before this return
        QString propNo, callNo, location, dueDate;
        OverdueJudgement j;
        QSet<QString> lockedReaders; // the borrower and the requesters locked
        QStringList heldRequesters;  // requesters held elsewhere beyond the lock wait: passed over
        // The closing round trip's reads.
        int holds = -1, candidates = -1, queued = -1;
        bool queueNotHad = false; // the queue's lock or rows not had: no hand-on, the copy goes home
        bool queueHeld = false;   // ... because another desk held them beyond the lock wait
        ApplicantReads checks;
        LendFactReads handOnAt;
        QString workload;
        int remaining = -1, owed = -1; // read behind the commit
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
    // Sends `first` (addReturnLocks), opening the return's transaction
    // `trans`. When the readers' lock was not had in time (or met a
    // deadlock), the return's own locks are taken again in `retaken` without
    // waiting a second time, the requesters held elsewhere noted
    // (r.heldRequesters, the daily log) and passed over. The batch holding
    // the locks, or null after the report (nothing left open).
    const LIB_DB_Batch* lockReturn(LIB_DB_Trans& trans, LIB_DB_Batch& first, LIB_DB_Batch& retaken,
                                   ReturnCase& r, const QString& shownBorrower);
    // Whether the readers' lock of the return's first round trip failed for
    // another desk holding a requester (a lock wait, a deadlock).
    static bool requestersHeldElsewhere(const DeskFailure& failure);
    // What refuses the return on the locked rows ("" none); takes the copy's facts.
    QString returnRefusal(ReturnCase& r, const LIB_DB_Batch& first);
    // The action's time from the round trip that locked the return.
    void takeReturnTime(ReturnCase& r, const LIB_DB_Batch& locked);
    // The borrower on the panel, before any question or refusal.
    void showBorrower(ReturnCase& r);
    // The loan relocked after the question must still be as it was ("" it is).
    static QString relockRefusal(const ReturnCase& r, const DBResultSet& relocked);
    // The overdue time and fine of the loan as locked.
    void judgeReturnOverdue(ReturnCase& r, const DBResultSet& locked);
    // The loan closed and what the rest of the return reads and writes, and
    // for a copy away from home the hand-on's reads (see subReturnBook).
    void addReturnClosing(ReturnCase& r, LIB_DB_Batch& closing, const LIB_DB_Batch& lockedBy);
    // The borrower's remaining loans, and the debt when the fine window may
    // open, read behind the commit.
    void addReturnTail(ReturnCase& r, LIB_DB_Batch& batch) const;
    // Whether only the hand-on's reads of the closing failed: the return stands.
    static bool onlyHandOnReadsFailed(const DeskFailure& failure);
    // Those reads failed: when the queue's lock or rows were not had, the
    // hand-on is given up after that one wait (r.queueNotHad; written to the
    // daily log; a failure other than the lock wait kept for the report).
    // The error is cleared.
    void giveUpHandOnWithoutQueue(ReturnCase& r, const DeskFailure& failure);
    // The closing message of a copy away from home: handed on or not, and
    // the requesters and the queue another desk held.
    static QString awayFromHomeText(const ReturnCase& r, bool handedOn);
    // The copy handed on, inside the return's transaction `trans`, to the
    // first fit requester locked: as subPassToApplicant; `last` and
    // `written` as the commit of the return with the lending left them.
    HandOnResult handOnReturned(LIB_DB_Trans& trans, ReturnCase& r, const LIB_DB_Batch& closing,
                                bool readAhead, const std::function<void(LIB_DB_Batch&)>& addTail,
                                LIB_DB_Batch& last, int& written);
    // The returned copy on top of the return grid.
    void listReturn(const ReturnCase& r);
    // The return listed, the borrower's loan count on the panel (from the
    // reads behind the commit) and both shown, before any box.
    struct KeptError;
    void showReturned(const ReturnCase& r, const LIB_DB_Batch& last, const KeptError& tailError);
    // The copy's notices and the fine window (a failure among the reads
    // behind the commit reported instead).
    void showReturnTail(const ReturnCase& r, const LIB_DB_Batch& last, const KeptError& tailError);

    // The pick-up refused under its locks: rolled back, then the message: -1.
    static int pickUpFailed(LIB_DB_Trans& trans, const QString& message);
    // ---- the steps of a pick-up ------------------------------------------------------
    // The scanned copy and the reader it is collected for.
    struct PickUp {
        QString code, certId, propNo, location;
        QString readNow;  // the server's time as the first reads found it
        QString readRule; // the rule of the copy's loan, read without locks
    };
    // Where the pick-up's locked reads and updates stand in its batch.
    struct PickUpLocks {
        int now = -1; // the action's time, taken first
        StandingReads standing;
        int found = -1, loan = -1;
        QVector<int> updates; // none when the rule read first is gone
    };
    // The copy and its open found rows read, and the decision: nothing when
    // the reader collects it, else what the pick-up ends with (a copy that
    // waits for nobody goes to the ordinary lending).
    std::optional<int> lookAtPickUp(PickUp& p);
    // The three updates of the collection at the time `now`, each as a query
    // of the rows it changed; `ready` makes each change nothing unless the
    // found row and the reader's loan under the rule read first are there
    // and the action's time is `now`. Their places (the group stmt::kUpdates).
    QVector<int> addPickUpUpdates(LIB_DB_Batch& batch, const PickUp& p, const QString& now, const QString& due,
                                  bool ready);
    PickUpLocks addPickUpLocks(LIB_DB_Batch& locked, const PickUp& p);
    // The checks of the locked rows in their order: a refusal's message, or "".
    static QString pickUpRefusal(const LIB_DB_Batch& locked, const PickUpLocks& at, const QString& certId);
    // The collected loan on the list: the listed row changed, or the loan read
    // behind the commit put on top.
    void listPickedUp(const PickUp& p, LoanRow* listed, const LIB_DB_Batch& done, int loansAt, const QString& due);
    // A change as a query of the number of rows it changed.
    static QString countedChange(const QString& sql);

    ConsignDesk& m_desk;
    QString m_markedLoan;
    QVector<ReturnRow> m_returns;
    QString m_prevRetRedr;
    // A database error reported later than it happened: the one of the first
    // requester passed over for a failure, or of a read behind the commit,
    // reported once the return has committed (no box while the locks hold).
    struct KeptError {
        int kind = 0;
        long number = 0;
        QString msgCode, text, proc, sql;
        static KeptError pending(); // the pending error
        void show() const;          // made pending again and reported
    };
    // The first requester passed over for a failure, in the hand-on or the
    // find desk's round of attempts, and how many were.
    KeptError m_passedOverError;
    int m_failedAttempts = 0;
    QString m_now;            // server time of the action
    FoundRequest m_found;     // the find desk's request being served
    FoundCopy m_lent;
};

} // namespace desk
