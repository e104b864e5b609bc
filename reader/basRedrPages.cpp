/*
 * Builds the reader window's tab pages. For each tab key one query reads the reader's records, and
 * each result row becomes a display row of text cells with colors, filled in with titles, location
 * and department names, state texts and money texts. intLoadRedrPage is the entry point: it resets
 * the page, quotes the reader's number once and hands off by key to a loader, most of which go
 * through addRows with a finishing lambda. Cell 0 is the row-number column, so result column c
 * normally lands in cell c+1, and the captions carry an empty first entry to match.
 */
#include "reader/basRedrPages.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "common/basMarcList.h"
#include "reader/basFineMoney.h"
#include "reader/basLTMore.h"
#include "reader/basRedrSearch.h"

#include <QDate>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QTime>

using namespace redrpage;

namespace {

// Caption lists per tab, in cell order from cell 1. Each loader's cell indexes assume these
// positions and counts.
const char* const kBaseAuth[] = {"读者类型",           "属 性 一",     "属 性 二",     "属 性 三",
                                 "最大可借阅数",       "最大可欠款额", "最大可预约数", "预约(委托)保留天数",
                                 "是否检测证件有效期", "说    明"};
const char* const kPartInfo[] = {"条码号",   "证件号",   "姓名",     "身份证号", "生日",       "性别",
                                 "读者类型", "借阅等级", "文化程度", "职业",     "职称",       "职位",
                                 "单位",     "年级组",   "系别",     "地址",     "邮编",       "电话",
                                 "移动电话", "手续费",   "押金",     "预付款",   "通用借书证", "EMail",
                                 "办证日期", "注册日期", "生效日期", "失效日期", "注销日期",   "违章状态",
                                 "欠款状态", "累计借书", "当年借书", "经手人",   "说明",       "密码"};
const char* const kRule[] = {"适用馆藏地",       "适用流通类型",
                             "规则代码",         "名称",
                             "计时单位",         "正常借期",
                             "限借册数",         "本地最大册数",
                             "允许预约",         "允许续借",
                             "最大续借次数",     "到期提前续借次数",
                             "首次续借时间",     "附加续借时间",
                             "预约到数保留天数", "最小使用天数",
                             "到期前免催还天数", "催还后允许再次使用天数",
                             "允许过期次数",     "首次催还通知时间",
                             "二次催还通知时间", "三次催还通知时间",
                             "免罚宽限期",       "首期罚款天数",
                             "首期罚款单价",     "其他罚款单价",
                             "技术处理费",       "人工服务费",
                             "首次催还通知文号", "二次催还通知文号",
                             "三次催还通知文号", "预约通知文号",
                             "保留本数",         "续借起始日",
                             "规则状态"};
const char* const kCertLost[] = {"条码号", "挂失日期", "解挂日期", "是否已解挂", "经手人", "说明"};
const char* const kCertInfo[] = {"条码号", "证件状态", "办证日期", "有效起始日", "有效截止日",
                                 "手续费", "押金",     "预付款",   "经手人"};
const char* const kLendInfo[] = {"索书号",   "财产号",   "条码号",   "题名",     "责任者",
                                 "借出日期", "应还日期", "续借日期", "续借次数", "催还日期",
                                 "催还次数", "馆藏地",   "经手人",   "附件",     "借阅规则"};
const char* const kLendHistory[] = {
    "索书号",     "财产号",   "条码号",     "题名",     "责任者",   "借书日期", "还书日期",
    "超期天数",   "续借日期", "续借次数",   "催还日期", "催还次数", "馆藏地",   "借书经手人",
    "还书经手人", "MARC号",   "分类法代码", "附件",     "预约标识", "委托标识", "借阅规则"};
const char* const kVoltInfo[] = {"索书号",   "财产号",       "条码号",       "题名",       "责任者",
                                 "违章类型", "馆藏地",       "处罚日期",     "实际罚款额", "票据号",
                                 "交款日期", "停借截止日期", "当前处理状态", "经手人",     "说明"};
const char* const kExceedInfo[] = {"索书号",   "财产号",   "条码号",   "题名",     "责任者",   "馆藏地",
                                   "借出日期", "还书日期", "应还日期", "超期天数", "应罚款额", "实际罚款额",
                                   "续借时间", "续借次数", "催还时间", "催还次数", "票据号",   "交款日期",
                                   "执行标志", "借阅规则", "经手人",   "说明"};
const char* const kPregInfo[] = {"索书号",       "题名",         "责任者",     "馆藏地", "预约日期",
                                 "保留截止日期", "到书保留天数", "当前排列号", "取书地", "预约状态"};
const char* const kPregArriInfo[] = {"索书号",   "财产号",   "条码号",           "题名",         "责任者",
                                     "到书日期", "通知日期", "到书保留截止日期", "到书保留天数", "馆藏地",
                                     "经手人",   "取书地",   "到书状态"};
const char* const kLostInfo[] = {"索书号",       "财产号",           "条码号",     "题名",
                                 "责任者",       "馆藏地",           "操作日期",   "原始价格",
                                 "技术处理费",   "人工服务费",       "实际赔款额", "票据号",
                                 "赔偿遗失类型", "赔偿遗失操作状态", "经手人",     "说明"};
const char* const kReleInfo[] = {"索书号",       "题名",         "责任者",     "馆藏地",     "委托日期",
                                 "保留截止日期", "到书保留天数", "当前排列号", "委托馆藏地", "委托状态"};
const char* const kReleArriInfo[] = {
    "索书号",     "财产号",     "条码号",           "题名",         "责任者",       "馆藏地",
    "到书日期",   "通知日期",   "划到保留截止日期", "划到保留天数", "委托借阅日期", "委托还书日期",
    "委托馆藏地", "划到馆藏地", "委托还书地",       "委托处理标志", "经手人"};

struct CaptionList {
    const char* key;
    const char* const* captions;
    int count;
};

// The count is taken from the array's size, so adding a caption needs no count edit.
template <std::size_t N> constexpr CaptionList list(const char* key, const char* const (&captions)[N]) {
    return {key, captions, int(N)};
}

// The keys must match those in redrPageTabs and intLoadRedrPage; a key missing here gets only the
// empty first caption.
const CaptionList kCaptionLists[] = {
    list("BaseAuth", kBaseAuth),
    list("PartInfo", kPartInfo),
    list("Rule", kRule),
    list("CertLost", kCertLost),
    list("CertInfo", kCertInfo),
    list("LendInfo", kLendInfo),
    list("LendHistoryInfo", kLendHistory),
    list("VoltInfo", kVoltInfo),
    list("ExceedInfo", kExceedInfo),
    list("PregInfo", kPregInfo),
    list("PregArriInfo", kPregArriInfo),
    list("LostInfo", kLostInfo),
    list("ReleInfo", kReleInfo),
    list("ReleArriInfo", kReleArriInfo),
};

// The Chinese texts in this file are UTF-8 source literals and are decoded as such.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A row of `cols` empty cells.
RedrPageRow emptyRow(int cols) {
    RedrPageRow row;
    for (int c = 0; c < cols; ++c)
        row.cells << QString();
    return row;
}

// The row with cells 1.. copied from result columns 0..; column 0 empty.
RedrPageRow copiedRow(const DBResultSet& rs, int r, int cols) {
    RedrPageRow row = emptyRow(cols);
    // Copying stops at whichever runs out first, the page's cells or the result's fields. Extra
    // result columns are dropped, and missing ones leave empty cells.
    for (int c = 1; c < cols && c - 1 < rs.fieldCount(); ++c)
        row.cells[c] = rs.text(r, c - 1);
    return row;
}

// Title and responsible person of each record shown, read once per load.
class TitleCache {
public:
    // A miss reads a single record, which also overwrites the global g_recMarc handed to
    // strGetMarcTitle. Index 0 is stored as the title and index 1 as the responsible person, the
    // order fill writes them in.
    QPair<QString, QString> get(const QString& marcNo) {
        auto it = titles_.constFind(marcNo);
        if (it != titles_.constEnd()) return *it;
        g_recMarc = strReadMarc(marcNo);
        const QPair<QString, QString> t{strGetMarcTitle(g_recMarc, 0), strGetMarcTitle(g_recMarc, 1)};
        titles_.insert(marcNo, t);
        return t;
    }
    void fill(RedrPageRow& row, const QString& marcNo, int titleCol) {
        const QPair<QString, QString> t = get(marcNo);
        // The title goes at titleCol and the responsible person in the cell right after it.
        row.cells[titleCol] = t.first;
        row.cells[titleCol + 1] = t.second;
    }
    // The same for the record number in `column` of result row r; the first
    // call reads the records of the whole column in one query.
    void fill(RedrPageRow& row, const DBResultSet& rs, int r, int column, int titleCol) {
        // read_ limits the batch read to once per cache, and addRows makes a new cache per load. A
        // number the batch did not return is read singly through get.
        if (!read_) {
            read_ = true;
            QStringList nos;
            for (int i = 0; i < rs.rowCount(); ++i)
                nos << rs.text(i, column);
            const QHash<QString, MarcRecord> records = mapReadMarcs(nos);
            for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
                g_recMarc = it.value();
                titles_.insert(it.key(), {strGetMarcTitle(g_recMarc, 0), strGetMarcTitle(g_recMarc, 1)});
            }
        }
        fill(row, rs.text(r, column), titleCol);
    }

private:
    QHash<QString, QPair<QString, QString>> titles_;
    bool read_ = false;
};

