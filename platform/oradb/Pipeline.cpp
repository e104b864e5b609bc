#include "platform/oradb/Pipeline.h"

#include "platform/oradb/FaultHook.h"
#include "platform/oradb/SqlText.h"
#include "platform/oradb/WaitHook.h"

#include <libpq-fe.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <map>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace oradb {

namespace {

// The statements the interface sends around the caller's, prepared once per
// session like the caller's own (parsed anew at every use they cost the server
// several times what they do); behind a transaction pooler, which lends the
// session to another desk between two transactions, they go by their text.
struct InternalStatement {
    const char* name;
    const char* text;
};
constexpr InternalStatement kBegin{"oradb_begin", "BEGIN"};
constexpr InternalStatement kMark{"oradb_mark", "SAVEPOINT oradb_stmt"};
constexpr InternalStatement kUnmark{"oradb_unmark", "RELEASE SAVEPOINT oradb_stmt"};
constexpr InternalStatement kCommit{"oradb_commit", "COMMIT"};
// The transaction's settings and id (Database::transactionSetup), the two
// time-outs as values ($1 the lock's, $2 the idle transaction's), so that one
// text serves whatever bounds are in force.
constexpr InternalStatement kSetup{
    "oradb_setup",
    "SELECT CASE WHEN pg_is_in_recovery() THEN NULL ELSE pg_current_xact_id()::text END, "
    "set_config('lock_timeout', CASE current_setting('lock_timeout') WHEN '0' THEN $1 "
    "ELSE current_setting('lock_timeout') END, true), "
    "set_config('idle_in_transaction_session_timeout', CASE current_setting('idle_in_transaction_session_timeout') "
    "WHEN '0' THEN $2 ELSE current_setting('idle_in_transaction_session_timeout') END, true)"};

// The server ended the session (an administrator, a shutdown, its idle bound).
bool sessionEnded(const PGresult* r) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    return state && (std::strncmp(state, "57P0", 4) == 0 || std::strcmp(state, "25P03") == 0);
}

bool isError(ExecStatusType st) {
    return st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR;
}

QByteArray valueText(const QVariant& v, bool* isNull) {
    *isNull = !v.isValid() || v.isNull();
    if (*isNull) return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QStringList: {
        // A text array ("$1::text[]"), every element quoted, its quotes and
        // backslashes escaped; the runs between them copied whole (an array
        // may hold tens of thousands of keys).
        const QStringList elements = v.toStringList();
        QByteArray a;
        a.reserve(2 + elements.size() * 16);
        a += '{';
        for (const QString& e : elements) {
            if (a.size() > 1) a += ',';
            a += '"';
            // Made sendable as a quoted value is: a NUL would end the value.
            const QByteArray u = sqltext::sendableText(e).toUtf8();
            qsizetype from = 0;
            for (qsizetype i = 0; i < u.size(); ++i) {
                if (u[i] != '"' && u[i] != '\\') continue;
                a.append(u.constData() + from, i - from);
                a += '\\';
                from = i;
            }
            a.append(u.constData() + from, u.size() - from);
            a += '"';
        }
        return a + '}';
    }
    default: {
        // An empty text is NULL, as in a statement's literals; the text is
        // made sendable as a quoted value is.
        const QByteArray t = sqltext::sendableText(v.toString()).toUtf8();
        *isNull = t.isEmpty();
        return t;
    }
    }
}

// Holds the messages of one round trip back on a TCP connection until all of
// them are written, so the server gets them as one request. The client
// library flushes at every sync (one per statement outside a transaction);
// sent as they come, the first statements reach the server alone and it
// answers them before the rest arrive: one round trip here, several there.
// A local socket has no network between the two: nothing to hold.
class Cork {
public:
    explicit Cork(pg_conn* c) : socket_(PQsocket(c)) {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (socket_ < 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0
            || (a.ss_family != AF_INET && a.ss_family != AF_INET6))
            return;
        const int one = 1;
        on_ = ::setsockopt(socket_, IPPROTO_TCP, TCP_CORK, &one, sizeof one) == 0;
    }
    ~Cork() { release(); }
    Cork(const Cork&) = delete;
    Cork& operator=(const Cork&) = delete;
    // Sends what is held (before the answers are awaited).
    void release() {
        if (!on_) return;
        const int zero = 0;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_CORK, &zero, sizeof zero);
        on_ = false;
    }

private:
    int socket_;
    bool on_ = false;
};

} // namespace

