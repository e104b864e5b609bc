#pragma once
// Statements of one action that do not wait on each other's answers, sent to
// the server together: one round trip. Each statement added is handed out as
// a small handle that reads it once the batch has run: its rows, whether it
// ran or failed, its groups. A failure is taken by the batch at the moment it
// happens (LIB_DB_Failure) and made the pending error as in LIB_DB_Select (a
// query) or LIB_DB_Execute (a statement or call); inside a transaction the
// failed statement undoes only itself (the whole batch, for one that stands
// whole) and the ones after it do not run.
//
//   LIB_DB_Batch b;
//   const LIB_DB_Stmt reader = b.select("SELECT ...");
//   const LIB_DB_Stmt loans = b.select("SELECT ...");
//   if (b.run() != 0) return intShowDBError();
//   reader.rows().rowCount();

#include "common/DBResultSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace oradb {
class Database;
class Dynaset;
}

// A statement whose text refers to the values it compares with as parameters
// $1, $2, ..., and those values: what a worker typed travels as a value, never
// inside the text.
struct LIB_DB_Query {
    QString sql;
    QList<QVariant> params;
};

// A database failure as it stood the moment it happened, taken by the batch
// that met it: the pending error (the error globals, g_strSQL) is set from
// it, and what a caller decides rests on it, never on the globals of a later
// step. A failure kept for a later report is shown from it.
struct LIB_DB_Failure {
    int kind = 0;       // 0 none, 1003 a query, 1005 a statement or call (as g_intErrKind)
    long number = 0;    // the server's error number (1 a unique key, 54 a lock not had in time, 60 a deadlock, ...)
    QString state;      // the server's SQLSTATE ("" when the interface or the connection failed)
    QString text;       // "ORA-NNNNN: ..."
    QString sql;        // the statement as the daily log shows it
    QStringList groups; // of the statement that failed; none when no statement of the batch failed
    bool connected = true; // the session right after the failure
    bool inTrans = true;   // a transaction still open then
    bool behindCommit = false; // among the reads behind a COMMIT that went through: the commit stands

    bool failed() const { return kind != 0; }
    bool in(const QString& group) const { return groups.contains(group); }
    // Made the pending error again, then reported (intShowDBError's answer).
    int show() const;
};

// The pending error (the error globals and g_strSQL) as it stands now, to
// be said after steps that record errors of their own; kind 0 when none.
LIB_DB_Failure LIB_DB_PendingFailure();

// One statement of a batch (internal: read it through its LIB_DB_Stmt).
struct LIB_DB_BatchItem {
    QString sql, name;
    QList<QVariant> params;
    bool query = true;
    bool keepRaw = false;
    bool savepoint = false;
    bool secret = false;
    bool partStart = false; // begins a part of its own in a batch that stands whole
    bool release = false;   // lets go of the prepared statement `name`
    QStringList groups;
    DBResultSet rows;
    std::shared_ptr<oradb::Dynaset> raw;
    long affected = 0;
    bool ran = false, failed = false;
};

// The handle of one statement a batch took: it reads that statement, and no
// other, once the batch has run. A default handle stands for a statement not
// added (it reads as empty). Handles outlive their batch.
class LIB_DB_Stmt {
public:
    LIB_DB_Stmt() = default;
    explicit operator bool() const { return item_ != nullptr; }
    // Its rows (empty for a statement without rows, one that did not run, and none).
    const DBResultSet& rows() const;
    // Its rows as the server sent them (selectRaw, preparedRaw); throws when there are none.
    oradb::Dynaset& raw() const;
    long affected() const { return item_ ? item_->affected : 0; }
    // It ran and its answer came.
    bool ran() const { return item_ && item_->ran; }
    // Its batch's failure came at this statement.
    bool failed() const { return item_ && item_->failed; }
    const QStringList& groups() const;
    bool in(const QString& group) const { return groups().contains(group); }
    QString sql() const { return item_ ? item_->sql : QString(); }
    // The statement as it runs, a prepared one with its values quoted in
    // place of $1, $2, ... (for logs and plans); a secret one as written.
    QString text() const;

private:
    friend class LIB_DB_Batch;
    explicit LIB_DB_Stmt(std::shared_ptr<LIB_DB_BatchItem> item) : item_(std::move(item)) {}
    std::shared_ptr<LIB_DB_BatchItem> item_;
};

class LIB_DB_Batch;
class LIB_DB_Trans;

