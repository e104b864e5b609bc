/*
 * Turns a reader-search form into one SELECT over readers, their cards and reader types, binding
 * every typed value as a numbered $n parameter, and then lists the result a page at a time.
 * intBuildRedrSearch produces the statement and its parameters. RedrSearchPages::start splits that
 * statement at its final ORDER BY, counts distinct readers and fetches the first page, and next
 * fetches later pages after the last READER.cert_id kept. Pages never split one reader's cards:
 * keep drops a trailing partial reader, and wholeReader loads a reader alone when its cards exceed
 * a page. Each run stores its statement text in g_strSQL.
 */
#include "reader/basRedrSearch.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basText.h"

#include <QDate>

namespace {

// Entry 0 is empty so form rows 1 to 9 index the table directly. Each prefix opens a parenthesis
// that the caller closes after the operator and value.
const char* const kPrefixes[] = {"",
                                 "(READER.cert_id ",
                                 "(READER_CERT.redr_cert_id ",
                                 "(READER.name ",
                                 "(READER.id_card ",
                                 "(READER.redr_type_code ",
                                 "(READER.code01 ",
                                 "(READER.dept ",
                                 "(READER.occupation ",
                                 "(READER.r_dep_id "};

// The code of entry `index` of a cache list; "" for none and for "[不定]",
// the entry after the last row.
QString listCode(const DBResultSet& cache, int index) {
    // An index of -1 and an index equal to rowCount() both yield an empty code, so the caller adds
    // no condition.
    return index >= 0 && index < cache.rowCount() ? cache.text(index, 0) : QString();
}

// Accepts only yyyy-MM-dd after trimming and writes the date back in the same format. On failure
// *out is left unchanged.
bool readDate(const QString& text, QString* out) {
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return false;
    *out = d.toString(QStringLiteral("yyyy-MM-dd"));
    return true;
}

} // namespace

QString strRedrSearchPrefix(int row) {
    // Rows outside 1 to 9, including 0, give an empty prefix instead of reading past the table.
    return row >= 1 && row <= 9 ? QLatin1String(kPrefixes[row]) : QString();
}

QString varMatchLiteral(int mode, const QString& text) {
    // Mode 1 keeps the text for an equality test. Any other mode escapes the text and appends %,
    // so "Li" matches every value that starts with "Li".
    return mode == 1 ? text : strLikeEscape(text) + QLatin1Char('%');
}

