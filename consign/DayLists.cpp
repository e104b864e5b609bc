#include "consign/DayLists.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "consign/basConsign.h"
#include "platform/oradb/Database.h" // the rows of a page as the server sent them

#include <QByteArrayView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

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
// for as many rows.
constexpr qint64 kPageMs = 50;
constexpr int kFewestPageRows = 50;
constexpr qint64 kSlowPageMs = 2 * kPageMs;
} // namespace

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

// Where the next page starts.
QString after(const DayListQuery& q, const PageEnd& end) {
    auto greater = [&](int from) {
        QStringList keys, values;
        for (int k = from; k < q.keys.size(); ++k) {
            keys << q.keys.at(k);
            values << strSQLQuote(end.keys.at(k)) + QStringLiteral("::") + q.keyTypes.value(k);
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
// list's rows of them, then (withTitles) the records of their titles.
QString pageSQL(const DayListQuery& q, const PageEnd& end, int pageRows, bool withTitles) {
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
    QString sql = "WITH page AS MATERIALIZED (" + q.driving + after(q, end) + " ORDER BY " + keys +
                  " LIMIT " + QString::number(qMax(1, pageRows)) + "), day_rows (" +
                  names.join(u',') + ") AS MATERIALIZED (" + q.rows + ") SELECT 0 AS day_part, day_rows.*" +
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

// Sends the statement of a page in one round trip: 0 read, or the batch's
// failure. A list read in its keys' order is read in a transaction of its
// own in which the server may not sort (the settings end with it); nor does
// it compile the statement, which the cost it then puts on every sort would
// have it do (hundreds of milliseconds for each page).
int sendPage(const DayListQuery& q, const PageEnd& end, int pageRows, bool keyOrder, bool withTitles,
             LIB_DB_Batch& b, LIB_DB_Stmt* rows) {
    LIB_DB_Trans trans(LIB_DB_Trans::Shows);
    const bool inOrder = keyOrder && !LIB_DB_InTrans();
    if (inOrder) {
        trans.begin(b);
        b.select(QStringLiteral("SELECT set_config('enable_sort', 'off', true), set_config('jit', 'off', true)"));
    }
    *rows = b.selectRaw(pageSQL(q, end, pageRows, withTitles));
    if (inOrder) trans.commit(b);
    const int rc = b.run();
    if (rc != 0 && trans.isOpen()) trans.rollback();
    return rc;
}

// Reads one page: `row` for each listed row; the page's last keys into *end.
// The number of rows of the driving table the page held, or -1 after the
// error was shown.
int readPage(const DayListQuery& q, PageEnd* end, int pageRows, bool keyOrder,
             const std::function<void(const DayListRow&)>& row) {
    LIB_DB_Batch b;
    LIB_DB_Stmt withTitles;
    oradb::Dynaset* rows = nullptr;
    LIB_DB_Stmt withoutTitles;
    const bool titled = sendPage(q, *end, pageRows, keyOrder, true, b, &withTitles) == 0;
    if (titled) {
        rows = &withTitles.raw();
    } else {
        // The page alone: its titles blank, as they always were when the
        // records could not be read; the error is shown when the page
        // cannot be read either, or at once when the connection is gone.
        if (!b.failure().connected) {
            intShowDBError();
            return -1;
        }
        LIB_DB_Batch alone;
        if (sendPage(q, *end, pageRows, keyOrder, false, alone, &withoutTitles) != 0) {
            intShowDBError();
            return -1;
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
    return count;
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
qint64 roundTripMs() {
    QElapsedTimer took;
    took.start();
    LIB_DB_Batch b;
    b.select(QStringLiteral("SELECT 1"));
    b.run(); // a lost connection is told by the page that follows
    return took.elapsed();
}

// The size of the pages of one reading, from the time each took.
class PagePace {
public:
    PagePace() : most_(qMax(1, g_dayListPageRows)), fewest_(qMin(most_, kFewestPageRows)), rows_(most_) {}
    int rows() const { return rows_; }
    // A page of rows() rows took `ms`: what its rows cost (the round trip's
    // own part taken off, measured once a page took longer than its time and
    // its size can change; never more than the quickest page took).
    qint64 workOf(qint64 ms) {
        quickest_ = quickest_ < 0 ? ms : qMin(quickest_, ms);
        if (fixedMs_ < 0 && ms > kPageMs && fewest_ < most_) fixedMs_ = roundTripMs();
        return qMax<qint64>(1, ms - qBound<qint64>(0, fixedMs_, quickest_));
    }
    // The next page is sized by the work of the last (at most twice its rows).
    void next(qint64 workMs) {
        const qint64 paced = qMin(2 * qint64(rows_), rows_ * kPageMs / workMs);
        rows_ = int(qBound(qint64(fewest_), paced, qint64(most_)));
    }

private:
    int most_, fewest_, rows_;
    qint64 fixedMs_ = -1; // not measured yet
    qint64 quickest_ = -1;
};

} // namespace

DayListRead readDayList(const DayListQuery& query, const std::function<void(const DayListRow&)>& row,
                        const std::function<bool(int rowsRead)>& between) {
    PagePace pace;
    PageEnd end;
    int read = 0;
    QElapsedTimer took;
    bool keyOrder = false;
    for (int page = 0;; ++page) {
        const PageEnd::Phase phase = end.phase;
        const int pageRows = pace.rows();
        took.start();
        keyOrder = keyOrder || (query.inKeyOrder && page >= query.keyOrderAfterPages);
        const int count = readPage(query, &end, pageRows, keyOrder, row);
        if (count < 0) return DayListRead::Failed;
        read += count;
        if (count < pageRows) {
            // The rows with keys are all read; those whose first key is NULL
            // come after them, unless the first page already held them.
            if (phase != PageEnd::Phase::Keys || !query.firstKeyMayBeNull) return DayListRead::Read;
            end = PageEnd{PageEnd::Phase::Nulls, {}};
        }
        const qint64 work = pace.workOf(took.elapsed());
        // A page the server's way whose rows took twice its time cost the
        // range's rows, not its own: the rest go in the index's order.
        if (work > kSlowPageMs) keyOrder = query.inKeyOrder;
        pace.next(work);
        if (between && !between(read)) return DayListRead::Stopped;
    }
}

} // namespace consign