// A group names what statements are for (a requester's reads, a queue's
// lock, the updates), so that a failure is told by the group of the
// statement that failed, not by where that statement stands. The statements
// a batch takes while the object lives belong to `name`, besides the groups
// of the blocks around it; the group ends with the block that opened it.
class LIB_DB_Group {
public:
    LIB_DB_Group(LIB_DB_Batch& batch, const QString& name);
    ~LIB_DB_Group();
    LIB_DB_Group(const LIB_DB_Group&) = delete;
    LIB_DB_Group& operator=(const LIB_DB_Group&) = delete;

private:
    LIB_DB_Batch& batch_;
};

class LIB_DB_Batch {
public:
    LIB_DB_Batch();
    ~LIB_DB_Batch();
    LIB_DB_Batch(LIB_DB_Batch&&) noexcept;
    LIB_DB_Batch& operator=(LIB_DB_Batch&&) noexcept;
    LIB_DB_Batch(const LIB_DB_Batch&) = delete;
    LIB_DB_Batch& operator=(const LIB_DB_Batch&) = delete;

    LIB_DB_Stmt select(const QString& sql);
    // A query with parameters $1, $2, ... that the session does not keep (its
    // text changes from use to use): typed text goes as a value, never as
    // part of the text.
    LIB_DB_Stmt select(const QString& sql, const QList<QVariant>& params);
    // A query whose rows are kept as the server sent them (raw()).
    LIB_DB_Stmt selectRaw(const QString& sql);
    LIB_DB_Stmt execute(const QString& sql);
    // "P a,b" as LIB_DB_CallProc takes it.
    LIB_DB_Stmt callProc(const QString& call);
    // A named prepared statement with parameters $1, $2, ... The name is
    // bound to its text for the rest of the session (one name, one text).
    LIB_DB_Stmt prepared(const QString& name, const QString& sql, const QList<QVariant>& params);
    // A named prepared statement or call that writes (a failure is reported
    // as LIB_DB_Execute reports it).
    LIB_DB_Stmt preparedWrite(const QString& name, const QString& sql, const QList<QVariant>& params);
    // The same, its rows kept as the server sent them (raw()).
    LIB_DB_Stmt preparedRaw(const QString& name, const QString& sql, const QList<QVariant>& params);
    // A statement that writes secrets (a password): they travel only as the
    // values of its parameters $1, $2, ..., and its text (the daily log's,
    // the server's) shows the parameters, never the values.
    LIB_DB_Stmt secretWrite(const QString& sql, const QList<QVariant>& params);
    // The server's date and time as strServerDateSQL reads it, a prepared
    // statement of the session.
    LIB_DB_Stmt serverDate();
    // A named savepoint of the open transaction (LIB_DB_Trans::rollbackTo
    // returns to it); nothing outside a transaction.
    LIB_DB_Stmt savepoint(const QString& name);
    // The session lets go of its prepared statement `name` (made by
    // prepared(), preparedRaw()), whose name may then be bound to another
    // text; nothing is sent when the session does not hold it.
    LIB_DB_Stmt release(const QString& name);

    // The statements added from here on travel behind the COMMIT the batch
    // carries (LIB_DB_Trans::commit), in the same round trip, outside the
    // transaction; they run only when the commit went through. A failure
    // among them leaves the commit standing (LIB_DB_Failure::behindCommit).
    void afterCommit() { afterAt_ = count(); }
    // Whether the batch carries a COMMIT.
    bool commits() const { return commits_ != nullptr; }
    // Inside a transaction the batch stands or falls whole: a statement that
    // fails undoes the ones before it in the batch too (their rows stay
    // readable), leaving the transaction as it was before the batch; the
    // worker's workload calls still undo only themselves. For a batch whose
    // failure ends the action's transaction or returns it to a savepoint of
    // the action: the server keeps no savepoint per statement for it.
    void standWhole() { whole_ = true; }
    // In a batch that stands whole, the statements added from here on are a
    // part of their own: a failure among them undoes them back to here, and
    // what went before them stands.
    void wholePartFromHere() { partNext_ = true; }
    int count() const { return static_cast<int>(items_.size()); }

    // 0, or -1 with the failure taken (failure()) and made the pending error.
    int run();
    const LIB_DB_Failure& failure() const { return failure_; }
    // After a failure of a statement that undid only itself, the statements
    // that did not run behind it (up to the COMMIT), with their names,
    // values and groups, and the COMMIT the batch carried: to send again.
    LIB_DB_Batch rest() const;