QString strToday() {
    // The loaders compare this value as text with stored dates.
    return varGetSysInfo(1).toString();
}

QString zeroMoney(double v) {
    // A double amount becomes cents, then "0.00" text.
    return strFormatMoney(lngMoneyFromDouble(v));
}

// The columns of the copy that open most page queries: call number, property
// number, bar code, and the record number twice (for title and author).
const char* const kItemCols =
    "SELECT item.call_no, item.prop_no, item.bar_code, item.marc_rec_no, item.marc_rec_no, ";

enum class Cells { Copied, Empty };

// Runs a page query and adds a row for each result row: with `Cells::Copied`
// cells 1.. hold result columns 0.., otherwise all are empty; `finish(rs, r,
// row, titles)` completes it. A failure is shown and gives -1.
template <typename Finish>
int addRows(const QString& sql, RedrPage* page, Finish finish, Cells cells = Cells::Copied) {
    // A fresh cache for each query, so titles are not carried over between loads.
    DBResultSet rs;
    // On failure no rows are added.
    if (!blnSelectShown(sql, rs)) return -1;
    TitleCache titles;
    for (int r = 0; r < rs.rowCount(); ++r) {
        RedrPageRow row = cells == Cells::Copied ? copiedRow(rs, r, page->cols()) : emptyRow(page->cols());
        finish(rs, r, row, titles);
        page->rows << row;
    }
    return 0;
}

// ---- the pages -------------------------------------------------------------------

