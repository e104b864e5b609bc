#pragma once
// Statements of one action that do not wait on each other's answers, sent to
// the server together: one round trip. A failure becomes the pending error as
// in LIB_DB_Select (a query) or LIB_DB_Execute (a statement or call); inside a
// transaction the failed statement undoes only itself and the ones after it
// do not run.
//
//   LIB_DB_Batch b;
//   const int reader = b.select("SELECT ...");
//   const int loans = b.select("SELECT ...");
//   if (b.run() != 0) return intShowDBError();
//   b.rows(reader).rowCount();

#include "common/DBResultSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <deque>
#include <map>
#include <memory>

namespace oradb {
class Dynaset;
}

// A statement whose text refers to the values it compares with as parameters
// $1, $2, ..., and those values: what a worker typed travels as a value, never
// inside the text.
struct LIB_DB_Query {
    QString sql;
    QList<QVariant> params;
};

class LIB_DB_Batch {
public:
    int select(const QString& sql);
    // A query with parameters $1, $2, ... that the session does not keep (its
    // text changes from use to use): typed text goes as a value, never as
    // part of the text.
    int select(const QString& sql, const QList<QVariant>& params);
    // A query whose rows are kept as the server sent them (raw(i)).
    int selectRaw(const QString& sql);
    int execute(const QString& sql);
    // "P a,b" as LIB_DB_CallProc takes it.
    int callProc(const QString& call);
    // A named prepared statement with parameters $1, $2, ...
    int prepared(const QString& name, const QString& sql, const QList<QVariant>& params);
    // A named prepared statement or call that writes (a failure is reported
    // as LIB_DB_Execute reports it).
    int preparedWrite(const QString& name, const QString& sql, const QList<QVariant>& params);
    // The same, its rows kept as the server sent them (raw(i)).
    int preparedRaw(const QString& name, const QString& sql, const QList<QVariant>& params);
    // A statement that writes secrets (a password): they travel only as the
    // values of its parameters $1, $2, ..., and its text (the daily log's,
    // the server's) shows the parameters, never the values.
    int secretWrite(const QString& sql, const QList<QVariant>& params);
    // The server's date and time as strServerDateSQL reads it, a prepared
    // statement of the session.
    int serverDate();
    // A named savepoint of the open transaction (LIB_DB_RollbackTo returns to
    // it); nothing outside a transaction.
    int savepoint(const QString& name);
    // Opens a transaction before the statements and commits it after them
    // when all succeeded, in the same round trip (an action does both through
    // its LIB_DB_Trans).
    void begin() { begin_ = true; }
    void commit() { commit_ = true; }
    bool commits() const { return commit_; }
    // The statements added from here on travel behind the COMMIT (commit()
    // implied) in the same round trip, outside the transaction; they run only
    // when the commit went through. failedAt() at or past afterCommitAt()
    // means the commit stands.
    void afterCommit() {
        commit_ = true;
        afterAt_ = count();
    }
    int afterCommitAt() const { return afterAt_ < 0 ? count() : afterAt_; }

    int count() const { return static_cast<int>(items_.size()); }
    // The statements the batch sends: its own, with the BEGIN and the COMMIT
    // it carries.
    int statementCount() const { return count() + (begin_ ? 1 : 0) + (commit_ ? 1 : 0); }

    // Groups name what statements are for (a requester's reads, a queue's
    // lock, the updates), so that a failure is told by the group of the
    // statement that failed, not by where that statement stands. The
    // statements added from here on belong to `name` ("" none) until another
    // group is named; join() adds one statement to a group besides.
    void group(const QString& name) { group_ = name; }
    void join(int i, const QString& name);
    // Whether the failed statement belongs to group `name`.
    bool failedIn(const QString& name) const;
    // Whether the failure came among the reads behind the COMMIT: the commit stands.
    bool failedBehindCommit() const { return failedAt_ >= 0 && failedAt_ >= afterCommitAt(); }