    // The group of the worker's workload calls sent with an action's writes
    // (LIB_DB_RunWithWorkload).
    static const QString kWorkload;

private:
    friend class LIB_DB_Trans;
    friend class LIB_DB_Group;
    LIB_DB_Stmt add(LIB_DB_BatchItem item);
    int afterCommitAt() const { return afterAt_ < 0 ? count() : afterAt_; }
    void fail(int failedAt, int kind, long number, const QString& text, const QString& state);
    int send(oradb::Database& db, int from, int to, bool begin, bool commit);
    std::vector<std::shared_ptr<LIB_DB_BatchItem>> items_;
    LIB_DB_Trans* commits_ = nullptr; // the transaction whose COMMIT the batch carries (none: no COMMIT)
    bool whole_ = false;
    bool partNext_ = false; // the next statement added begins a part of its own
    LIB_DB_Trans* opens_ = nullptr; // the transaction whose BEGIN the batch carries (none: no BEGIN)
    int afterAt_ = -1;
    QStringList groups_; // the groups open, outermost first
    LIB_DB_Failure failure_;
};

// Sends `writes`, which carries its transaction's COMMIT, with the worker's
// workload calls behind its statements (the group LIB_DB_Batch::kWorkload).
// A workload call that fails undoes only itself, as one sent alone: its
// error is dropped and the calls after it go again with the COMMIT. `after`
// adds the reads that travel behind the COMMIT to every batch that carries
// it. `writes` ends as the last batch sent. 0 committed; 1 committed, a read
// behind the commit failed (writes.failure()); -1 failed (writes.failure(),
// the transaction still open when a statement failed).
int LIB_DB_RunWithWorkload(LIB_DB_Batch& writes, const QStringList& calls,
                           const std::function<void(LIB_DB_Batch&)>& after = {});

// What the batches sent, statement by statement, while a test watches: a
// prepared statement's name (a savepoint's too), else its text, and its
// groups. Null stops the watch.
struct LIB_DB_Sent {
    QString name;
    QStringList groups;
};
void LIB_DB_WatchSent(QVector<LIB_DB_Sent>* sent);

// The transaction of one action, opened and committed in the action's own
// body. It rides on the action's batches: begin(batch) sends BEGIN ahead of
// the batch's statements, commit(batch) COMMIT behind its writes, in their
// round trips. The object knows its own transaction (open once its BEGIN
// went through, closed by its commit, a rollback or the connection's end)
// and touches no other: leaving the action while its own is still open rolls
// it back (the object's end), so no early return leaves a transaction open.
//
//   LIB_DB_Trans trans;
//   LIB_DB_Batch locked;
//   trans.begin(locked);
//   ...                                // the locked reads
//   if (locked.run() != 0) return trans.abort();
//   LIB_DB_Batch writes;
//   ...                                // the writes
//   trans.commit(writes);
//   if (writes.run() != 0) return trans.abort();
class LIB_DB_Trans {
public:
    // What the action is for: what it writes, or what it shows (a reader's
    // load, a requester's check: reads under row locks, with at most some
    // upkeep written on the way that doing it again redoes harmlessly). An
    // action for what it shows whose connection is lost is told as not done
    // whatever became of its transaction: what it was for never reached the
    // desk.
    enum Kind { Writes, Shows };
    explicit LIB_DB_Trans(Kind kind = Writes);
    ~LIB_DB_Trans();
    LIB_DB_Trans(const LIB_DB_Trans&) = delete;
    LIB_DB_Trans& operator=(const LIB_DB_Trans&) = delete;

    // BEGIN ahead of the batch's statements (nothing when a transaction is
    // open: the statements then join it, and it is not this object's).
    void begin(LIB_DB_Batch& batch);
    // COMMIT behind the batch's statements (ahead of those it sends behind
    // its commit); it goes only when every one before it succeeded. Nothing
    // for an object that never began, or while another's transaction is open.
    // A write action's batch that carries both its BEGIN and its COMMIT
    // sends the COMMIT in a round trip of its own, once the answers of the
    // first (the transaction's id among them) are in: after a lost
    // connection the server can then say whether the action went through.
    void commit(LIB_DB_Batch& batch);
    // BEGIN, COMMIT or ROLLBACK alone. A BEGIN that fails (refused, or no
    // connection) gives -1 with its reason pending: the action stops there,
    // nothing of it sent outside a transaction. A commit or rollback sends
    // nothing while another's transaction is open, or none (a transaction
    // lost with the connection is reported by the commit, forgotten by the
    // rollback).
    int begin();
    int commit();
    int rollback();
    // Back to a savepoint of its open transaction (LIB_DB_Batch::savepoint).
    int rollbackTo(const QString& savepoint);
    // Its own transaction is open.
    bool isOpen() const;

    // Rolled back (when its own transaction is still open), then the
    // pending error reported, or the message shown: -1.
    int abort();
    int abort(const QString& message);
    // A transaction that has written nothing ends (COMMIT: its row locks go),
    // then the pending error is reported, or the message shown, and a failed
    // COMMIT reported after it (not the rollback the server answers for a
    // transaction it had aborted: the pending error says why): -1.
    int endReporting();
    int endRefusing(const QString& message);