int loadCertLost(const QString& id, RedrPage* page) {
    const QString sql =
        QStringLiteral("SELECT cert_loss.redr_cert_id, cert_loss.lose_date, cert_loss.solv_date, "
                       "cert_loss.cert_lose_flag, cert_loss.resp_wkr, cert_loss.remark "
                       "FROM cert_loss, reader_cert WHERE cert_loss.redr_cert_id = reader_cert.redr_cert_id "
                       "AND reader_cert.cert_id = ") +
        id + QStringLiteral(" ORDER BY cert_loss.lose_date DESC, cert_loss.id DESC");
    return addRows(sql, page, [](const DBResultSet&, int, RedrPageRow& row, TitleCache&) {
        // Cells 2 and 3 hold the loss and release date-times, cut to their dates.
        row.cells[2] = row.cells[2].left(10);
        row.cells[3] = row.cells[3].left(10);
        // Flag "1" shows 否, and any other value, empty included, 是.
        row.cells[4] = row.cells[4] == QLatin1String("1") ? S("否") : S("是");
    });
}

int loadCertInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QStringLiteral("SELECT reader_cert.redr_cert_id, reader_cert.cert_flag, reader_cert.oper_date, "
                       "reader_cert.bgn_date, reader_cert.end_date, reader_cert.charge, reader.deposit, "
                       "reader.obligate, reader_cert.resp_wkr FROM reader_cert, reader "
                       "WHERE reader_cert.cert_id = ") +
        id + QStringLiteral(" AND reader_cert.cert_id = reader.cert_id ORDER BY reader_cert.oper_date DESC, "
                       "reader_cert.redr_cert_id");
    return addRows(sql, page, [](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache&) {
        // Cell 2 holds the raw card flag until it is replaced by its text. "0" is painted red, "2"
        // and "3" dark blue, and other flags keep the default color.
        const QString flag = row.cells[2];
        row.cells[2] = strCertStateText(flag);
        if (flag == QLatin1String("0"))
            row.fore = kRed;
        else if (flag == QLatin1String("2") || flag == QLatin1String("3"))
            row.fore = kDarkBlue;
        // Cells 6 to 8 (fee, deposit, prepayment) are re-read as numbers from result columns 5 to
        // 7 and written in strDotMoney form.
        for (int c : {6, 7, 8})
            row.cells[c] = strDotMoney(rs.number(r, c - 1));
    });
}

int loadLendInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QLatin1String(kItemCols) +
        QStringLiteral("lend_lst.lend_date, lend_lst.norm_ret_date, lend_lst.renew_date, "
                       "lend_lst.renew_times, lend_lst.asback_date, lend_lst.asback_times, "
                       "item.location, lend_lst.resp_wkr, lend_lst.attachment, lend_lst.rule_no_f") +
        strRowsWithCopySQL(QStringLiteral("lend_lst"), QStringLiteral("prop_no")) +
        QStringLiteral(", reader WHERE lend_lst.cert_id = ") + id
        // The reader by its key: the loan's code column compares in another collation.
        + QStringLiteral(" AND reader.cert_id = ") + id +
        QStringLiteral(" ORDER BY lend_lst.lend_date DESC, lend_lst.prop_no");
    QString today;
    // Result columns 0 to 14 land in cells 1 to 15. The record number is selected twice so that
    // cells 4 and 5 exist; titles.fill then overwrites them with the title and responsible person.
    return addRows(sql, page, [&](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        // Today is read once, at the first row, so an empty page never asks for it.
        if (r == 0) today = strToday();
        row.cells[0] = QString::number(r + 1);
        titles.fill(row, rs, r, 3, 4);
        // The lend, due, renew and recall date-times.
        for (int c : {6, 7, 8, 10})
            row.cells[c] = strDateTimeText(row.cells[c]);
        row.cells[12] = strLocationName(row.cells[12]);
        // A loan due today, at any time of it, is not overdue yet.
        if (rs.text(r, 6) < today) row.fore = kRed;
    });
}

// The history or archive query of `table` for the range: the reader's loans
// lead, each loan's copy read by its key.
QString histSQL(const QString& table, const QString& id, const RedrHistRange& range, bool withReturnTest) {
    const QString t = table;
    // byReturn 0 filters on the lend date, and any other value on the return date; the sort is by
    // return date either way.
    const QString column =
        t + (range.byReturn == 0 ? QStringLiteral(".lend_date") : QStringLiteral(".ret_date"));
    // From the bare first day: both stored forms of that day's times sort after it.
    const QString cond = QStringLiteral(" AND ") + column + QStringLiteral(" >= ") + strSQLQuote(range.from) +
                         QStringLiteral(" AND ") + column + QStringLiteral(" <= ") +
                         strSQLQuote(range.to + QStringLiteral("24:00:00"));
    // Result 0 to 4 are the copy's call number, property number, bar code and record number twice;
    // 5 to 20 are the loan fields, with the record number again at 15. showHistRows relies on 3
    // (record), 6 (return date) and 7 (overdue days).
    QString sql =
        QStringLiteral("SELECT item.call_no, item.prop_no, item.bar_code, item.marc_rec_no, "
                       "item.marc_rec_no, %1.lend_date, %1.ret_date, %1.excd_days, %1.renew_date, "
                       "%1.renew_times, %1.asback_date, %1.asback_times, item.location, %1.resp_wkr, "
                       "%1.ret_wkr, item.marc_rec_no, %1.cls_id, %1.attachment, %1.preg_flag, "
                       "%1.rele_flag, %1.rule_no_f")
            .arg(t) +
        strRowsWithCopySQL(t, QStringLiteral("prop_no_f")) + QStringLiteral(", reader WHERE %1.cert_id_f = ").arg(t) +
        id + QStringLiteral(" AND reader.cert_id = %1.cert_id_f").arg(t);
    // Only the live history drops unreturned loans; the archive keeps them.
    if (withReturnTest) sql += QStringLiteral(" AND %1.ret_date IS NOT NULL").arg(t);
    // cond's upper bound is the last day followed directly by "24:00:00". Compared as text, any
    // time on that day, with or without a blank after the date, sorts below it, because a blank
    // and hours 00 to 23 sort before "24".
    return sql + cond + QStringLiteral(" ORDER BY %1.ret_date DESC, %1.id DESC").arg(t);
}