int Batch::Add(const QString& sql) {
    Item it;
    it.text = sqltext::stripTerminator(db_.serverText(sql));
    items_.push_back(std::move(it));
    return Count() - 1;
}

int Batch::Add(const QString& sql, const QList<QVariant>& params) {
    const int at = Add(sql);
    items_[static_cast<size_t>(at)].params = params;
    return at;
}

int Batch::AddSecret(const QString& sql, const QList<QVariant>& params) {
    const int at = Add(sql, params);
    items_[static_cast<size_t>(at)].secret = true;
    return at;
}

int Batch::AddPrepared(const QString& name, const QString& sql, const QList<QVariant>& params) {
    Item it;
    it.name = name;
    const Database::PreparedText& text = db_.preparedText(name, sql);
    it.text = text.text;
    it.utf8 = text.utf8;
    it.params = params;
    items_.push_back(std::move(it));
    return Count() - 1;
}

int Batch::AddSavepoint(const QString& name) {
    bool plain = !name.isEmpty() && !name.at(0).isDigit() && name != QLatin1String("oradb_stmt");
    for (const QChar c : name)
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
    if (!plain) throw Error(ErrBadParameter, QStringLiteral("invalid savepoint name: %1").arg(name));
    Item it;
    it.text = QStringLiteral("SAVEPOINT ") + name;
    it.savepoint = true;
    items_.push_back(std::move(it));
    return Count() - 1;
}

int Batch::AddRelease(const QString& name) {
    bool plain = !name.isEmpty() && !name.at(0).isDigit();
    for (const QChar c : name)
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
    if (!plain) throw Error(ErrBadParameter, QStringLiteral("invalid prepared statement name: %1").arg(name));
    Item it;
    it.name = name;
    it.text = QStringLiteral("DEALLOCATE ") + name;
    it.release = true;
    items_.push_back(std::move(it));
    return Count() - 1;
}

void Batch::Begin() {
    begin_ = true;
}
void Batch::Commit() {
    commit_ = true;
}
void Batch::AfterCommit() {
    commit_ = true;
    afterCommit_ = Count();
}

// One round trip of a batch: its messages as they go out, then their answers
// read back in the order sent.
class Batch::Round {
public:
    // What one message of the pipeline was, so its answer finds its place.
    enum class Sent { Begin, Setup, Internal, Prepare, Statement, Commit };
    struct Entry {
        Sent kind;
        int item = -1;
        const char* internal = nullptr; // the name of a statement of the interface's own, being prepared
    };
    // What the answers said.
    struct Answers {
        PGresult* error = nullptr; // the first failure
        Sent errorKind = Sent::Internal;
        bool begun = false, committed = false, rolledBack = false;
        // The server's first word in this round trip was that it ended the
        // session: it ran none of the messages (the answers come in order,
        // each before the next message runs), the COMMIT neither.
        bool endedFirst = false;
        // A statement name met as a server session of another desk would
        // hold it (a pooler the connection string does not name).
        bool poolerMet = false;
    };

    Round(Batch& batch, pg_conn* c, bool inTrans) : b_(batch), db_(batch.db_), c_(c), inTrans_(inTrans) {}
    bool inTrans() const { return inTrans_; }
    bool sendOk() const { return sendOk_; }

    // A statement of the interface's own.
    void internal(const InternalStatement& st, Sent kind);
    // The transaction's settings and id, behind its BEGIN.
    void setup();
    // The batch's statements [from, to): `inside` the transaction each gets
    // its savepoint (one for them all in a batch that stands whole, set
    // again behind them unless `commitFollows`), outside one each stands
    // alone in its sync.
    void sendStatements(int from, int to, bool inside, bool commitFollows = false);
    // The last sync: every round trip ends with one, a transaction's always.
    void closeSyncs();
    // Writes out what the client library still holds.
    void flush();
    Answers readAnswers();

private:
    void counted(Sent kind, const char* sql);
    void plain(const char* sql, Sent kind, int item = -1);
    void prepareOnce(const QString& key, const char* name, const char* text, int params,
                     const Entry& prepare);
    void sendPrepared(const Item& it, const QByteArray& text, int i);
    void sendWithValues(const Item& it, const QByteArray& text, int i);
    void sync();
    // The statement savepoint moved up behind what was sent so far.
    void moveMark();
    void takeAnswer(PGresult* r, const Entry& e, Answers& a);
    // The prepared statement a message named ("" none).
    QString nameOf(const Entry& e) const;
    // Whether a failure of `e` with `state` shows a pooler between.
    bool poolerMet(const Entry& e, const char* state) const;

