/*
 * Loads the detail tabs of one bibliographic record. intLoadTab picks a loader by tab key, and
 * each loader builds SQL limited to the record's number, reads it through intBiblioSelect and adds
 * one grid row per result to TabRows, whose cells, fore and back lists grow together through
 * add(). Most loaders go through intFillTab, which copies query column j into grid column j + 1
 * and then lets a per-tab RowConv turn codes into names or texts and set colours. The two holdings
 * tabs group the copies themselves with CopyCounts. A tab with a copy filter carries its value as
 * parameter $1 beside the statement, and tabDefs gives the headers whose count, plus one, sets
 * each grid's width.
 */
#include "biblio/BookTabs.h"

#include "biblio/BookSearch.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basText.h"
#include "shell/basMainSettings.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <cmath>
#include <functional>

namespace biblio {

namespace {

// Shorthand for strSQLQuote; the record number, today's date, the date range and the status codes
// are written into the SQL text through it, while the copy filter's pattern travels as a
// parameter.
QString q(const QString& v) { return strSQLQuote(v); }

// Loader columns shared by the copy tabs: the copy and its borrower.
const char* const kCopyCols = "item.call_no, item.prop_no, item.bar_code, item.location, ";
// Both lists end in ", " so a tab's own columns follow at once. In a copy-and-reader tab they fill
// query columns 0 to 7 and grid columns 1 to 8, which is why the copy's location is converted in
// grid column 4.
const char* const kReaderCols = "reader.cert_id, reader.name, reader.dept, reader.occupation, ";

// Opens the WHERE clause, so it must be the first condition after the FROM list, and callers
// append the rest with " AND ". For example, recordIs("item", tq) gives " WHERE item.marc_rec_no =
// " followed by the quoted record number.
QString recordIs(const QString& table, const TabQuery& tq)
{
    return QStringLiteral(" WHERE ") + table + QStringLiteral(".marc_rec_no = ") + q(tq.marcNo);
}

// Converts the cells of one result row after they were copied; may set colours.
using RowConv = std::function<void(const DBResultSet& rs, int i, QStringList& row, long& fore, long& back)>;

// The tab fill: one grid row per hit, query column j into grid column j + 1
// (as far as the grid has columns), then the tab's conversions. Column 0 gets
// the running number from `firstNumber` when `numbered`.
int intFillTab(const BookQuery& query, TabRows& out, const RowConv& conv, bool numbered = false, int firstNumber = 1)
{
    DBResultSet rs;
    // On a failed read the error is shown here and -1 is returned before any row is added for this
    // query.
    if (intBiblioSelect(query, rs) != 0) {
        intShowDBError();
        return -1;
    }
    for (int i = 0; i < rs.rowCount(); ++i) {
        // add() appends out.cols empty cells with the default colours, so the fore and back
        // entries handed to the converter are the ones for this row.
        QStringList& row = out.add();
        if (numbered)
            row[0] = QString::number(firstNumber + i);
        // Query columns beyond the grid width are not copied but stay readable through rs in the
        // converter. The overdue tab reads its time unit, query column 18, this way because its
        // grid holds only columns 0 to 18.
        for (int j = 0; j < rs.fieldCount() && j + 1 < out.cols; ++j)
            row[j + 1] = rs.text(i, j);
        // The converter runs after the copy, so it sees the raw texts and may overwrite them or
        // move them between columns.
        if (conv)
            conv(rs, i, row, out.fore.last(), out.back.last());
    }
    return 0;
}

// A tab whose statement holds no copy filter.
int intFillTab(const QString& sql, TabRows& out, const RowConv& conv, bool numbered = false)
{
    // A statement without values: no parameters are sent, and numbering, when asked for, starts at
    // 1.
    return intFillTab(BookQuery{sql, {}}, out, conv, numbered);
}

// A statement that holds the copy filter of `tq`, with the filter's value.
BookQuery copyFilteredQuery(const QString& sql, const TabQuery& tq)
{
    // Callers append tq.copyFilter.sql to the statement text and pass tq here, so the $1 in the
    // text and its value travel together; an unticked filter adds no text.
    return {sql, tq.copyFilter.params()};
}

// Replaces each listed grid column's location code by its name in place. The numbers are grid
// columns, one more than the query column.
void locationNames(QStringList& row, std::initializer_list<int> cols)
{
    for (int c : cols)
        row[c] = strLocationName(row[c]);
}

// The text of a one-digit state flag: texts[flag - first]; other values unchanged.
QString stateText(const QString& flag, std::initializer_list<const char*> texts, int first = 0)
{
    // Only a single digit is mapped; an empty flag, a longer code or a non-digit passes through
    // unchanged.
    if (flag.size() != 1 || !flag[0].isDigit())
        return flag;
    // With `first` 1, flag "1" selects texts[0] and "3" selects texts[2]; with `first` 0 the digit
    // is the index itself.
    const int n = flag[0].digitValue() - first;
    // Digits outside the given texts stay as stored, for example "0" with `first` 1, or "7" with
    // three texts.
    if (n < 0 || n >= int(texts.size()))
        return flag;
    return QString::fromUtf8(*(texts.begin() + n));
}

// ---- holdings -------------------------------------------------------------------

struct CopyCounts {
    // Tallies of one group of copies. The counts are independent, so one copy may be in the
    // collection, lendable and on loan at once, or count only in total.
    long long total = 0, inCollection = 0, lendable = 0, onLoan = 0;
    void count(const QString& status, const QString& lendFlag)
    {
        ++total;
        // blnInCollection decides from the status code alone which copies count as in the
        // collection.
        if (blnInCollection(status))
            ++inCollection;
        // Only status code 41 counts as lendable.
        if (status == QLatin1String("41"))
            ++lendable;
        // Lend flag "1" counts as on loan whatever the status. A copy without a circulation row
        // passes an empty flag and is never counted here.
        if (lendFlag == QLatin1String("1"))
            ++onLoan;
    }
};

// Writes one row per call number of the record. Because call_no_lst is inner-joined with item, a
// call number that has no item row is not listed.
int intShowBaseInfo(const TabQuery& tq, TabRows& out)
{
    const QString sql = QStringLiteral(
        "SELECT call_no_lst.call_no, call_no_lst.circ_type_code, call_no_lst.lend_grd, call_no_lst.cls_id, "
        "call_no_lst.year_circ_times, call_no_lst.total_circ_times, call_no_lst.year_read_times, "
        "call_no_lst.total_read_times, call_no_lst.year_preg_times, call_no_lst.total_preg_times, "
        "item.book_stat_code, item.book_lend_flag FROM call_no_lst, item")
        + recordIs(QStringLiteral("call_no_lst"), tq)
        + QStringLiteral(" AND item.call_no = call_no_lst.call_no ORDER BY call_no_lst.call_no");
    DBResultSet rs;
    // A read failure is shown and reported as -1, leaving the grid empty.
    if (intBiblioSelect(sql, rs) != 0) {
        intShowDBError();
        return -1;
    }
    // Rows are ordered by call number, so each call number's copies are consecutive. j walks to
    // the first row of the next call number, and the counts cover rows i to j - 1.
    for (int i = 0; i < rs.rowCount();) {
        const QString callNo = rs.text(i, 0);
        CopyCounts c;
        int j = i;
        for (; j < rs.rowCount() && rs.text(j, 0) == callNo; ++j)
            c.count(rs.text(j, 10), rs.text(j, 11));
        QStringList& row = out.add();
        row[1] = callNo;
        // The call-number columns repeat on every copy row, so they are read from the group's
        // first row i.
        row[2] = strCircTypeName(rs.text(i, 1));
        row[3] = strLendGrdName(rs.text(i, 2));
        row[4] = strClsName(rs.text(i, 3));
        row[5] = QString::number(c.total);
        row[6] = QString::number(c.inCollection);
        row[7] = QString::number(c.lendable);
        row[8] = QString::number(c.onLoan);
        // Query columns 4 to 9, the yearly and total circulation, reading and hold counts, go to
        // grid columns 9 to 14.
        for (int k = 0; k < 6; ++k)
            row[9 + k] = rs.text(i, 4 + k);
        // i jumps to the next group; when j has reached the last row this also ends the loop.
        i = j;
    }
    return 0;
}

// Fills two grids from two reads: `items` gets one row per copy of the record, and `info` gets one
// row per run of copies that share a call number and a location.
int intShowCallNoInfo(const TabQuery& tq, TabRows& info, TabRows& items)
{
    DBResultSet copies, circ;
    // Copies come ordered by call number, then location, then property number, so each call-number
    // and location pair forms one consecutive run below.
    if (intBiblioSelect(QStringLiteral("SELECT call_no, prop_no, bar_code, dis_location, year, vol_peri, "
                                       "book_stat_code, price, carrier_code, attachment, in_date, rec_flag_upt_date, "
                                       "resp_wkr, remark FROM indi_acct")
                            + recordIs(QStringLiteral("indi_acct"), tq)
                            + QStringLiteral(" ORDER BY indi_acct.call_no, indi_acct.dis_location, indi_acct.prop_no"),
                        copies)
        != 0) {
        intShowDBError();
        return -1;
    }
    // Circulation rows are matched to the copies by property number in code rather than by a join,
    // so a copy without an item row is still listed.
    if (intBiblioSelect(QStringLiteral("SELECT prop_no, book_lend_flag, year_circ_times, total_circ_times, "
                                       "fst_use_date, last_use_date FROM item")
                            + recordIs(QStringLiteral("item"), tq),
                        circ)
        != 0) {
        intShowDBError();
        return -1;
    }
    // The circulating row of each copy, by property number.
    QHash<QString, int> byProp;
    // If two item rows share a property number, QHash::insert keeps the later one.
    byProp.reserve(circ.rowCount());
    for (int r = 0; r < circ.rowCount(); ++r)
        byProp.insert(circ.text(r, 0), r);
    // Running totals of one call-number and location run; loan counts are summed as the doubles
    // that number() returns.
    struct Group {
        QString callNo, location;
        CopyCounts c;
        double yearLoans = 0, totalLoans = 0;
    };
    QVector<Group> groups;
    for (int i = 0; i < copies.rowCount(); ++i) {
        const auto it = byProp.constFind(copies.text(i, 1));
        // -1 marks a copy without an item row. It then gets an empty lend flag, loan counts of 0
        // and empty use dates.
        const int r = it == byProp.constEnd() ? -1 : *it;
        const QString lendFlag = r < 0 ? QString() : circ.text(r, 1);
        const double yearLoans = r < 0 ? 0 : circ.number(r, 2);
        const double totalLoans = r < 0 ? 0 : circ.number(r, 3);
        QStringList& row = items.add();
        row[1] = copies.text(i, 0);
        row[2] = copies.text(i, 1);
        row[3] = copies.text(i, 2);
        row[4] = strLocationName(copies.text(i, 3));
        row[5] = strYearVol(copies.text(i, 4), copies.text(i, 5));
        row[6] = strItemStatusName(copies.text(i, 6));
        row[7] = strLendStateName(lendFlag);
        row[8] = copies.text(i, 7);
        row[9] = strCarrierName(copies.text(i, 8));
        row[10] = copies.text(i, 9);
        row[11] = copies.text(i, 10);
        // Loan counts are shown as the stored texts, or "0" when the copy has no item row; the
        // sums below use the numeric values.
        row[12] = r < 0 ? QStringLiteral("0") : circ.text(r, 2);
        row[13] = r < 0 ? QStringLiteral("0") : circ.text(r, 3);
        row[14] = r < 0 ? QString() : circ.text(r, 4);
        row[15] = r < 0 ? QString() : circ.text(r, 5);
        row[16] = copies.text(i, 11);
        row[17] = copies.text(i, 12);
        row[18] = copies.text(i, 13);
        // A new group starts whenever the call number or the raw location code differs from the
        // previous copy. The read is ordered on both, so each pair forms exactly one group.
        if (groups.isEmpty() || groups.last().callNo != copies.text(i, 0)
            || groups.last().location != copies.text(i, 3))
            groups.append({copies.text(i, 0), copies.text(i, 3), {}, 0, 0});
        Group& g = groups.last();
        // The status comes from the copy table and the lend flag from the matched item row.
        g.c.count(copies.text(i, 6), lendFlag);
        g.yearLoans += yearLoans;
        g.totalLoans += totalLoans;
    }
    for (const Group& g : groups) {
        QStringList& row = info.add();
        row[1] = g.callNo;
        row[2] = strLocationName(g.location);
        row[3] = QString::number(g.c.total);
        row[4] = QString::number(g.c.inCollection);
        row[5] = QString::number(g.c.lendable);
        row[6] = QString::number(g.c.onLoan);
        row[7] = QString::number(g.yearLoans);
        row[8] = QString::number(g.totalLoans);
        // Rates round the summed loans to a whole number and divide by the in-collection count.
        // For example, 3 loans over 4 copies give "75.00%", and no copy in the collection gives an
        // empty cell.
        row[9] = strRate(std::llround(g.yearLoans), g.c.inCollection);
        row[10] = strRate(std::llround(g.totalLoans), g.c.inCollection);
    }
    return 0;
}

// ---- loans ------------------------------------------------------------------------

// The head of a tab that lists a copy's borrower rows: the copy's columns, then the reader's.
QString copyReaderSelect()
{
    // The eight shared columns come first, so every copy-and-reader tab has its copy location at
    // grid column 4 and its own columns from grid 9 on.
    return QStringLiteral("SELECT ") + QLatin1String(kCopyCols) + QLatin1String(kReaderCols);
}

// The loan history statement for `table`, either lend_hist or lend_hist_bak. Query columns 8
// onward are the history columns in header order, after the shared copy and reader columns.
BookQuery strLendHistorySQL(const QString& table, const TabQuery& tq)
{
    // t is the table name followed by a dot, put in front of each history column.
    const QString t = table + u'.';
    // Each history row joins its copy through prop_no_f and its reader through cert_id_f. For
    // lend_hist only rows with a return date are kept. The date range and copy filter follow,
    // sorted by newest return first with id breaking ties.
    return copyFilteredQuery(copyReaderSelect() + t
        + QStringLiteral("lend_date, ") + t + QStringLiteral("ret_date, ") + t + QStringLiteral("excd_days, ") + t
        + QStringLiteral("renew_date, ") + t + QStringLiteral("renew_times, ") + t + QStringLiteral("asback_date, ") + t
        + QStringLiteral("asback_times, ") + t + QStringLiteral("resp_wkr, ") + t + QStringLiteral("ret_wkr, ") + t
        + QStringLiteral("marc_rec_no_f, ") + t + QStringLiteral("cls_id, ") + t + QStringLiteral("attachment, ") + t
        + QStringLiteral("preg_flag, ") + t + QStringLiteral("rele_flag, ") + t + QStringLiteral("rule_no_f FROM item, ")
        + table + QStringLiteral(", reader") + recordIs(QStringLiteral("item"), tq)
        + QStringLiteral(" AND item.prop_no = ") + t + QStringLiteral("prop_no_f AND reader.cert_id = ") + t
        + QStringLiteral("cert_id_f")
        + (table == QLatin1String("lend_hist") ? QStringLiteral(" AND lend_hist.ret_date IS NOT NULL") : QString())
        + strDateRangeSQL(table, tq.lendRange, tq.from, tq.to) + tq.copyFilter.sql + QStringLiteral(" ORDER BY ") + t
        + QStringLiteral("ret_date DESC, ") + t + QStringLiteral("id DESC"), tq);
}

// The converter for tabs whose only conversion is the copy's location in grid column 4.
void locationOf4(const DBResultSet&, int, QStringList& row, long&, long&) { locationNames(row, {4}); }

// Reader join and copy filter of the tabs that list a copy's borrower rows.
QString copyReaderFrom(const QString& table, const TabQuery& tq)
{
    // The FROM list and WHERE clause for a table linked to the copy by prop_no and to the reader
    // by cert_id, limited to the record's copies. Callers may then append the copy filter and
    // ORDER BY.
    return QStringLiteral(" FROM ") + table + QStringLiteral(", item, reader") + recordIs(QStringLiteral("item"), tq)
        + QStringLiteral(" AND ") + table + QStringLiteral(".prop_no = item.prop_no AND reader.cert_id = ") + table
        + QStringLiteral(".cert_id");
}

// The queue column of a hold or consignment request: a request that waits and
// has not run out shows its place in the queue, the waiting, valid entries of
// its title and holding location ahead of it counted (as the reader window
// counts them), so that requests run out ahead leave no gap; any other shows
// its stored number.
QString queuePlaceSQL(const QString& table, const QString& prefix, const QString& flag, const QString& today)
{
    // %1 is the table, %2 the column prefix, %3 the flag column and %4 the quoted today. For
    // example, take waiting entries numbered 1, 2 and 3 where entry 2 has passed its end date:
    // entry 3 counts only entry 1 ahead and shows 2.
    const QString t = table, p = prefix;
    return QStringLiteral("CASE WHEN %1.%3 = '0' AND %1.%2_end_date >= %4 THEN (SELECT count(*) + 1 FROM %1 ahead "
                          "WHERE ahead.call_no = %1.call_no AND ahead.location = %1.location AND ahead.%3 = '0' "
                          "AND ahead.%2_end_date >= %4 AND ahead.%2_no < %1.%2_no) ELSE %1.%2_no END")
        .arg(t, p, flag, q(today));
}

void markExpired(const QStringList& row, int col, const QString& today, long& fore)
{
    // The cell and today are compared as texts, so the red mark follows date order only when both
    // share a form that sorts like a date.
    if (row[col] < today)
        fore = kColorRed;
}

// A queue entry's state flag in column `col` as its text; an entry met or
// deleted ("1" or "2") on light blue.
void queueState(QStringList& row, int col, std::initializer_list<const char*> texts, long& back)
{
    // The raw flag is kept before stateText rewrites the cell, so the colour test still sees the
    // code.
    const QString flag = row[col];
    // `first` is 0 here: "0", "1" and "2" select the three texts in order.
    row[col] = stateText(flag, texts);
    if (flag == QLatin1String("1") || flag == QLatin1String("2"))
        back = kColorLightBlue;
}

} // namespace

// ---- tab list -----------------------------------------------------------------------

const QVector<TabDef>& tabDefs()
{
    // Headers of the eight shared copy and reader columns, in the order kCopyCols and kReaderCols
    // select them.
    static const QStringList copyHead = {"索书号", "财产号", "条码号", "馆藏地"};
    static const QStringList readerHead = {"证件号", "读者姓名", "单位", "职业"};
    // Each tab's key, caption and headers. The header count plus one sets the grid width, and the
    // header order must match the loader's query columns shifted by one (or its converter's
    // rewriting). MarcInfo has no headers because it shows text instead of a grid.
    static const QVector<TabDef> tabs = {
        {"BaseInfo", "基本信息",
         {"索书号", "流通类型", "借阅等级", "分类法", "总复本数", "在馆复本", "可借复本", "借出复本", "当年流通次数",
          "总计流通次数", "当年阅览次数", "总计阅览次数", "当年预约次数", "总计预约次数"}},
        {"CallNoInfo", "馆藏情况",
         {"索书号", "馆藏地", "总复本数", "在馆复本", "可借复本", "已借册数", "当年借阅次数", "总计借阅次数",
          "年借阅率", "总借阅率"}},
        {"LendInfo", "借阅信息",
         copyHead + readerHead
             + QStringList{"借期", "应还期", "续借日期", "续借次数", "催还日期", "催还次数", "附件", "经手人",
                           "借阅规则"}},
        {"LendHistory", "借阅历史",
         copyHead + readerHead
             + QStringList{"借期", "还期", "超期时间", "续借日期", "续借次数", "催还日期", "催还次数",
                           "借书经手人", "还书经手人", "MARC记录号", "分类法代码", "附件", "预约标识",
                           "委托标识", "借阅规则"}},
        {"PregInfo", "预约情况",
         {"索书号", "馆藏地", "预约日期", "保留截止日期", "到书保留天数", "证件号", "读者姓名", "单位", "职业",
          "当前排列号", "取书地", "预约状态"}},
        {"PregArri", "预约到馆",
         copyHead + readerHead
             + QStringList{"到书时间", "通知时间", "到书保留截止日期", "到书保留天数", "经手人", "取书地",
                           "到书状态"}},
        {"LostInfo", "遗失赔偿",
         copyHead + readerHead
             + QStringList{"操作日期", "原始价格", "技术处理费", "人工服务费", "实际赔款额", "票据号",
                           "赔偿遗失类型", "赔偿遗失操作状态", "经手人", "说明"}},
        {"VoltInfo", "使用违章",
         copyHead + readerHead
             + QStringList{"违章类型", "处理日期", "实际罚款额", "票据号", "交款时间", "停借截止日期",
                           "当前处理状态", "经手人", "说明"}},
        {"OperateInfo", "处理情况",
         copyHead + QStringList{"处理类型", "处理日志标识", "发生日期", "原状态", "费用", "书刊去向", "经手人", "说明"}},
        {"AdjustInfo", "调配情况",
         {"索书号", "财产号", "条码号", "调配日期", "调配单号", "调配源", "调配去向", "经手人", "说明"}},
        {"ExceedInfo", "超期欠款",
         copyHead + readerHead
             + QStringList{"借出时间", "还书时间", "超期时间", "应罚款额", "实际罚款额", "票据号", "交款日期",
                           "欠款执行情况", "经手人", "说明"}},
        {"ArriInfo", "即将到馆",
         copyHead
             + QStringList{"年代-卷-期", "书刊状态", "批次", "价格", "载体", "获得方式", "附件", "入藏日期",
                           "状态变更日期", "经手人"}},
        {"MarcInfo", "MARC信息", {}},
        {"ReleInfo", "委托情况",
         {"索书号", "馆藏地", "委托日期", "保留截止日期", "划到保留天数", "委托馆藏地", "证件号", "姓名", "单位",
          "职业", "当前排列号", "委托状态"}},
        {"ReleArri", "委托到馆",
         copyHead
             + QStringList{"证件号", "姓名", "单位", "职业", "划到时间", "通知时间", "划到保留截止日期",
                           "划到保留天数", "委托借阅日期", "委托还书日期", "委托馆藏地", "划到馆藏地",
                           "委托还书馆藏地", "委托处理标识", "经手人"}},
    };
    return tabs;
}

QStringList tabHeaders(const QString& key)
{
    // A linear search over the fifteen tabs. An unknown key gives no headers, so intLoadTab gives
    // it a one-column grid.
    for (const TabDef& t : tabDefs()) {
        if (t.key == key)
            return t.headers;
    }
    return {};
}

const QStringList& itemInfoHeaders()
{
    // Headers of the CallNoInfo copy grid, one for each of the grid columns 1 to 18 that
    // intShowCallNoInfo fills.
    static const QStringList headers = {"索书号", "财产号", "条码号", "馆藏地", "年代/卷/期", "书刊状态",
                                        "借阅状态", "价格", "载体", "附件", "入藏日期", "当年流通次数",
                                        "总计流通次数", "首次使用日期", "最后使用日期", "状态变更日期", "经手人",
                                        "说明"};
    return headers;
}

void TabRows::clear(int columns)
{
    // Sets the width used by later add() calls and drops all rows, keeping cells, fore and back at
    // the same length.
    cols = columns;
    cells.clear();
    fore.clear();
    back.clear();
}

QStringList& TabRows::add(long foreColor, long backColor)
{
    // Each row gets exactly cols cells, so a loader's index below cols stays in range; the new row
    // is returned for the caller to fill.
    cells.append(QStringList(cols, QString()));
    fore.append(foreColor);
    back.append(backColor);
    return cells.last();
}

CopyFilter varCopyFilter(const QString& groupCode, bool ticked, const QString& text)
{
    // An unticked box filters nothing.
    if (!ticked)
        return {};
    QString column;
    // Group 92 filters on the property number and group 93 on the bar code; any other group
    // filters nothing even when ticked.
    if (groupCode == QLatin1String("92"))
        column = QStringLiteral("item.prop_no");
    else if (groupCode == QLatin1String("93"))
        column = QStringLiteral("item.bar_code");
    else
        return {};
    // The typed text is trimmed, upper-cased and LIKE-escaped, then given a trailing "%" so it
    // matches as a prefix, and a typed "_" or "%" matches itself. The clause names $1, the single
    // value that copyFilteredQuery passes.
    return {QStringLiteral(" AND ") + column + QStringLiteral(" LIKE $1 ESCAPE E'\\\\'"),
            strLikeEscape(text.trimmed().toUpper()) + u'%'};
}

QString strDateRangeSQL(const QString& table, int lendRange, const QDate& from, const QDate& to)
{
    // A lendRange of 0 filters on the lend date; any other value filters on the return date.
    const QString col = table + (lendRange == 0 ? QStringLiteral(".lend_date") : QStringLiteral(".ret_date"));
    // From the bare first day to the last day followed at once by "24:00:00":
    // every stored form of a time on either day (with its blank, without it,
    // or no time at all) sorts between the two.
    return QStringLiteral(" AND ") + col + QStringLiteral(" >= ") + q(from.toString(QStringLiteral("yyyy-MM-dd")))
        + QStringLiteral(" AND ") + col + QStringLiteral(" <= ")
        + q(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("24:00:00"));
}

// ---- loaders ----------------------------------------------------------------------------

namespace {

// The loans looked up by the record's copies, one key each, whatever the
// planner expects of the join: a title of thousands of copies would otherwise
// have the whole loans table read for them.
QString loanOfTheCopies(const TabQuery& tq)
{
    // The sub-select turns the record's property numbers into one array, which the loans are
    // compared against with = ANY.
    return QStringLiteral(" AND lend_lst.prop_no = ANY (ARRAY(SELECT prop_no FROM item")
        + recordIs(QStringLiteral("item"), tq) + QStringLiteral("))");
}

// One tab each: the title's rows read and put into the grid's cells.

int intShowLendInfo(const TabQuery& tq, TabRows& out)
{
    // Current loans of the record's copies, newest loan first. Query columns 8 to 16 land in grid
    // 9 to 17 unchanged; only the location is converted.
    return intFillTab(copyFilteredQuery(copyReaderSelect()
                          + QStringLiteral("lend_lst.lend_date, lend_lst.norm_ret_date, lend_lst.renew_date, "
                                           "lend_lst.renew_times, lend_lst.asback_date, lend_lst.asback_times, "
                                           "lend_lst.attachment, lend_lst.resp_wkr, lend_lst.rule_no_f "
                                           "FROM item, lend_lst, reader")
                          + recordIs(QStringLiteral("item"), tq)
                          + QStringLiteral(" AND item.prop_no = lend_lst.prop_no AND reader.cert_id = "
                                           "lend_lst.cert_id")
                          + loanOfTheCopies(tq) + tq.copyFilter.sql
                          + QStringLiteral(" ORDER BY lend_lst.lend_date DESC, lend_lst.prop_no"), tq),
                      out, locationOf4);
}

int intShowPregInfo(const TabQuery& tq, TabRows& out)
{
    // The converter captures today by reference; it runs inside intFillTab, while this local is
    // still alive.
    const QString today = tq.today;
    // Holds are reached through the record's call numbers, not its copies, so no copy filter
    // applies. Grid 1 to 5 hold the hold columns, 6 to 9 the reader, 10 the queue place, and 11
    // and 12 the pickup location and flag.
    return intFillTab(
        QStringLiteral("SELECT preg_lst.call_no, preg_lst.location, preg_lst.preg_date, preg_lst.preg_end_date, "
                       "preg_lst.preg_keep_days, ")
            + QLatin1String(kReaderCols)
            + queuePlaceSQL(QStringLiteral("preg_lst"), QStringLiteral("preg"), QStringLiteral("preg_flag"), today)
            + QStringLiteral(", preg_lst.take_location, preg_lst.preg_flag FROM preg_lst, call_no_lst, reader")
            + recordIs(QStringLiteral("call_no_lst"), tq)
            + QStringLiteral(" AND preg_lst.call_no = call_no_lst.call_no AND reader.cert_id = preg_lst.cert_id "
                             "ORDER BY preg_lst.preg_date, preg_lst.location, preg_lst.cert_id"),
        out, [&](const DBResultSet&, int, QStringList& row, long& fore, long& back) {
            // Grid 2 holds the holding location and grid 11 the pickup location.
            locationNames(row, {2, 11});
            // A hold whose end date in grid 4 is before today is shown in red, whatever its state.
            markExpired(row, 4, today, fore);
            // Flags 0, 1 and 2 become the three texts; met or deleted holds get a light blue
            // background.
            queueState(row, 12, {"申请中", "已到书", "已删除"}, back);
        });
}

int intShowPregArri(const TabQuery& tq, TabRows& out)
{
    // Grid 9 to 15 hold arrival date, notice date, keep end date, keep days, worker, pickup
    // location and the arrival flag.
    const QString today = tq.today;
    return intFillTab(copyFilteredQuery(copyReaderSelect()
                          + QStringLiteral("preg_arri_lst.preg_arri_date, preg_arri_lst.noti_send_date, "
                                           "preg_arri_lst.keep_end_date, preg_arri_lst.preg_keep_days, "
                                           "preg_arri_lst.resp_wkr, preg_arri_lst.take_location, "
                                           "preg_arri_lst.pregarri_deal_flag")
                          + copyReaderFrom(QStringLiteral("preg_arri_lst"), tq) + tq.copyFilter.sql
                          + QStringLiteral(" ORDER BY preg_arri_lst.preg_arri_date, preg_arri_lst.prop_no, "
                                           "preg_arri_lst.cert_id"), tq),
                      out, [&](const DBResultSet&, int, QStringList& row, long& fore, long& back) {
                          // Grid 4 holds the copy's location and grid 14 the pickup location.
                          locationNames(row, {4, 14});
                          // Red when the keep end date in grid 11 is before today.
                          markExpired(row, 11, today, fore);
                          queueState(row, 15, {"待借", "已借出", "已删除"}, back);
                      });
}

int intShowLostInfo(const TabQuery& tq, TabRows& out)
{
    return intFillTab(copyFilteredQuery(copyReaderSelect()
                          + QStringLiteral("lost_recoup_lst.recoup_date, lost_recoup_lst.src_price, "
                                           "lost_recoup_lst.tech_fee, lost_recoup_lst.serv_fee, "
                                           "lost_recoup_lst.real_recoup_amt, lost_recoup_lst.bill_no, "
                                           "lost_recoup_lst.recoup_type, lost_recoup_lst.recoup_flag, "
                                           "lost_recoup_lst.resp_wkr, lost_recoup_lst.remark")
                          + copyReaderFrom(QStringLiteral("lost_recoup_lst"), tq) + tq.copyFilter.sql
                          + QStringLiteral(" ORDER BY lost_recoup_lst.recoup_date, lost_recoup_lst.id"), tq),
                      out, [](const DBResultSet&, int, QStringList& row, long&, long&) {
                          locationNames(row, {4});
                          // The recoup type in grid 15 counts from 1, so "1" gives the first text
                          // while "0" or "4" stay as stored. The state in grid 16 is shown as
                          // stored.
                          row[15] = stateText(row[15], {"赔书", "赔钱", "赔退"}, 1);
                      });
}

int intShowVoltInfo(const TabQuery& tq, TabRows& out)
{
    // The statement holds no copy filter clause, so it goes as text without parameters; grid 9 to
    // 17 hold the violation columns.
    return intFillTab(copyReaderSelect()
                          + QStringLiteral("reader_volt_lst.volt_code, reader_volt_lst.punish_date, "
                                           "reader_volt_lst.real_fine_amt, reader_volt_lst.bill_no, "
                                           "reader_volt_lst.fine_date, reader_volt_lst.froz_end_date, "
                                           "reader_volt_lst.volt_deal_flag, reader_volt_lst.resp_wkr, "
                                           "reader_volt_lst.remark")
                          + copyReaderFrom(QStringLiteral("reader_volt_lst"), tq)
                          + QStringLiteral(" ORDER BY item.call_no, item.location, item.prop_no, "
                                           "reader_volt_lst.cert_id, reader_volt_lst.punish_date"),
                      out, [](const DBResultSet&, int, QStringList& row, long& fore, long&) {
                          locationNames(row, {4});
                          // Grid 9 holds the violation code, shown by name.
                          row[9] = strVoltName(row[9]);
                          // The colour is taken from the raw flag before it becomes text: 0 is
                          // dark blue, 1 to 3 are red, and other values keep the default colour.
                          const QString flag = row[15];
                          if (flag == QLatin1String("0"))
                              fore = kColorDarkBlue;
                          else if (flag == QLatin1String("1") || flag == QLatin1String("2")
                                   || flag == QLatin1String("3"))
                              fore = kColorRed;
                          // Flags 0 to 3 map to the four texts in order.
                          row[15] = stateText(flag, {"已处理", "停借", "罚款", "罚款并停借"});
                      });
}

int intShowOperateInfo(const TabQuery& tq, TabRows& out)
{
    // Copy columns only, without a reader: each processing log entry of the record's copies, with
    // its batch state joined through deal_batch_no. Grid 5 holds the processing type and grid 8
    // the state before processing.
    return intFillTab(QStringLiteral("SELECT ") + QLatin1String(kCopyCols)
                          + QStringLiteral("deal_log.deal_type_code, deal_batch_lst.deal_stat_flag, "
                                           "deal_log.log_date, deal_log.source_state, deal_log.fee, "
                                           "deal_log.book_target, deal_log.resp_wkr, deal_log.remark FROM item, "
                                           "deal_log, deal_batch_lst")
                          + recordIs(QStringLiteral("item"), tq)
                          + QStringLiteral(" AND deal_log.prop_no = item.prop_no AND deal_log.deal_batch_no = "
                                           "deal_batch_lst.deal_batch_no ORDER BY item.location, "
                                           "deal_log.deal_type_code, deal_batch_lst.deal_stat_flag, deal_log.id"),
                      out, [](const DBResultSet&, int, QStringList& row, long&, long&) {
                          locationNames(row, {4});
                          row[5] = strTransTypeName(row[5]);
                          row[8] = strItemStatusName(row[8]);
                      });
}

int intShowAdjustInfo(const TabQuery& tq, TabRows& out)
{
    return intFillTab(QStringLiteral("SELECT item.call_no, item.prop_no, item.bar_code, alloc_record.alloc_date, "
                                     "alloc_record.alloc_no, alloc_record.alloc_src, alloc_record.alloc_target, "
                                     "alloc_record.alloc_wkr, alloc_record.remark FROM item, alloc_record")
                          + recordIs(QStringLiteral("item"), tq)
                          + QStringLiteral(" AND alloc_record.prop_no = item.prop_no ORDER BY "
                                           "alloc_record.alloc_no, alloc_record.alloc_date, alloc_record.id"),
                      out, [](const DBResultSet&, int, QStringList& row, long&, long&) {
                          // The transfer source and target in grid 6 and 7 are location codes. No
                          // copy location is selected here, so grid 4 holds a date and stays as
                          // read.
                          locationNames(row, {6, 7});
                      });
}

int intShowExceedInfo(const TabQuery& tq, TabRows& out)
{
    return intFillTab(copyFilteredQuery(copyReaderSelect()
                          + QStringLiteral("exceed_fine_lst.lend_date, exceed_fine_lst.ret_date, "
                                           "exceed_fine_lst.norm_ret_date, exceed_fine_lst.fine_amt, "
                                           "exceed_fine_lst.real_fine_amt, exceed_fine_lst.bill_no, "
                                           "exceed_fine_lst.fine_date, exceed_fine_lst.debt_deal_flag, "
                                           "exceed_fine_lst.resp_wkr, exceed_fine_lst.remark, "
                                           "exceed_fine_lst.time_unit")
                          + copyReaderFrom(QStringLiteral("exceed_fine_lst"), tq) + tq.copyFilter.sql
                          + QStringLiteral(" ORDER BY item.call_no, item.location, item.prop_no, "
                                           "exceed_fine_lst.cert_id, exceed_fine_lst.lend_date"), tq),
                      out, [](const DBResultSet& rs, int i, QStringList& row, long& fore, long&) {
                          locationNames(row, {4});
                          // Grid 11 first receives the due date, then is replaced by the overdue
                          // span from the due date (query 10) to the return (query 9), in the time
                          // unit from query 18.
                          row[11] = strOverdueTime(rs.text(i, 10), rs.text(i, 9), rs.text(i, 18));
                          // Both fine amounts are rewritten with two decimals from their numeric
                          // values.
                          row[12] = QString::number(rs.number(i, 11), 'f', 2);
                          row[13] = QString::number(rs.number(i, 12), 'f', 2);
                          // Flag "0" counts as open and is shown as "未处理" in red; any other flag
                          // reads "处理完毕" in dark blue.
                          const bool open = row[16] == QLatin1String("0");
                          row[16] = open ? QStringLiteral("未处理") : QStringLiteral("处理完毕");
                          fore = open ? kColorRed : kColorDarkBlue;
                      });
}

int intShowArriInfo(const TabQuery& tq, TabRows& out)
{
    // Builds an OR-list of the five status codes, each quoted; only copies with one of these codes
    // are listed.
    QString codes;
    for (const char* c : {"11", "12", "13", "14", "17"})
        codes += (codes.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("item.book_stat_code = ")
            + q(QString::fromLatin1(c));
    // The query order differs from the grid's, so the converter rewrites grid 5 to 14 from rs; the
    // plain copy only supplies grid 1 to 4 for good.
    return intFillTab(QStringLiteral("SELECT ") + QLatin1String(kCopyCols)
                          + QStringLiteral("item.year, item.vol_peri, item.book_stat_code, item.book_lend_flag, "
                                           "item.price, item.carrier_code, item.attachment, item.in_date, "
                                           "item.rec_flag_upt_date, item.resp_wkr FROM item")
                          + recordIs(QStringLiteral("item"), tq) + QStringLiteral(" AND (") + codes
                          + QStringLiteral(") ORDER BY item.call_no, item.location, item.prop_no"),
                      out, [](const DBResultSet& rs, int i, QStringList& row, long&, long&) {
                          locationNames(row, {4});
                          // No column of the copy holds a batch or an acquisition mode:
                          // 批次 and 获得方式 stay empty; the lend flag is not shown.
                          row[5] = strYearVol(rs.text(i, 4), rs.text(i, 5));
                          row[6] = strItemStatusName(rs.text(i, 6));
                          row[7].clear();
                          // Price and carrier move one column left of where the copy put them, to
                          // grid 8 and 9, leaving grid 7 and 10 cleared. From the attachment on,
                          // the copied places already match.
                          row[8] = rs.text(i, 8);
                          row[9] = strCarrierName(rs.text(i, 9));
                          row[10].clear();
                          row[11] = rs.text(i, 10);
                          row[12] = rs.text(i, 11);
                          row[13] = rs.text(i, 12);
                          row[14] = rs.text(i, 13);
                      });
}

int intShowMarcInfo(const TabQuery& tq, QString& marcText)
{
    // g_recMarc is shared state and is replaced by this read. The page uses the shared display
    // character g_intSubIdRep, and 0 is returned whatever the read gave.
    g_recMarc = strReadMarc(tq.marcNo);
    marcText = strMarcPageText(g_recMarc, g_intSubIdRep);
    return 0;
}

int intShowReleInfo(const TabQuery& tq, TabRows& out)
{
    const QString today = tq.today;
    // Like the hold tab, this one is reached through the call numbers. Grid 2 and 6 hold location
    // codes, grid 4 the end date and grid 12 the flag, and column 0 is numbered from 1.
    return intFillTab(
        QStringLiteral("SELECT relegate_lst.call_no, relegate_lst.location, relegate_lst.relegate_date, "
                       "relegate_lst.relegate_end_date, relegate_lst.relegate_keep_days, "
                       "relegate_lst.relegate_location, ")
            + QLatin1String(kReaderCols)
            + queuePlaceSQL(QStringLiteral("relegate_lst"), QStringLiteral("relegate"),
                            QStringLiteral("relegate_flag"), today)
            + QStringLiteral(", relegate_lst.relegate_flag FROM relegate_lst, call_no_lst, reader")
            + recordIs(QStringLiteral("call_no_lst"), tq)
            + QStringLiteral(" AND relegate_lst.call_no = call_no_lst.call_no AND reader.cert_id = "
                             "relegate_lst.cert_id ORDER BY relegate_lst.relegate_date, relegate_lst.id"),
        out,
        [&](const DBResultSet&, int, QStringList& row, long& fore, long& back) {
            locationNames(row, {2, 6});
            markExpired(row, 4, today, fore);
            queueState(row, 12, {"申请中", "已划到", "已删除"}, back);
        },
        true);
}

int intShowReleArri(const TabQuery& tq, TabRows& out)
{
    return intFillTab(copyFilteredQuery(copyReaderSelect()
                          + QStringLiteral("relegate_arri_lst.relegate_arri_date, "
                                           "relegate_arri_lst.relegate_noti_date, "
                                           "relegate_arri_lst.relegate_keep_end_date, "
                                           "relegate_arri_lst.relegate_keep_days, "
                                           "relegate_arri_lst.relegate_lend_date, "
                                           "relegate_arri_lst.relegate_ret_date, "
                                           "relegate_arri_lst.relegate_location, "
                                           "relegate_arri_lst.relegate_find_location, "
                                           "relegate_arri_lst.relegate_ret_location, "
                                           "relegate_arri_lst.relegate_end_flag, relegate_arri_lst.resp_wkr")
                          + copyReaderFrom(QStringLiteral("relegate_arri_lst"), tq) + tq.copyFilter.sql
                          + QStringLiteral(" ORDER BY relegate_arri_lst.relegate_arri_date, relegate_arri_lst.id"), tq),
                      out,
                      [](const DBResultSet&, int, QStringList& row, long&, long&) {
                          locationNames(row, {4, 15, 16, 17});
                          // The flag counts from 1 through six states; "0" and anything from "7"
                          // stay as stored. Grid 15 to 17 hold location codes.
                          row[18] = stateText(row[18], {"划到", "交接", "借出", "还回", "回库", "还书划到"}, 1);
                      },
                      true);
}

} // namespace

int intLoadTab(const QString& key, const TabQuery& tq, TabResult& out)
{
    // Both grids are reset before any early return, so a tab never shows rows from the previous
    // record. Only CallNoInfo gives the copy grid columns.
    out.info.clear(int(tabHeaders(key).size()) + 1);
    out.items.clear(key == QLatin1String("CallNoInfo") ? int(itemInfoHeaders().size()) + 1 : 0);
    out.marcText.clear();
    // With no record selected the tab stays empty, and this is not reported as an error.
    if (tq.marcNo.isEmpty())
        return 0;
    if (key == QLatin1String("BaseInfo"))
        return intShowBaseInfo(tq, out.info);
    if (key == QLatin1String("CallNoInfo"))
        return intShowCallNoInfo(tq, out.info, out.items);
    if (key == QLatin1String("LendInfo"))
        return intShowLendInfo(tq, out.info);
    if (key == QLatin1String("LendHistory"))
        return intFillTab(strLendHistorySQL(QStringLiteral("lend_hist"), tq), out.info, locationOf4, true);
    if (key == QLatin1String("PregInfo"))
        return intShowPregInfo(tq, out.info);
    if (key == QLatin1String("PregArri"))
        return intShowPregArri(tq, out.info);
    if (key == QLatin1String("LostInfo"))
        return intShowLostInfo(tq, out.info);
    if (key == QLatin1String("VoltInfo"))
        return intShowVoltInfo(tq, out.info);
    if (key == QLatin1String("OperateInfo"))
        return intShowOperateInfo(tq, out.info);
    if (key == QLatin1String("AdjustInfo"))
        return intShowAdjustInfo(tq, out.info);
    if (key == QLatin1String("ExceedInfo"))
        return intShowExceedInfo(tq, out.info);
    if (key == QLatin1String("ArriInfo"))
        return intShowArriInfo(tq, out.info);
    if (key == QLatin1String("MarcInfo"))
        return intShowMarcInfo(tq, out.marcText);
    if (key == QLatin1String("ReleInfo"))
        return intShowReleInfo(tq, out.info);
    if (key == QLatin1String("ReleArri"))
        return intShowReleArri(tq, out.info);
    // An unknown key loads nothing and reports success.
    return 0;
}

int intLoadLendHistoryBak(const TabQuery& tq, int firstRow, TabRows& out)
{
    out.clear(int(tabHeaders(QStringLiteral("LendHistory")).size()) + 1);
    if (tq.marcNo.isEmpty())
        return 0;
    // Rows are numbered from firstRow instead of 1.
    return intFillTab(strLendHistorySQL(QStringLiteral("lend_hist_bak"), tq), out, locationOf4, true, firstRow);
}

// ---- pieces -------------------------------------------------------------------------------

QString strYearVol(const QString& year, const QString& volPeri)
{
    // Joins with "-" even when both parts are empty, giving "-".
    return year + u'-' + volPeri;
}

QString strRate(long long f, long long k)
{
    // A zero denominator gives an empty text instead of dividing.
    if (k == 0)
        return {};
    // For example, f 1 and k 3 give "33.33%".
    return QString::number(double(f) * 100.0 / double(k), 'f', 2) + u'%';
}

QString strOverdueTime(const QString& due, const QString& returned, const QString& unit)
{
    // Unit "H" counts hours, read from the first 10 and last 8 characters as yyyy-MM-dd and
    // HH:mm:ss. Any other unit counts days from the dates alone, and only "D" adds the 天 suffix.
    if (unit == QLatin1String("H")) {
        // The wall-clock texts as times without zone (UTC has no switch): no
        // zone of the workstation moves an hour.
        auto read = [](const QString& t) {
            const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
            const QTime h = QTime::fromString(t.right(8), QStringLiteral("HH:mm:ss"));
            return d.isValid() && h.isValid() ? QDateTime(d, h, QTimeZone::utc()) : QDateTime();
        };
        const QDateTime a = read(due), b = read(returned);
        if (!a.isValid() || !b.isValid())
            return {};
        auto hourOf = [](const QDateTime& t) {
            const qint64 s = t.toSecsSinceEpoch();
            // Floor division for times before the epoch keeps every bucket one clock hour, so -1 s
            // falls in hour -1, not 0.
            return s >= 0 ? s / 3600 : -((-s + 3599) / 3600);
        };
        // Counts clock-hour boundaries, not elapsed time: 10:59 to 11:01 gives 1 hour, while 10:00
        // to 10:59 gives 0.
        return QString::number(hourOf(b) - hourOf(a)) + QStringLiteral("小时");
    }
    const QDate a = QDate::fromString(due.left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate b = QDate::fromString(returned.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!a.isValid() || !b.isValid())
        return {};
    // Days from due to returned, so a return before the due date gives a negative count; a date
    // that fails to parse gives an empty text.
    return QString::number(a.daysTo(b)) + (unit == QLatin1String("D") ? QStringLiteral("天") : QString());
}

bool blnWideChar(QChar c)
{
    // Any character above U+00FF counts as wide.
    return (c.unicode() >> 8) != 0;
}

int intMarcCutPos(const QString& text)
{
    // Wide characters add 2 to the width w. The function returns p once the first p - 1 characters
    // reach width 255, so 300 narrow characters give 256; it returns -1 when the text ends first.
    int w = 0;
    int p = 1;
    for (;;) {
        if (w >= 255)
            return p;
        if (p >= text.size())
            return -1;
        w += blnWideChar(text.at(p - 1)) ? 2 : 1;
        ++p;
    }
}

QString strMarcPageText(const MarcRecord& rec, int subIdRep)
{
    QString page;
    subResetMarcPos();
    const QString crlf = QStringLiteral("\r\n");
    const QString indent(7, u' ');
    // Stops at rec.count or the end of the directory, whichever comes first; entries with an empty
    // tag are skipped.
    for (int i = 0; i < rec.count && i < rec.directory.size(); ++i) {
        const QString tag = rec.directory[i].tag;
        if (tag.isEmpty())
            continue;
        const QString content = strGetMarcFieldByTag(rec, tag);
        QString prefix, text;
        // Tags that sort before "009" as text are shown without indicators. Other tags take the
        // first two characters of the content as indicators after the tag, so both prefixes are
        // seven characters wide.
        if (tag < QLatin1String("009")) {
            prefix = tag + QStringLiteral("    ");
            text = content;
        } else {
            prefix = tag + u' ' + content.left(2) + u' ';
            text = content.mid(2);
        }
        // The first line holds the prefix and the text up to the cut. Each further piece goes on
        // its own line, indented by seven spaces to line up with the prefix.
        int c = intMarcCutPos(text);
        if (c < 0) {
            page += prefix + text + crlf;
            continue;
        }
        page += prefix + text.left(c) + crlf;
        text = text.mid(c);
        while ((c = intMarcCutPos(text)) >= 0) {
            page += indent + text.left(c) + crlf;
            text = text.mid(c);
        }
        page += indent + text + crlf;
    }
    // The subfield mark is replaced only when the chosen display character is a positive 16-bit
    // code other than the mark itself.
    if (subIdRep != MARC_SUBFIELD_MARK && subIdRep > 0 && subIdRep < 0x10000)
        page.replace(QChar(MARC_SUBFIELD_MARK), QChar(subIdRep));
    return page;
}

} // namespace biblio
