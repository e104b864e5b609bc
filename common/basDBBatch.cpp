#include "common/basDBBatch.h"

#include "common/basDB.h"
#include "common/basDBRefusal.h"
#include "common/basMsg.h"
#include "platform/oradb/Database.h"
#include "platform/oradb/Pipeline.h"
#include "platform/oradb/SqlText.h"
#include "platform/ui/CommandEnd.h"

#include <utility>
#include <vector>

const QString LIB_DB_Batch::kWorkload = QStringLiteral("workload");

namespace {

// The routine a batch's failure names in the pending error.
const char* const kBatchProc = "LIB_DB_Batch";

// The rows of a statement not added, or not run.
const DBResultSet& noRows() {
    static const DBResultSet none;
    return none;
}

const QStringList& noGroups() {
    static const QStringList none;
    return none;
}

// The statements sent, while a test watches.
QVector<LIB_DB_Sent>* s_sent = nullptr;

// The transaction open on the session, 0 none.
quint64 openTransaction() {
    const oradb::Database* db = LIB_DB_Database();
    return db ? db->OpenTransaction() : 0;
}

QString textOf(const LIB_DB_BatchItem& it) {
    return it.secret ? it.sql : oradb::sqltext::withValues(it.sql, it.params);
}

} // namespace

// ---- LIB_DB_Failure ------------------------------------------------------------

int LIB_DB_Failure::show() const {
    g_intErrKind = kind;
    g_lngErrNo = number;
    g_strErrMsgCode.clear();
    g_strErrText = text;
    g_strErrProc = QString::fromLatin1(kBatchProc);
    g_strSQL = sql;
    return intShowDBError();
}

LIB_DB_Failure LIB_DB_PendingFailure() {
    LIB_DB_Failure f;
    f.kind = g_intErrKind;
    f.number = g_lngErrNo;
    f.text = g_strErrText;
    f.sql = g_strSQL;
    f.connected = LIB_DB_Connected();
    f.inTrans = LIB_DB_InTrans();
    return f;
}

// ---- LIB_DB_Stmt ----------------------------------------------------------------

const DBResultSet& LIB_DB_Stmt::rows() const {
    return item_ ? item_->rows : noRows();
}

oradb::Dynaset& LIB_DB_Stmt::raw() const {
    if (!item_ || !item_->raw)
        throw oradb::Error(oradb::ErrNoCurrentRow, QStringLiteral("the statement gave no rows: %1").arg(sql()));
    return *item_->raw;
}

const QStringList& LIB_DB_Stmt::groups() const {
    return item_ ? item_->groups : noGroups();
}

QString LIB_DB_Stmt::text() const {
    return item_ ? textOf(*item_) : QString();
}

// ---- LIB_DB_Group ---------------------------------------------------------------

LIB_DB_Group::LIB_DB_Group(LIB_DB_Batch& batch, const QString& name) : batch_(batch) {
    batch_.groups_ << name;
}

LIB_DB_Group::~LIB_DB_Group() {
    batch_.groups_.removeLast();
}

// ---- LIB_DB_Batch ---------------------------------------------------------------

LIB_DB_Batch::LIB_DB_Batch() = default;
LIB_DB_Batch::~LIB_DB_Batch() = default;
LIB_DB_Batch::LIB_DB_Batch(LIB_DB_Batch&&) noexcept = default;
LIB_DB_Batch& LIB_DB_Batch::operator=(LIB_DB_Batch&&) noexcept = default;

LIB_DB_Stmt LIB_DB_Batch::add(LIB_DB_BatchItem item) {
    for (const QString& g : std::as_const(groups_))
        if (!item.groups.contains(g)) item.groups << g;
    item.partStart = std::exchange(partNext_, false);
    items_.push_back(std::make_shared<LIB_DB_BatchItem>(std::move(item)));
    return LIB_DB_Stmt(items_.back());
}

namespace {

LIB_DB_BatchItem statement(const QString& sql, bool query) {
    LIB_DB_BatchItem it;
    it.sql = sql.trimmed();
    it.query = query;
    return it;
}

} // namespace

LIB_DB_Stmt LIB_DB_Batch::select(const QString& sql) {
    return add(statement(sql, true));
}