// A selection of the distinct record numbers in `column` of the rows of `rs`
// whose `needed` column is not NULL, named in its text: the summaries are read
// by key, whatever found the rows.
QString strNumbersSelection(const DBResultSet& rs, int column, int needed) {
    QSet<QString> seen;
    QString list;
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString no = rs.text(r, column);
        // Skips empty numbers, repeats, and rows whose needed column is NULL. An empty text is not
        // NULL and is kept.
        if (no.isEmpty() || rs.text(r, needed).isNull() || seen.contains(no)) continue;
        seen.insert(no);
        QString element = no;
        // Backslash and double quote are escaped inside each quoted array element, so the numbers
        // A1 and B"2 give the array text {"A1","B\"2"}.
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        list += (list.isEmpty() ? QStringLiteral("\"") : QStringLiteral(",\"")) + element + QLatin1Char('"');
    }
    // The whole array literal is quoted for SQL, cast to text[] and unnested into rows. With no
    // numbers it is {} and selects nothing.
    return QStringLiteral("SELECT unnest(") + strSQLQuote(QLatin1Char('{') + list + QLatin1Char('}')) +
           QStringLiteral("::text[])");
}

// Writes history rows below row `start` (their numbers follow it).
void showHistRows(const DBResultSet& rs, int start, RedrPage* page) {
    for (int r = 0; r < rs.rowCount(); ++r) {
        RedrPageRow row = copiedRow(rs, r, page->cols());
        // Numbering continues from start, so an archive load appends after the live history.
        row.cells[0] = QString::number(start + r + 1);
        // The summary list is searched for each row; a record not in it leaves the title and
        // author empty.
        const int idx = intFindMarcInList(rs.text(r, 3));
        const BookSumEntry entry = idx >= 0 ? g_arrBookSum.value(idx) : BookSumEntry();
        row.cells[4] = entry.title;
        row.cells[5] = entry.author;
        // The lend, return, renew and recall date-times, from results 5, 6, 8 and 10.
        for (int c : {6, 7, 9, 11})
            row.cells[c] = strDateTimeText(row.cells[c]);
        row.cells[13] = strLocationName(row.cells[13]);
        // Red when the loan had overdue days, black otherwise.
        row.fore = rs.number(r, 7) > 0 ? kRed : kBlack;
        page->rows << row;
    }
}

int loadHist(const QString& table, bool withReturnTest, const QString& id, const RedrHistRange& range,
             RedrPage* page) {
    DBResultSet rs;
    if (!blnSelectShown(histSQL(table, id, range, withReturnTest), rs)) return -1;
    // When nothing is found the summary load is skipped.
    if (rs.rowCount() == 0) return 0;
    // The summaries of the records (column 3) of the returned loans (column 6,
    // the return date): an archived loan without one is listed untitled.
    subLoadMarcList(strNumbersSelection(rs, 3, 6), 0);
    showHistRows(rs, int(page->rows.size()), page);
    return 0;
}

int loadVoltInfo(const QString& id, RedrPage* page) {
    // The copy of each violation comes with it: one statement for the page.
    const QString sql =
        QStringLiteral("SELECT item.call_no, item.prop_no, item.bar_code, item.marc_rec_no, "
                       "reader_volt_lst.volt_code, reader_volt_lst.location_f, reader_volt_lst.punish_date, "
                       "reader_volt_lst.real_fine_amt, reader_volt_lst.bill_no, reader_volt_lst.fine_date, "
                       "reader_volt_lst.froz_end_date, reader_volt_lst.volt_deal_flag, "
                       "reader_volt_lst.resp_wkr, reader_volt_lst.remark") +
        strRowsWithCopySQL(QStringLiteral("reader_volt_lst"), QStringLiteral("prop_no"), true) +
        QStringLiteral(" WHERE reader_volt_lst.cert_id = ") + id + QStringLiteral(" ORDER BY reader_volt_lst.punish_date DESC");
    // Deal flags "0" to "5" in order; any other flag leaves the state cell empty.
    static const char* const kStates[] = {"已处理",     "停借",         "罚款",
                                          "罚款并停借", "预约到书过期", "委托到书过期"};
    const auto finish = [](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        row.cells[0] = QString::number(r + 1);
        // The LEFT JOIN keeps violations whose copy is gone. With no property number, the copy
        // cells and the title stay empty.
        if (!rs.text(r, 1).isEmpty()) {
            for (int c = 1; c <= 3; ++c)
                row.cells[c] = rs.text(r, c - 1);
            titles.fill(row, rs, r, 3, 4);
        }
        row.cells[6] = strVoltName(rs.text(r, 4));
        row.cells[7] = strLocationName(rs.text(r, 5));
        // Cells 8 to 12 are the punish date, real fine, bill number, fine date and suspension end,
        // from results 6 to 10.
        for (int c = 8; c <= 12; ++c)
            row.cells[c] = rs.text(r, c - 2);
        const QString flag = rs.text(r, 11);
        // Only a one-character flag gives an index; "00" or an empty flag gives -1.
        const int f = flag.size() == 1 ? flag.at(0).unicode() - '0' : -1;
        row.cells[13] = f >= 0 && f <= 5 ? S(kStates[f]) : QString();
        row.cells[14] = rs.text(r, 12);
        row.cells[15] = rs.text(r, 13);
        // A handled violation (flag 0) is dark blue; every other flag, unknown ones included, is
        // red.
        row.fore = f == 0 ? kDarkBlue : kRed;
    };
    // Cells::Empty, because the result columns do not line up with the cells here: the record
    // number is selected once, at 3, and the code and location are translated.
    return addRows(sql, page, finish, Cells::Empty);
}

