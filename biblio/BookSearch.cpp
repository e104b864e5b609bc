/*
 * Runs bibliographic record searches against the database and pages through the record numbers
 * they find. Quick and combined searches build a BookQuery, whose SQL takes positional $n
 * parameters added by strMatchSQL. BookHitPages::start parses the query's "SELECT DISTINCT key
 * FROM ..." head and reads the first page together with a count of all hits. next() then reads
 * further pages on demand, each joined to record summaries that go into g_arrBookSum and a
 * per-record cache. Every statement goes through intBiblioSelect, which leaves its text and return
 * code in g_strSQL and g_intSQLRet; the remaining functions turn summaries into list rows, headers
 * and clamped row numbers.
 */
#include "biblio/BookSearch.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basMarcIdx.h"
#include "common/basMarcList.h"
#include "common/basText.h"
#include "platform/oradb/SqlText.h"

#include <QRegularExpression>

#include <cmath>

namespace biblio {

namespace {

// Quotes a value with strSQLQuote so it can be written straight into a statement as a literal;
// used for the bound record number and index group codes, which are not passed as parameters.
QString q(const QString& v) { return strSQLQuote(v); }

} // namespace

int intBiblioSelect(const QString& sql, DBResultSet& rs)
{
    // The text and result are kept in globals so error reporting such as intShowDBError can show
    // the last statement run; a nonzero return means failure.
    g_strSQL = sql;
    g_intSQLRet = LIB_DB_Select(sql, rs);
    return g_intSQLRet;
}

int intBiblioSelect(const BookQuery& query, DBResultSet& rs)
{
    // A query with no parameters runs as plain text; otherwise it goes through a batch so the $n
    // placeholders are bound to query.params in order.
    if (query.params.isEmpty())
        return intBiblioSelect(query.sql, rs);
    LIB_DB_Batch b;
    const LIB_DB_Stmt at = b.select(query.sql, query.params);
    g_strSQL = at.text();
    g_intSQLRet = b.run();
    // rs is left untouched when the batch fails, so callers must check the return before reading
    // it.
    if (g_intSQLRet == 0)
        rs = at.rows();
    return g_intSQLRet;
}

// ---- pages of hits ---------------------------------------------------------------

int BookHitPages::defaultPageRows = 500;

// Builds the inner page query: the original search, limited to keys past at.bound when a neighbour
// page gives one, ordered by the key and cut to `limit` rows after at.offset. For a backwards
// start the rows come out descending; the outer query in strReadSQL sorts them ascending again.
QString BookHitPages::strPageSQL(int limit, const HitPageStart& at) const
{
    QString sql = sql_;
    if (!at.bound.isEmpty())
        sql += (sql_.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive) ? QStringLiteral(" AND ")
                                                                              : QStringLiteral(" WHERE "))
            + key_ + (at.backwards ? QStringLiteral(" < ") : QStringLiteral(" > ")) + q(at.bound);
    sql += QStringLiteral(" ORDER BY ") + key_ + (at.backwards ? QStringLiteral(" DESC") : QString())
        + QStringLiteral(" LIMIT ") + QString::number(limit);
    if (at.offset > 0)
        sql += QStringLiteral(" OFFSET ") + QString::number(at.offset);
    return sql;
}

QString BookHitPages::strCountSQL() const
{
    // from_ starts at the text right after the captured key, i.e. " FROM ...", so this counts
    // distinct keys over the same tables and conditions as the search.
    return QStringLiteral("SELECT count(DISTINCT ") + key_ + u')' + from_;
}

