#pragma once
// Finding bibliographic records: the quick search in one index group, the
// combined search over up to five conditions, and the texts of a record's list
// row from its summary.
//
// What the worker typed travels as a parameter value ($1, $2, ...), never as
// part of the SQL text; codes and record numbers read from the database are
// quoted through strSQLQuote. Patterns are built from the escaped value
// (strLikeEscape) and compared with ESCAPE '\', so a typed "%", "_" or
// backslash matches itself and the match mode alone decides between a prefix,
// a contains and an exact search.

#include "common/DBResultSet.h"
#include "common/basDBBatch.h"
#include "common/basMarcList.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace biblio {

using BookQuery = LIB_DB_Query;

// LIB_DB_Select through the shared scratch (g_strSQL and g_intSQLRet set).
int intBiblioSelect(const QString& sql, DBResultSet& rs);
// The same for a statement with values, in one round trip; g_strSQL gets its
// text with the values quoted in place.
int intBiblioSelect(const BookQuery& query, DBResultSet& rs);

// The records a search finds, listed a page at a time as the worker scrolls
// or jumps: the first page with the exact number of records found in one
// round trip, each further page in one more. Pages are numbered from the
// first record found (page k holds rows k * pageRows + 1 onward); a page may
// be listed while those before it are not, so a jump to a far row reads its
// page alone. Records come in ascending record number, each once; every read
// also loads the summaries of the records it adds into g_arrBookSum (that
// read's records only, as subLoadMarcList would).
// Where a page of hits starts: after a record number (`bound`) or past
// `offset` records, counted from the first record found, or backwards from
// the last (before `bound`, or past the last `offset`).
struct HitPageStart {
    QString bound;
    qint64 offset = 0;
    bool backwards = false;
};

class BookHitPages {
public:
    // Rows a page holds unless set otherwise.
    static int defaultPageRows;
    int pageRows = defaultPageRows;

    // Reads the count and the first page of `hit`, a search as the quick and
    // the combined search build it ("SELECT DISTINCT <record number> FROM ...
    // WHERE ..."); its values go with every read. `unindexed`: a condition of
    // the search no index serves (a match anywhere in a key), so that finding
    // its records reads every key; the count and the page then come from one
    // such reading. 0, or -1 with the database error pending.
    int start(const BookQuery& hit, bool unindexed = false);
    // Reads one page in one round trip: the page that holds row `row` (from
    // 1) when that row is not listed, else the page after the last one
    // listed. The records added (the first of them at row firstRead()); 0
    // when there was none to read (or none the page had not listed yet); -1
    // on a database error (pending).
    int next(int row = 0);
    int firstRead() const { return firstRead_; }

    int total() const { return total_; } // records found
    int listed() const { return listed_; }
    bool complete() const { return listed() >= total_ || (endReached_ && contiguous()); }
    // Records found and not yet listed.
    int unlisted() const { return complete() ? 0 : total_ - listed(); }
    // Whether row `row` (from 1) is listed.
    bool isListed(int row) const;
    // The row (from 1) of the listed record at place `at` of the listed ones
    // (from 0), and how many listed records stand before row `row`.
    int rowOfListed(int at) const;
    int listedBefore(int row) const;
    // The listed record numbers from place `from` (0-based) of the listed ones
    // on (`count` of them, or all), in row order, in column 0, as a search
    // result.
    DBResultSet hits(int from = 0, int count = -1) const;
    // The summary of a listed record, nullptr when it has none.
    const BookSumEntry* summary(const QString& no) const;
    // The summaries of every listed record, in the shape of g_arrBookSum.
    QVector<BookSumEntry> summaryList() const;

