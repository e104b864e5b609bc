#pragma once
// The database interface: a session with one transaction level, a database
// object that runs statements, procedure-call blocks and queries, named
// parameters for output binds, and fully fetched dynasets.
//
// On the server side this is PostgreSQL reached through libpq; the object
// makes it behave the way the program expects of its server:
//  - inside an open transaction every statement runs under a savepoint, so a
//    failed statement undoes only itself and the transaction goes on;
//  - a COMMIT the server answers with ROLLBACK, or refuses, is an error;
//  - an empty literal '' is sent as NULL;
//  - "Begin P(args); end;" runs as CALL P(args), output binds read the
//    procedure's INOUT values;
//  - failures leave "ORA-NNNNN: ..." in LastServerErrText(), reset before
//    every call;
//  - result field names come upper case, with the type codes below;
//  - every transaction carries its own lock time-out and the bound on its
//    idle time, and learns its id with its BEGIN (no round trip of its own):
//    after a lost connection the program asks a new session whether it
//    committed (InDoubt);
//  - no wait is without end: the connection opens within a time-out, keeps
//    TCP keep-alives and a user time-out on both sides, and a long wait for
//    an answer is put to the wait hook (platform/oradb/WaitHook.h);
//  - behind a connection pooler in transaction mode (the connection string's
//    "pooler=transaction") nothing is kept in a server session between
//    transactions: every statement is sent unnamed.

#include "platform/oradb/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QVariant>
#include <memory>
#include <utility>

struct pg_conn;
struct pg_result;

namespace oradb {

class AnswerWait;

// Field type codes of a dynaset.
enum FieldType : int {
    TypeOther = 1,
    TypeInteger = 3,  // 16-bit integers
    TypeLong = 4,     // 32-bit integers
    TypeDouble = 7,   // numeric, floating point, 64-bit integers (counts, sums)
    TypeDate = 8,     // date, time, timestamp: the cell stays empty
    TypeText = 10,    // char, varchar, text, name
    TypeBoolean = 11,
    TypeLongRaw = 24, // bytea
};

// io types of a parameter.
enum ParamIo : int { ParamInput = 1, ParamOutput = 2, ParamInputOutput = 3 };
// Server type of a parameter.
enum ServerType : int { ServerVarchar2 = 1, ServerNumber = 2 };

class Parameter {
public:
    QString Name;
    QVariant Value;
    int IOType = ParamInput;
    int ServerType = ServerVarchar2;
};

// Named bind variables, referred to in a block as ":" and the name.
class ParameterList {
public:
    void Add(const QString& name, const QVariant& initial, int ioType);
    void Remove(const QString& name);
    Parameter& Item(const QString& name); // throws ErrBadParameter
    Parameter* find(const QString& name);
    int Count() const { return static_cast<int>(items_.size()); }

private:
    QList<Parameter> items_;
};

class Dynaset;

class Field {
public:
    QString Name() const;
    int Type() const;
    // Declared size: varchar(n) and char(n) give n, numeric(p,s) gives p,
    // unlimited text gives 0, other types their storage size.
    int Size() const;
    // Value of the current row: null QVariant for a null cell; QString for text,
    // qlonglong for integers, double for other numbers, QString for the rest.
    QVariant Value() const;
    bool IsNull() const;
    QString Text() const;       // the value as the server sent it ("" for null)
    QByteArray Bytes() const;   // raw bytes (bytea decoded)
    // The value's text as the server sent it (UTF-8), without a copy: valid
    // while the rows are kept; empty for null.
    QByteArrayView View() const;

private:
    friend class Dynaset;
    Field(const Dynaset* d, int col) : d_(d), col_(col) {}
    const Dynaset* d_;
    int col_;
};

class Dynaset {
public:
    ~Dynaset();
    Dynaset(const Dynaset&) = delete;
    Dynaset& operator=(const Dynaset&) = delete;

    long RecordCount() const;
    int FieldCount() const; // Fields.Count
    Field Fields(int index) const;           // throws ErrNoSuchField
    Field Fields(const QString& name) const; // case-insensitive; throws ErrNoSuchField
    int FieldIndex(const QString& name) const; // or -1

    void MoveFirst() { row_ = 0; }
    void MoveNext() { if (row_ < RecordCount()) ++row_; }
    bool IsEOF() const { return row_ >= RecordCount(); }
    long Row() const { return row_; }
    void Close();