QString BookHitPages::strReadSQL(int limit, bool counted, const HitPageStart& at) const
{
    QString head;
    // An unindexed search (any-position LIKE) is run once in a materialized CTE so the count and
    // the first page do not each repeat the scan; the `at` start is ignored here, which fits
    // counted reads being made only for page 0.
    if (counted && unindexed_) {
        // The records found kept once, the count and the page taken from them.
        head = QStringLiteral("WITH hits(no) AS MATERIALIZED (") + sql_
            + QStringLiteral("), page AS (SELECT no FROM hits ORDER BY no LIMIT ") + QString::number(limit)
            + QStringLiteral(") SELECT page.no, (SELECT count(*) FROM hits) AS found,");
    } else {
        // The page walks the record-number index from a record next to it,
        // or past the rows between it and an end, and stops at its last record.
        head = QStringLiteral("WITH page(no) AS (") + strPageSQL(limit, at) + QStringLiteral(") SELECT page.no,");
        // Column layout of the result: 0 is the record number, 1 is `found` only in a counted
        // read, and the summary columns follow, which is why readPage passes 2 or 1 to
        // bookPageSummaries.
        if (counted)
            head += u'(' + strCountSQL() + QStringLiteral(") AS found,");
    }
    // LEFT JOIN keeps a record number on the page even when it has no summary row; those rows have
    // empty summary columns.
    return head + QStringLiteral(" s.* FROM page LEFT JOIN (") + strMarcListTableSQL()
        + QStringLiteral(") s ON s.marc_rec_no = page.no ORDER BY page.no");
}

int BookHitPages::start(const BookQuery& hit, bool unindexed)
{
    // Captures the key column after SELECT DISTINCT; both quick and combined searches produce
    // statements of that shape, e.g. key "idx1.marc_rec_no" for a combined search.
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s+DISTINCT\\s+(\\S+)\\s+FROM\\s"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = select.match(hit.sql);
    sql_ = hit.sql;
    params_ = hit.params;
    key_ = head.captured(1);
    from_ = hit.sql.mid(head.capturedEnd(1));
    unindexed_ = unindexed;
    // All paging state is reset before the counted read, so a failed start leaves an empty,
    // finished list with total 0.
    pages_.clear();
    listed_ = 0;
    firstRead_ = 0;
    sums_.clear();
    sumAt_.clear();
    total_ = 0;
    endReached_ = false;
    if (readPage(0, true) < 0) {
        endReached_ = true;
        return -1;
    }
    return 0;
}

// Returns how many new record numbers were listed, 0 when nothing remains, or -1 on a database
// error.
int BookHitPages::next(int row)
{
    if (complete())
        return 0;
    const int rows = qMax(1, pageRows);
    // A requested row that lies within the count but is not listed yet jumps straight to its page,
    // e.g. with 500 rows a page, row 1234 reads page 1233/500 = 2.
    if (row >= 1 && row <= total_ && !isListed(row))
        return readPage((row - 1) / rows, false);
    if (pages_.isEmpty())
        return readPage(0, false);
    // The end is taken as reached only when the last page read came back short; a full last page
    // still allows one more read.
    if (endReached_ && pages_.last().size() < rows)
        return 0;
    return readPage(pages_.lastKey() + 1, false);
}

bool BookHitPages::isListed(int row) const
{
    const int rows = qMax(1, pageRows);
    const auto it = pages_.constFind((row - 1) / rows);
    // The row >= 1 test matters because integer division turns row 0 into page 0 as well.
    return row >= 1 && it != pages_.constEnd() && (row - 1) % rows < it->size();
}

// Maps a zero-based position among all listed numbers, taken page by page in key order, to its row
// number. With 500 rows a page and pages 0 (500 listed) and 3 (200 listed), position 600 gives
// 3*500 + 100 + 1 = 1601; a position past the listed ones gives 0.
int BookHitPages::rowOfListed(int at) const
{
    const int rows = qMax(1, pageRows);
    for (auto it = pages_.constBegin(); it != pages_.constEnd(); ++it) {
        if (at < it->size())
            return it.key() * rows + at + 1;
        at -= int(it->size());
    }
    return 0;
}

int BookHitPages::listedBefore(int row) const
{
    const int rows = qMax(1, pageRows);
    int n = 0;
    for (auto it = pages_.constBegin(); it != pages_.constEnd(); ++it) {
        const int first = it.key() * rows + 1;
        if (first >= row)
            break;
        // A page that starts before `row` contributes either all of its listed numbers or just
        // those ahead of `row`.
        n += qMin(int(it->size()), row - first);
    }
    return n;
}

bool BookHitPages::contiguous() const
{
    const int rows = qMax(1, pageRows);
    int expect = 0;
    for (auto it = pages_.constBegin(); it != pages_.constEnd(); ++it) {
        // True only when pages 0..n-1 are all present and only the last may be short, i.e. the
        // listed rows form one unbroken run from row 1.
        if (it.key() != expect++)
            return false;
        if (it->size() < rows && it.key() != pages_.lastKey())
            return false;
    }
    return true;
}

