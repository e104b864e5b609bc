#include "platform/oradb/Database.h"
#include "platform/oradb/FaultHook.h"
#include "platform/oradb/ServerCertificate.h"
#include "platform/oradb/PoolerHosts.h"
#include "platform/oradb/SqlText.h"
#include "platform/oradb/WaitHook.h"

#include <libpq-fe.h>

#include <clocale>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace oradb {

namespace {

constexpr const char* kSavepoint = "oradb_stmt";

// A backslash in a quoted value is an ordinary character only while
// standard_conforming_strings is on, whatever the database or the role sets.
// (A pooler carries DateStyle and standard_conforming_strings over to every
// server connection it lends the session.)
constexpr const char* kSessionSetup =
    "SET DateStyle = 'ISO, YMD'; SET client_min_messages = warning; SET standard_conforming_strings = on";

// The server ends the session of a desk that is gone: its keep-alives and
// user time-out on the desk's flow, and a look now and then, while it works,
// whether the desk is still there. Behind a pooler the server's flow is the
// pooler's, not the desk's: the pooler's own settings count there.
QByteArray serverSideBounds() {
    const Bounds& b = bounds();
    return QByteArray("; SET tcp_keepalives_idle = ") + QByteArray::number(b.keepaliveIdleSeconds) +
           "; SET tcp_keepalives_interval = " + QByteArray::number(b.keepaliveIntervalSeconds) +
           "; SET tcp_keepalives_count = " + QByteArray::number(b.keepaliveCount) +
           "; SET tcp_user_timeout = " + QByteArray::number(b.userTimeoutMs) +
           "; SET client_connection_check_interval = " + QByteArray::number(b.clientCheckMs);
}

void quietNotices(void*, const PGresult*) {}

std::atomic<long> s_committed{0};
// The transactions begun by the process, on any database object.
std::atomic<quint64> s_transactions{0};

#ifdef CONSIGN_STRICT_NAMES
constexpr bool kStrictNames = true;
#else
constexpr bool kStrictNames = false;
#endif

// Type OIDs of the server's built-in types.
enum : unsigned {
    OidBool = 16, OidBytea = 17, OidChar = 18, OidName = 19, OidInt8 = 20, OidInt2 = 21, OidInt4 = 23,
    OidText = 25, OidOid = 26, OidFloat4 = 700, OidFloat8 = 701, OidUnknown = 705, OidMoney = 790,
    OidBpchar = 1042, OidVarchar = 1043, OidDate = 1082, OidTime = 1083, OidTimestamp = 1114,
    OidTimestampTz = 1184, OidInterval = 1186, OidTimeTz = 1266, OidNumeric = 1700,
};

int typeCode(unsigned oid) {
    switch (oid) {
    case OidText: case OidVarchar: case OidBpchar: case OidName: case OidChar: case OidUnknown:
        return TypeText;
    case OidInt2:
        return TypeInteger;
    case OidInt4: case OidOid:
        return TypeLong;
    case OidInt8: case OidNumeric: case OidFloat4: case OidFloat8: case OidMoney:
        return TypeDouble;
    case OidDate: case OidTime: case OidTimestamp: case OidTimestampTz: case OidInterval: case OidTimeTz:
        return TypeDate;
    case OidBool:
        return TypeBoolean;
    case OidBytea:
        return TypeLongRaw;
    default:
        return TypeOther;
    }
}

int declaredSize(const PGresult* r, int c) {
    const unsigned oid = PQftype(r, c);
    const int mod = PQfmod(r, c);
    if (oid == OidVarchar || oid == OidBpchar) return mod >= 4 ? mod - 4 : 0;
    if (oid == OidNumeric) return mod >= 4 ? ((mod - 4) >> 16) & 0xffff : 0;
    if (oid == OidText || oid == OidBytea || oid == OidUnknown) return 0;
    const int size = PQfsize(r, c);
    return size > 0 ? size : 0;
}

QString literalOf(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return QString::number(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return sqltext::quoteLiteral(v.toString());
    }
}

} // namespace

// ---------------------------------------------------------------- parameters

void ParameterList::Add(const QString& name, const QVariant& initial, int ioType) {
    if (Parameter* p = find(name)) {
        p->Value = initial;
        p->IOType = ioType;
        return;
    }
    Parameter p;
    p.Name = name;
    p.Value = initial;
    p.IOType = ioType;
    items_.append(p);
}

void ParameterList::Remove(const QString& name) {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            return;
        }
    throw Error(ErrBadParameter, QStringLiteral("parameter %1 not found").arg(name));
}

Parameter* ParameterList::find(const QString& name) {
    for (Parameter& p : items_)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

Parameter& ParameterList::Item(const QString& name) {
    if (Parameter* p = find(name)) return *p;
    throw Error(ErrBadParameter, QStringLiteral("parameter %1 not found").arg(name));
}

// ---------------------------------------------------------------- dynaset

namespace {

// A field's name in capitals: a name of plain letters, digits and signs (all
// that the program's statements give) without the general case mapping.
QString upperName(const char* name) {
    const qsizetype n = qsizetype(std::strlen(name));
    QString out(n, Qt::Uninitialized);
    QChar* to = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) return QString::fromUtf8(name, n).toUpper();
        to[i] = QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c));
    }
    return out;
}

} // namespace

