/*
 * Carries out the return management pages without their window. homeList builds each list from a
 * date range and SQL condition fragments. readHomeRows reads it a page at a time, calling
 * listProgress between pages, and the result is stored with the ListSearch that produced it; the
 * print routines reuse that search for the report's header lines. subCheckBook sends the copy's
 * read, its MARC record and the acceptance as one batch in one transaction. It then picks its
 * message from the single row the acceptance statement returns, where a relegate_end_flag of '4'
 * marks a copy still on its way and '5' one accepted.
 */
#include "consign/ReturnManage.h"

#include "consign/DayLists.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "desk/MisplacedScan.h"

namespace consign {

namespace {

const QString kNoReturn = QStringLiteral("没有任何委托回库数据。");
const QString kNoCheck = QStringLiteral("没有任何委托验收数据。");
const QString kAlreadyAccepted = QStringLiteral("E该书已经验收，不能重复验收。");

QString flagIs(const QString& f);

// Returned copies within a range of return dates in the order of their
// return dates, in the state `flags` (a condition on relegate_end_flag) and
// `returned` (a further condition on the returned copies); each copy read
// by its key, listed when it stands as `copy` says (conditions on copy.*).
DayListQuery homeList(const QString& begin, const QString& end, const QString& flags, const QString& returned,
                      const QString& copy) {
    // The driving range is inclusive at both ends. `flags` and `returned` are appended as they
    // stand, so each must be empty or begin with " AND".
    DayListQuery list;
    list.driving = " SELECT relegate_arri_lst.id,relegate_arri_lst.prop_no,relegate_arri_lst.relegate_ret_date"
                   " FROM relegate_arri_lst WHERE relegate_arri_lst.relegate_ret_date>=" +
                   q(begin) + " AND relegate_arri_lst.relegate_ret_date<=" + q(end) + flags + returned;
    list.keys = {QStringLiteral("relegate_arri_lst.relegate_ret_date"), QStringLiteral("relegate_arri_lst.id")};
    list.keyTypes = {QStringLiteral("text"), QStringLiteral("bigint")};
    // `copy` lands inside coalesce(copy.found ..., false), so its conditions never drop a row.
    // With cmdReturnSearch's lend-flag condition, the last column reads copy.found AND that
    // condition: false when the item is lent or has no row at all.
    list.rows = " SELECT copy.call_no,copy.prop_no,copy.marc_rec_no,copy.location,page.relegate_ret_date,page.id,"
                " coalesce(copy.found" + copy + ", false) FROM page"
                " LEFT JOIN LATERAL (SELECT item.call_no, item.prop_no, item.marc_rec_no, item.location,"
                " item.book_lend_flag, true AS found FROM item WHERE item.prop_no=page.prop_no OFFSET 0) copy ON true";
    // Columns 0 to 3 are call number, property number, MARC record number (recordColumn 2) and
    // location, as readHomeRows reads them by r.text; it takes three record texts from r.texts().
    list.columns = 4;
    list.recordColumn = 2;
    list.texts = 3;
    // The index by return date holds the copies coming home, on their way
    // ('4') and accepted ('5'): lists of the accepted ones, most of them, are
    // read in its order; those still on their way, few of them, are found
    // by state and return date.
    list.inKeyOrder = flags != flagIs(QStringLiteral("4"));
    return list;
}
QString flagIs(const QString& f) {
    return " AND relegate_arri_lst.relegate_end_flag=" + q(f);
}
QString homeInGroup(const QString& g) {
    // This fragment names copy.* and so belongs in homeList's `copy` argument; returnedInGroup
    // names relegate_arri_lst and belongs in `returned`.
    return " AND copy.location IN (SELECT location FROM location_lst  WHERE location_property=" + q(g) + ")";
}
QString returnedInGroup(const QString& g) {
    return " AND relegate_arri_lst.relegate_ret_location IN (SELECT location FROM location_lst  WHERE "
           "location_property=" +
           q(g) + ")";
}

// The rows of a home list, the location named only when `withLocation`.
// The search's outcome: 0 read, 1 stopped, -1 failed (said).
int readHomeRows(const DayListQuery& list, bool withLocation, DayListRows<HomeRow>& rows,
                 const std::function<bool(int)>& between) {
    DayListPlaces place;
    const DayListRead read = readDayList(
        list,
        [&](const DayListRow& r) {
            const QStringList& t = r.texts();
            // HomeRow takes call number, property number, title, author, publisher, location, then
            // MARC record number; the location goes through `place` only when it is to be shown.
            rows.push_back(HomeRow{r.text(0), r.text(1), t.value(0), t.value(1), t.value(2),
                                   withLocation ? place(r.text(3)) : QString(), r.text(2)});
        },
        between);
    return read == DayListRead::Read ? 0 : read == DayListRead::Stopped ? 1 : -1;
}

void fillHome(const DayListRows<HomeRow>& rows, bool withLocation) {
    QVector<QStringList> records;
    for (const HomeRow& r : rows) {
        // The MARC record number leads the report's cells. The location cell is added, and
        // homeTitles kept whole, only when the location is shown.
        QStringList cells{r.marcRecNo, r.callNo, r.propNo, r.title, r.author, r.publisher};
        if (withLocation) cells << r.location;
        records.push_back(cells);
    }
    subFillReport(withLocation ? homeTitles() : homeTitles().mid(0, 5), records);
}

} // namespace

ReturnManage::~ReturnManage() {
    releaseInSlices(std::move(m_returnList));
    releaseInSlices(std::move(m_checkList));
}

void ReturnManage::defaultDates(const QDate& today) {
    dtpBegin = dtpEnd = dtpReturnBegin = dtpReturnEnd = dtpCheckBegin = dtpCheckEnd = today;
}

// ---- choosers ---------------------------------------------------------------------

int ReturnManage::subInitTeam() {
    QStringList codes, names;
    // On a failed load, both choosers are still filled from what was read and left with no choice,
    // which stops subInitReturnLocation.
    if (intLoadTeams(codes, names) != 0) {
        subFillTeams(cmbReturnTeam, codes, names, false);
        subFillTeams(cmbCheckTeam, codes, names, false);
        cmbReturnTeam.index = cmbCheckTeam.index = -1;
        return -1;
    }
    subFillTeams(cmbReturnTeam, codes, names, false);
    subFillTeams(cmbCheckTeam, codes, names, true);
    // Return locations load only when the return group chooser has entries. Their outcome is not
    // part of the result, which is the check page's load.
    if (cmbReturnTeam.count() > 0) subInitReturnLocation();
    return subInitCheckLocation();
}

int ReturnManage::cmbReturnTeam_Click(int index) {
    cmbReturnTeam.index = index;
    return subInitReturnLocation();
}

int ReturnManage::subInitReturnLocation() {
    // A group chooser without groups has no location to offer.
    if (cmbReturnTeam.index < 0) return -1;
    if (intLoadLocations(cmbReturnLocation, cmbReturnTeam.code()) != 0) return -1;
    cmbReturnLocation.index = 0;
    return 0;
}

int ReturnManage::subInitCheckLocation() {
    // The check page offers the locations of the desk's own group, not of a chosen group.
    if (intLoadLocations(cmbCheckLocation, strDeskGroup()) != 0) return -1;
    cmbCheckLocation.index = 0;
    return 0;
}

// ---- acceptance ----------------------------------------------------------------------

int ReturnManage::txtCheckBook_Enter(QString* text) {
    // The display is cleared first, so a blank or failed scan leaves no earlier copy showing; the
    // box gets the trimmed, upper-cased text back.
    subClearBook();
    *text = text->trimmed().toUpper();
    if (text->isEmpty()) return -1;
    return subCheckBook(*text);
}

int ReturnManage::subCheckBook(const QString& barCode) {
    const QString begin = ymd(dtpBegin), end = ymd(dtpEnd);
    // One round trip: the copy's record, the copy, then in one statement the
    // checks' reads (the copy's group, its found rows in the range) and the
    // acceptance of its rows still on their way, written only where every
    // check passes as that statement sees the rows; the transaction and its
    // commit travel with them. The copy is named by its bar code (unique).
    const QString ofCopy = "(SELECT prop_no FROM item WHERE bar_code=" + q(barCode) + ")";
    const QString inRange = " WHERE prop_no=" + ofCopy + " AND relegate_ret_date>=" + q(begin) +
                            " AND relegate_ret_date<=" + q(end);
    const QString itemSQL =
        " SELECT item.prop_no, item.marc_rec_no, item.location, item.call_no, item.bar_code, "
        "item.book_stat_code, item.attachment, item.price, item.in_date "
        "  FROM item,location_lst  WHERE item.bar_code = " +
        q(barCode) + " AND item.location=location_lst.location";
    const QString recordSQL = strMarcPageSQL("SELECT marc_rec_no FROM item WHERE bar_code=" + q(barCode));
    // As in PostgreSQL, the outer select sees the rows as they were before its own update. One row
    // in range at '4', with the copy in the desk's group, gives the group, '4' and a count of 1.
    // The lowest flag is '4' while any row is on its way, '5' once none is, and empty when none is
    // in range.
    const QString acceptSQL =
        "WITH accepted AS (UPDATE relegate_arri_lst SET relegate_end_flag=" + q(QStringLiteral("5")) + inRange +
        " AND relegate_end_flag=" + q(QStringLiteral("4")) +
        " AND EXISTS (SELECT 1 FROM item,location_lst WHERE item.bar_code=" + q(barCode) +
        " AND item.location=location_lst.location AND location_lst.location_property=" + q(strDeskGroup()) +
        ") RETURNING 1)"
        " SELECT location_lst.location_property,"
        " (SELECT relegate_end_flag FROM relegate_arri_lst" +
        inRange +
        " AND relegate_end_flag IN ('4','5') ORDER BY relegate_end_flag LIMIT 1),"
        " (SELECT count(*) FROM accepted) FROM item,location_lst WHERE item.bar_code=" +
        q(barCode) + " AND item.location=location_lst.location";
    LIB_DB_Trans trans;
    LIB_DB_Batch batch;
    // The transaction's begin and commit are queued in the batch, and everything runs at
    // batch.run(); a failure while the transaction is still open rolls it back.
    trans.begin(batch);
    const LIB_DB_Stmt record = batch.selectRaw(recordSQL);
    const LIB_DB_Stmt itemRow = batch.select(itemSQL);
    const LIB_DB_Stmt accepted = batch.select(acceptSQL);
    trans.commit(batch);
    g_strSQL = acceptSQL;
    const int rc = batch.run();
    if (rc != 0 && trans.isOpen()) trans.rollback();
    // The copy's row is checked even after a failure, since it can have been read before the
    // acceptance failed.
    const DBResultSet& item = itemRow.rows();
    // A copy not read (its read failed) is not shown.
    if (rc != 0 && item.rowCount() < 1) {
        intShowDBError();
        return -1;
    }
    if (item.rowCount() < 1) {
        // A reader's card scanned here is said as such.
        const std::optional<QString> refused = desk::strNoCopyRefusal(barCode, QStringLiteral("ELT130"));
        if (!refused) {
            intShowDBError();
            return -1;
        }
        intShowMsg(*refused);
        return -1;
    }
    auto v = [&item](int c) { return item.text(0, c); };
    const QString propNo = v(0);
    desk::LendCopy copy;
    copy.propNo = propNo;
    copy.marcRecNo = v(1);
    copy.location = v(2);
    copy.callNo = v(3);
    copy.barCode = v(4);
    copy.bookStatCode = v(5);
    copy.attachment = v(6);
    copy.price = v(7);
    copy.inDate = v(8);
    m_display = copyDisplay(copy, barCode,
                            marcTexts(copy.marcRecNo.isEmpty()
                                          ? strReadMarc(copy.marcRecNo)
                                          : mapMarcsOf(record.raw(), {copy.marcRecNo}).value(copy.marcRecNo)));
    if (displayChanged) displayChanged(m_display);
    // The acceptance could not be written (a row another desk holds), the
    // copy is shown with the error.
    if (rc != 0) {
        intShowDBError();
        return -1;
    }
    const DBResultSet& checks = accepted.rows();
    // No returned row gives empty texts, which reads as out of range.
    auto c = [&checks](int col) { return checks.rowCount() > 0 ? checks.text(0, col) : QString(); };
    if (c(1).isEmpty()) {
        intShowMsg(QStringLiteral("E该书不是选定范围内的委托回库书刊"));
        return -1;
    }
    // The checks run in this order, so a copy of another group that is already accepted is refused
    // as accepted, not as of another group.
    if (c(1) != QLatin1String("4")) {
        intShowMsg(kAlreadyAccepted);
        return -1;
    }
    if (c(0) != strDeskGroup()) {
        intShowMsg(QStringLiteral("E该书不是本馆藏组的书刊"));
        return -1;
    }
    // Another desk accepted it meanwhile.
    if (c(2).toInt() == 0) {
        intShowMsg(kAlreadyAccepted);
        return -1;
    }
    // Prepending keeps m_checked newest first; title, author and publisher come from the display
    // just built.
    m_checked.prepend(HomeRow{copy.callNo, propNo, m_display.bookName, m_display.author, m_display.publ,
                              m_display.location, copy.marcRecNo});
    return 0;
}

int ReturnManage::subPrintChecked(const QString& flag) {
    const QString begin = ymd(dtpBegin), end = ymd(dtpEnd);
    DayListRows<HomeRow> rows;
    // There is no `returned` condition here; the copy must stand in the desk's group, and the
    // location column is always shown.
    if (const int read = readHomeRows(homeList(begin, end, flagIs(flag), QString(), homeInGroup(strDeskGroup())),
                                      true, rows, listProgress);
        read != 0) {
        releaseInSlices(std::move(rows));
        return read;
    }
    if (rows.isEmpty()) {
        subInfoBox(QStringLiteral("没有任何书刊验收数据。"));
        return -1;
    }
    fillHome(rows, true);
    const QString title = flag == QLatin1String("5") ? QStringLiteral("书刊验收清单(已验收)")
                                                     : QStringLiteral("书刊验收清单(未验收)");
    // The two empty header lines stand where print puts the group and location.
    subShowReport(title,
                  {title, QStringLiteral("还书起始日期：") + begin, QStringLiteral("还书截止日期：") + end,
                   QString(), QString(), QStringLiteral("总计：%1册").arg(rows.size()), strMadeBy()});
    releaseInSlices(std::move(rows));
    return 0;
}

// ---- lists ------------------------------------------------------------------------------

int ReturnManage::search(const DayListQuery& list, bool allLocations, DayListRows<HomeRow>& rows,
                         const QString& none) {
    // Reading into a local list leaves `rows` as it was when the reading stops or fails. On
    // success the new rows take its place and the old ones are released in slices.
    DayListRows<HomeRow> read;
    if (const int status = readHomeRows(list, allLocations, read, listProgress); status != 0) {
        releaseInSlices(std::move(read));
        return status;
    }
    releaseInSlices(std::exchange(rows, std::move(read)));
    // An empty result still replaces the old list, so the list shows empty along with the message.
    if (rows.isEmpty()) {
        subInfoBox(none);
        return -1;
    }
    return 0;
}

int ReturnManage::cmdReturnSearch() {
    const ListSearch s{ymd(dtpReturnBegin),      ymd(dtpReturnEnd),         cmbReturnTeam.text(),
                       cmbReturnLocation.text(), cmbReturnLocation.onAll(), 0};
    // The copy must not be lent (book_lend_flag '0') and must stand in the chosen group, or at the
    // chosen location when one is chosen. Only rows still on their way and returned to the desk's
    // group are read.
    const QString copy = " AND copy.book_lend_flag=" + q(QStringLiteral("0")) +
                         (s.allLocations ? homeInGroup(cmbReturnTeam.code())
                                         : " AND copy.location=" + q(cmbReturnLocation.code()));
    const int status = search(homeList(s.begin, s.end, flagIs(QStringLiteral("4")), returnedInGroup(strDeskGroup()), copy),
                              s.allLocations, m_returnList, kNoReturn);
    // The search is kept for the print header unless the reading was stopped.
    if (status != 1) m_returnSearch = s;
    return status;
}

int ReturnManage::cmdCheckSearch() {
    const ListSearch s{ymd(dtpCheckBegin),      ymd(dtpCheckEnd),         cmbCheckTeam.text(),
                       cmbCheckLocation.text(), cmbCheckLocation.onAll(), optType};
    QString flags;
    // Option 0 takes flags '4' through '5' as a text range. Options 1 and 2 take a single flag,
    // and only option 2 reads by state in homeList.
    if (optType == 1)
        flags = flagIs(QStringLiteral("5"));
    else if (optType == 2)
        flags = flagIs(QStringLiteral("4"));
    else
        flags = " AND relegate_arri_lst.relegate_end_flag>=" + q(QStringLiteral("4")) +
                " AND relegate_arri_lst.relegate_end_flag<=" + q(QStringLiteral("5"));
    // Choosing all groups drops the condition on where copies were returned.
    const QString returned = cmbCheckTeam.onAll() ? QString() : returnedInGroup(cmbCheckTeam.code());
    const QString copy =
        s.allLocations ? homeInGroup(strDeskGroup()) : " AND copy.location=" + q(cmbCheckLocation.code());
    const int status = search(homeList(s.begin, s.end, flags, returned, copy), s.allLocations, m_checkList, kNoCheck);
    if (status != 1) m_checkSearch = s;
    return status;
}

int ReturnManage::print(const DayListRows<HomeRow>& rows, const ListSearch& s, const QString& title,
                        const QString& teamLabel, const QString& none) {
    // The header comes from the stored search, so it shows the dates, group and location of the
    // last kept search, not the controls' current values.
    if (rows.isEmpty()) {
        subInfoBox(none);
        return -1;
    }
    fillHome(rows, s.allLocations);
    subShowReport(title, {title, QStringLiteral("还书起始日期：") + s.begin,
                          QStringLiteral("还书截止日期：") + s.end, teamLabel + s.team,
                          QStringLiteral("馆藏地：") + s.location,
                          QStringLiteral("总计：%1册").arg(rows.size()), strMadeBy()});
    return 0;
}

int ReturnManage::cmdReturnPrint() {
    return print(m_returnList, m_returnSearch, QStringLiteral("委托回库清单"), QStringLiteral("馆藏组："),
                 kNoReturn);
}

int ReturnManage::cmdCheckPrint() {
    // An option outside 0..2 gives an empty kind in the title.
    static const QStringList kinds{QStringLiteral("全部"), QStringLiteral("已验收"),
                                   QStringLiteral("未验收")};
    return print(m_checkList, m_checkSearch,
                 QStringLiteral("委托验收清单(%1)").arg(kinds.value(m_checkSearch.option)),
                 QStringLiteral("委托馆藏组："), kNoCheck);
}

} // namespace consign