namespace {

// The rows of `rs` that carry a summary (a record number in column `first`),
// its columns from `first` on, as the summary query alone gives them.
DBResultSet bookPageSummaries(const DBResultSet& rs, int first)
{
    // Rows whose summary record number is empty come from the LEFT JOIN finding no summary and are
    // left out.
    QVector<int> rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (!rs.text(r, first).isEmpty())
            rows << r;
    }
    const int fields = rs.fieldCount() - first;
    DBResultSet out(int(rows.size()), fields);
    for (int c = 0; c < fields; ++c) {
        // Header cells 0 and 1 of each column are copied as the summary query alone would give
        // them, the same two cells hits() sets for its single column.
        out.setCell(c, 0, rs.cell(first + c, 0));
        out.setCell(c, 1, rs.cell(first + c, 1));
        for (int i = 0; i < rows.size(); ++i)
            out.setValue(i, c, rs.value(rows[i], first + c));
    }
    return out;
}

} // namespace

HitPageStart BookHitPages::startOf(int page) const
{
    const int rows = qMax(1, pageRows);
    HitPageStart at;
    const auto before = pages_.constFind(page - 1);
    const auto after = pages_.constFind(page + 1);
    // A full page before this one lets the read continue forward from its last key, which the key
    // index serves without skipping rows.
    if (before != pages_.constEnd() && before->size() == rows) {
        at.bound = before->last();
    } else if (after != pages_.constEnd() && !after->isEmpty()) {
        at.bound = after->first();
        at.backwards = true;
    } else {
        // Past the rows before it, or past those after it counted from the
        // last record found, whichever are fewer.
        at.offset = qint64(page) * rows;
        // With neither neighbour, the rows are skipped by offset from whichever end is nearer. For
        // total 10000, 500 rows a page, page 18: offset 9000, behind 10000-9000-500 = 500, so it
        // skips the last 500 in descending order and takes rows 9500 down to 9001.
        const qint64 behind = qint64(total_) - at.offset - rows;
        if (behind >= 0 && behind < at.offset) {
            at.offset = behind;
            at.backwards = true;
        }
    }
    return at;
}

int BookHitPages::readPage(int page, bool counted)
{
    const int rows = qMax(1, pageRows);
    DBResultSet rs;
    // A counted read always starts at the beginning; only later reads use startOf to place the
    // page.
    if (intBiblioSelect(BookQuery{strReadSQL(rows, counted, counted ? HitPageStart() : startOf(page)), params_}, rs) != 0)
        return -1;
    if (counted)
        total_ = rs.rowCount() > 0 ? int(rs.number(0, 1)) : 0;
    QStringList nos;
    for (int r = 0; r < rs.rowCount(); ++r)
        nos << rs.text(r, 0);
    if (rs.rowCount() < rows)
        endReached_ = true;
    // A page read again (records went since the count) keeps what it listed
    // and adds only the records behind them.
    const int before = int(pages_.value(page).size());
    const int added = qMax(0, int(nos.size()) - before);
    // firstRead_ is the row number of the first number this read adds, e.g. page 2 with 100
    // already listed and 500 rows a page gives 1101.
    firstRead_ = page * rows + 1 + before;
    if (added > 0) {
        pages_[page] += nos.mid(before);
        listed_ += added;
    }
    DBResultSet summaries = bookPageSummaries(rs, counted ? 2 : 1);
    subDecodeDumps(summaries);
    g_arrBookSum = arrMarcListOf(summaries);
    // The last element of g_arrBookSum is not copied, matching summaryList, which adds one empty
    // entry at the end itself; the first summary seen for a record number is the one kept.
    for (int i = 0; i + 1 < g_arrBookSum.size(); ++i) {
        const BookSumEntry& e = g_arrBookSum[i];
        if (!sumAt_.contains(e.marc_rec_no)) {
            sumAt_.insert(e.marc_rec_no, int(sums_.size()));
            sums_ << e;
        }
    }
    return added;
}

