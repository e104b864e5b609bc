#include "consign/DayLists.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basDBRefusal.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "consign/basConsign.h"
#include "platform/oradb/Database.h" // the rows of a page as the server sent them

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

namespace consign {

int g_dayListPageRows = 1000;

namespace {
// A page is sized so that the server's and the desk's work on its rows takes
// about this long: the first one as large as a page may be, so that a day's
// list (some hundreds of rows) comes in one round trip; the next ones grow
// while their rows cost less, and shrink when the server or the desk is
// slower (a busy machine). What a page costs whatever its rows (the line's
// latency, the round trip itself) is not counted: over a line of tens of
// milliseconds a page is as large as over the local socket, one round trip
// for as many rows. Nor is the way of its rows' bytes over the line: over a
// line limited by its bandwidth a page's rows take as long to arrive however
// it is cut, and small pages would only add round trips. Its rows arrive in
// about a second at the most, so that the progress moves and Esc is taken
// within about as long on a slow line too: the first page too, sized by the
// rate the connection's answers came at before it (its rows taken for the
// largest a list has), and small while the connection has shown no rate.
constexpr qint64 kPageUs = 50000;
constexpr qint64 kPageArrivalUs = 1000000;
constexpr int kFewestPageRows = 50;
constexpr qint64 kSlowPageUs = 2 * kPageUs;
// The fewest rows of a page sized by its rows' arrival (a line so thin that
// fewer arrive in a second still gets this many a page).
constexpr int kFewestArrivingRows = 10;
// A row's bytes before a page of the list told them: about the largest of
// the lists' rows (the found list's, with its title's record).
constexpr double kFirstRowBytes = 1000;
// The first page over a network that has not shown its rate yet (the
// answers of a log-in are too short to): as many of those rows as a line of
// 256 kbit/s brings in about half a second; a fast network has the pages
// grow to their size in a few round trips of the first reading.
constexpr int kUnshownFirstRows = 20;
} // namespace

qint64 g_dayListLineBytes = 0;

// The cells of a page as a result set keeps them: trailing blanks dropped. A
// column's text is made again only when its bytes differ from the row read
// before (dates, locations and counts repeat from row to row); otherwise the
// row shares the text already made. Not file-local: a DayListRow (declared in
// the header) holds it.
class DayListCells {
public:
    explicit DayListCells(const oradb::Dynaset& rows) : rows_(rows), last_(rows.FieldCount()) {}
    const QString& text(int column) {
        const QByteArrayView v = bytes(column);
        Last& l = last_[column];
        if (!l.made || v.isNull() != l.bytes.isNull() || v != l.bytes) {
            l.text = QString::fromUtf8(v);
            l.bytes = v;
            l.made = true;
        }
        return l.text;
    }
    bool isNull(int column) const { return rows_.Fields(column).View().isNull(); }
    // The text of the current row's column made already.
    void remember(int column, const QString& text) { last_[column] = Last{bytes(column), text, true}; }

private:
    QByteArrayView bytes(int column) const {
        QByteArrayView v = rows_.Fields(column).View();
        while (!v.isEmpty() && v.back() == ' ')
            v.chop(1);
        return v;
    }
    struct Last {
        QByteArrayView bytes; // into the result, kept while it is
        QString text;
        bool made = false;
    };
    const oradb::Dynaset& rows_;
    QList<Last> last_;
};

QString DayListPlaces::operator()(const QString& code) {
    auto it = names_.constFind(code);
    if (it == names_.cend()) it = names_.insert(code, strLocationName(code));
    return *it;
}

QString DayListRow::text(int column) const {
    return cells_.text(first_ + column);
}

namespace {

// Where the reading stands: at the start, after the last keys of a page
// (`keys`), or among the rows whose first key is NULL (listed last), after
// `keys` when a page of them was read.
struct PageEnd {
    enum class Phase { Start, Keys, Nulls } phase = Phase::Start;
    QStringList keys;
};

// The values of a page's statement: written in its text (none given), or
// sent apart as its parameters $1, $2, ... (so that one text serves every
// page after the first).
class PageValues {
public:
    explicit PageValues(QList<QVariant>* values) : values_(values) {}
    QString operator()(const QVariant& v, const QString& type) {
        if (!values_) return strSQLQuote(v.toString()) + QStringLiteral("::") + type;
        values_->append(v);
        return QStringLiteral("$%1::%2").arg(values_->size()).arg(type);
    }

private:
    QList<QVariant>* values_;
};

// Where the next page starts.
QString after(const DayListQuery& q, const PageEnd& end, PageValues& value) {
    auto greater = [&](int from) {
        QStringList keys, values;
        for (int k = from; k < q.keys.size(); ++k) {
            keys << q.keys.at(k);
            values << value(end.keys.at(k), q.keyTypes.value(k));
        }
        return "(" + keys.join(u',') + ") > (" + values.join(u',') + ")";
    };
    switch (end.phase) {
    case PageEnd::Phase::Start:
        return QString();
    case PageEnd::Phase::Keys:
        return " AND " + greater(0);
    case PageEnd::Phase::Nulls:
        return " AND " + q.keys.at(0) + " IS NULL" + (end.keys.isEmpty() ? QString() : " AND " + greater(1));
    }
    return QString();
}

// The statement of one page: the page's rows of the driving table, the
// list's rows of them, then (withTitles) the records of their titles; its
// values written in, or appended to `values` when given.
QString pageSQL(const DayListQuery& q, const PageEnd& end, int pageRows, bool withTitles, QList<QVariant>* values) {
    const int all = q.columns + int(q.keys.size()) + 1;
    QStringList names, nulls;
    for (int c = 1; c <= all; ++c) {
        names << QStringLiteral("c%1").arg(c);
        nulls << QStringLiteral("NULL");
    }
    QStringList marcNulls;
    for (int c = 0; c < kMarcColumns; ++c)
        marcNulls << QStringLiteral("NULL");
    const QString keys = q.keys.join(QStringLiteral(", "));
    PageValues value(values);
    const QString from = after(q, end, value);
    QString sql = "WITH page AS MATERIALIZED (" + q.driving + from + " ORDER BY " + keys + " LIMIT " +
                  value(qMax(1, pageRows), QStringLiteral("integer")) + "), day_rows (" + names.join(u',') +
                  ") AS MATERIALIZED (" + q.rows + ") SELECT 0 AS day_part, day_rows.*" +
                  (withTitles ? ", " + marcNulls.join(u',') : QString()) + " FROM day_rows";
    if (withTitles)
        sql += " UNION ALL " + strMarcColumnsSQL("SELECT " + names.at(q.recordColumn) +
                                                     " FROM day_rows WHERE " + names.last(),
                                                 "1, " + nulls.join(u',') + ", ");
    sql += " ORDER BY 1";
    for (int k = 0; k < q.keys.size(); ++k)
        sql += QStringLiteral(", %1").arg(q.columns + k + 2);
    return sql;
}

// The page statements the session holds prepared: each reading's pages after
// the first go as one prepared statement of the session (its text sent with
// the first of them, then its name and values alone), planned anew with the
// values of each (custom plans: a list of one day and one of a year want
// other plans). Those a reading left are let go of by the next reading that
// prepares its own, in the round trip of its page: the session holds those
// of one reading at a time. Behind a transaction pooler nothing is kept: the
// interface sends every page with its text.
class PreparedPages {
public:
    // The name of `sql`'s prepared statement.
    QString nameOf(const QString& sql) {
        const QString name = QStringLiteral("day_list_") +
                             QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha1)
                                                     .toHex()
                                                     .left(20));
        mine_.insert(name);
        if (!s_held.contains(name)) s_held << name;
        return name;
    }
    // Those of earlier readings let go of in `b`.
    void letGo(LIB_DB_Batch& b) {
        for (const QString& held : std::as_const(s_held))
            if (!mine_.contains(held)) releases_.push_back({held, b.release(held)});
    }
    // After the batch of letGo(): the names it let go of are no longer held
    // (all of them when it went through: one the session did not hold sends
    // nothing).
    void sent(bool ran) {
        for (const auto& [name, release] : std::exchange(releases_, {}))
            if (ran || release.ran()) s_held.removeAll(name);
    }

private:
    static QStringList s_held; // by the session, for this reading or earlier ones
    QSet<QString> mine_;
    std::vector<std::pair<QString, LIB_DB_Stmt>> releases_;
};
QStringList PreparedPages::s_held;