Dynaset::Dynaset(PGresult* r) : res_(r) {
    const int n = PQnfields(r);
    names_.reserve(n);
    oids_.reserve(n);
    types_.reserve(n);
    sizes_.reserve(n);
    for (int c = 0; c < n; ++c) {
        names_.append(upperName(PQfname(r, c)));
        oids_.append(PQftype(r, c));
        types_.append(typeCode(PQftype(r, c)));
        sizes_.append(declaredSize(r, c));
    }
}

Dynaset::~Dynaset() { Close(); }

void Dynaset::Close() {
    if (res_) PQclear(res_);
    res_ = nullptr;
}

long Dynaset::RecordCount() const { return res_ ? PQntuples(res_) : 0; }
int Dynaset::FieldCount() const { return static_cast<int>(names_.size()); }

int Dynaset::FieldIndex(const QString& name) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

Field Dynaset::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw Error(ErrNoSuchField, QStringLiteral("field %1 not in the result").arg(index));
    return Field(this, index);
}

Field Dynaset::Fields(const QString& name) const {
    const int i = FieldIndex(name);
    if (i < 0) throw Error(ErrNoSuchField, QStringLiteral("field %1 not in the result").arg(name));
    return Field(this, i);
}

long Dynaset::GetChunkByte(QByteArray& buffer, int field, long offset, long count) const {
    const Field f = Fields(field);
    if (chunkRow_ != row_ || chunkCol_ != field) {
        chunk_ = f.Bytes();
        chunkRow_ = row_;
        chunkCol_ = field;
    }
    const QByteArray& all = chunk_;
    if (offset < 0 || offset >= all.size() || count <= 0) {
        buffer.clear();
        return 0;
    }
    buffer = all.mid(offset, count);
    return buffer.size();
}

qint64 Dynaset::WireBytes() const {
    if (!res_) return 0;
    const int rows = PQntuples(res_), fields = PQnfields(res_);
    // A row: its type, length and count of values; a value: its length.
    qint64 bytes = qint64(rows) * (1 + 4 + 2 + 4 * qint64(fields));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < fields; ++c)
            bytes += PQgetlength(res_, r, c);
    return bytes;
}

QString Field::Name() const { return d_->names_[col_]; }
int Field::Type() const { return d_->types_[col_]; }
int Field::Size() const { return d_->sizes_[col_]; }

bool Field::IsNull() const {
    if (!d_->res_ || d_->IsEOF()) throw Error(ErrNoCurrentRow, QStringLiteral("no current row"));
    return PQgetisnull(d_->res_, static_cast<int>(d_->row_), col_);
}

QString Field::Text() const {
    if (IsNull()) return QString();
    return QString::fromUtf8(PQgetvalue(d_->res_, static_cast<int>(d_->row_), col_));
}

QByteArrayView Field::View() const {
    if (IsNull()) return {};
    const int row = static_cast<int>(d_->row_);
    return QByteArrayView(PQgetvalue(d_->res_, row, col_), PQgetlength(d_->res_, row, col_));
}

QByteArray Field::Bytes() const {
    if (IsNull()) return {};
    const char* raw = PQgetvalue(d_->res_, static_cast<int>(d_->row_), col_);
    if (d_->oids_[col_] != OidBytea) return QByteArray(raw);
    size_t len = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &len);
    if (!bytes) return {};
    QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(len));
    PQfreemem(bytes);
    return out;
}

QVariant Field::Value() const {
    if (IsNull()) return QVariant();
    const char* raw = PQgetvalue(d_->res_, static_cast<int>(d_->row_), col_);
    switch (d_->oids_[col_]) {
    case OidInt2: case OidInt4: case OidInt8: case OidOid:
        return QVariant(static_cast<qlonglong>(std::strtoll(raw, nullptr, 10)));
    case OidNumeric: case OidFloat4: case OidFloat8:
        return QVariant(QByteArray(raw).toDouble()); // C-locale parsing whatever the process locale
    case OidBytea:
        return QVariant(Bytes());
    default:
        return QVariant(QString::fromUtf8(raw));
    }
}

// ---------------------------------------------------------------- database

namespace {

// One "key = value" pair of a connection string: where it starts and ends,
// and its key.
struct Pair {
    qsizetype from, to;
    QString key;
};

// The pairs of a key=value connection string (values quoted with '...' and
// backslash escapes, as the client library reads them).
QList<Pair> pairsOf(const QString& s) {
    QList<Pair> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        while (i < n && s[i].isSpace()) ++i;
        if (i >= n) break;
        const qsizetype from = i;
        while (i < n && s[i] != u'=' && !s[i].isSpace()) ++i;
        const QString key = s.mid(from, i - from);
        while (i < n && s[i].isSpace()) ++i;
        if (i < n && s[i] == u'=') ++i;
        while (i < n && s[i].isSpace()) ++i;
        if (i < n && s[i] == u'\'') {
            for (++i; i < n && s[i] != u'\''; ++i)
                if (s[i] == u'\\') ++i;
            ++i;
        } else {
            while (i < n && !s[i].isSpace()) ++i;
        }
        out.append({from, std::min(i, n), key});
    }
    return out;
}