// On empty required input or an invalid date this sets *message and returns -1, leaving *query
// untouched. Otherwise it fills *query and returns 0. fromDate and toDate may be null.
int intBuildRedrSearch(const RedrSearchInput& in, RedrSearchQuery* query, QString* message, QString* fromDate,
                       QString* toDate) {
    QString cond;
    QList<QVariant> params;
    // What the worker typed or chose goes as a value, never as statement text.
    auto value = [&params](const QString& v) {
        params << v;
        // Placeholder numbers follow the order in which values are added: the first value becomes
        // $1 and the second $2, so params must stay in step with cond.
        return QLatin1Char('$') + QString::number(params.size());
    };
    auto add = [&cond](const QString& c) { cond += QStringLiteral(" AND ") + c; };
    // Adds two conditions and two parameters. With nothing added before, from becomes $1 and to
    // becomes $2.
    auto range = [&add, &value](const QString& column, const QString& from, const QString& to) {
        add(column + QStringLiteral(" >= ") + value(from));
        add(column + QStringLiteral(" <= ") + value(to));
    };
    switch (in.option) {
    case 1:
    case 2:
        // Both bounds are required. The check trims the text, but the untrimmed text is what gets
        // bound.
        if (in.from.trimmed().isEmpty() || in.to.trimmed().isEmpty()) {
            *message = QStringLiteral("条码号或者证件号空间不许为空!");
            return -1;
        }
        range(in.option == 1 ? QStringLiteral("READER_CERT.redr_cert_id") : QStringLiteral("READER.cert_id"),
              in.from, in.to);
        break;
    case 3:
    case 4: {
        QString from, to;
        if (!readDate(in.fromDate, &from) || !readDate(in.toDate, &to)) {
            *message = QStringLiteral("时间输入错误!");
            return -1;
        }
        // The normalized dates are handed back to the caller when it asks for them.
        if (fromDate) *fromDate = from;
        if (toDate) *toDate = to;
        range(in.option == 3 ? QStringLiteral("READER_cert.end_date") : QStringLiteral("reader.redr_reg_day"),
              from, to);
        break;
    }
    default:
        for (int row = 1; row <= 9; ++row) {
            // Rows 5 and 9 take an exact code from the reader type and department cache lists. The
            // other rows take free text from cells.
            if (row == 5 || row == 9) {
                const QString code = listCode(row == 5 ? g_varRedrType : g_varDepartment,
                                              row == 5 ? in.typeIndex : in.depIndex);
                if (!code.isEmpty())
                    add(strRedrSearchPrefix(row) + QStringLiteral(" = ") + value(code) + QLatin1Char(')'));
            } else if (!in.cells[row].trimmed().isEmpty()) {
                const QString pattern = value(varMatchLiteral(in.matchMode, in.cells[row]));
                add(strRedrSearchPrefix(row) +
                    (in.matchMode == 1
                         ? QStringLiteral(" = ") + pattern
                         : QStringLiteral(" LIKE ") + pattern + QStringLiteral(" ESCAPE E'\\\\'")) +
                    QLatin1Char(')'));
            }
        }
        break;
    }
    query->params = params;
    // Each condition is appended with a leading AND after the fixed join predicates. Sorting by
    // cert_id first keeps each reader's cards adjacent, which arrFirstCardRows and the paging rely
    // on.
    query->sql =
        QStringLiteral("SELECT READER.redr_flag, READER_CERT.redr_cert_id, READER.cert_id, READER.name, "
                       "READER.id_card, READER.dept, READER.occupation, READER_TYPE.redr_type_name, "
                       "READER.code01, READER_CERT.oper_date, READER_CERT.resp_wkr, READER_CERT.cert_flag "
                       "FROM READER, READER_CERT, READER_TYPE WHERE READER.cert_id = READER_CERT.cert_id "
                       "AND READER_TYPE.redr_type_code = READER.redr_type_code") +
        cond +
        QStringLiteral(" ORDER BY READER.cert_id, READER_CERT.cert_flag DESC, READER_CERT.oper_date DESC, "
                       "READER_CERT.redr_cert_id");
    return 0;
}

// Column 2 is READER.cert_id, so rows for readers A, A, B give {0, 2}. The result is only correct
// when rows are sorted by that column.
QVector<int> arrFirstCardRows(const DBResultSet& rs) {
    QVector<int> rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (r == 0 || rs.text(r, 2) != rs.text(r - 1, 2)) rows << r;
    }
    return rows;
}

// Any flag other than 0, 2 or 3, including an empty one, gets the last text.
QString strCertStateText(const QString& flag) {
    if (flag == QLatin1String("0")) return QStringLiteral("注销");
    if (flag == QLatin1String("2")) return QStringLiteral("挂失");
    if (flag == QLatin1String("3")) return QStringLiteral("停借");
    return QStringLiteral("有效");
}

// Any text other than the two listed gives "1".
QString strCertFlagOfText(const QString& text) {
    if (text == QStringLiteral("注销")) return QStringLiteral("0");
    if (text == QStringLiteral("挂失")) return QStringLiteral("2");
    return QStringLiteral("1");
}

// ---- paging ----------------------------------------------------------------------

QString RedrSearchPages::strPageSQL(const QString& after, int limit) const {
    QString sql = head_;
    if (!after.isEmpty())
        sql += QStringLiteral(" AND READER.cert_id > $") + QString::number(params_.size() + 1);
    sql += QStringLiteral(" ORDER BY ") + order_;
    if (limit > 0) sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return sql;
}

QString RedrSearchPages::strCountSQL() const {
    // head_ holds no ORDER BY, so everything from FROM onward, with all its conditions, is reused
    // to count readers rather than rows.
    const qsizetype from = head_.indexOf(QStringLiteral(" FROM "));
    return QStringLiteral("SELECT count(DISTINCT READER.cert_id)") + head_.mid(from);
}