    // Copies up to `count` bytes from `offset` of a long binary field of the
    // current row into buffer; returns the number of bytes read.
    long GetChunkByte(QByteArray& buffer, int field, long offset, long count) const;

    // The bytes its rows took as the server sent them: each value with its
    // length, each row with its header.
    qint64 WireBytes() const;

private:
    friend class Database;
    friend class Batch;
    friend class Field;
    explicit Dynaset(pg_result* r);
    pg_result* res_ = nullptr;
    long row_ = 0;
    QList<QString> names_;
    QList<int> types_;
    QList<unsigned> oids_;
    QList<int> sizes_;
    // The last long binary value decoded, so chunked reads decode it once.
    mutable long chunkRow_ = -1;
    mutable int chunkCol_ = -1;
    mutable QByteArray chunk_;
};

// A transaction whose end the program did not see: the connection was lost
// while it was open or being committed. `xid` is its id as the server gave it
// with the BEGIN ("" when that answer never came); `commitSent` tells whether
// its COMMIT may have reached the server (without it, it cannot have
// committed).
struct InDoubt {
    bool lost = false;
    QString xid;
    bool commitSent = false;
};

// Transactions this process saw committed (on any database object): a
// count that only grows.
long committedTransactions();
// Counts one (the database objects call it when a COMMIT went through).
void noteCommitted();

// While set, the text of every statement of the callers' that a database
// object of this process sends is appended to `texts`: a statement with
// values with its values quoted in place of $1, $2, ... (a secret one as
// written), a procedure block as the call it runs as. Not the BEGINs,
// COMMITs, ROLLBACKs and savepoints around them. What tests and benchmarks
// read of what went, beside the count (Database::traffic). Null stops it.
void watchStatements(QStringList* texts);

// The connection string without the program's own pair "pooler=...", and
// whether that pair named a transaction pooler.
QString withoutPoolerSetting(const QString& dsn, bool* pooled);

class Database {
public:
    // Opens a connection. `name` is a libpq service name or a connection string
    // (key=value pairs or a postgresql:// URI); an empty name leaves everything
    // to the PG* environment variables. `connect` is "user/password". The
    // bounds() give the connect time-out, the keep-alives and the user
    // time-out, unless the connection string sets them. The pair
    // "pooler=transaction" (a URI's query parameter too) is the program's
    // own: it is taken out before the client library sees the string. With
    // it, a string naming several hosts has them tried by the program, one
    // after the other (PoolerHosts.h).
    static std::unique_ptr<Database> open(const QString& name, const QString& connect, int options = 0);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement or one "Begin P(args); end;" block; returns the rows processed.
    long ExecuteSQL(const QString& sql);
    // The same; used for the block that fills an output bind variable.
    long DbExecuteSQL(const QString& sql) { return ExecuteSQL(sql); }
    std::unique_ptr<Dynaset> CreateDynaset(const QString& sql, int options = 0);
    ParameterList& Parameters() { return params_; }

    QString LastServerErrText() const { return lastErr_; }
    void LastServerErrReset() { lastErr_.clear(); }

    void BeginTrans();
    // Throws when the server refuses or answers ROLLBACK, and when the
    // connection broke while the transaction was open (the server dropped it).
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return inTrans_; }
    // A named savepoint of the open transaction that outlives the statements
    // after it (each of which still undoes only itself when it fails), and
    // the return to it: everything since it is undone, the transaction stays
    // open and the savepoint is gone. `name` is a plain lower-case name.
    // Outside a transaction both do nothing.
    void Savepoint(const QString& name);
    void RollbackToSavepoint(const QString& name);

    bool IsConnected() const;
    int BackendPid() const;
    // Whether the session keeps nothing between transactions: the
    // connection string named a transaction pooler, or one was found between
    // (a statement name the server session did not hold, or held already:
    // the batch that met it fails with ErrPoolerNotNamed). A connection
    // string once found so opens so for the rest of the process.
    bool IsPooled() const { return pooled_; }
    // Whether the connection asks for a server that writes
    // (target_session_attrs read-write or primary, from the connection
    // string, a service file or the environment): a new connection then
    // passes over a server that only reads.
    bool SeeksWritingServer() const;
    // Whether this session only reads (a standby, or default_transaction_read_only
    // in force): asked of the server, outside a transaction.
    bool ReadsOnly();
    // The id of the open transaction, as its BEGIN learnt it ("" none).
    QString TransactionId() const { return xid_; }
    // The transaction lost with the connection, taken out (lost false: none).
    InDoubt TakeInDoubt() { return std::exchange(doubt_, InDoubt()); }
    // The server reads a backslash in a quoted value as itself
    // (standard_conforming_strings on, as the session sets it): the only
    // reading under which the values this interface quotes arrive as written.
    bool standardStrings() const;
    pg_conn* handle() const { return conn_; }