// Whether both date-times can be read for a duration in the loan's unit:
// a date in the first 10 characters and, for hours, a time in the last 8.
bool blnDurationReadable(const QString& unit, const QString& start, const QString& end) {
    // Repeats the overdue parser's checks. intOverdueDays and intOverdueHours give 0 for text they
    // cannot read, which looks the same as a real zero, so the page checks first.
    for (const QString& text : {start.trimmed(), end.trimmed()}) {
        const bool date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid();
        const bool time =
            text.size() >= 18 && QTime::fromString(text.right(8), QStringLiteral("hh:mm:ss")).isValid();
        if (!date || (unit == QLatin1String("H") && !time)) return false;
    }
    return true;
}

int loadExceedInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QLatin1String(kItemCols) +
        QStringLiteral("item.location, exceed_fine_lst.lend_date, exceed_fine_lst.ret_date, "
                       "exceed_fine_lst.norm_ret_date, exceed_fine_lst.norm_ret_date, "
                       "exceed_fine_lst.fine_amt, exceed_fine_lst.real_fine_amt, exceed_fine_lst.renew_date, "
                       "exceed_fine_lst.renew_times, exceed_fine_lst.asback_date, "
                       "exceed_fine_lst.asback_times, exceed_fine_lst.bill_no, exceed_fine_lst.fine_date, "
                       "exceed_fine_lst.debt_deal_flag, exceed_fine_lst.rule_no_f, exceed_fine_lst.resp_wkr, "
                       "exceed_fine_lst.remark, exceed_fine_lst.time_unit") +
        strRowsWithCopySQL(QStringLiteral("exceed_fine_lst"), QStringLiteral("prop_no")) +
        QStringLiteral(" WHERE exceed_fine_lst.cert_id = ") + id +
        QStringLiteral(" ORDER BY exceed_fine_lst.ret_date DESC, exceed_fine_lst.lend_date DESC, "
                       "exceed_fine_lst.prop_no");
    // Results: 5 location, 6 lend, 7 return, 8 and 9 the due date twice, 10 and 11 amounts, 18
    // deal flag, 22 time unit. Each lands one cell to the right, and cell 10, the second due date,
    // is replaced by the duration from due (result 8) to return (result 7).
    return addRows(sql, page, [](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        const QString unit = rs.text(r, 22);
        titles.fill(row, rs, r, 3, 4);
        row.cells[6] = strLocationName(row.cells[6]);
        // The lend, return and due dates follow the loan's unit: date only for days, the full text
        // for hours, and empty for an unknown unit.
        for (int c : {7, 8, 9})
            row.cells[c] = strFineDateText(unit, row.cells[c]);
        // A date that cannot be read gives no duration rather than a wrong one.
        row.cells[10] = blnDurationReadable(unit, rs.text(r, 8), rs.text(r, 7))
                            ? strOverdueText(unit, rs.text(r, 8), rs.text(r, 7))
                            : QString();
        // Amounts stored as doubles are shown through cents in "0.00" form.
        row.cells[11] = zeroMoney(rs.number(r, 10));
        row.cells[12] = zeroMoney(rs.number(r, 11));
        // The renew, recall and fine dates are cut to the date.
        for (int c : {13, 15, 18})
            row.cells[c] = row.cells[c].left(10);
        // Deal flag "0" is open and red; any other value counts as settled and is dark blue.
        const bool open = rs.text(r, 18) == QLatin1String("0");
        row.cells[19] = open ? S("未处理") : S("处理完毕");
        row.fore = open ? kRed : kDarkBlue;
    });
}

// Holds and consignment requests: one statement, the queue position of each
// row counted by the server. Only waiting entries ahead of a row count, and
// only a waiting row has a position.
struct QueuePage {
    const char* table;
    const char* prefix; // column prefix of the queue's own columns: "preg" or "relegate"
    // The column holding the entry's state: "0" waiting, and "1" and "2" the done states.
    const char* flag;
    // The column holding the pickup location shown in cell 9.
    const char* pickup;
    // The texts for states "1" and "2", in that order.
    const char* doneTexts[2];
    // The text for a waiting entry.
    const char* waitText;
};

int loadQueue(const QueuePage& q, const QString& id, RedrPage* page) {
    // Today goes into the query for the count and is compared as text with each end date below.
    const QString today = strToday();
    const QString t = QLatin1String(q.table);
    const QString p = QLatin1String(q.prefix);
    const QString flag = QLatin1String(q.flag);
    // The sub-select counts entries for the same call number and location that are still waiting,
    // whose end date has not passed and whose queue number is lower. Two such entries ahead give a
    // count of 2 and a position of 3.
    const QString sql =
        QStringLiteral("SELECT %1.call_no, %1.location, call_no_lst.marc_rec_no, %1.%2_date, %1.%2_end_date, "
                       "%1.%2_keep_days, %1.%2_no, %1.%3, %1.%4, "
                       "(SELECT count(*) FROM %1 q WHERE q.call_no = %1.call_no AND q.location = %1.location "
                       "AND q.%4 = '0' AND q.%2_end_date >= %5 AND q.%2_no < %1.%2_no) "
                       "FROM %1, call_no_lst WHERE %1.cert_id = %6 AND %1.call_no = call_no_lst.call_no "
                       "ORDER BY %1.%2_date, %1.call_no, %1.location")
            .arg(t, p, QLatin1String(q.pickup), flag, strSQLQuote(today), id);
    return addRows(
        sql, page,
        [&](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
            row.cells[0] = QString::number(r + 1);
            row.cells[1] = rs.text(r, 0);
            // The record number is in result 2; the title and responsible person go to cells 2 and
            // 3.
            titles.fill(row, rs, r, 2, 2);
            row.cells[4] = strLocationName(rs.text(r, 1));
            row.cells[5] = rs.text(r, 3).left(10);
            row.cells[6] = rs.text(r, 4);
            row.cells[7] = rs.text(r, 5);
            row.cells[9] = strLocationName(rs.text(r, 7));
            const QString state = rs.text(r, 8);
            // An end date before today marks the row as expired and red, whatever its state.
            const bool expired = rs.text(r, 4) < today;
            if (expired) row.fore = kRed;
            if (state == QLatin1String("0")) {
                row.cells[10] = S(q.waitText);
                // An expired waiting entry shows no position.
                if (!expired) row.cells[8] = QString::number(qint64(rs.number(r, 9)) + 1);
            } else if (state == QLatin1String("1") || state == QLatin1String("2")) {
                // '1' indexes doneTexts[0] and '2' indexes doneTexts[1], and done rows get a light
                // blue background. Any other state leaves cell 10 empty.
                row.cells[10] = S(q.doneTexts[state.at(0).unicode() - '1']);
                row.back = kLightBlue;
            }
        },
        Cells::Empty);
}