// How a page is sent: the statement's text written out with its values (the
// first page, and a page inside a transaction the desk has open), or one
// prepared statement for the pages after the first, in a transaction of each
// page's own that plans it with each page's values.
struct PageSending {
    bool keyOrder = false; // in the order of the index of the list's keys
    bool prepared = false;
    PreparedPages* pages = nullptr;
};

// Sends the statement of a page in one round trip: 0 read, or the batch's
// failure. A list read in its keys' order is read in a transaction of its
// own in which the server may not sort (the settings end with it); nor does
// it compile the statement, which the cost it then puts on every sort would
// have it do (hundreds of milliseconds for each page).
int sendPage(const DayListQuery& q, const PageEnd& end, int pageRows, const PageSending& how, bool withTitles,
             LIB_DB_Batch& b, LIB_DB_Stmt* rows) {
    LIB_DB_Trans trans(LIB_DB_Trans::Shows);
    const bool own = !LIB_DB_InTrans();
    const bool inOrder = how.keyOrder && own;
    const bool prepared = how.prepared && own;
    if (inOrder || prepared) trans.begin(b);
    if (inOrder)
        b.prepared(QStringLiteral("day_list_in_key_order"),
                   QStringLiteral("SELECT set_config('plan_cache_mode', 'force_custom_plan', true), "
                                  "set_config('enable_sort', 'off', true), set_config('jit', 'off', true)"),
                   {});
    else if (prepared)
        b.prepared(QStringLiteral("day_list_custom_plans"),
                   QStringLiteral("SELECT set_config('plan_cache_mode', 'force_custom_plan', true)"), {});
    if (prepared) {
        QList<QVariant> values;
        const QString sql = pageSQL(q, end, pageRows, withTitles, &values);
        *rows = b.preparedRaw(how.pages->nameOf(sql), sql, values);
    } else {
        *rows = b.selectRaw(pageSQL(q, end, pageRows, withTitles, nullptr));
    }
    if (inOrder || prepared) trans.commit(b);
    if (prepared) {
        // Behind the page's commit: the page stands whatever becomes of them.
        b.afterCommit();
        how.pages->letGo(b);
    }
    int rc = b.run();
    if (prepared) how.pages->sent(rc == 0);
    if (rc != 0 && b.failure().behindCommit) {
        LIB_ClearDBError();
        rc = 0;
    }
    if (rc != 0 && trans.isOpen()) trans.rollback();
    return rc;
}