    // The text as it is sent to the server (empty literals, blocks, binds).
    QString serverText(const QString& sql, QStringList* outBinds = nullptr) const;

    // What the session sent since it opened or the reset: the messages that
    // waited for an answer (round trips), and the statements they carried:
    // the caller's, with every BEGIN, COMMIT, ROLLBACK and return to a named
    // savepoint (not the interface's own statement savepoints, nor a
    // transaction's settings). Of those, the BEGINs, COMMITs and ROLLBACKs.
    struct Traffic {
        long roundTrips = 0, statements = 0, begins = 0, commits = 0, rollbacks = 0;
    };
    const Traffic& traffic() const { return traffic_; }
    long RoundTrips() const { return traffic_.roundTrips; }
    long StatementsSent() const { return traffic_.statements; }
    void ResetTraffic() { traffic_ = Traffic(); }

    // How the answer of the last batch (Batch::Run) came, in microseconds
    // from its request's going out: its first bytes (the server's work on it
    // and the line's latency lie before them) and its end (the bytes' way
    // over the line lies between the two).
    struct AnswerTimes {
        qint64 firstBytesUs = 0, wholeUs = 0;
    };
    const AnswerTimes& LastAnswer() const { return lastAnswer_; }
    // The rate the answers of this connection came at over its network, in
    // bytes a second: the faster of the last two answers that showed it
    // (more than a few kilobytes of them came after their first bytes, timed
    // by what the network brought, not by when the program read it); 0 while
    // none has, -1 for a connection without a network between (a local
    // socket).
    qint64 LineBytesPerSecond() const;

    // The open transaction as a number no other transaction of the process
    // had, on any database object; 0 when none is open. A transaction's
    // owner knows it by this number.
    quint64 OpenTransaction() const { return inTrans_ ? serial_ : 0; }

    // A prepared statement's name is bound to the text it was first met
    // with. Met again with another text, the statement is refused (the batch
    // fails, nothing sent) while names are strict, as in developer and CI
    // builds; otherwise it goes unnamed with its own text. Either way the
    // first text never runs in its place.
    void SetStrictNames(bool strict) { strictNames_ = strict; }
    bool StrictNames() const { return strictNames_; }

private:
    friend class Batch;
    Database();
    // Sends one request and reads its answers: the result of its statement
    // `wanted` (0 the first), which the caller clears. A request of the
    // interface's own (not `callers`) is no statement in StatementsSent().
    pg_result* run(const QString& text, bool savepoint, int wanted = 0, bool callers = true);
    // A caller's statement sent, for the watch (watchStatements).
    static void watched(const QString& text);
    // Whether a watch is set (watchStatements).
    static bool watching();
    // A request that found the connection closed: its send failed (no
    // `answer`), or its answer is a failure of the client library's own (no
    // SQLSTATE: the server said nothing, the connection ended under it). The
    // library's status may still say the connection is up (a server stopped
    // the immediate way, or crashed, leaves it so over a local socket until
    // the next send): it is dropped here, and counts as lost from here on,
    // whatever path the request took. A server's refusal leaves it as it is.
    void dropIfClosed(const pg_result* answer);
    // Throws the failure of a request (its answer `r`, none when it was not
    // sent), judged by dropIfClosed; `wasDown` when the connection was lost
    // before it.
    [[noreturn]] void fail(pg_result* r, bool wasDown);
    // The table a failed foreign key refers to, read from the catalog; empty
    // when the error is no foreign key error or the session cannot ask.
    QString referencedTable(const pg_result* r);
    // Opens one connection as the client library makes it (open() without
    // the program's own failover through poolers).
    static std::unique_ptr<Database> openOnce(const QString& name, const QString& connect, int options);
    // The server behind a pooler, asked: what it refuses of what the string
    // wants (target_session_attrs), in the client library's words; "" when
    // it serves.
    QString refusalOfWanted(int wants);
    // One request of the interface's own; `also` (when given) counts it as a
    // statement sent, and in that count besides.
    void simple(const char* sql, long* also = nullptr);
    // BEGIN with the transaction's settings and its id, and the statement
    // savepoint: one request.
    void beginOnWire();
    // The statement that opens every transaction: its lock time-out and idle
    // bound (SET LOCAL) and its id; one row, the id in its first column.
    static QByteArray transactionSetup();
    // Whether the server still holds a transaction of this session open (an
    // aborted one too): a COMMIT that failed is no end of a transaction.
    bool serverInTransaction() const;
    // Throws, sending nothing, when the session no longer reads quoted values
    // as written (a statement turned standard_conforming_strings off).
    void requireStandardStrings();
    // One request as the client library's blocking call sends it (with
    // `params` values for $1, $2, ...: one statement), reading its answer
    // through the wait hook, counted as a round trip; the last result.
    pg_result* exec(const char* sql, int params = 0, const char* const* values = nullptr);
    // The same, its answer not yet judged (dropIfClosed).
    pg_result* answerOf(const char* sql, int params, const char* const* values);
    // Undoes the failed statement of an open transaction to the savepoint set
    // before it (the savepoint stays set for the next).
    void undoStatement();
    // Closes a connection that can no longer be trusted (it could not leave
    // pipeline mode: answers were left unread or lost): it counts as lost
    // from here on, and the server ends its session, undoing an open
    // transaction.
    void dropConnection();