    // What the worker is told of this write action after a connection lost
    // with its transaction, once the server said how it ended (the common
    // words when none are given): texts for intShowMsg. Of an action for
    // what it shows (Shows) only `notDone` counts: said after a connection
    // lost under it, whatever became of its transactions, or of none.
    struct Fate {
        QString done, notDone, unknown;
        // Whether this transaction itself committed (an earlier one of the
        // action may have, while this one never began).
        bool committed = false;
    };
    void tellFateAs(const Fate& fate);

private:
    friend class LIB_DB_Batch;
    // Its BEGIN went out (alone or with a batch) while `before` was the
    // transaction open: the transaction open now is its own, if it is new.
    void opened(quint64 before);
    // No transaction but its own is open (or none).
    bool mayEnd() const;
    // Its COMMIT went through.
    void committed();
    bool begun_ = false;
    quint64 own_ = 0;
    Kind kind_ = Writes;
    int level_ = 0; // the command level it was made at (ui::commandLevel)
    Fate fate_;
};

// The reads of one step (the start-up, the log-in) sent ahead together: while
// the object lives, LIB_DB_Select (and the connect's schema probes) of one of
// these texts takes the rows read ahead instead of asking the server, each
// once. A text the batch could not read is asked alone when its turn comes,
// and fails or succeeds as it would have. The batch goes out with the first
// read the object serves, so nothing is read for a step that ends before its
// first read, and the object may be made before the connect. Only for reads
// outside a transaction; objects may nest (the inner one is asked first).
class LIB_DB_ReadAhead {
public:
    explicit LIB_DB_ReadAhead(const QStringList& sqls);
    ~LIB_DB_ReadAhead();
    LIB_DB_ReadAhead(const LIB_DB_ReadAhead&) = delete;
    LIB_DB_ReadAhead& operator=(const LIB_DB_ReadAhead&) = delete;

    // The rows read ahead for `sql` (taken out), or nullptr: then the caller
    // asks the server itself.
    static std::unique_ptr<oradb::Dynaset> take(const QString& sql);

private:
    std::unique_ptr<oradb::Dynaset> takeHere(const QString& sql);
    QStringList pending_;
    std::map<QString, std::deque<std::unique_ptr<oradb::Dynaset>>> read_;
    LIB_DB_ReadAhead* outer_ = nullptr;
};

// The actions of the command under way: those whose LIB_DB_Trans was made
// in it (ui::commandLevel). A modal window opened inside an action runs
// commands of its own, whose actions are not the outer one's.

// Whether an action of the command under way is under way (an LIB_DB_Trans
// of it lives).
bool LIB_DB_ActionUnderWay();

// Whether a write action is under way (an LIB_DB_Trans of it lives) that has
// committed nothing yet: a connection lost now took nothing of it with it
// that the server could have kept, even before its transaction began.
bool LIB_DB_ActionWroteNothingYet();

// Whether the action under way is one for what it shows
// (LIB_DB_Trans::Shows) with no write action under way inside it.
bool LIB_DB_ShowingActionUnderWay();

// Whether a write action under way has had a transaction of its committed
// (LIB_DB_Trans::Writes): a connection lost after that did not take it.
bool LIB_DB_ActionCommittedWrites();

// What the write action under way (the innermost that gave them) wants the
// worker told of its lost transaction; empty texts when none.
LIB_DB_Trans::Fate LIB_DB_ActionFate();

// Round trips to the server and statements sent since the last reset: what a
// desk action costs, counted by the database interface itself (the BEGIN,
// COMMIT and ROLLBACK among the statements, and counted apart too).
struct LIB_DB_TrafficCount {
    long roundTrips = 0, statements = 0, begins = 0, commits = 0, rollbacks = 0;
};
LIB_DB_TrafficCount LIB_DB_Traffic();
long LIB_DB_RoundTrips();
long LIB_DB_StatementsSent();
void LIB_DB_ResetTraffic();
// While set, the texts of the statements the database interface sends for
// the program (not the BEGINs, COMMITs, ROLLBACKs and savepoints) are
// appended to `texts`, with their values in place (a secret one's text as
// written): what tests and benchmarks read of what went, beside the count.
// Null stops it.
void LIB_DB_WatchStatements(QStringList* texts);

// The query that gives the server's date and time as strGetServerDate does
// ("yyyy-mm-dd hh:mm:ss"), to send with other statements.
QString strServerDateSQL();
// The same reading as an expression, to pass to a call that is sent in a
// batch: read by the server as it runs the call.
QString strServerDateExpr();
// The server's day ("yyyy-mm-dd") as an expression a statement reads once,
// however many rows it compares with it (a sub-select, not a call per row).
QString strServerDayExpr();