    // 0, or -1 with the pending error recorded.
    int run();
    const DBResultSet& rows(int i) const { return items_.at(i).rows; }
    oradb::Dynaset& raw(int i) const;
    QString sql(int i) const { return items_.at(i).sql; }
    // The statement as it runs, a prepared one with its values quoted in
    // place of $1, $2, ... (for logs and plans); a secret one as written.
    QString text(int i) const;
    long affected(int i) const { return items_.at(i).affected; }
    // Index of the statement that failed, or -1.
    int failedAt() const { return failedAt_; }

    // One statement of the batch (public for the helpers that build it).
    struct Item {
        QString sql, name;
        QList<QVariant> params;
        bool query = true;
        bool keepRaw = false;
        bool savepoint = false;
        bool secret = false;
        QStringList groups;
        DBResultSet rows;
        std::shared_ptr<oradb::Dynaset> raw;
        long affected = 0;
    };

private:
    int add(Item item);
    QVector<Item> items_;
    bool begin_ = false, commit_ = false;
    int afterAt_ = -1;
    int failedAt_ = -1;
    QString group_;
};

// The transaction of one action, opened and committed in the action's own
// body. It rides on the action's batches: begin(batch) sends BEGIN ahead of
// the batch's statements, commit(batch) COMMIT behind its writes, in their
// round trips. Leaving the action without a commit rolls it back (the
// object's end), so no early return leaves a transaction open.
//
//   LIB_DB_Trans trans;
//   LIB_DB_Batch locked;
//   trans.begin(locked);
//   ...                                // the locked reads
//   if (run(locked) != 0) return trans.abort();
//   LIB_DB_Batch writes;
//   ...                                // the writes
//   trans.commit(writes);
//   if (run(writes) != 0) return trans.abort();
//
// `counter`, when given, counts the statements the object sends alone (a
// COMMIT or a ROLLBACK of its own round trip).
class LIB_DB_Trans {
public:
    explicit LIB_DB_Trans(int* counter = nullptr);
    ~LIB_DB_Trans();
    LIB_DB_Trans(const LIB_DB_Trans&) = delete;
    LIB_DB_Trans& operator=(const LIB_DB_Trans&) = delete;

    // BEGIN ahead of the batch's statements (nothing when one is open).
    void begin(LIB_DB_Batch& batch);
    // COMMIT behind the batch's statements (ahead of those it sends behind
    // its commit); it goes only when every one before it succeeded.
    void commit(LIB_DB_Batch& batch) { batch.commit(); }
    // BEGIN, COMMIT or ROLLBACK alone. A rollback with no transaction open
    // sends nothing.
    int begin();
    int commit();
    int rollback();
    // Back to a savepoint of the open transaction (LIB_DB_Batch::savepoint).
    int rollbackTo(const QString& savepoint);
    bool isOpen() const;

    // Rolled back, then the pending error reported, or the message shown: -1.
    int abort();
    int abort(const QString& message);
    // A transaction that has written nothing ends (COMMIT: its row locks go),
    // then the pending error is reported, or the message shown: -1.
    int endReporting();
    int endRefusing(const QString& message);

private:
    void count() {
        if (counter_) ++*counter_;
    }
    int* counter_;
    bool begun_ = false;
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

// Whether a write action is under way (an LIB_DB_Trans of it lives) that has
// committed nothing yet: a connection lost now took nothing of it with it
// that the server could have kept, even before its transaction began.
bool LIB_DB_ActionWroteNothingYet();

// Round trips to the server and statements sent since the last reset: what a
// desk action costs, counted by the database interface itself.
long LIB_DB_RoundTrips();
long LIB_DB_StatementsSent();
void LIB_DB_ResetTraffic();

// The query that gives the server's date and time as strGetServerDate does
// ("yyyy-mm-dd hh:mm:ss"), to send with other statements.
QString strServerDateSQL();
// The same reading as an expression, to pass to a call that is sent in a
// batch: read by the server as it runs the call.
QString strServerDateExpr();
// The server's day ("yyyy-mm-dd") as an expression a statement reads once,
// however many rows it compares with it (a sub-select, not a call per row).
QString strServerDayExpr();