bool namesPooler(QString value) {
    value = value.trimmed();
    if (value.startsWith(u'\'') && value.endsWith(u'\'') && value.size() >= 2) value = value.mid(1, value.size() - 2);
    return value.compare(QLatin1String("transaction"), Qt::CaseInsensitive) == 0;
}

bool isUri(const QString& dsn) {
    return dsn.startsWith(QLatin1String("postgres://")) || dsn.startsWith(QLatin1String("postgresql://"));
}

// The bounds of the connection as the client library takes them; a key the
// connection string sets itself is left to it.
void addBounds(const QString& dsn, std::vector<QByteArray>& keys, std::vector<QByteArray>& values) {
    const Bounds& b = bounds();
    const std::pair<const char*, int> wanted[] = {
        {"connect_timeout", std::max(2, b.connectSeconds)}, {"keepalives", 1},
        {"keepalives_idle", b.keepaliveIdleSeconds},        {"keepalives_interval", b.keepaliveIntervalSeconds},
        {"keepalives_count", b.keepaliveCount},             {"tcp_user_timeout", b.userTimeoutMs},
    };
    const QList<Pair> pairs = isUri(dsn) ? QList<Pair>() : pairsOf(dsn);
    for (const auto& [key, value] : wanted) {
        const QString k = QString::fromLatin1(key);
        const bool given = isUri(dsn) ? dsn.contains(k + QLatin1Char('='))
                                      : std::any_of(pairs.cbegin(), pairs.cend(),
                                                    [&](const Pair& p) { return p.key == k; });
        if (given) continue;
        keys.emplace_back(key);
        values.push_back(QByteArray::number(value));
    }
}

// The client library's connect, its messages (and the system's error texts
// in them) in English whatever the desk's language: the program tells the
// worker the reason of a failed connect from those words, in Chinese.
PGconn* connectInEnglish(const char* const* keys, const char* const* values) {
    const locale_t base = duplocale(LC_GLOBAL_LOCALE);
    const locale_t english = base ? newlocale(LC_MESSAGES_MASK, "C", base) : locale_t(nullptr);
    if (base && !english) freelocale(base);
    const locale_t before = english ? uselocale(english) : locale_t(nullptr);
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (english) {
        uselocale(before);
        freelocale(english);
    }
    return conn;
}

// A connect's outcome: the connection, and the words of its failure ("" when
// it connected): the client library's, with what the program found of a
// server's certificate it refused (ServerCertificate.h).
struct Opened {
    PGconn* conn = nullptr;
    QString failure;
};

Opened openJudged(const char* const* keys, const char* const* values) {
    Opened opened{connectInEnglish(keys, values), {}};
    if (!opened.conn)
        opened.failure = QStringLiteral("out of memory");
    else if (PQstatus(opened.conn) != CONNECTION_OK)
        opened.failure =
            withCertificateFindings(opened.conn, QString::fromUtf8(PQerrorMessage(opened.conn)).trimmed());
    return opened;
}

// Opens the connection; with a wait hook in another thread, while the hook
// keeps the windows painted (the client library's connect blocks, and tries
// one server after the other of a multi-host string, each within its time-out).
Opened connectWaiting(const char* const* keys, const char* const* values) {
    AnswerWait wait(nullptr, WaitFor::Connect);
    if (!wait.active()) return openJudged(keys, values);
    std::mutex m;
    std::condition_variable cv;
    Opened opened;
    bool done = false;
    std::thread opening([&] {
        Opened o = openJudged(keys, values);
        const std::lock_guard<std::mutex> lock(m);
        opened = std::move(o);
        done = true;
        cv.notify_all();
    });
    wait.whileBusy([&](int ms) {
        std::unique_lock<std::mutex> lock(m);
        if (ms < 0)
            cv.wait(lock, [&] { return done; });
        else
            cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; });
        return done;
    });
    opening.join();
    return opened;
}

// Whether the database's encoding holds every character the program sends
// (its client encoding is UTF8): UTF8, or SQL_ASCII, which keeps the bytes
// as they come. Unknown (a pooler that does not say it) counts as holding.
bool holdsEveryCharacter(const char* encoding) {
    return !encoding || std::strcmp(encoding, "UTF8") == 0 || std::strcmp(encoding, "SQL_ASCII") == 0;
}

// A pooler's refusal as its error says it: the first line, without the
// interface's frame ("ORA-03113: ... (FATAL:  query_wait_timeout").
QString poolerWords(const QString& description) {
    const QString line = description.section(u'\n', 0, 0);
    const qsizetype open = line.indexOf(QLatin1String(" ("));
    return (line.startsWith(QLatin1String("ORA-")) && open >= 0 ? line.mid(open + 2) : line).trimmed();
}