// Whether a titled page failed for its titles' records alone: a table of
// theirs the database lacks or the user name may not read (the server's
// refusals of class 42), on a connection that stands.
bool recordsUnreadable(const LIB_DB_Failure& f) {
    return f.connected && f.state.startsWith(QLatin1String("42")) && f.number != kErrPoolerNotNamed;
}

// What one page read: the rows of the driving table it held (-1 after the
// error was shown), and the bytes of its answer.
struct PageRead {
    int count = -1;
    qint64 bytes = 0;
};

// Reads one page: `row` for each listed row; the page's last keys into *end.
PageRead readPage(const DayListQuery& q, PageEnd* end, int pageRows, const PageSending& how,
                  const std::function<void(const DayListRow&)>& row) {
    LIB_DB_Batch b;
    LIB_DB_Stmt withTitles;
    oradb::Dynaset* rows = nullptr;
    LIB_DB_Stmt withoutTitles;
    const bool titled = sendPage(q, *end, pageRows, how, true, b, &withTitles) == 0;
    if (titled) {
        rows = &withTitles.raw();
    } else {
        // The page alone when its titles' records could not be read: its
        // titles blank, as they always were then; the error is shown when
        // the page cannot be read either. Any other failure (the connection,
        // the server's state, a pooler between) is said at once.
        if (!recordsUnreadable(b.failure())) {
            intShowDBError();
            return {};
        }
        LIB_DB_Batch alone;
        if (sendPage(q, *end, pageRows, how, false, alone, &withoutTitles) != 0) {
            intShowDBError();
            return {};
        }
        rows = &withoutTitles.raw();
    }
    oradb::Dynaset& all = *rows;
    DayListCells cells(all);
    const int listedAt = 1 + q.columns + int(q.keys.size());
    QStringList nos;
    QList<bool> listed;
    int count = 0;
    QStringList last;
    bool lastNull = false;
    for (all.MoveFirst(); !all.IsEOF() && all.Fields(0).View() == "0"; all.MoveNext()) {
        ++count;
        listed << (all.Fields(listedAt).View() == "t");
        nos << (listed.last() ? cells.text(1 + q.recordColumn) : QString());
        last.clear();
        for (int k = 0; k < q.keys.size(); ++k)
            last << cells.text(1 + q.columns + k);
        lastNull = cells.isNull(1 + q.columns);
    }
    if (count > 0) {
        end->keys = last;
        if (end->phase != PageEnd::Phase::Nulls)
            end->phase = lastNull ? PageEnd::Phase::Nulls : PageEnd::Phase::Keys;
    }
    const QStringList none;
    const QHash<QString, QStringList> titles =
        titled ? mapMarcTexts(nos, all, count, 1 + q.columns + int(q.keys.size()) + 1, q.texts)
               : QHash<QString, QStringList>();
    int i = 0;
    for (all.MoveFirst(); i < count; all.MoveNext(), ++i) {
        if (!listed.at(i)) continue;
        const QString& no = nos.at(i);
        cells.remember(1 + q.recordColumn, no);
        const auto it = titles.constFind(no);
        row(DayListRow(cells, 1, count, it == titles.cend() ? none : *it));
    }
    return {count, all.WireBytes()};
}

} // namespace