// Holds and consignments share loadQueue; only the table, the column names and the texts differ.
const QueuePage kPregQueue{"preg_lst", "preg", "preg_flag", "take_location", {"已到书", "已删除"}, "申请中"};
const QueuePage kReleQueue{"relegate_lst",      "relegate",           "relegate_flag",
                           "relegate_location", {"已划到", "已删除"}, "申请中"};

int loadPregArriInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QLatin1String(kItemCols) +
        QStringLiteral(
            "preg_arri_lst.preg_arri_date, preg_arri_lst.noti_send_date, "
            "preg_arri_lst.keep_end_date, preg_arri_lst.preg_keep_days, item.location, "
            "preg_arri_lst.resp_wkr, preg_arri_lst.take_location, preg_arri_lst.pregarri_deal_flag") +
        strRowsWithCopySQL(QStringLiteral("preg_arri_lst"), QStringLiteral("prop_no")) +
        QStringLiteral(" WHERE preg_arri_lst.cert_id = ") + id +
        QStringLiteral(" ORDER BY preg_arri_lst.preg_arri_date, preg_arri_lst.prop_no");
    QString today;
    return addRows(sql, page, [&](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        if (r == 0) today = strToday();
        titles.fill(row, rs, r, 3, 4);
        // Result 7, the keep end date, lands in cell 8; a date part before today makes the row
        // red.
        if (row.cells[8].left(10) < today) row.fore = kRed;
        row.cells[10] = strLocationName(row.cells[10]);
        row.cells[12] = strLocationName(row.cells[12]);
        const QString flag = row.cells[13];
        // Flag "0" waits for lending. "1" (lent) and "2" (deleted) get a light blue background,
        // and any other flag is shown as stored.
        if (flag == QLatin1String("0")) {
            row.cells[13] = S("待借");
        } else if (flag == QLatin1String("1") || flag == QLatin1String("2")) {
            row.cells[13] = flag == QLatin1String("1") ? S("已借出") : S("已删除");
            row.back = kLightBlue;
        }
    });
}

int loadLostInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QLatin1String(kItemCols) +
        QStringLiteral("item.location, lost_recoup_lst.recoup_date, lost_recoup_lst.src_price, "
                       "lost_recoup_lst.tech_fee, lost_recoup_lst.serv_fee, lost_recoup_lst.real_recoup_amt, "
                       "lost_recoup_lst.bill_no, lost_recoup_lst.recoup_type, lost_recoup_lst.recoup_flag, "
                       "lost_recoup_lst.resp_wkr, lost_recoup_lst.remark") +
        strRowsWithCopySQL(QStringLiteral("lost_recoup_lst"), QStringLiteral("prop_no")) +
        QStringLiteral(" WHERE lost_recoup_lst.cert_id = ") + id +
        QStringLiteral(" ORDER BY lost_recoup_lst.recoup_date DESC, lost_recoup_lst.id DESC");
    return addRows(sql, page, [](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        titles.fill(row, rs, r, 3, 4);
        row.cells[6] = strLocationName(row.cells[6]);
        row.cells[7] = row.cells[7].left(10);
        // Recoup type in cell 13: "1" book, "2" money, and any other value, empty included, the
        // third text.
        const QString type = row.cells[13];
        row.cells[13] = type == QLatin1String("1")   ? S("赔书")
                        : type == QLatin1String("2") ? S("赔钱")
                                                     : S("赔退");
    });
}

int loadReleArriInfo(const QString& id, RedrPage* page) {
    const QString sql =
        QLatin1String(kItemCols) +
        QStringLiteral("item.location, relegate_arri_lst.relegate_arri_date, "
                       "relegate_arri_lst.relegate_noti_date, relegate_arri_lst.relegate_keep_end_date, "
                       "relegate_arri_lst.relegate_keep_days, relegate_arri_lst.relegate_lend_date, "
                       "relegate_arri_lst.relegate_ret_date, relegate_arri_lst.relegate_location, "
                       "relegate_arri_lst.relegate_find_location, relegate_arri_lst.relegate_ret_location, "
                       "relegate_arri_lst.relegate_end_flag, relegate_arri_lst.resp_wkr") +
        strRowsWithCopySQL(QStringLiteral("relegate_arri_lst"), QStringLiteral("prop_no")) +
        QStringLiteral(" WHERE relegate_arri_lst.cert_id = ") + id +
        QStringLiteral(" ORDER BY relegate_arri_lst.relegate_arri_date, relegate_arri_lst.id");
    // The index is the flag minus '1', so flags "1" to "6" map to these texts in order, unlike the
    // violation states, which start at "0".
    static const char* const kStates[] = {"划到", "交接", "借出", "还回", "回库", "还书划到"};
    return addRows(sql, page, [](const DBResultSet& rs, int r, RedrPageRow& row, TitleCache& titles) {
        row.cells[0] = QString::number(r + 1);
        titles.fill(row, rs, r, 3, 4);
        // The location codes in cells 6, 13, 14 and 15 become names.
        for (int c : {6, 13, 14, 15})
            row.cells[c] = strLocationName(row.cells[c]);
        const QString flag = row.cells[16];
        const int f = flag.size() == 1 ? flag.at(0).unicode() - '1' : -1;
        // Unknown flags are shown as stored.
        if (f >= 0 && f <= 5) row.cells[16] = S(kStates[f]);
    });
}