    Batch& b_;
    Database& db_;
    pg_conn* c_;
    const bool inTrans_;
    std::vector<Entry> sent_;
    QElapsedTimer out_; // since the request's last bytes went out
    int syncs_ = 0;
    bool sendOk_ = true;
    QSet<QString> preparing_; // names prepared in this round trip
};

// The test-only faults count what a plain call would send: BEGIN, each
// statement and COMMIT, not the savepoints around the statements.
void Batch::Round::counted(Sent kind, const char* sql) {
    if (kind == Sent::Commit)
        faults::beforeCommit(c_);
    else if (kind != Sent::Internal && kind != Sent::Setup)
        faults::beforeStatement(c_, sql);
}

void Batch::Round::plain(const char* sql, Sent kind, int item) {
    if (sendOk_) counted(kind, sql);
    if (sendOk_ && PQsendQueryParams(c_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
        sent_.push_back({kind, item});
    else
        sendOk_ = false;
}

// Prepares `name` unless the session or this round trip has already;
// `prepare` is what the answer records.
void Batch::Round::prepareOnce(const QString& key, const char* name, const char* text, int params,
                               const Entry& prepare) {
    if (!sendOk_ || db_.prepared_.contains(key) || preparing_.contains(key)) return;
    preparing_.insert(key);
    if (PQsendPrepare(c_, name, text, params, nullptr))
        sent_.push_back(prepare);
    else
        sendOk_ = false;
}

namespace {

// The name of a statement of the interface's own as the session's prepared
// names are kept, made once.
const QString& keyOf(const InternalStatement& st) {
    static const std::map<const char*, QString> keys = [] {
        std::map<const char*, QString> k;
        for (const InternalStatement* s : {&kBegin, &kMark, &kUnmark, &kCommit, &kSetup})
            k.emplace(s->name, QString::fromLatin1(s->name));
        return k;
    }();
    return keys.at(st.name);
}

} // namespace

void Batch::Round::internal(const InternalStatement& st, Sent kind) {
    if (kind == Sent::Commit) db_.commitSent_ = true;
    if (db_.pooled_) {
        plain(st.text, kind);
        return;
    }
    if (sendOk_) counted(kind, st.text);
    prepareOnce(keyOf(st), st.name, st.text, 0, {Sent::Prepare, -1, st.name});
    if (sendOk_ && PQsendQueryPrepared(c_, st.name, 0, nullptr, nullptr, nullptr, 0))
        sent_.push_back({kind, -1, st.name});
    else
        sendOk_ = false;
}

void Batch::Round::setup() {
    if (db_.pooled_) {
        const QByteArray text = Database::transactionSetup();
        plain(text.constData(), Sent::Setup);
        return;
    }
    const Bounds& b = bounds();
    const QByteArray lock = QByteArray::number(b.lockTimeoutMs) + "ms";
    const QByteArray idle = QByteArray::number(b.idleInTransactionMs) + "ms";
    const char* const values[] = {lock.constData(), idle.constData()};
    prepareOnce(keyOf(kSetup), kSetup.name, kSetup.text, 2, {Sent::Prepare, -1, kSetup.name});
    if (sendOk_ && PQsendQueryPrepared(c_, kSetup.name, 2, values, nullptr, nullptr, 0))
        sent_.push_back({Sent::Setup, -1, kSetup.name});
    else
        sendOk_ = false;
}

void Batch::Round::sync() {
    if (sendOk_ && PQpipelineSync(c_))
        ++syncs_;
    else
        sendOk_ = false;
}

void Batch::Round::closeSyncs() {
    if (syncs_ == 0 || inTrans_) sync();
}

void Batch::Round::flush() {
    if (sendOk_ && PQflush(c_) != 0) sendOk_ = false;
    out_.start();
}

namespace {

// A statement's values as the client library takes them: the texts, and
// their pointers (null for NULL).
struct ParamValues {
    explicit ParamValues(const QList<QVariant>& params) : values(params.size()), ptrs(params.size()) {
        for (size_t p = 0; p < values.size(); ++p) {
            bool null = false;
            values[p] = valueText(params[static_cast<qsizetype>(p)], &null);
            ptrs[p] = null ? nullptr : values[p].constData();
        }
    }
    int count() const { return static_cast<int>(ptrs.size()); }
    std::vector<QByteArray> values;
    std::vector<const char*> ptrs;
};

} // namespace

void Batch::Round::sendPrepared(const Item& it, const QByteArray& text, int i) {
    // Behind a pooler the next transaction may run in another server session,
    // which does not know the name; a name bound to another text goes unnamed.
    if (db_.pooled_ || it.unnamed) {
        sendWithValues(it, text, i);
        return;
    }
    const QByteArray name = it.name.toUtf8();
    const ParamValues v(it.params);
    prepareOnce(it.name, name.constData(), text.constData(), v.count(), {Sent::Prepare, i});
    if (sendOk_) counted(Sent::Statement, text.constData());
    if (sendOk_ && PQsendQueryPrepared(c_, name.constData(), v.count(), v.ptrs.data(), nullptr, nullptr, 0))
        sent_.push_back({Sent::Statement, i});
    else
        sendOk_ = false;
}

// An unnamed statement with values, which the session does not keep.
void Batch::Round::sendWithValues(const Item& it, const QByteArray& text, int i) {
    const ParamValues v(it.params);
    if (sendOk_) counted(Sent::Statement, text.constData());
    if (sendOk_ && PQsendQueryParams(c_, text.constData(), v.count(), nullptr, v.ptrs.data(), nullptr, nullptr, 0))
        sent_.push_back({Sent::Statement, i});
    else
        sendOk_ = false;
}

void Batch::Round::moveMark() {
    internal(kUnmark, Sent::Internal);
    internal(kMark, Sent::Internal);
}

void Batch::Round::sendStatements(int from, int to, bool inside, bool commitFollows) {
    bool unmarked = false; // statements of a whole batch sent since the savepoint was set
    for (int i = from; i < to && sendOk_; ++i) {
        const Item& it = b_.items_[i];
        const QByteArray text = it.utf8.isNull() ? it.text.toUtf8() : it.utf8;
        if (it.savepoint) {
            // Set between the statement savepoints, so the release before the
            // next statement leaves it in place.
            if (inside) {
                internal(kUnmark, Sent::Internal);
                plain(text.constData(), Sent::Statement, i);
                internal(kMark, Sent::Internal);
                unmarked = false;
            }
            continue;
        }
        if (it.unsent) continue;
        const bool shared = inside && b_.whole_ && !it.alone;
        if (inside && (!shared || it.partStart) && unmarked) moveMark(); // what went before it stands
        if (it.release)
            plain(text.constData(), Sent::Statement, i);
        else if (!it.name.isEmpty())
            sendPrepared(it, text, i);
        else if (!it.params.isEmpty())
            sendWithValues(it, text, i);
        else
            plain(text.constData(), Sent::Statement, i);
        if (shared) {
            unmarked = true;
        } else if (inside) {
            moveMark();
            unmarked = false;
        } else if (!inTrans_) {
            sync(); // outside a transaction every statement stands alone
        } // behind the COMMIT: in its sync, so a refused commit runs none of them
    }
    // A later statement's failure must not undo the whole batch's.
    if (unmarked && !commitFollows && sendOk_) moveMark();
}

// The answer of a message that succeeded, recorded where it belongs.
void Batch::Round::takeAnswer(PGresult* r, const Entry& e, Answers& a) {
    switch (e.kind) {
    case Sent::Begin:
        a.begun = true;
        break;
    case Sent::Setup:
        if (PQntuples(r) == 1) db_.xid_ = QString::fromLatin1(PQgetvalue(r, 0, 0));
        break;
    case Sent::Prepare:
        db_.prepared_.insert(e.internal ? QString::fromLatin1(e.internal) : b_.items_[e.item].name);
        break;
    case Sent::Statement: {
        Item& it = b_.items_[e.item];
        it.affected = std::atol(PQcmdTuples(r));
        it.ran = true;
        it.rows.reset(new Dynaset(r));
        r = nullptr;
        break;
    }
    case Sent::Commit:
        a.committed = true;
        a.rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        break;
    case Sent::Internal:
        break;
    }
    if (r) PQclear(r);
}

QString Batch::Round::nameOf(const Entry& e) const {
    return e.internal ? QString::fromLatin1(e.internal) : e.item >= 0 ? b_.items_[e.item].name : QString();
}

// A statement the session prepared that its server session does not hold, or
// a name it never prepared that the server session holds already: the
// server session is not the one the statements before met. Only a pooler
// lends a desk's connection another server session (between two
// transactions), and this one was not named in the connection string.
bool Batch::Round::poolerMet(const Entry& e, const char* state) const {
    if (!state) return false;
    const QString name = nameOf(e);
    if (std::strcmp(state, "26000") == 0) return !name.isEmpty() && db_.prepared_.contains(name);
    return std::strcmp(state, "42P05") == 0 && e.kind == Sent::Prepare;
}

// The answers come in the order sent: each message's result and a null
// after it, a marker for every sync; a message behind a failure in the same
// sync comes back aborted.
Batch::Round::Answers Batch::Round::readAnswers() {
    Answers a;
    size_t at = 0;
    bool got = false;
    int seen = 0, nulls = 0;
    AnswerWait wait(c_);
    if (sendOk_) wait.untilFirstBytes(); // the request went out whole: an answer comes
    db_.lastAnswer_.firstBytesUs = out_.nsecsElapsed() / 1000;
    while (seen < syncs_) {
        wait.untilReady();
        PGresult* r = PQgetResult(c_);
        if (!r) {
            if (got) {
                ++at;
                got = false;
                nulls = 0;
            } else if (++nulls > 1 || PQstatus(c_) != CONNECTION_OK) {
                break;
            }
            continue;
        }
        nulls = 0;
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            ++seen;
            PQclear(r);
            continue;
        }
        if (got || at >= sent_.size() || st == PGRES_PIPELINE_ABORTED) {
            got = true;
            PQclear(r);
            continue;
        }
        got = true;
        const Entry& e = sent_[at];
        if (at == 0 && isError(st)) a.endedFirst = sessionEnded(r);
        if (isError(st)) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            a.poolerMet = a.poolerMet || poolerMet(e, state);
            // The session no longer holds a statement it prepared: it is
            // prepared again at its next use.
            if (state && std::strcmp(state, "26000") == 0) db_.prepared_.remove(nameOf(e));
            if (!a.error) {
                a.error = r;
                a.errorKind = e.kind;
                b_.failedAt_ = e.item;
            } else {
                PQclear(r);
            }
            continue;
        }
        takeAnswer(r, e, a);
    }
    while (PGresult* rest = PQgetResult(c_)) // nothing should be left; never leave the pipeline busy
        PQclear(rest);
    db_.lastAnswer_.wholeUs = out_.nsecsElapsed() / 1000;
    db_.noteArrival(wait);
    return a;
}