void SlicedRelease::start(std::unique_ptr<SlicedRelease> holder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return; // let go of at once
    SlicedRelease* held = holder.release();
    held->setParent(app);
    struct Step {
        QPointer<SlicedRelease> held;
        void operator()() const {
            if (!held) return;
            if (held->releaseSome())
                delete held.data();
            else
                QTimer::singleShot(0, held.data(), Step{held});
        }
    };
    QTimer::singleShot(0, held, Step{held});
}

namespace {

// The time of a round trip that carries no work: the part of a page's time
// its rows do not make.
qint64 roundTripUs() {
    QElapsedTimer took;
    took.start();
    LIB_DB_Batch b;
    b.select(QStringLiteral("SELECT 1"));
    b.run(); // a lost connection is told by the page that follows
    return took.nsecsElapsed() / 1000;
}

// The rate the line brings a page's rows at, in bytes a second (-1: no
// network between, 0: not shown yet).
qint64 lineBytesPerSecond() {
    if (g_dayListLineBytes > 0) return g_dayListLineBytes;
    const oradb::Database* db = LIB_DB_Database();
    return db ? db->LineBytesPerSecond() : -1;
}

// The size of the pages of one reading, from what each cost.
class PagePace {
public:
    // The first page: as large as a page may be beside the server; over a
    // network, as many of the largest rows as arrive in about a second at
    // the rate `line` the connection has shown, or a few while it has shown
    // none.
    explicit PagePace(qint64 line)
        : most_(qMax(1, g_dayListPageRows)), fewest_(qMin(most_, kFewestPageRows)),
          fewestArriving_(qMin(most_, kFewestArrivingRows)), rows_(most_) {
        if (line == 0) rows_ = qMin(most_, kUnshownFirstRows);
        if (line > 0) rows_ = arriving(line, kFirstRowBytes);
    }
    int rows() const { return rows_; }
    // A page of `rows` rows took `wholeUs`, of which its answer's `bytes`
    // took `arrivalUs` to come after their first came. What its rows cost
    // the server and the desk: its time but the bytes' way over the line and
    // the round trip's own part (measured once a page took longer than its
    // time and its size can change; never more than the quickest page took).
    qint64 workOf(int rows, qint64 wholeUs, qint64 arrivalUs, qint64 bytes) {
        const qint64 us = qMax<qint64>(0, wholeUs - arrivalUs);
        quickest_ = quickest_ < 0 ? us : qMin(quickest_, us);
        if (fixedUs_ < 0 && us > kPageUs && fewest_ < most_) fixedUs_ = roundTripUs();
        const qint64 work = qMax<qint64>(1, us - qBound<qint64>(0, fixedUs_, quickest_));
        const int n = qMax(1, rows);
        before_ = last_;
        last_ = Cost{double(work) / n, double(bytes) / n};
        return work;
    }
    // The next page: its rows' work about kPageUs, by the cheaper of the
    // last two pages (one page slowed by what its rows did not cost, a
    // packet sent again or a moment of a busy machine, does not make the
    // next smaller; two do), at most twice the last page's rows; and over a
    // line whose rate `line` is known, its rows arriving in about a second.
    void next(qint64 line) {
        const Cost& other = before_.workUs > 0 ? before_ : last_;
        double paced = qBound(double(fewest_), qMin(2.0 * rows_, kPageUs / qMin(last_.workUs, other.workUs)),
                              double(most_));
        if (line > 0 && last_.bytesPerRow > 0) paced = qMin(paced, double(arriving(line, last_.bytesPerRow)));
        rows_ = qMax(1, int(paced));
    }

private:
    // What a page cost a row: its work, and its answer's bytes.
    struct Cost {
        double workUs = 0, bytesPerRow = 0;
    };
    // The rows of `bytesPerRow` that a line of `line` bytes a second brings
    // in about a second.
    int arriving(qint64 line, double bytesPerRow) const {
        return int(qBound(double(fewestArriving_), double(line) * kPageArrivalUs / 1e6 / bytesPerRow,
                          double(most_)));
    }
    int most_, fewest_, fewestArriving_, rows_;
    qint64 fixedUs_ = -1; // not measured yet
    qint64 quickest_ = -1;
    Cost last_, before_;
};

} // namespace