int loadBaseAuth(const QString& id, RedrPage* page) {
    DBResultSet rs;
    if (!blnSelectShown(
            QStringLiteral(
                "SELECT reader_type.redr_type_name, reader_type.redr_attr_1, reader_type.redr_attr_2, "
                "reader_type.redr_attr_3, reader_type.max_lend_qty, reader_type.max_debt_amt, "
                "reader_type.max_preg_qty, reader_type.max_preg_days, reader_type.chk_validity_period, "
                "reader_type.remark FROM reader, reader_type WHERE reader.cert_id = ") +
                id + QStringLiteral(" AND reader_type.redr_type_code = reader.redr_type_code"),
            rs))
        return -1;
    // With no reader or no matching type, the page has no rows.
    if (rs.rowCount() == 0) return 0;
    RedrPageRow row = copiedRow(rs, 0, page->cols());
    // Cell 9 is the validity-check setting: "1" shows 是, anything else 否.
    row.cells[9] = row.cells[9] == QLatin1String("1") ? S("是") : S("否");
    page->rows << row;
    return 0;
}

int loadPartInfo(const QString& id, RedrPage* page) {
    DBResultSet rs;
    if (!blnSelectShown(
            QStringLiteral(
                "SELECT reader_cert.redr_cert_id, reader.cert_id, reader.name, reader.id_card, "
                "reader.birthday, reader.sex, reader_type.redr_type_name, lend_grd.remark, "
                "reader.education, reader.occupation, reader.duty, reader.position, reader.dept, "
                "reader.code01, reader.r_dep_id, reader.address, reader.postcode, reader.tele, "
                "reader.mobile, reader_cert.charge, reader.deposit, reader.obligate, reader.code02, "
                "reader.email, reader_cert.oper_date, reader.redr_reg_day, reader_cert.bgn_date, "
                "reader_cert.end_date, reader.redr_del_day, reader.volt_flag, reader.debt_flag, "
                "reader.total_lend_qty, reader.year_lend_qty, reader_cert.resp_wkr, reader.remark, "
                "reader.password FROM reader, reader_cert, reader_type, lend_grd "
                "WHERE reader_cert.cert_id = ") +
                id +
                QStringLiteral(" AND reader.cert_id = reader_cert.cert_id "
                               "AND reader.redr_type_code = reader_type.redr_type_code "
                               "AND reader.lend_grd = lend_grd.lend_grd ORDER BY reader_cert.cert_flag DESC"),
            rs))
        return -1;
    // When the reader is not found, one empty row is added rather than leaving the page empty.
    if (rs.rowCount() == 0) {
        page->rows << emptyRow(page->cols());
        return 0;
    }
    // Cards are ordered by flag, descending, and only the first row is shown.
    RedrPageRow row = copiedRow(rs, 0, page->cols());
    // The male code shows 男; any other value, none included, 女.
    row.cells[6] = row.cells[6] == QLatin1String("M") ? S("男") : S("女");
    // Cell 15 holds r_dep_id and shows the department name.
    row.cells[15] = strDeptName(row.cells[15]);
    // The password is shown as one asterisk per character.
    row.cells[36] = QString(row.cells[36].size(), QLatin1Char('*'));
    page->rows << row;
    return 0;
}

int loadRule(const QString& certId, RedrPage* page) {
    QString type;
    // Takes the raw number, because intReadRedrType quotes it itself.
    if (intReadRedrType(certId, &type) != 0) return -1;
    // The rules the reader's type can meet at any location for any
    // circulation type: the type pattern is matched as the desk matches it.
    for (int m = 0; m < g_varRuleComp.rowCount(); ++m) {
        // Each matching rule-composition row gives one page row; if no circulation rule carries
        // its number, that row stays entirely empty.
        if (!blnMatchRuleCode(type, g_varRuleComp.text(m, rulecomp::RedrTypeCode))) continue;
        RedrPageRow row = emptyRow(page->cols());
        const QString ruleNo = g_varRuleComp.text(m, rulecomp::RuleNo);
        // If several circulation rules carry the number, the last one wins.
        for (int r = 0; r < g_varCircRule.rowCount(); ++r) {
            if (g_varCircRule.text(r, circrule::RuleNo) != ruleNo) continue;
            row.cells[1] = g_varRuleComp.text(m, rulecomp::LocaCode);
            row.cells[2] = g_varRuleComp.text(m, rulecomp::CircTypeCode);
            // Rule columns from 0 fill cells from 3, so cell 5 is the time unit and cell 34 the
            // renewal start.
            for (int c = 3; c < page->cols(); ++c)
                row.cells[c] = g_varCircRule.text(r, c - 3);
            // Unit "H" shows hours and anything else days. In cell 34, "0" counts from the current
            // day and anything else from the due day.
            row.cells[5] = row.cells[5] == QLatin1String("H") ? S("小时") : S("天");
            row.cells[34] = row.cells[34] == QLatin1String("0") ? S("当前日算起") : S("期满日算起");
        }
        page->rows << row;
    }
    return 0;
}

} // namespace

