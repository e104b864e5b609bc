#pragma once
// Statements that do not wait on each other's answers, sent together: one
// round trip for the lot (the client library's pipeline mode), with named
// prepared statements whose plans the session keeps (behind a transaction
// pooler they go unnamed: the next transaction may meet another server
// session). The interface's own statements (BEGIN, the savepoints, COMMIT)
// likewise: named on a direct connection, by their text behind a pooler.
//
//   oradb::Batch b(*db);
//   const int reader = b.Add("SELECT ... FROM reader WHERE cert_id = 'R1'");
//   const int loans = b.AddPrepared("loans_of", "SELECT ... WHERE cert_id = $1", {certId});
//   b.Run();                       // throws the first failure
//   b.Result(reader).RecordCount();
//
// Each statement keeps the rules of Database::ExecuteSQL and CreateDynaset:
// the text rewrites (empty literals, procedure blocks, input binds) and, inside
// an open transaction, its own savepoint, so a failing statement undoes only
// itself (a batch that stands whole, StandWhole, falls whole instead); the
// statements after it do not run (Ran() tells which did), and
// the error is thrown as the database object reports it. Outside a
// transaction every statement commits on its own and all of them run.
// Output binds are not read in a batch.

#include "platform/oradb/Database.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace oradb {

class Batch {
public:
    explicit Batch(Database& db) : db_(db) {}
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Adds a statement; returns its index in the batch.
    int Add(const QString& sql);
    // Adds a statement with parameters $1, $2, ... (as AddPrepared takes them)
    // that the session does not keep: for a text that changes from use to use.
    int Add(const QString& sql, const QList<QVariant>& params);
    // The same for values that are secrets (a password): nothing shows them
    // (watchStatements gets the text as written).
    int AddSecret(const QString& sql, const QList<QVariant>& params);
    // Adds a run of a named prepared statement with parameters $1, $2, ... (a
    // null QVariant is NULL, an empty text too). The session prepares the
    // name on its first use, in the same round trip; later runs send only the
    // name and the values. Behind a pooler it is sent unnamed, with its text.
    int AddPrepared(const QString& name, const QString& sql, const QList<QVariant>& params);
    // Adds a named savepoint of the open transaction at this place, as
    // Database::Savepoint sets it (Database::RollbackToSavepoint returns to
    // it). Outside a transaction nothing is sent for it.
    int AddSavepoint(const QString& name);
    // Adds the release of the session's prepared statement `name`
    // (DEALLOCATE): once it went through, the name may be bound to another
    // text. Nothing is sent when the session does not hold it (behind a
    // pooler it never does); the name is then free at once. A batch that
    // lets go of a name does not use it (Run refuses it).
    int AddRelease(const QString& name);
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }

    // Inside a transaction the batch stands or falls whole: its statements
    // share one savepoint, set before the first, and a failing statement
    // undoes the ones before it in the batch too (their answers stay
    // readable); the transaction is then as it was before the batch. For a
    // batch whose failure ends the action or returns it to a named savepoint:
    // it spares the server two messages and a subtransaction per statement.
    // A statement marked with UndoneAlone() keeps a savepoint of its own
    // there: what went before it stands when it fails. From one marked with
    // PartFrom() on, the statements are a part of their own: a failure among
    // them undoes them back to it, and what went before them stands.
    void StandWhole() { whole_ = true; }
    void UndoneAlone(int i) { items_.at(static_cast<size_t>(i)).alone = true; }
    void PartFrom(int i) { items_.at(static_cast<size_t>(i)).partStart = true; }

    // Opens a transaction before the statements (when none is open), with its
    // settings and id as Database::BeginTrans, and commits it after them when
    // every one succeeded: no round trips of their own. A commit the server
    // refuses or answers with ROLLBACK is thrown; the transaction is over
    // only when the server holds none open any more.
    void Begin();
    void Commit();
    // The statements added from here on go behind the COMMIT (Commit() is
    // implied), in the same round trip: they run outside the transaction, and
    // only when the commit went through. A failure among them leaves the
    // commit standing (FailedAt() tells where).
    void AfterCommit();

    // Sends the statements and reads every answer: one round trip (two when a
    // statement failed inside a transaction: its savepoint is rolled back to).
    void Run();

    // The rows of statement i (an empty result for a statement without rows).
    Dynaset& Result(int i);
    std::unique_ptr<Dynaset> TakeResult(int i);
    long RowsAffected(int i) const;
    bool Ran(int i) const;
    // Index of the failed statement, or -1.
    int FailedAt() const { return failedAt_; }

private:
    class Round; // one round trip: the messages sent and their answers read
    struct Item {
        QString text; // as sent, or the prepared statement's text
        QByteArray utf8; // the text as sent, when made ahead (a prepared statement's)
        QString name; // prepared statement name, empty for a plain one
        QList<QVariant> params;
        std::unique_ptr<Dynaset> rows;
        long affected = 0;
        bool ran = false;
        bool savepoint = false;
        bool unnamed = false; // a name bound to another text: sent unnamed
        bool secret = false;  // its values are shown nowhere
        bool alone = false;   // undone alone in a batch that stands whole
        bool partStart = false; // begins a part of its own there
        bool release = false;   // the prepared statement `name` let go of
        bool unsent = false;    // a release of a statement the session does not hold
    };
    Database& db_;
    std::vector<Item> items_;
    int failedAt_ = -1;
    bool begin_ = false;
    bool commit_ = false;
    bool whole_ = false;
    int afterCommit_ = -1; // index of the first statement behind the COMMIT
};

// One prepared statement alone: its rows.
std::unique_ptr<Dynaset> CreatePreparedDynaset(Database& db, const QString& name, const QString& sql,
                                               const QList<QVariant>& params);

} // namespace oradb