// A failed connect's words without the interface's frame around them.
QString connectFailureWords(const QString& description) {
    const QString head = QStringLiteral("ORA-12154: could not connect to the database (");
    if (description.startsWith(head) && description.endsWith(u')'))
        return description.mid(head.size()).chopped(1);
    return description;
}

} // namespace

long committedTransactions() { return s_committed; }

void noteCommitted() { ++s_committed; }

namespace {
QStringList* s_watch = nullptr;
}

void watchStatements(QStringList* texts) { s_watch = texts; }

void Database::watched(const QString& text) {
    if (s_watch) s_watch->append(text);
}

bool Database::watching() { return s_watch != nullptr; }

QString withoutPoolerSetting(const QString& dsn, bool* pooled) {
    *pooled = false;
    if (isUri(dsn)) {
        const qsizetype q = dsn.indexOf(QLatin1Char('?'));
        if (q < 0) return dsn;
        QStringList kept;
        for (const QString& part : dsn.mid(q + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            if (part.section(QLatin1Char('='), 0, 0) == QLatin1String("pooler"))
                *pooled = namesPooler(part.section(QLatin1Char('='), 1));
            else
                kept << part;
        }
        return dsn.left(q) + (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&')));
    }
    QString out = dsn;
    const QList<Pair> pairs = pairsOf(dsn);
    for (qsizetype i = pairs.size() - 1; i >= 0; --i) {
        const Pair& p = pairs[i];
        if (p.key != QLatin1String("pooler")) continue;
        const QString pair = dsn.mid(p.from, p.to - p.from);
        *pooled = *pooled || namesPooler(pair.section(QLatin1Char('='), 1));
        out.remove(p.from, p.to - p.from);
    }
    return out.trimmed();
}

namespace {
// The connection strings behind which a pooler was found that they do not
// name: opened as pooled from then on.
std::mutex s_poolersLock;
QSet<QString> s_poolersFound;

bool poolerFoundBehind(const QString& dsn) {
    const std::lock_guard<std::mutex> lock(s_poolersLock);
    return s_poolersFound.contains(dsn);
}
} // namespace

void Database::poolerFound() {
    pooled_ = true;
    poolerMet_ = true;
    // The names are the server sessions' now, whichever holds them: none is
    // used again.
    prepared_.clear();
    const std::lock_guard<std::mutex> lock(s_poolersLock);
    s_poolersFound.insert(dsn_);
}

std::unique_ptr<Database> Database::openOnce(const QString& name, const QString& connect, int) {
    const int slash = connect.indexOf(QLatin1Char('/'));
    const QString user = slash < 0 ? connect : connect.left(slash);
    const QString pwd = slash < 0 ? QString() : connect.mid(slash + 1);
    bool pooled = false;
    const QString dsn = withoutPoolerSetting(name.trimmed(), &pooled);
    pooled = pooled || poolerFoundBehind(dsn);

    std::vector<QByteArray> keys, values;
    const bool conninfo = dsn.contains(QLatin1Char('=')) || isUri(dsn);
    // Ahead of the connection string, which overrides them.
    addBounds(conninfo ? dsn : QString(), keys, values);
    if (!dsn.isEmpty()) {
        keys.emplace_back("dbname");
        values.push_back(conninfo ? dsn.toUtf8() : ("service=" + dsn).toUtf8());
    }
    if (!user.isEmpty()) { keys.emplace_back("user"); values.push_back(user.toUtf8()); }
    if (!pwd.isEmpty()) { keys.emplace_back("password"); values.push_back(pwd.toUtf8()); }
    keys.emplace_back("client_encoding"); values.emplace_back("UTF8");
    keys.emplace_back("fallback_application_name"); values.emplace_back("consign");
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);

    std::unique_ptr<Database> db(new Database);
    db->pooled_ = pooled;
    db->dsn_ = dsn;
    Opened opened = connectWaiting(k.data(), v.data());
    db->conn_ = opened.conn;
    if (!opened.failure.isEmpty())
        throw Error(ErrConnectFailed,
                    QStringLiteral("ORA-12154: could not connect to the database (%1)").arg(opened.failure));
    // A database that cannot hold the library's text would store some of it
    // and refuse the rest: none is opened.
    const char* encoding = PQparameterStatus(db->conn_, "server_encoding");
    if (!holdsEveryCharacter(encoding))
        throw Error(ErrConnectFailed,
                    QStringLiteral("ORA-12154: could not connect to the database (the database's "
                                   "encoding \"%1\" cannot hold every character: UTF8 is needed)")
                        .arg(QString::fromUtf8(encoding)));
    PQsetNoticeReceiver(db->conn_, quietNotices, nullptr);
    db->overNetwork_ = receivedBytes(PQsocket(db->conn_)) >= 0;
    db->simple(pooled ? QByteArray(kSessionSetup).constData()
                      : (QByteArray(kSessionSetup) + serverSideBounds()).constData());
    if (!db->standardStrings())
        throw Error(ErrConnectFailed,
                    QStringLiteral("ORA-12154: could not connect to the database (the session does not keep "
                                   "standard_conforming_strings on)"));
    return db;
}

// Through poolers on the servers' hosts (PoolerHosts.h): the hosts tried
// one after the other, each with the rest of the list behind it; a pooler
// that cannot reach its server, or a server that does not serve what the
// string wants, passes the desk on to the next. A failure of another kind
// ends the attempts with its own words, after those of the hosts passed.
std::unique_ptr<Database> Database::open(const QString& name, const QString& connect, int options) {
    bool pooled = false;
    const QString dsn = withoutPoolerSetting(name.trimmed(), &pooled);
    if (!pooled) return openOnce(name, connect, options);
    const PoolerHosts hosts(dsn);
    if (!hosts.triedByProgram()) return openOnce(name, connect, options);
    QStringList passed;
    for (int i = 0; i < hosts.count(); ++i) {
        QString refusal;
        try {
            std::unique_ptr<Database> db = openOnce(hosts.from(i), connect, options);
            db->seeksWriter_ = hosts.wants() != PoolerHosts::Wants::Any;
            refusal = db->refusalOfWanted(int(hosts.wants()));
            if (refusal.isEmpty()) return db;
        } catch (const Error& e) {
            const bool onward = i + 1 < hosts.count() && poolerLostItsServer(e.description());
            if (!onward && passed.isEmpty()) throw;
            // A refused connect names its hosts itself; a refused session
            // goes under the host tried.
            const QString words = connectFailureWords(e.description());
            passed << (words != e.description() ? words : hosts.failedAt(i, poolerWords(words)));
            if (!onward) break;
            continue;
        }
        passed << hosts.failedAt(i, refusal);
    }
    throw Error(ErrConnectFailed,
                QStringLiteral("ORA-12154: could not connect to the database (%1)").arg(passed.join(u'\n')));
}

QString Database::refusalOfWanted(int wants) {
    if (PoolerHosts::Wants(wants) == PoolerHosts::Wants::Any) return {};
    const std::unique_ptr<Dynaset> rows =
        CreateDynaset(QStringLiteral("SELECT pg_is_in_recovery(), current_setting('transaction_read_only')"));
    if (PoolerHosts::Wants(wants) == PoolerHosts::Wants::Primary)
        return rows->Fields(0).Text() == QLatin1String("t") ? QStringLiteral("server is in hot standby mode")
                                                             : QString();
    return rows->Fields(1).Text() == QLatin1String("on") ? QStringLiteral("session is read-only") : QString();
}

Database::Database() : strictNames_(kStrictNames) {}

Database::~Database() {
    if (conn_) PQfinish(conn_);
}

bool Database::SeeksWritingServer() const {
    if (seeksWriter_) return true;
    if (!conn_) return false;
    PQconninfoOption* options = PQconninfo(conn_);
    bool writer = false;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "target_session_attrs") == 0 && o->val)
            writer = std::strcmp(o->val, "read-write") == 0 || std::strcmp(o->val, "primary") == 0;
    PQconninfoFree(options);
    return writer;
}

