#pragma once
// The lists over a range of days (the find desk's pick and found lists, the
// return management's lists and acceptance prints), read a page at a time.
//
// A page is one statement and one round trip, sized so that the server's and
// the desk's work on its rows takes some tens of milliseconds, whatever the
// line adds to each round trip (a branch tens of milliseconds away gets pages
// as large as the desk beside the server) and however long its rows' bytes
// take over the line (a line limited by its bandwidth gets pages whose rows
// arrive in about a second, not pages made small): the next rows of the list's
// driving table in the order of the list's keys, after the last keys of the
// page before (so each page starts where the last one ended, on the index
// that gives the order, however long the list), the rows of the other tables
// each read by its key for those rows alone, and the records of the page's
// titles by their keys. Between two pages the caller is told how many rows
// were read and may stop the reading (the progress window's Esc).
//
// Every page is planned with its own values: a list of one day and one of a
// year want different plans, which a plan kept for the session would not give.
// The pages after the first go as one prepared statement of the session, its
// text sent once, each page its name and values alone (behind a transaction
// pooler, which keeps nothing between transactions, each with its text).

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <type_traits>

namespace consign {

class DayListCells;

// A row of a list as read: its cells and the texts of its record.
class DayListRow {
public:
    DayListRow(DayListCells& cells, int first, qsizetype count, const QStringList& texts)
        : cells_(cells), first_(first), count_(count), texts_(texts) {}
    QString text(int column) const;
    // Rows of the page the row is read with.
    qsizetype count() const { return count_; }
    const QStringList& texts() const { return texts_; }

private:
    DayListCells& cells_;
    int first_; // of the list's columns in the result
    qsizetype count_;
    const QStringList& texts_;
};

// How a list is read page by page.
struct DayListQuery {
    // The driving table's rows of the list: "SELECT <columns> FROM <table>
    // WHERE <filter>", without an order; `rows` reads its columns as page.*.
    QString driving;
    // The keys that order the list, as columns of the driving table
    // ("relegate_lst.call_no"), unique together, and the type of each
    // ("text", "integer", "bigint").
    QStringList keys, keyTypes;
    // Whether the first key may be NULL (the order puts those rows last);
    // the others never are.
    bool firstKeyMayBeNull = false;
    // The list's rows for the page's rows: "SELECT ... FROM page ...", every
    // row of the page once (other tables joined by their keys, each read
    // alone for the row: LEFT JOIN LATERAL (... OFFSET 0)); its first
    // `columns` columns are the list's, then the page's keys in their order,
    // then whether the row is listed (false: a row the list leaves out,
    // whose keys still move the next page on).
    QString rows;
    int columns = 0;
    // The list's column naming the row's title record, and the texts made of
    // the record: 1 the title, 3 with responsibility and publisher.
    int recordColumn = 0;
    int texts = 1;
    // Whether an index gives the keys' order over the rows the list covers
    // mostly (the copies coming home by return date; the waiting requests
    // and the found copies not yet collected by title): the driving rows are
    // then read in the index's order, never gathered and sorted, so that a
    // page costs its own rows whatever the server expects of them. It
    // expects too few where the range's rows are mostly the list's (at the
    // last day of a range; the waiting requests of the last weeks) and
    // would otherwise gather all the range's rows for each page. Inside a
    // transaction the desk has open, a page is read as any other.
    bool inKeyOrder = false;
    // The pages read first as the server chooses, before those in the
    // index's order: where the index holds many rows a short list leaves out
    // (the waiting requests of other days), the server's own way reads a
    // short list cheaper than a walk of the index would, and a long one is
    // walked from there on, or from the first page that took twice its
    // time (its cost was the range's rows, not its own).
    int keyOrderAfterPages = 0;
};

// The names of the locations a list shows, each looked up once. A copy (it
// shares the text): a later look-up may move the table's entries.
class DayListPlaces {
public:
    QString operator()(const QString& code);

private:
    QHash<QString, QString> names_;
};

// Rows of the driving table in a page at most; a page is sized so that its
// rows take about 50 ms of work (the first this many rows, then more or fewer
// by how long the last two took, less the way of their answers' bytes over
// the line and what a round trip that carries nothing takes, timed once when
// a page took longer) and arrive within about a second: over a network the
// first page too, by the rate the connection's answers came at before it
// (oradb::Database::LineBytesPerSecond), and few rows while none showed it.
extern int g_dayListPageRows;
// The rate of the line in bytes a second the pages are sized by, when above
// 0 (for tests); else the connection's own.
extern qint64 g_dayListLineBytes;

// What a reading of a list ended with.
enum class DayListRead { Read, Stopped, Failed };

// Reads the list: `row` is called for each listed row, in the order of the
// keys; `between(rowsRead)`, when given, is asked after each page but the
// last, and false stops the reading there. A failure is shown (a page whose
// titles' records cannot be read, a table of theirs missing or not to be
// read, is read again without them: its titles stay blank; never for another
// failure). A connection lost under the reading is told, after the
// reconnect, as a list not read whole, to be read again.
DayListRead readDayList(const DayListQuery& query, const std::function<void(const DayListRow&)>& row,
                        const std::function<bool(int rowsRead)>& between);

// The rows of a list as read, held in chunks of a fixed size: a list that
// grows to a million rows never moves the rows it holds already (one vector
// would copy them all each time it outgrew its room, holding the window for
// as long), and it can be let go of a chunk at a time.
template <class Row> class DayListRows {
public:
    qsizetype size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    const Row& at(qsizetype i) const { return chunks_.at(i / kChunk).at(i % kChunk); }
    const Row& operator[](qsizetype i) const { return at(i); }
    const Row& first() const { return at(0); }
    void push_back(Row&& row) {
        if (count_ % kChunk == 0) {
            chunks_.push_back(QVector<Row>());
            chunks_.last().reserve(kChunk);
        }
        chunks_.last().push_back(std::move(row));
        ++count_;
    }
    // Only the first `rows` rows stay (a list only shrinks this way).
    void resize(qsizetype rows) {
        if (rows >= count_) return;
        const qsizetype chunks = (rows + kChunk - 1) / kChunk;
        chunks_.resize(chunks);
        if (chunks > 0) chunks_.last().resize(rows - (chunks - 1) * kChunk);
        count_ = rows;
    }

    class const_iterator {
    public:
        const_iterator(const DayListRows* rows, qsizetype i) : rows_(rows), i_(i) {}
        const Row& operator*() const { return rows_->at(i_); }
        const Row* operator->() const { return &rows_->at(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const DayListRows* rows_;
        qsizetype i_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

private:
    static constexpr qsizetype kChunk = 4096;
    QVector<QVector<Row>> chunks_;
    qsizetype count_ = 0;
};

// Rows let go of a slice at a time: the event loop turns between two slices,
// so a list of a million rows does not hold the window while it goes. The
// rows still held go when the application ends.
class SlicedRelease : public QObject {
public:
    // Starts the releasing of `holder` (which holds the rows).
    static void start(std::unique_ptr<SlicedRelease> holder);
    // Lets go of some rows: true when none is left.
    virtual bool releaseSome() = 0;
    // Rows let go of at a time.
    static constexpr int kSlice = 20000;
};

// Of a QVector or a DayListRows.
template <class Rows> void releaseInSlices(Rows&& rows) {
    static_assert(!std::is_reference_v<Rows>, "the rows are moved in");
    class Held : public SlicedRelease {
    public:
        explicit Held(Rows&& rows) : rows_(std::move(rows)) {}
        bool releaseSome() override {
            rows_.resize(qMax<qsizetype>(0, rows_.size() - kSlice));
            return rows_.isEmpty();
        }

    private:
        Rows rows_;
    };
    if (rows.size() <= 2 * SlicedRelease::kSlice) {
        rows = Rows();
        return;
    }
    SlicedRelease::start(std::make_unique<Held>(std::move(rows)));
}

} // namespace consign