QList<QVariant> RedrSearchPages::pageParams(const QString& after) const {
    return after.isEmpty() ? params_ : params_ + QList<QVariant>{after};
}

// Copies rs into page_, trimmed unless whole, and returns the number of distinct readers kept.
// Cells 0 and 1 of each column are copied along with the values. last_ only moves when at least
// one row is kept.
int RedrSearchPages::keep(const DBResultSet& rs, bool whole) {
    // Without the last reader, which may go on beyond the page.
    int rows = rs.rowCount();
    // Example: rows for readers A, B, B give one kept row and last_ A, so the next page starts
    // after A and reads B in full.
    if (!whole && rows > 0) {
        const QString cut = rs.text(rows - 1, 2);
        while (rows > 0 && rs.text(rows - 1, 2) == cut)
            --rows;
    }
    page_ = DBResultSet(rows, rs.fieldCount());
    for (int c = 0; c < rs.fieldCount(); ++c) {
        page_.setCell(c, 0, rs.cell(c, 0));
        page_.setCell(c, 1, rs.cell(c, 1));
        for (int r = 0; r < rows; ++r)
            page_.setValue(r, c, rs.value(r, c));
    }
    const int readers = int(arrFirstCardRows(page_).size());
    if (rows > 0) last_ = page_.text(rows - 1, 2);
    listed_ += readers;
    return readers;
}

int RedrSearchPages::start(const RedrSearchQuery& query) {
    const QString& sql = query.sql;
    // 10 is the length of " ORDER BY ", so order_ holds only the sort list.
    const qsizetype order = sql.lastIndexOf(QStringLiteral(" ORDER BY "));
    head_ = sql.left(order);
    order_ = sql.mid(order + 10);
    params_ = query.params;
    last_.clear();
    total_ = listed_ = 0;
    done_ = false;
    page_ = DBResultSet();
    LIB_DB_Batch b;
    const LIB_DB_Stmt count = b.select(strCountSQL(), params_);
    // One row more than a page is requested, so receiving that extra row shows that more rows
    // follow.
    const LIB_DB_Stmt first = b.select(strPageSQL(QString(), pageRows + 1), params_);
    g_strSQL = first.text();
    if (b.run() != 0) {
        done_ = true;
        return -1;
    }
    total_ = int(count.rows().number(0, 0));
    const DBResultSet& rs = first.rows();
    // At most pageRows rows means the result is finished, so nothing is cut.
    if (rs.rowCount() <= pageRows) {
        keep(rs, true);
        done_ = true;
        return 0;
    }
    // If the first reader alone fills pageRows + 1 rows, cutting leaves nothing. That reader is
    // then fetched in full so the page is not empty and last_ moves past it.
    if (keep(rs, false) == 0 && wholeReader(rs.text(0, 2)) < 0) return -1;
    return 0;
}

// Returns the readers kept, which is 1 when the reader has rows, or -1 on failure. keep then sets
// last_ to certId, so paging continues after that reader.
int RedrSearchPages::wholeReader(const QString& certId) {
    LIB_DB_Batch b;
    const LIB_DB_Stmt at = b.select(head_ + QStringLiteral(" AND READER.cert_id = $") +
                                        QString::number(params_.size() + 1) + QStringLiteral(" ORDER BY ") + order_,
                                    params_ + QList<QVariant>{certId});
    g_strSQL = at.text();
    if (b.run() != 0) return -1;
    return keep(at.rows(), true);
}

int RedrSearchPages::next() {
    if (complete()) return 0;
    LIB_DB_Batch b;
    // Fetches rows strictly after the last reader kept, again with one spare row.
    const LIB_DB_Stmt at = b.select(strPageSQL(last_, pageRows + 1), pageParams(last_));
    g_strSQL = at.text();
    if (b.run() != 0) return -1;
    const DBResultSet& rs = at.rows();
    if (rs.rowCount() <= pageRows) {
        done_ = true;
        return keep(rs, true);
    }
    const int added = keep(rs, false);
    // A reader with more cards than a page: that reader whole.
    return added > 0 ? added : wholeReader(rs.text(0, 2));
}