bool Database::ReadsOnly() {
    const std::unique_ptr<Dynaset> rows = CreateDynaset(QStringLiteral("SHOW transaction_read_only"));
    return rows->RecordCount() == 1 && rows->Fields(0).Text() == QLatin1String("on");
}

namespace {
// An answer shows the line's rate once this much of it came after its first
// bytes were seen (some packets' worth), timed from them to its end; or came
// by then, timed from the request (the server's work and the line's latency
// in that time too: no more than the line's rate).
constexpr qint64 kLineShownBytes = 4096;
} // namespace

void Database::noteArrival(const AnswerWait& wait) {
    const AnswerWait::Arrival a = wait.arrival();
    if (a.firstUs < 0) return;
    qint64 rate = 0;
    if (a.bytesAfterFirst >= kLineShownBytes)
        rate = a.bytesAfterFirst * 1000000 / std::max<qint64>(1, a.wholeUs - a.firstUs);
    if (a.bytesBeforeFirst >= kLineShownBytes)
        rate = std::max(rate, a.bytesBeforeFirst * 1000000 / std::max<qint64>(1, a.firstUs));
    if (rate <= 0) return;
    lineRates_[0] = lineRates_[1];
    lineRates_[1] = rate;
}

qint64 Database::LineBytesPerSecond() const {
    if (!overNetwork_) return -1;
    return std::max(lineRates_[0], lineRates_[1]);
}

bool Database::IsConnected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
int Database::BackendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

bool Database::standardStrings() const {
    const char* v = conn_ ? PQparameterStatus(conn_, "standard_conforming_strings") : nullptr;
    return v && std::strcmp(v, "on") == 0;
}

void Database::requireStandardStrings() {
    if (standardStrings()) return;
    lastErr_ =
        QStringLiteral("ORA-20000: standard_conforming_strings is off in this session: nothing was sent");
    throw Error(20000, lastErr_);
}