// `from` is a zero-based position among the listed numbers in page order and a negative count
// means all of the rest; the result has one MARC_REC_NO column.
DBResultSet BookHitPages::hits(int from, int count) const
{
    QStringList nos;
    nos.reserve(listed_);
    for (const QStringList& page : pages_)
        nos += page;
    int rows = qMax(0, int(nos.size()) - from);
    if (count >= 0)
        rows = qMin(rows, count);
    DBResultSet rs(rows, 1);
    rs.setCell(0, 0, QStringLiteral("MARC_REC_NO"));
    rs.setCell(0, 1, 10);
    for (int r = 0; r < rows; ++r)
        rs.setValue(r, 0, nos[from + r]);
    return rs;
}

const BookSumEntry* BookHitPages::summary(const QString& no) const
{
    const auto it = sumAt_.constFind(no);
    // The pointer points into sums_ and is only good until a later page read appends to it and the
    // vector may reallocate.
    return it == sumAt_.constEnd() ? nullptr : &sums_[*it];
}

QVector<BookSumEntry> BookHitPages::summaryList() const
{
    QVector<BookSumEntry> list = sums_;
    // The copy always ends with one empty entry after the cached summaries.
    list.append(BookSumEntry());
    return list;
}

const QVector<MatchOp>& g_arrMatchOp()
{
    // Two of the entries compare with LIKE and one with equality.
    static const QVector<MatchOp> ops = {
        {QStringLiteral("前方匹配"), QStringLiteral(" Like ")},
        {QStringLiteral("任意匹配"), QStringLiteral(" Like ")},
        {QStringLiteral("完全匹配"), QStringLiteral(" = ")},
    };
    return ops;
}

QString strMatchSQL(const QString& key, int mode, bool wide, QList<QVariant>& params, const QString& likeWord)
{
    QString pattern;
    switch (mode) {
    // Any-position and prefix modes escape LIKE wildcards in the key; exact mode binds the key
    // unchanged because it is compared with =.
    case MatchAny: pattern = u'%' + strLikeEscape(key) + u'%'; break;
    case MatchExact: pattern = key; break;
    default: pattern = strLikeEscape(key) + u'%'; break;
    }
    params << (wide ? strToHexEscape(pattern) : pattern);
    // The placeholder number is the parameter's 1-based position after it is appended, e.g. the
    // third parameter becomes $3, so params must be built in the same order as the text.
    const QString value = u'$' + QString::number(params.size());
    // With wide set the bound value is the hex-escaped pattern and unistr() turns it back into
    // text on the server.
    const QString literal = wide ? QStringLiteral("unistr(") + value + u')' : value;
    if (mode == MatchExact)
        return QStringLiteral(" = ") + literal;
    // The escape clause is E'\\' in SQL, a single backslash, which is the character strLikeEscape
    // is meant to put before wildcards.
    return likeWord + literal + QStringLiteral(" ESCAPE E'\\\\'");
}

// ---- quick search -------------------------------------------------------------------

QString strQuickSearchKey(const QString& code, const QString& typed, QString* shown)
{
    // A NUL a scanner sent is no part of the key (no statement could carry it).
    const QString text = oradb::sqltext::sendableText(typed);
    // Code "05" fills `shown` with the ISBN form of the trimmed, upper-cased text for display; the
    // search key itself still comes from strPrepareIdxKey.
    if (code == QLatin1String("05") && shown)
        *shown = strGetIsbn(text.trimmed().toUpper());
    return strPrepareIdxKey(code, text, false);
}

// Codes 91, 92 and 93 search call numbers, property numbers and bar codes; any other code is an
// index group in marc_idx. All use prefix matching, and only the marc_idx case takes `wide`.
BookQuery strQuickSearchSQL(const QString& code, const QString& key, bool wide)
{
    const QString like = QStringLiteral(" LIKE ");
    BookQuery out;
    if (code == QLatin1String("91"))
        out.sql = QStringLiteral("SELECT distinct marc_rec_no FROM call_no_lst WHERE call_no")
            + strMatchSQL(key, MatchPrefix, false, out.params, like);
    else if (code == QLatin1String("92"))
        out.sql = QStringLiteral("SELECT distinct marc_rec_no FROM indi_acct WHERE prop_no")
            + strMatchSQL(key, MatchPrefix, false, out.params, like);
    else if (code == QLatin1String("93"))
        out.sql = QStringLiteral("SELECT distinct marc_rec_no FROM indi_acct WHERE bar_code")
            + strMatchSQL(key, MatchPrefix, false, out.params, like);
    else
        out.sql = QStringLiteral("SELECT distinct marc_rec_no FROM marc_idx WHERE marc_idx_grp = ") + q(code)
            + QStringLiteral(" AND  marc_idx_cont") + strMatchSQL(key, MatchPrefix, wide, out.params, like);
    return out;
}