    pg_conn* conn_ = nullptr;
    QString droppedMessage_; // the client library's last words on a dropped connection
    bool inTrans_ = false;
    bool transLost_ = false; // the open transaction went with the connection
    bool pooled_ = false;
    // A transaction is begun, open or being committed on the connection, and
    // whether its COMMIT has gone out; what a lost connection leaves in doubt.
    bool txnOnWire_ = false;
    bool commitSent_ = false;
    QString xid_;
    InDoubt doubt_;
    QString lastErr_;
    ParameterList params_;
    Traffic traffic_;
    AnswerTimes lastAnswer_;
    // The line's rate as answers showed it (LineBytesPerSecond): the last
    // two, and whether the connection crosses a network at all.
    qint64 lineRates_[2] = {0, 0};
    bool overNetwork_ = false;
    // An answer whole: what it showed of the line's rate.
    void noteArrival(const AnswerWait& wait);
    quint64 serial_ = 0; // of the open transaction, or the last one
    // A transaction begun on the wire from here on: its number.
    void began();
    QSet<QString> prepared_;            // names of the prepared statements the session holds
    QHash<QString, QString> nameTexts_; // every prepared statement's name, with its text
    bool strictNames_;
    // Whether the prepared statement `name` may go by its name with `text`:
    // true the first time and for its own text; false for another text (sent
    // unnamed), or Error when names are strict.
    bool nameFits(const QString& name, const QString& text);
    // The text a prepared statement `name` is sent with for `sql` (trimmed,
    // empty literals as NULL), and its UTF-8, made once while the name keeps
    // its text.
    struct PreparedText {
        QString given, text;
        QByteArray utf8;
    };
    const PreparedText& preparedText(const QString& name, const QString& sql);
    QHash<QString, PreparedText> preparedTexts_;
    // The session let go of the prepared statement `name` (or never held
    // it): the name may be bound to another text from here on.
    void forgetPrepared(const QString& name);
    // The connection was lost: what it takes with it.
    void noteLost();
    // A pooler between that the connection string does not name: from here
    // on nothing is kept in a server session, and the failure under way is
    // said as that (ErrPoolerNotNamed).
    void poolerFound();
    QString dsn_;              // as the client library got it
    bool seeksWriter_ = false; // a pooler's: the string wants a server that writes, the program checks
    bool poolerMet_ = false;   // the failure under way is the pooler's
};

// One session per connection; it owns the database object it opened.
class Session {
public:
    Database* OpenDatabase(const QString& name, const QString& connect, int options = 0);
    Database* database() const { return db_.get(); }
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return db_ && db_->InTransaction(); }
    void Close() { db_.reset(); }

private:
    std::unique_ptr<Database> db_;
};

} // namespace oradb