LIB_DB_Stmt LIB_DB_Batch::select(const QString& sql, const QList<QVariant>& params) {
    LIB_DB_BatchItem it = statement(sql, true);
    it.params = params;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::selectRaw(const QString& sql) {
    LIB_DB_BatchItem it = statement(sql, true);
    it.keepRaw = true;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::execute(const QString& sql) {
    return add(statement(sql, false));
}

LIB_DB_Stmt LIB_DB_Batch::callProc(const QString& call) {
    const QString text = call.trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    const QString rewritten =
        blank < 0 ? text + QStringLiteral("()")
                  : text.left(blank) + QLatin1Char('(') + text.mid(blank + 1) + QLatin1Char(')');
    return add(statement(QStringLiteral("Begin ") + rewritten + QStringLiteral("; end;"), false));
}

namespace {

LIB_DB_BatchItem preparedItem(const QString& name, const QString& sql, const QList<QVariant>& params) {
    LIB_DB_BatchItem it = statement(sql, true);
    it.name = name;
    it.params = params;
    return it;
}

} // namespace

LIB_DB_Stmt LIB_DB_Batch::prepared(const QString& name, const QString& sql, const QList<QVariant>& params) {
    return add(preparedItem(name, sql, params));
}

LIB_DB_Stmt LIB_DB_Batch::preparedWrite(const QString& name, const QString& sql, const QList<QVariant>& params) {
    LIB_DB_BatchItem it = preparedItem(name, sql, params);
    it.query = false;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::preparedRaw(const QString& name, const QString& sql, const QList<QVariant>& params) {
    LIB_DB_BatchItem it = preparedItem(name, sql, params);
    it.keepRaw = true;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::secretWrite(const QString& sql, const QList<QVariant>& params) {
    LIB_DB_BatchItem it = statement(sql, false);
    it.params = params;
    it.secret = true;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::serverDate() {
    return prepared(QStringLiteral("lib_server_date"), strServerDateSQL(), {});
}

LIB_DB_Stmt LIB_DB_Batch::savepoint(const QString& name) {
    LIB_DB_BatchItem it = statement(QStringLiteral("SAVEPOINT ") + name, false);
    it.name = name;
    it.savepoint = true;
    return add(std::move(it));
}

LIB_DB_Stmt LIB_DB_Batch::release(const QString& name) {
    LIB_DB_BatchItem it = statement(QStringLiteral("DEALLOCATE ") + name, false);
    it.name = name;
    it.release = true;
    return add(std::move(it));
}

LIB_DB_Batch LIB_DB_Batch::rest() const {
    LIB_DB_Batch next;
    next.commits_ = commits_;
    next.whole_ = whole_;
    int failedAt = -1;
    for (int i = 0; i < afterCommitAt(); ++i)
        if (items_[i]->failed) failedAt = i;
    for (int i = failedAt + 1; i < afterCommitAt(); ++i) {
        LIB_DB_BatchItem again = *items_[i];
        again.rows = DBResultSet();
        again.raw.reset();
        again.affected = 0;
        again.ran = again.failed = false;
        next.items_.push_back(std::make_shared<LIB_DB_BatchItem>(std::move(again)));
    }
    return next;
}

// The failure as it stands now, made the pending error: the failed statement
// (`failedAt`, -1 none) with its groups, the session, and the statement the
// daily log shows (the failed one with its values, else the batch's last).
void LIB_DB_Batch::fail(int failedAt, int kind, long number, const QString& text, const QString& state) {
    const oradb::Database* db = LIB_DB_Database();
    failure_ = LIB_DB_Failure();
    failure_.kind = kind;
    failure_.number = number;
    failure_.state = state;
    failure_.text = text;
    failure_.connected = db && db->IsConnected();
    failure_.inTrans = LIB_DB_InTrans();
    if (failedAt >= 0) {
        LIB_DB_BatchItem& it = *items_[failedAt];
        it.failed = true;
        failure_.groups = it.groups;
        failure_.behindCommit = failedAt >= afterCommitAt();
        g_strSQL = textOf(it);
    } else if (count() > 0) {
        g_strSQL = items_.back()->sql;
    }
    failure_.sql = g_strSQL;
    LIB_DB_RecordError(kind, number, text, QString::fromLatin1(kBatchProc));
}

int LIB_DB_Batch::run() {
    failure_ = LIB_DB_Failure();
    for (const auto& it : items_)
        it->failed = false;
    if (s_sent)
        for (const auto& it : items_) s_sent->push_back({it->name.isEmpty() ? it->sql : it->name, it->groups});
    oradb::Database* db = LIB_DB_Database();
    if (!db) {
        fail(-1, 1003, 3114, QStringLiteral("ORA-03114: not connected to the database"), QString());
        return -1;
    }
    db->LastServerErrReset();
    // The transaction whose BEGIN the batch carries learns that it is open,
    // whatever way the batch ends (an unexpected error too: its object then
    // rolls it back as the error leaves the action).
    struct Opened {
        LIB_DB_Trans* trans;
        quint64 before;
        ~Opened() {
            if (trans) trans->opened(before);
        }
    } opened{opens_, db->OpenTransaction()};
    // A write action learns its transaction's id before its COMMIT can be
    // lost: the id comes with the answers of the round trip that begins the
    // transaction, and a COMMIT in that round trip would leave a connection
    // lost on the way with nothing to ask the server by. The COMMIT then goes
    // in a round trip of its own once the statements before it went through:
    // lost before it, nothing was committed; lost with it, the server says
    // how it ended. An action for what it shows is said as not done whatever
    // became of it, and keeps its COMMIT with its reads.
    int result = 0;
    if (opens_ && commits_ && opens_->kind_ == LIB_DB_Trans::Writes && !db->InTransaction()) {
        if (send(*db, 0, afterCommitAt(), true, false) != 0) return -1;
        result = send(*db, afterCommitAt(), count(), false, true);
    } else {
        result = send(*db, 0, count(), opens_ != nullptr, commits_ != nullptr);
    }
    // The COMMIT went through (whatever became of the reads behind it): its
    // transaction is marked committed, as one committed alone.
    if (commits_ && (result == 0 || failure_.behindCommit)) commits_->committed();
    return result;
}

// One round trip: the statements [from, to), behind a BEGIN and ahead of a
// COMMIT when asked (those from afterAt_ on behind the COMMIT).
int LIB_DB_Batch::send(oradb::Database& db, int from, int to, bool begin, bool commit) {
    oradb::Batch b(db);
    if (begin) b.Begin();
    if (commit) b.Commit();
    if (whole_) b.StandWhole();
    int result = 0;
    try {
        for (int i = from; i < to; ++i) {
            const LIB_DB_BatchItem& it = *items_[i];
            if (i == afterAt_) b.AfterCommit();
            if (it.savepoint)
                b.AddSavepoint(it.name);
            else if (it.release)
                b.AddRelease(it.name);
            else if (it.secret)
                b.AddSecret(it.sql, it.params);
            else if (it.name.isEmpty())
                b.Add(it.sql, it.params);
            else
                b.AddPrepared(it.name, it.sql, it.params);
            if (whole_ && it.groups.contains(kWorkload)) b.UndoneAlone(i - from);
            if (whole_ && it.partStart) b.PartFrom(i - from);
        }
        b.Run();
    } catch (const oradb::Error& e) {
        const int failedAt = b.FailedAt() < 0 ? -1 : from + b.FailedAt();
        const bool query = failedAt < 0 || items_[failedAt]->query;
        fail(failedAt, query && failedAt >= 0 ? 1003 : 1005, intGetOraErrNo(), e.description(), e.state());
        result = -1;
    }
    for (int i = from; i < to; ++i) {
        const int at = i - from;
        if (at >= b.Count() || !b.Ran(at)) continue;
        LIB_DB_BatchItem& it = *items_[i];
        it.ran = true;
        it.affected = b.RowsAffected(at);
        if (it.keepRaw)
            it.raw = std::shared_ptr<oradb::Dynaset>(b.TakeResult(at));
        else if (it.query)
            it.rows = LIB_DB_ResultSet(b.Result(at));
    }
    return result;
}

void LIB_DB_WatchSent(QVector<LIB_DB_Sent>* sent) {
    s_sent = sent;
}

int LIB_DB_RunWithWorkload(LIB_DB_Batch& writes, const QStringList& calls,
                           const std::function<void(LIB_DB_Batch&)>& after) {
    {
        LIB_DB_Group workload(writes, LIB_DB_Batch::kWorkload);
        for (const QString& call : calls)
            writes.callProc(call);
    }
    for (;;) {
        if (after) {
            writes.afterCommit();
            after(writes);
        }
        if (writes.run() == 0) return 0;
        const LIB_DB_Failure& f = writes.failure();
        if (f.behindCommit) return 1;
        if (!f.in(LIB_DB_Batch::kWorkload) || !f.inTrans) return -1;
        // The calls after the one that failed, and the commit the writes
        // carried with the reads behind it.
        LIB_ClearDBError();
        writes = writes.rest();
    }
}

// ---- LIB_DB_Trans ----------------------------------------------------------------

namespace {
// The actions under way at one command level (ui::commandLevel): their
// transactions' objects, nested ones too, and the commits the process had
// seen when the outermost began.
struct ActionsUnderWay {
    int actions = 0;
    long commitsBefore = 0;
    // Of them, those that write, and whether one of theirs committed.
    int writes = 0;
    bool writesCommitted = false;
    // The innermost write action that gave the words of its fate.
    const LIB_DB_Trans::Fate* fate = nullptr;
};
std::vector<ActionsUnderWay> s_underWay;

ActionsUnderWay& underWayAt(int level) {
    if (s_underWay.size() <= size_t(level)) s_underWay.resize(size_t(level) + 1);
    return s_underWay[size_t(level)];
}

ActionsUnderWay& underWayNow() {
    return underWayAt(ui::commandLevel());
}
} // namespace

LIB_DB_Trans::LIB_DB_Trans(Kind kind) : kind_(kind), level_(ui::commandLevel()) {
    ActionsUnderWay& at = underWayAt(level_);
    if (at.actions++ == 0) {
        at.commitsBefore = oradb::committedTransactions();
        at.writesCommitted = false;
    }
    if (kind_ == Writes) ++at.writes;
}

LIB_DB_Trans::~LIB_DB_Trans() {
    if (isOpen()) LIB_DB_Rollback();
    ActionsUnderWay& at = underWayAt(level_);
    --at.actions;
    if (kind_ == Writes) --at.writes;
    if (at.fate == &fate_) at.fate = nullptr;
}

void LIB_DB_Trans::tellFateAs(const Fate& fate) {
    fate_ = fate;
    underWayAt(level_).fate = &fate_;
}

void LIB_DB_Trans::committed() {
    fate_.committed = true;
    if (kind_ == Writes) underWayAt(level_).writesCommitted = true;
}

bool LIB_DB_ActionUnderWay() {
    return underWayNow().actions > 0;
}

bool LIB_DB_ShowingActionUnderWay() {
    const ActionsUnderWay& now = underWayNow();
    return now.actions > 0 && now.writes == 0;
}

bool LIB_DB_ActionWroteNothingYet() {
    const ActionsUnderWay& now = underWayNow();
    return now.actions > 0 && oradb::committedTransactions() == now.commitsBefore;
}

bool LIB_DB_ActionCommittedWrites() {
    const ActionsUnderWay& now = underWayNow();
    return now.actions > 0 && now.writesCommitted;
}

LIB_DB_Trans::Fate LIB_DB_ActionFate() {
    const ActionsUnderWay& now = underWayNow();
    return now.actions > 0 && now.fate ? *now.fate : LIB_DB_Trans::Fate();
}

void LIB_DB_Trans::opened(quint64 before) {
    const quint64 now = openTransaction();
    if (before == 0 && now != 0) own_ = now;
}

bool LIB_DB_Trans::mayEnd() const {
    const quint64 open = openTransaction();
    return open == 0 || open == own_;
}

bool LIB_DB_Trans::isOpen() const {
    return own_ != 0 && openTransaction() == own_;
}

void LIB_DB_Trans::begin(LIB_DB_Batch& batch) {
    begun_ = true;
    batch.opens_ = this;
}

int LIB_DB_Trans::begin() {
    begun_ = true;
    const quint64 before = openTransaction();
    const int result = LIB_DB_BeginTrans();
    opened(before);
    return result;
}

void LIB_DB_Trans::commit(LIB_DB_Batch& batch) {
    if (!begun_ || !mayEnd()) return;
    batch.commits_ = this;
}

int LIB_DB_Trans::commit() {
    if (!begun_ || !mayEnd()) return 0;
    const bool open = isOpen();
    const int result = LIB_DB_CommitTrans();
    if (result == 0 && open) committed();
    return result;
}

int LIB_DB_Trans::rollback() {
    if (!begun_ || !mayEnd()) return 0;
    return LIB_DB_Rollback();
}

int LIB_DB_Trans::rollbackTo(const QString& savepoint) {
    if (!isOpen()) return 0;
    return LIB_DB_RollbackTo(savepoint);
}

namespace {

// Says why an action ended, once its transaction has: the message, or the
// pending error when there is none. -1.
int said(const QString& message) {
    if (message.isEmpty())
        intShowDBError();
    else
        intShowMsg(message);
    return -1;
}

} // namespace

int LIB_DB_Trans::abort() {
    rollback();
    return said(QString());
}

int LIB_DB_Trans::abort(const QString& message) {
    rollback();
    return said(message);
}

int LIB_DB_Trans::endReporting() {
    const LIB_DB_Failure failure = LIB_DB_PendingFailure();
    if (!failure.failed()) {
        commit();
        return said(QString());
    }
    // The failure that ends the action is said, not its COMMIT's: a
    // transaction the server aborted (a refused BEGIN's set-up, say) answers
    // the COMMIT with a rollback. A COMMIT that failed otherwise on a session
    // still there (the connection lost on the way) is said after it.
    const bool connected = LIB_DB_Connected();
    const bool ended = commit() == 0;
    const LIB_DB_Failure commitFailure = LIB_DB_PendingFailure();
    failure.show();
    if (!ended && connected && commitFailure.number != kErrRolledBack) commitFailure.show();
    return -1;
}

int LIB_DB_Trans::endRefusing(const QString& message) {
    const int committed = commit();
    said(message);
    // The refusal stands (nothing was written), but a COMMIT that failed --
    // the connection lost on the way -- is said now, not at the next action.
    if (committed != 0) intShowDBError();
    return -1;
}

namespace {
LIB_DB_ReadAhead* s_readAhead = nullptr;
}

LIB_DB_ReadAhead::LIB_DB_ReadAhead(const QStringList& sqls) : pending_(sqls), outer_(s_readAhead) {
    s_readAhead = this;
}

LIB_DB_ReadAhead::~LIB_DB_ReadAhead() {
    s_readAhead = outer_;
}

std::unique_ptr<oradb::Dynaset> LIB_DB_ReadAhead::take(const QString& sql) {
    for (LIB_DB_ReadAhead* a = s_readAhead; a; a = a->outer_)
        if (std::unique_ptr<oradb::Dynaset> rows = a->takeHere(sql)) return rows;
    return nullptr;
}

std::unique_ptr<oradb::Dynaset> LIB_DB_ReadAhead::takeHere(const QString& sql) {
    oradb::Database* db = LIB_DB_Database();
    if (!pending_.isEmpty() && db && db->IsConnected() && !db->InTransaction()) {
        const QStringList texts = std::exchange(pending_, {});
        oradb::Batch b(*db);
        for (const QString& t : texts)
            b.Add(t);
        try {
            b.Run();
        } catch (const oradb::Error&) {
            // Outside a transaction every statement ran on its own: the ones
            // that failed are asked again when their turn comes.
        }
        for (int i = 0; i < texts.size(); ++i)
            if (b.Ran(i)) read_[texts[i]].push_back(b.TakeResult(i));
    }
    auto it = read_.find(sql);
    if (it == read_.end() || it->second.empty() || !db) return nullptr;
    std::unique_ptr<oradb::Dynaset> rows = std::move(it->second.front());
    it->second.pop_front();
    db->LastServerErrReset();
    return rows;
}

LIB_DB_TrafficCount LIB_DB_Traffic() {
    const oradb::Database* db = LIB_DB_Database();
    if (!db) return {};
    const oradb::Database::Traffic& t = db->traffic();
    return {t.roundTrips, t.statements, t.begins, t.commits, t.rollbacks};
}

long LIB_DB_RoundTrips() {
    const oradb::Database* db = LIB_DB_Database();
    return db ? db->RoundTrips() : 0;
}

long LIB_DB_StatementsSent() {
    const oradb::Database* db = LIB_DB_Database();
    return db ? db->StatementsSent() : 0;
}

void LIB_DB_ResetTraffic() {
    if (oradb::Database* db = LIB_DB_Database()) db->ResetTraffic();
}

void LIB_DB_WatchStatements(QStringList* texts) {
    oradb::watchStatements(texts);
}

QString strServerDateSQL() {
    return QStringLiteral("SELECT ") + strServerDateExpr();
}

QString strServerDateExpr() {
    return QStringLiteral("to_char(desk_now(), 'YYYY-MM-DD HH24:MI:SS')");
}

QString strServerDayExpr() {
    return QStringLiteral("(SELECT to_char(desk_now(), 'YYYY-MM-DD'))");
}