DayListRead readDayList(const DayListQuery& query, const std::function<void(const DayListRow&)>& row,
                        const std::function<bool(int rowsRead)>& between) {
    // A reading is an action for what it shows, whose pages may go in
    // transactions of their own: a connection lost under it, inside a page
    // or between two, took nothing that was written, and the worker is told
    // that the list was not read whole (not whether a page's transaction
    // committed). Inside another action, that action's words stand.
    std::optional<LIB_DB_Trans> reading;
    if (!LIB_DB_ActionUnderWay()) {
        reading.emplace(LIB_DB_Trans::Shows);
        LIB_DB_Trans::Fate unread;
        unread.notDone = QStringLiteral("I网络中断时清单还没有读完，请重新读取清单。");
        reading->tellFateAs(unread);
    }
    PagePace pace(lineBytesPerSecond());
    PageEnd end;
    PreparedPages prepared;
    PageSending how;
    how.pages = &prepared;
    int read = 0;
    QElapsedTimer took;
    for (int page = 0;; ++page) {
        const PageEnd::Phase phase = end.phase;
        const int pageRows = pace.rows();
        took.start();
        how.keyOrder = how.keyOrder || (query.inKeyOrder && page >= query.keyOrderAfterPages);
        how.prepared = page > 0;
        const PageRead got = readPage(query, &end, pageRows, how, row);
        if (got.count < 0) return DayListRead::Failed;
        read += got.count;
        if (got.count < pageRows) {
            // The rows with keys are all read; those whose first key is NULL
            // come after them, unless the first page already held them.
            if (phase != PageEnd::Phase::Keys || !query.firstKeyMayBeNull) return DayListRead::Read;
            end = PageEnd{PageEnd::Phase::Nulls, {}};
        }
        const oradb::Database* db = LIB_DB_Database();
        const qint64 arrival = db ? db->LastAnswer().wholeUs - db->LastAnswer().firstBytesUs : 0;
        const qint64 work = pace.workOf(pageRows, took.nsecsElapsed() / 1000, arrival, got.bytes);
        // A page the server's way whose rows took twice its time cost the
        // range's rows, not its own: the rest go in the index's order.
        if (work > kSlowPageUs) how.keyOrder = query.inKeyOrder;
        pace.next(lineBytesPerSecond());
        if (between && !between(read)) return DayListRead::Stopped;
    }
}

} // namespace consign