QString Database::referencedTable(const PGresult* r) {
    if (!r || !IsConnected()) return {};
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (!state || qstrcmp(state, "23503") != 0) return {};
    // A failed statement in a transaction has been undone to its savepoint, so
    // the session can still ask; an aborted transaction cannot.
    const PGTransactionStatusType ts = PQtransactionStatus(conn_);
    if (ts != PQTRANS_IDLE && ts != PQTRANS_INTRANS) return {};
    const char* values[] = {PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME), PQresultErrorField(r, PG_DIAG_TABLE_NAME),
                            PQresultErrorField(r, PG_DIAG_SCHEMA_NAME)};
    if (!values[0] || !values[1] || !values[2]) return {};
    PGresult* q = exec("SELECT p.relname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid"
                       " JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class p ON p.oid = k.confrelid"
                       " WHERE k.contype = 'f' AND k.conname = $1 AND c.relname = $2 AND n.nspname = $3",
                       3, values);
    QString name;
    if (PQresultStatus(q) == PGRES_TUPLES_OK && PQntuples(q) == 1) name = QString::fromUtf8(PQgetvalue(q, 0, 0));
    PQclear(q);
    return name;
}

void Database::dropIfClosed(const PGresult* answer) {
    if (!conn_) return;
    if (answer) {
        const ExecStatusType st = PQresultStatus(answer);
        if (st != PGRES_FATAL_ERROR && st != PGRES_BAD_RESPONSE) return;
        if (PQresultErrorField(answer, PG_DIAG_SQLSTATE)) return; // the server's own refusal
    }
    dropConnection();
}

void Database::fail(PGresult* r, bool wasDown) {
    if (!wasDown) dropIfClosed(r);
    // The look-up may wait, and be given up: the connection as it stands after it.
    const QString parent = referencedTable(r);
    const bool lost = !IsConnected();
    lastErr_ = serverErrorText(r, conn_ ? QString::fromUtf8(PQerrorMessage(conn_)) : droppedMessage_, lost,
                               wasDown, parent);
    const bool pooler = std::exchange(poolerMet_, false);
    if (takeGivenUp())
        lastErr_ = QStringLiteral("ORA-03113: end-of-file on communication channel (no answer from the server "
                                  "in time: the wait was given up)");
    else if (pooler && !lost)
        lastErr_ = QStringLiteral("ORA-00444: a transaction pooler stands between the program and the server, and "
                                  "the connection string (DSN) does not name it: add pooler=transaction (%1)")
                       .arg(r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString());
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const bool readOnly = state && std::strcmp(state, "25006") == 0;
    const QString sqlState = state ? QString::fromLatin1(state) : QString();
    if (r) PQclear(r);
    if (lost)
        noteLost();
    else if (readOnly && (txnOnWire_ || inTrans_))
        doubt_ = InDoubt{true, QString(), false}; // a standby: the transaction cannot have written
    throw Error(oraNumber(lastErr_), lastErr_, sqlState);
}

void Database::noteLost() {
    if (txnOnWire_ || inTrans_) doubt_ = InDoubt{true, xid_, commitSent_};
    txnOnWire_ = commitSent_ = false;
    if (inTrans_) {
        inTrans_ = false; // the server rolls the transaction back with the session, unless it committed
        transLost_ = true;
    }
}

bool Database::serverInTransaction() const {
    if (!IsConnected()) return false;
    const PGTransactionStatusType ts = PQtransactionStatus(conn_);
    return ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR || ts == PQTRANS_ACTIVE;
}

QByteArray Database::transactionSetup() {
    const Bounds& b = bounds();
    // A time-out the session (or its role or database) sets itself is kept.
    auto local = [](const char* name, int ms) {
        const QByteArray n(name);
        return "set_config('" + n + "', CASE current_setting('" + n + "') WHEN '0' THEN '" +
               QByteArray::number(ms) + "ms' ELSE current_setting('" + n + "') END, true)";
    };
    // A standby assigns no ids: its transaction has none, and its first write
    // is refused as read-only (which the program takes for a lost connection).
    return "SELECT CASE WHEN pg_is_in_recovery() THEN NULL ELSE pg_current_xact_id()::text END, " +
           local("lock_timeout", b.lockTimeoutMs) + ", " +
           local("idle_in_transaction_session_timeout", b.idleInTransactionMs);
}

void Database::beginOnWire() {
    if (IsConnected()) {
        ++traffic_.statements;
        ++traffic_.begins;
    }
    txnOnWire_ = true;
    commitSent_ = false;
    xid_.clear();
    PGresult* setup = nullptr;
    try {
        setup = run("BEGIN; " + QString::fromLatin1(transactionSetup()) + "; SAVEPOINT " + kSavepoint, false, 1,
                    false);
    } catch (const Error&) {
        // Begun, and then refused: the caller rolls it back. Refused before
        // it began: nothing of it is on the wire.
        if (serverInTransaction())
            began();
        else if (IsConnected())
            txnOnWire_ = false;
        throw;
    }
    if (setup && PQresultStatus(setup) == PGRES_TUPLES_OK && PQntuples(setup) == 1)
        xid_ = QString::fromLatin1(PQgetvalue(setup, 0, 0));
    PQclear(setup);
    began();
}