const QVector<RedrPageTab>& redrPageTabs() {
    // Built once. These keys are the ones intLoadRedrPage acts on and kCaptionLists looks up.
    static const QVector<RedrPageTab> tabs = {
        {"BaseAuth", "基本权限"},        {"PartInfo", "详细信息"},     {"Rule", "适应规则"},
        {"CertLost", "证件挂失"},        {"CertInfo", "办证情况"},     {"LendInfo", "书刊借阅"},
        {"LendHistoryInfo", "借阅历史"}, {"VoltInfo", "违章情况"},     {"ExceedInfo", "超期罚款"},
        {"PregInfo", "书刊预约"},        {"PregArriInfo", "预约到馆"}, {"LostInfo", "遗失赔偿"},
        {"ReleInfo", "书刊委托"},        {"ReleArriInfo", "委托到馆"},
    };
    return tabs;
}

QStringList strRedrPageCaptions(const QString& key) {
    // The empty first caption belongs to the row-number column, cell 0.
    QStringList captions{QString()};
    for (const CaptionList& l : kCaptionLists) {
        if (key == QLatin1String(l.key)) {
            for (int i = 0; i < l.count; ++i)
                captions << S(l.captions[i]);
        }
    }
    return captions;
}

int intLoadRedrPage(const QString& key, const QString& certId, const RedrHistRange& range, RedrPage* page) {
    // The page is reset first, so a failed load leaves it keyed, with captions and no rows.
    page->key = key;
    page->captions = strRedrPageCaptions(key);
    page->rows.clear();
    // Quoted once here; the loaders splice id into their statements as a literal.
    const QString id = strSQLQuote(certId);
    if (key == QLatin1String("CertLost")) return loadCertLost(id, page);
    if (key == QLatin1String("CertInfo")) return loadCertInfo(id, page);
    if (key == QLatin1String("LendInfo")) return loadLendInfo(id, page);
    if (key == QLatin1String("LendHistoryInfo"))
        return loadHist(QStringLiteral("lend_hist"), true, id, range, page);
    if (key == QLatin1String("VoltInfo")) return loadVoltInfo(id, page);
    if (key == QLatin1String("ExceedInfo")) return loadExceedInfo(id, page);
    if (key == QLatin1String("PregInfo")) return loadQueue(kPregQueue, id, page);
    if (key == QLatin1String("PregArriInfo")) return loadPregArriInfo(id, page);
    if (key == QLatin1String("LostInfo")) return loadLostInfo(id, page);
    if (key == QLatin1String("ReleInfo")) return loadQueue(kReleQueue, id, page);
    if (key == QLatin1String("ReleArriInfo")) return loadReleArriInfo(id, page);
    if (key == QLatin1String("BaseAuth")) return loadBaseAuth(id, page);
    if (key == QLatin1String("PartInfo")) return loadPartInfo(id, page);
    if (key == QLatin1String("Rule")) return loadRule(certId, page);
    // An unknown key gives an empty page and 0.
    return 0;
}

int intLoadLendHistoryBak(const QString& certId, const RedrHistRange& range, RedrPage* page) {
    // Captions are set only when empty, and rows are not cleared. After a LendHistoryInfo load
    // this appends archive rows with the numbering continued; on a fresh page it fills the page
    // alone.
    if (page->captions.isEmpty()) page->captions = strRedrPageCaptions(QStringLiteral("LendHistoryInfo"));
    return loadHist(QStringLiteral("lend_hist_bak"), false, strSQLQuote(certId), range, page);
}

int intLoadRedrSummary(const QString& certId, QStringList* summary) {
    summary->clear();
    DBResultSet rs;
    g_strSQL = QStringLiteral("SELECT reader_cert.redr_cert_id, reader.cert_id, reader.name, reader.id_card, "
                              "reader_type.redr_type_name, reader.dept, lend_grd.remark, reader.occupation, "
                              "reader.code01, reader.r_dep_id, reader.redr_type_code, reader.code02 "
                              "FROM reader, reader_cert, reader_type, lend_grd "
                              "WHERE reader.cert_id = reader_cert.cert_id "
                              "AND reader.redr_type_code = reader_type.redr_type_code "
                              "AND reader.lend_grd = lend_grd.lend_grd AND reader.cert_id = ") +
               strSQLQuote(certId) +
               QStringLiteral(" ORDER BY reader_cert.cert_flag DESC, reader_cert.oper_date DESC LIMIT 1");
    // The card with the highest flag, the newest on ties, gives the one row; its 12 columns go
    // into summary in select order.
    g_intSQLRet = LIB_DB_Select(g_strSQL, rs);
    // A failure returns -1 without showing the error, unlike the page loaders.
    if (g_intSQLRet < 0) return -1;
    if (rs.rowCount() == 0) return 0;
    // Entry 9, r_dep_id, is then replaced by its department name.
    for (int c = 0; c < 12; ++c)
        summary->append(rs.text(0, c));
    (*summary)[9] = strDeptName((*summary)[9]);
    return 0;
}

QString strDateTimeText(const QString& stored) {
    // Text of up to ten characters is a bare date and is returned unchanged. A longer text becomes
    // the date, one blank and the rest trimmed, so a time written right after the date or after
    // several blanks shows the same.
    if (stored.size() <= 10) return stored;
    return stored.left(10) + QLatin1Char(' ') + stored.mid(10).trimmed();
}

QString strDotMoney(double value) {
    QString text = zeroMoney(value);
    // Only a zero whole part is dropped: 0.50 gives ".50", -0.50 gives "-.50", and 10.50 stays as
    // it is.
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}