    // The records of a page, at most `limit` (backwards in descending order).
    QString strPageSQL(int limit, const HitPageStart& at = {}) const;
    // The statement of a read: those records in order, each with its summary
    // (strMarcListTableSQL's columns, empty for a record without one) and,
    // when `counted`, the number of all records found in column 1. It takes
    // the search's values.
    QString strReadSQL(int limit, bool counted, const HitPageStart& at = {}) const;
    QString strCountSQL() const;

private:
    int readPage(int page, bool counted);
    // From the listed page before or after it, else from the nearer end.
    HitPageStart startOf(int page) const;
    bool contiguous() const;
    QString sql_, key_, from_; // the search, its record number, its " FROM ..."
    QList<QVariant> params_;   // the search's values
    bool unindexed_ = false;
    QMap<int, QStringList> pages_; // the listed pages' record numbers, by page
    int listed_ = 0;
    int firstRead_ = 0;
    QVector<BookSumEntry> sums_;
    QHash<QString, int> sumAt_;
    int total_ = 0;
    bool endReached_ = true; // a read found no more records after its page
};

// Match modes of the combined search, in list order.
enum MatchMode { MatchPrefix = 0, MatchAny = 1, MatchExact = 2 };
struct MatchOp {
    QString caption;
    QString op;
};
// "前方匹配" " Like ", "任意匹配" " Like ", "完全匹配" " = ".
const QVector<MatchOp>& g_arrMatchOp();

// The comparison of a column with the search pattern of `key` in mode `mode`:
// " Like $n ESCAPE '\'" or " = $n", the pattern (or the key) appended to
// `params` as parameter n; with `wide` the value is written as unistr escapes
// and compared as "unistr($n)".
QString strMatchSQL(const QString& key, int mode, bool wide, QList<QVariant>& params,
                    const QString& likeWord = QStringLiteral(" Like "));

// ---- quick search -----------------------------------------------------------

// The key the quick search compares for what a worker typed in group `code`;
// empty when nothing is left to search. For group "05" *shown receives the
// ISBN form the cell shows back (otherwise it is left alone).
QString strQuickSearchKey(const QString& code, const QString& typed, QString* shown = nullptr);
// The hit query of a prepared key (without its "%").
BookQuery strQuickSearchSQL(const QString& code, const QString& key, bool wide);
// Runs the quick search: its count and first page into `pages` (the page's
// summaries into g_arrBookSum) in one round trip. Returns the hit count; 0 when
// nothing was searched, nothing found or the query failed (reported).
int intQuickSearch(const QString& code, const QString& typed, BookHitPages& pages, QString* shown = nullptr);

// ---- combined search ----------------------------------------------------------

struct SeekRow {
    QString code;  // index group code; empty for a row without condition ("<不定>")
    int mode = MatchPrefix;
    QString value; // as typed
};

// The search (sql empty when no row holds a value) and what it found out.
struct SeekText : BookQuery {
    bool anywhere = false; // a row matches anywhere in its key (no index serves it)
    QStringList shown; // per row the value as its cell shows it after the search (ISBN form)
};

// The SELECT of distinct record numbers of the rows joined with AND. MARC rows
// are aliases idx<row> chained on the record number; copy (indi_acct) and
// call-number (call_no_lst) rows join the first MARC row, or each other on the
// record number when there is none.
SeekText varBuildBookSeek(const QVector<SeekRow>& rows, bool wide);
// Runs a built search: its count and first page into `pages`, as the quick
// search does. 0, or -1 when the query failed (reported).
int intRunBookSeek(const SeekText& text, BookHitPages& pages);

// ---- list rows ----------------------------------------------------------------

// Index of g_arrBookSum by record number (the first entry of each).
class BookSumIndex {
public:
    void rebuild();
    // The summary of `no`, or nullptr when the list holds none.
    const BookSumEntry* find(const QString& no) const;

private:
    QHash<QString, int> index_;
};

// Columns 1 to 10 of the record list for a summary (codes as names); ten empty
// texts when there is no summary.
QStringList strBookRowTexts(const BookSumEntry* e);
// Headers of the record list, columns 0 to 11.
const QStringList& strBookListHeaders();

// The row a jump box text leads to, in 1..lastRow (0 when the list is empty).
int intClampRowNumber(const QString& text, int lastRow);

} // namespace biblio