bool Database::nameFits(const QString& name, const QString& text) {
    const auto known = nameTexts_.constFind(name);
    if (known == nameTexts_.cend()) {
        nameTexts_.insert(name, text);
        return true;
    }
    if (*known == text) return true;
    if (!strictNames_) return false;
    lastErr_ = QStringLiteral("prepared statement \"%1\" met again with another text: %2").arg(name, text);
    throw Error(ErrNameReused, lastErr_);
}

const Database::PreparedText& Database::preparedText(const QString& name, const QString& sql) {
    PreparedText& known = preparedTexts_[name];
    if (known.given.isNull() || known.given != sql) {
        known.given = sql;
        known.text = sqltext::emptyLiteralsToNull(sql.trimmed());
        known.utf8 = known.text.toUtf8();
    }
    return known;
}

void Database::forgetPrepared(const QString& name) {
    prepared_.remove(name);
    nameTexts_.remove(name);
    preparedTexts_.remove(name);
}

void Database::began() {
    inTrans_ = true;
    serial_ = ++s_transactions;
}

void Database::simple(const char* sql, long* also) {
    lastErr_.clear();
    if (!IsConnected()) fail(nullptr, true);
    if (also) {
        ++traffic_.statements;
        if (also != &traffic_.statements) ++*also;
    }
    faults::beforeStatement(conn_, sql);
    PGresult* r = exec(sql);
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r, false);
    PQclear(r);
}

PGresult* Database::exec(const char* sql, int params, const char* const* values) {
    PGresult* last = answerOf(sql, params, values);
    dropIfClosed(last);
    return last;
}

PGresult* Database::answerOf(const char* sql, int params, const char* const* values) {
    ++traffic_.roundTrips;
    AnswerWait wait(conn_);
    const bool lose = faults::nextRoundTrip();
    if (!wait.active() && !lose)
        return params ? PQexecParams(conn_, sql, params, nullptr, values, nullptr, nullptr, 0) : PQexec(conn_, sql);
    const int sent = params ? PQsendQueryParams(conn_, sql, params, nullptr, values, nullptr, nullptr, 0)
                            : PQsendQuery(conn_, sql);
    if (!sent) return nullptr;
    if (lose) faults::answersLost(conn_);
    // As the client library's blocking call: the last answer.
    PGresult* last = nullptr;
    for (;;) {
        wait.untilReady();
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        PQclear(last);
        last = r;
        if (PQstatus(conn_) == CONNECTION_BAD) break;
    }
    return last;
}

void Database::dropConnection() {
    if (!conn_) return;
    droppedMessage_ = QString::fromUtf8(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
}

void Database::undoStatement() {
    PQclear(exec((QByteArray("ROLLBACK TO SAVEPOINT ") + kSavepoint).constData()));
}

PGresult* Database::run(const QString& text, bool savepoint, int wanted, bool callers) {
    lastErr_.clear();
    if (!IsConnected()) fail(nullptr, true);
    requireStandardStrings();
    // One round trip: the statement, then the savepoint moved up behind it. The
    // savepoint the statement may fall back to is set before the request (at the
    // start of the transaction or behind the previous statement), so even a
    // statement the server cannot parse, which fails the whole request before
    // any part of it runs, undoes only itself. The line breaks keep a trailing
    // "--" comment of the statement from eating the rest.
    QByteArray q = text.toUtf8();
    if (savepoint)
        q += QByteArray("\n;RELEASE SAVEPOINT ") + kSavepoint + "; SAVEPOINT " + kSavepoint;
    faults::beforeStatement(conn_, q.constData());
    const bool lose = faults::nextRoundTrip();
    if (!PQsendQuery(conn_, q.constData())) fail(nullptr, false);
    if (lose) faults::answersLost(conn_);
    ++traffic_.roundTrips;
    if (callers) {
        ++traffic_.statements;
        watched(text);
    }

    PGresult* stmt = nullptr;
    PGresult* error = nullptr;
    int index = 0;
    AnswerWait wait(conn_);
    wait.untilFirstBytes();
    for (;;) {
        wait.untilReady();
        PGresult* r = PQgetResult(conn_);
        if (!r) break;
        const ExecStatusType st = PQresultStatus(r);
        const bool bad = st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE || st == PGRES_NONFATAL_ERROR;
        if (bad && !error)
            error = r;
        else if (index == wanted && !stmt && !error)
            stmt = r;
        else
            PQclear(r);
        ++index;
    }
    noteArrival(wait);
    if (error) {
        if (stmt) PQclear(stmt);
        dropIfClosed(error);
        if (savepoint && IsConnected()) undoStatement();
        fail(error, false);
    }
    if (!IsConnected()) fail(stmt, false);
    return stmt;
}

QString Database::serverText(const QString& sql, QStringList* outBinds) const {
    bool block = false;
    QString t = sqltext::blockToCall(sql.trimmed(), &block);
    t = sqltext::emptyLiteralsToNull(t);
    auto* self = const_cast<Database*>(this);
    t = sqltext::substituteBinds(
        t,
        [self](const QString& name) -> QString {
            const Parameter* p = self->params_.find(name);
            if (!p) return QString();
            if (p->IOType == ParamOutput) return QStringLiteral("NULL");
            return literalOf(p->Value);
        },
        outBinds);
    if (!block) t = sqltext::stripTerminator(t);
    return t;
}

long Database::ExecuteSQL(const QString& sql) {
    QStringList binds;
    const QString text = serverText(sql, &binds);
    PGresult* r = run(text, inTrans_);
    if (!r) return 0;
    long rows = std::atol(PQcmdTuples(r));
    // Output binds take the procedure's INOUT values in order.
    if (!binds.isEmpty() && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
        int col = 0;
        for (const QString& name : binds) {
            Parameter* p = params_.find(name);
            if (!p || p->IOType == ParamInput) continue;
            if (col >= PQnfields(r)) break;
            p->Value = PQgetisnull(r, 0, col) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, 0, col)));
            ++col;
        }
        rows = 1;
    }
    PQclear(r);
    return rows;
}