void Batch::Run() {
    failedAt_ = -1;
    db_.lastErr_.clear();
    if (!db_.IsConnected()) db_.fail(nullptr, true);
    db_.requireStandardStrings();
    int unsent = 0;
    for (const Item& it : items_) { // a name let go of and used in one round trip: neither would be sure
        if (!it.release) continue;
        for (const Item& other : items_)
            if (!other.release && other.name == it.name)
                throw Error(ErrBadParameter, QStringLiteral("prepared statement let go of and used in one batch: %1")
                                                 .arg(it.name));
    }
    for (Item& it : items_) { // each name with the text it is bound to, or unnamed
        it.unnamed = !it.name.isEmpty() && !it.release && !db_.nameFits(it.name, it.text);
        it.unsent = it.release && (db_.pooled_ || !db_.prepared_.contains(it.name));
        unsent += it.unsent ? 1 : 0;
    }
    if (commit_ && db_.transLost_) {
        db_.transLost_ = false;
        db_.fail(nullptr, true);
    }
    pg_conn* c = db_.conn_;
    if (!PQenterPipelineMode(c)) db_.fail(nullptr, false);
    Cork cork(c);

    const bool begin = begin_ && !db_.inTrans_;
    const bool wasInTrans = db_.inTrans_;
    Round round(*this, c, db_.inTrans_ || begin);
    if (begin) {
        db_.transLost_ = false;
        db_.doubt_ = InDoubt();
        db_.txnOnWire_ = true;
        db_.commitSent_ = false;
        db_.xid_.clear();
        round.internal(kBegin, Round::Sent::Begin);
        round.setup();
        round.internal(kMark, Round::Sent::Internal);
    }
    // The COMMIT goes out at once: the statements behind it wait for nothing.
    const int afterAt = afterCommit_ >= 0 ? afterCommit_ : Count();
    const bool commit = commit_ && round.inTrans();
    round.sendStatements(0, afterAt, round.inTrans(), commit);
    if (commit) {
        round.internal(kCommit, Round::Sent::Commit);
        if (afterAt < Count()) round.flush();
    }
    round.sendStatements(afterAt, Count(), false);
    round.closeSyncs();
    const bool lose = faults::nextRoundTrip();
    round.flush();
    cork.release();
    if (lose && round.sendOk()) faults::answersLost(c);
    Database::Traffic& sent = db_.traffic_;
    ++sent.roundTrips;
    sent.statements += Count() - unsent + (begin ? 1 : 0) + (commit ? 1 : 0);
    sent.begins += begin ? 1 : 0;
    sent.commits += commit ? 1 : 0;
    if (Database::watching()) // the texts with their values are made only for a watch
        for (const Item& it : items_)
            if (!it.savepoint && !it.unsent)
                Database::watched(it.secret ? it.text : sqltext::withValues(it.text, it.params));

    const Round::Answers a = round.readAnswers();
    if (a.poolerMet) db_.poolerFound();
    // A statement let go of, or one the session did not hold: its name is free.
    for (const Item& it : items_)
        if (it.release && (it.ran || it.unsent)) db_.forgetPrepared(it.name);
    // A connection that cannot leave pipeline mode holds answers nobody read
    // or lost its place among them: no statement sent on it could be trusted.
    // It counts as lost, and the worker is asked to reconnect.
    if (!PQexitPipelineMode(c)) db_.dropConnection();
    // A send that failed, or an answer of the client library's own: the
    // connection closed under the round trip (Database::dropIfClosed).
    if (!round.sendOk())
        db_.dropIfClosed(nullptr);
    else if (a.error)
        db_.dropIfClosed(a.error);

    if (a.begun) {
        db_.inTrans_ = true;
        db_.transLost_ = false;
    }
    if (a.committed && !a.error) db_.txnOnWire_ = db_.commitSent_ = false;
    if (a.endedFirst) db_.commitSent_ = false;
    if (a.committed && !a.rolledBack) noteCommitted();
    // What the server holds decides, not what was sent: a COMMIT refused
    // with the transaction still open (a statement name the session does not
    // know, say) leaves it to be rolled back.
    if (db_.IsConnected() && round.sendOk()) {
        db_.inTrans_ = db_.serverInTransaction();
        // Ended in view (committed, or a refused COMMIT): nothing of it is in doubt.
        if (!db_.inTrans_) db_.txnOnWire_ = db_.commitSent_ = false;
    } else if (a.committed || a.errorKind == Round::Sent::Commit) {
        db_.inTrans_ = false;
    }
    if (db_.inTrans_ && !wasInTrans) db_.began();
    if (a.committed && failedAt_ < 0 && (!db_.IsConnected() || !round.sendOk())) {
        for (int i = afterAt; i < Count() && failedAt_ < 0; ++i) // lost behind the commit
            if (!items_[i].ran) failedAt_ = i;
    }
    if (a.error) {
        if (db_.inTrans_ && db_.IsConnected()) db_.undoStatement();
        db_.fail(a.error, false);
    }
    if (!db_.IsConnected() || !round.sendOk()) db_.fail(nullptr, false);
    if (a.committed && faults::commitAnswerLost(c)) {
        db_.txnOnWire_ = db_.commitSent_ = true; // as far as this side knows: the answer never came
        db_.fail(nullptr, false);
    }
    if (a.rolledBack) {
        db_.lastErr_ = QStringLiteral("ORA-02091: transaction rolled back");
        throw Error(2091, db_.lastErr_);
    }
}

Dynaset& Batch::Result(int i) {
    Item& it = items_.at(static_cast<size_t>(i));
    if (!it.rows) it.rows.reset(new Dynaset(PQmakeEmptyPGresult(db_.conn_, PGRES_TUPLES_OK)));
    return *it.rows;
}

std::unique_ptr<Dynaset> Batch::TakeResult(int i) {
    Result(i);
    return std::move(items_.at(static_cast<size_t>(i)).rows);
}

long Batch::RowsAffected(int i) const {
    return items_.at(static_cast<size_t>(i)).affected;
}
bool Batch::Ran(int i) const {
    return items_.at(static_cast<size_t>(i)).ran;
}

std::unique_ptr<Dynaset> CreatePreparedDynaset(Database& db, const QString& name, const QString& sql,
                                               const QList<QVariant>& params) {
    Batch b(db);
    b.AddPrepared(name, sql, params);
    b.Run();
    return b.TakeResult(0);
}

} // namespace oradb