int intQuickSearch(const QString& code, const QString& typed, BookHitPages& pages, QString* shown)
{
    // Returns the hit count; 0 is returned for an empty code, an empty key, and after showing a
    // database error alike.
    if (code.isEmpty())
        return 0;
    const QString key = strQuickSearchKey(code, typed, shown);
    if (key.isEmpty())
        return 0;
    if (pages.start(strQuickSearchSQL(code, key, g_intMarc03 != 0)) != 0) {
        intShowDBError();
        return 0;
    }
    return pages.total();
}

// ---- combined search --------------------------------------------------------------------

SeekText varBuildBookSeek(const QVector<SeekRow>& rows, bool wide)
{
    // A row adds a condition only when it has a code and a non-empty value left after normalizing.
    // Every row, used or not, adds one entry to out.shown, so shown keeps the same positions as
    // rows.
    SeekText out;
    QString from = QStringLiteral(" FROM ");
    QString cond;
    bool anyValue = false, copyTable = false, callTable = false;
    QVector<int> marcRows;
    for (int n = 0; n < rows.size(); ++n) {
        const SeekRow& row = rows[n];
        QString v = oradb::sqltext::sendableText(row.value).toUpper().trimmed();
        if (row.code == QLatin1String("05"))
            v = strGetIsbn(v);
        out.shown << (row.code.isEmpty() ? row.value : (row.code == QLatin1String("05") ? v : row.value));
        if (row.code.isEmpty())
            continue;
        v = v.trimmed();
        if (blnMarcTagFlag(row.code))
            v = strNormalizeKey(v);
        if (v.isEmpty())
            continue;
        anyValue = true;
        // Any any-position row marks the search unindexed, so intRunBookSeek has start() run it
        // once in a materialized CTE.
        out.anywhere = out.anywhere || row.mode == MatchAny;
        v = strFoldLetters(strTrimCJKSpace(v));
        // The value is cut to the display width of an index entry so a longer typed value can
        // still match the stored, shortened entry.
        v = v.left(intCharPosByWidth(v, g_intIdxContLen)).toUpper();
        const QString g = row.code;
        if (g == QLatin1String("91")) {
            cond += QStringLiteral("call_no_lst.call_no") + strMatchSQL(v, row.mode, false, out.params)
                + QStringLiteral(" And ");
            callTable = true;
        } else if (g == QLatin1String("92") || g == QLatin1String("93")) {
            cond += (g == QLatin1String("92") ? QStringLiteral("indi_acct.prop_no") : QStringLiteral("indi_acct.bar_code"))
                + strMatchSQL(v, row.mode, false, out.params) + QStringLiteral(" AND ");
            copyTable = true;
        } else {
            // Aliases use the row position, so skipped rows leave gaps such as idx0 and idx2.
            const QString alias = QStringLiteral("idx") + QString::number(n);
            marcRows << n;
            from += QStringLiteral(" marc_idx ") + alias + u',';
            cond += u'(' + alias + QStringLiteral(".marc_idx_grp = ") + q(g) + QStringLiteral(" AND ");
            cond += u' ' + alias + QStringLiteral(".marc_idx_cont") + strMatchSQL(v, row.mode, wide, out.params)
                + QStringLiteral(") AND ");
        }
    }
    // With no usable value the SQL stays empty and only `shown` is filled.
    if (!anyValue)
        return out;
    QString select;
    if (!marcRows.isEmpty())
        select = QStringLiteral(" SELECT DISTINCT idx") + QString::number(marcRows.last()) + QStringLiteral(".marc_rec_no");
    const QString first = marcRows.isEmpty() ? QString() : QStringLiteral("idx") + QString::number(marcRows.first());
    // Copy and call-number tables join to the first index alias; without index rows they become
    // the selected table themselves.
    if (copyTable) {
        if (!marcRows.isEmpty()) {
            from += QStringLiteral(" indi_acct,");
            cond += QStringLiteral(" indi_acct.marc_rec_no = ") + first + QStringLiteral(".marc_rec_no AND ");
        } else {
            select = QStringLiteral(" SELECT DISTINCT indi_acct.marc_rec_no");
            from = QStringLiteral(" FROM indi_acct ");
        }
    }
    if (callTable) {
        if (!marcRows.isEmpty()) {
            from += QStringLiteral(" call_no_lst,");
            cond += QStringLiteral(" call_no_lst.marc_rec_no = ") + first + QStringLiteral(".marc_rec_no AND ");
        } else if (copyTable) {
            select = QStringLiteral(" SELECT DISTINCT call_no_lst.marc_rec_no");
            from = QStringLiteral(" FROM call_no_lst, indi_acct ");
            cond += QStringLiteral(" call_no_lst.marc_rec_no = indi_acct.marc_rec_no AND ");
        } else {
            select = QStringLiteral(" SELECT DISTINCT call_no_lst.marc_rec_no");
            from = QStringLiteral(" FROM call_no_lst ");
        }
    }
    // Index aliases are chained pairwise on marc_rec_no, so all index rows must match the same
    // record.
    for (int i = 0; i + 1 < marcRows.size(); ++i)
        cond += QStringLiteral("idx%1.marc_rec_no = idx%2.marc_rec_no AND ").arg(marcRows[i]).arg(marcRows[i + 1]);
    // chopped(1) drops the trailing comma or space of the FROM list, and chopped(4) drops the last
    // "AND " or "And ", leaving the preceding space.
    out.sql = select + from.chopped(1) + QStringLiteral(" WHERE ") + cond.chopped(4);
    return out;
}