std::unique_ptr<Dynaset> Database::CreateDynaset(const QString& sql, int) {
    const QString text = serverText(sql);
    PGresult* r = run(text, inTrans_);
    if (!r) r = PQmakeEmptyPGresult(conn_, PGRES_TUPLES_OK);
    return std::unique_ptr<Dynaset>(new Dynaset(r));
}

void Database::BeginTrans() {
    if (inTrans_) return;
    transLost_ = false;
    // Nothing begins on a dead connection: what it took with it stays in doubt.
    if (!IsConnected()) fail(nullptr, true);
    doubt_ = InDoubt();
    beginOnWire();
}

void Database::CommitTrans() {
    if (transLost_) {
        transLost_ = false;
        lastErr_.clear();
        fail(nullptr, true);
    }
    if (!inTrans_) return;
    lastErr_.clear();
    if (!IsConnected()) fail(nullptr, true);
    faults::beforeCommit(conn_);
    commitSent_ = true;
    ++traffic_.statements;
    ++traffic_.commits;
    PGresult* r = exec("COMMIT"); // a deferred unique check may wait on another desk
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // A COMMIT that failed ends no transaction the server still holds open.
    inTrans_ = st != PGRES_COMMAND_OK && serverInTransaction();
    if (st != PGRES_COMMAND_OK) {
        // Refused in view, the transaction ended: nothing of it is in doubt.
        if (!inTrans_ && IsConnected()) txnOnWire_ = commitSent_ = false;
        fail(r, false);
    }
    const bool rolledBack = std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    PQclear(r);
    if (faults::commitAnswerLost(conn_)) {
        inTrans_ = true; // as far as this side knows: the answer never came
        fail(nullptr, false);
    }
    txnOnWire_ = commitSent_ = false;
    if (!rolledBack) noteCommitted();
    if (rolledBack) {
        lastErr_ = QStringLiteral("ORA-02091: transaction rolled back");
        throw Error(2091, lastErr_);
    }
}

namespace {

QByteArray savepointName(const QString& name) {
    bool plain = !name.isEmpty() && !name.at(0).isDigit();
    for (const QChar c : name)
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_');
    if (!plain || name == QLatin1String(kSavepoint))
        throw Error(ErrBadParameter, QStringLiteral("invalid savepoint name: %1").arg(name));
    return name.toLatin1();
}

} // namespace

// The statement savepoint is set behind the named one, so that the release
// before the next statement leaves the named one in place.
void Database::Savepoint(const QString& name) {
    const QByteArray n = savepointName(name);
    if (!inTrans_) return;
    simple((QByteArray("RELEASE SAVEPOINT ") + kSavepoint + "; SAVEPOINT " + n + "; SAVEPOINT " + kSavepoint)
               .constData(),
           &traffic_.statements);
}

void Database::RollbackToSavepoint(const QString& name) {
    const QByteArray n = savepointName(name);
    if (!inTrans_) return;
    simple((QByteArray("ROLLBACK TO SAVEPOINT ") + n + "; RELEASE SAVEPOINT " + n + "; SAVEPOINT " + kSavepoint)
               .constData(),
           &traffic_.statements);
}

void Database::Rollback() {
    transLost_ = false;
    if (!inTrans_) return;
    inTrans_ = false;
    txnOnWire_ = false;
    simple("ROLLBACK", &traffic_.rollbacks);
}

// ---------------------------------------------------------------- session

Database* Session::OpenDatabase(const QString& name, const QString& connect, int options) {
    db_ = Database::open(name, connect, options);
    return db_.get();
}

void Session::BeginTrans() {
    if (!db_) throw Error(ErrNotConnected, QStringLiteral("ORA-03114: not connected to the database"));
    db_->BeginTrans();
}

void Session::CommitTrans() {
    if (!db_) throw Error(ErrNotConnected, QStringLiteral("ORA-03114: not connected to the database"));
    db_->CommitTrans();
}

void Session::Rollback() {
    if (!db_) return;
    db_->Rollback();
}

} // namespace oradb