int intRunBookSeek(const SeekText& text, BookHitPages& pages)
{
    // The combined search is passed as the query, with its any-position flag choosing the
    // materialized count path.
    if (pages.start(text, text.anywhere) != 0) {
        intShowDBError();
        return -1;
    }
    return 0;
}

// ---- list rows -----------------------------------------------------------------------------

void BookSumIndex::rebuild()
{
    // The index reflects g_arrBookSum as of this call; readPage replaces that list, so lookups
    // match only after a rebuild follows the read.
    index_ = mapMarcListIndex(g_arrBookSum);
}

const BookSumEntry* BookSumIndex::find(const QString& no) const
{
    const auto it = index_.constFind(no);
    // The size check keeps an index left from a longer list from pointing past the current
    // g_arrBookSum.
    if (it == index_.constEnd() || *it >= g_arrBookSum.size())
        return nullptr;
    return &g_arrBookSum[*it];
}

QStringList strBookRowTexts(const BookSumEntry* e)
{
    // A missing summary still gives ten empty cells, so list rows keep their column count.
    if (!e)
        return QStringList(10, QString());
    return {e->title,
            e->author,
            e->publisher,
            e->isbn,
            strDocTypeName(e->doc_type_code),
            strLangName(e->lang_code),
            strCountryName(e->country_code),
            strMarcTypeName(e->marc_type),
            e->call_no,
            strAcqStateName(e->marc_use_flag)};
}

const QStringList& strBookListHeaders()
{
    // An empty header stands before and after the ten named columns that strBookRowTexts fills.
    static const QStringList headers = {QString(),
                                        QStringLiteral("题名"),
                                        QStringLiteral("责任者"),
                                        QStringLiteral("出版社"),
                                        QStringLiteral("ISBN"),
                                        QStringLiteral("文献类型"),
                                        QStringLiteral("语种"),
                                        QStringLiteral("国家代码"),
                                        QStringLiteral("MARC类型"),
                                        QStringLiteral("索书号"),
                                        QStringLiteral("记录状态"),
                                        QString()};
    return headers;
}

int intClampRowNumber(const QString& text, int lastRow)
{
    if (lastRow < 1)
        return 0;
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Text that is not a finite number counts as 0 and is then raised to 1; e.g. "12.7" with
    // lastRow 10 gives 10, "3.9" gives 3, and "-5" or "abc" give 1.
    double n = ok && std::isfinite(d) ? std::trunc(d) : 0;
    // Clamping is done on the double before the int conversion, so huge inputs like "1e20" become
    // lastRow instead of overflowing.
    if (n > lastRow)
        n = lastRow;
    if (n < 1)
        n = 1;
    return int(n);
}

} // namespace biblio
