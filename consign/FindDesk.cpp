#include "consign/FindDesk.h"

#include "consign/DayLists.h"

#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "platform/oradb/Database.h" // the rows of a list as the server sent them
#include "platform/ui/DialogService.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace consign {

namespace {

const QString kHeldForConsignment = QStringLiteral("E该书处于委托借出状态，请在委托借阅模块中处理。");
const QString kNoFoundToday = QStringLiteral("没有任何书刊划到数据。");
const QString kNoFoundList = QStringLiteral("没有任何委托到书数据。");
const QString kNoApply = QStringLiteral("没有任何委托申请数据。");

// The copies a hand-over's box names; the rest are in its details.
constexpr int kGoneShown = 10;
// The pick and found lists' pages read as the server chooses before the
// walk in their index's order: a day's list (a few hundred rows, up to a
// page's 1,000) is done in its first page, a longer one walked on (from the
// first page that took twice its time, if that comes sooner).
constexpr int kPagesBeforeKeyOrder = 4;

// The hand-over's result: how many copies were handed over and how many were
// not, the first of those by number; all of them, with their readers, in the
// box's details and in the day's log.
void subHandOverBox(int handed, const QVector<const FoundRow*>& gone) {
    QString text = QStringLiteral("批次交接正常结束。\n本批交接%1册。").arg(handed);
    QString folded;
    if (!gone.isEmpty()) {
        QStringList first, details, log;
        for (const FoundRow* row : gone) {
            if (first.size() < kGoneShown) first << row->propNo;
            details << row->propNo + QLatin1Char('\t') + row->certId;
            log << QStringLiteral("批次交接：财产号 %1（证件号 %2）已不是待交接的划到书刊，未交接。")
                       .arg(row->propNo, row->certId);
        }
        text += QStringLiteral("\n%1册已不是待交接的划到书刊，未交接：%2")
                    .arg(gone.size())
                    .arg(first.join(QLatin1Char(',')));
        const bool logged = LIB_WriteLogLines(log) == 0;
        if (gone.size() > kGoneShown)
            text += logged ? QStringLiteral("等（全部见详细信息和当日日志）")
                           : QStringLiteral("等（全部见详细信息）");
        folded = QStringLiteral("未交接的书刊（财产号\t证件号）：\n") + details.join(QLatin1Char('\n'));
    }
    subInfoBox(text, folded);
}

// The server's date, read by the statement that compares with it (once).
QString today() {
    return "(SELECT left(" + strServerDateExpr() + ", 10))";
}

} // namespace

CopyDisplay copyDisplay(const desk::LendCopy& c, const QString& scanned, const QStringList& t) {
    return CopyDisplay{t.value(0),
                       c.propNo,
                       scanned,
                       strLocationName(c.location),
                       strItemStatusName(c.bookStatCode),
                       c.callNo,
                       t.value(1),
                       t.value(2),
                       c.price,
                       c.inDate,
                       c.attachment};
}

FindDesk::FindDesk() {
    m_lending.showCopy = [this](const desk::LendCopy& copy) {
        m_display = copyDisplay(copy, m_scanned, m_scannedTexts);
        if (displayChanged) displayChanged(m_display);
    };
}

FindDesk::~FindDesk() {
    releaseInSlices(std::move(m_applyList));
    releaseInSlices(std::move(m_findList));
}

QString FindDesk::requester() const {
    return (m_requester.certId + QLatin1Char(' ') + m_requester.name).trimmed();
}

void FindDesk::defaultDates(const QDate& today) {
    dtpApplyBegin = dtpApplyEnd = dtpFindBegin = dtpFindEnd = today;
}

// ---- choosers ---------------------------------------------------------------------

int FindDesk::subInitTeam() {
    QStringList codes, names;
    const int status = intLoadTeams(codes, names);
    for (Chooser* c : {&cmbApplyTeam, &cmbApplyTeamII, &cmbFindTeam, &cmbFindTeamII}) {
        subFillTeams(*c, codes, names, status == 0);
        if (status != 0) c->index = -1;
    }
    if (status != 0) return -1;
    return subInitLocation(cmbApplyTeamII.code());
}

int FindDesk::subInitLocation(const QString& group) {
    if (intLoadLocations(cmbApplyLocation, group) != 0) return -1;
    cmbApplyLocation.index = cmbApplyLocation.count() - 1;
    return 0;
}

int FindDesk::cmbApplyTeamII_Click(int index) {
    cmbApplyTeamII.index = index;
    return subInitLocation(cmbApplyTeamII.code());
}

// ---- scan and lend -----------------------------------------------------------------

int FindDesk::txtFindBook_Enter(QString* text) {
    subClearBook();
    *text = text->trimmed().toUpper();
    if (text->isEmpty()) return -1;
    return subFindBook(*text);
}

int FindDesk::subFindBook(const QString& code) {
    m_scanned = code;
    // The copy with the waiting, valid requests of its title at its stored
    // location in queue order, the requester check's reads of all of them and
    // what the lending judges on first, in one short transaction: one round
    // trip however many are queued.
    // Named prepared statements, planned once per session: $1 is the bar code.
    const QString queue = "FROM relegate_lst JOIN item ON relegate_lst.call_no = item.call_no "
                          "AND relegate_lst.location = item.location WHERE item.bar_code = $1"
                          " AND relegate_lst.relegate_end_date >= " + strServerDayExpr() + " "
                          "AND relegate_lst.relegate_flag = '0'";
    // The reads are for what they show: they end with their transaction,
    // before the lendings, each an action of its own.
    std::optional<LIB_DB_Trans> trans(std::in_place, LIB_DB_Trans::Shows);
    LIB_DB_Batch b;
    b.standWhole();
    trans->begin(b);
    const LIB_DB_Stmt copy =
        b.prepared(QStringLiteral("find_scan_copy"),
                   "SELECT relegate_lst.cert_id, relegate_lst.relegate_no, relegate_lst.relegate_location, "
                   "relegate_lst.relegate_date, item.book_lend_flag FROM item LEFT JOIN relegate_lst "
                   "ON relegate_lst.call_no = item.call_no AND relegate_lst.location = item.location "
                   "AND relegate_lst.relegate_end_date >= " + strServerDayExpr() + " "
                   "AND relegate_lst.relegate_flag = '0' WHERE item.bar_code = $1 ORDER BY relegate_lst.relegate_no",
                   {code});
    const desk::ApplicantReads checks = desk::addApplicantReads(b, "SELECT relegate_lst.cert_id " + queue,
                                                                QStringLiteral("find_scan_queue"), {code});
    const LIB_DB_Stmt record =
        b.preparedRaw(QStringLiteral("find_scan_record"),
                      strMarcPageSQL("SELECT marc_rec_no FROM item WHERE bar_code = $1"), {code});
    // What the lending reads first, for every requester queued.
    const desk::LendFactReads facts =
        desk::addLendFacts(b, QStringLiteral("item.bar_code"), code, false, QStringLiteral("find_scan_lend_"),
                           "IN (SELECT relegate_lst.cert_id " + queue + ")", {code});
    trans->commit(b);
    if (b.run() != 0) {
        // It has written nothing: its end commits, and the failure is said.
        if (trans->isOpen()) return trans->endReporting();
        intShowDBError();
        return -1;
    }
    trans.reset();
    const QHash<QString, MarcRecord> records = mapMarcsOf(record.raw());
    m_scannedTexts = marcTexts(records.isEmpty() ? MarcRecord() : records.begin().value());
    const DBResultSet& rs = copy.rows();
    // A copy found already is handled where its found row is.
    if (rs.rowCount() > 0 && rs.text(0, 4) == QLatin1String("3")) {
        intShowMsg(kHeldForConsignment);
        return -1;
    }
    if (rs.rowCount() < 1 || rs.text(0, 0).isEmpty()) {
        subInfoBox(QStringLiteral("没有任何读者委托该书。"));
        return -1;
    }
    // A requester whose lending failed for a reason of its own is passed
    // over; the first such failure is reported once the attempts have ended.
    desk::PassedOver& passedOver = m_lending.passedOver();
    passedOver.begin();
    // The requester check's rows grouped once, for every requester queued.
    const desk::ApplicantRows checkRows(checks);
    for (int i = 0; i < rs.rowCount(); ++i) {
        const std::optional<desk::Applicant> fit = desk::judgeApplicant(checkRows, rs.text(i, 0));
        if (!fit) continue;
        m_requester = *fit;
        const desk::FoundLend lent = m_lending.intLendFound(
            code, *fit, desk::FoundRequest{rs.text(i, 1), rs.text(i, 2), rs.text(i, 3), facts});
        if (lent == desk::FoundLend::Stop) {
            passedOver.report();
            return -1;
        }
        if (lent != desk::FoundLend::Lent) continue;
        const desk::FoundCopy& f = m_lending.lentFound();
        m_found.prepend(FoundRow{f.copy.callNo, strLocationName(f.copy.location), f.copy.propNo,
                                 m_display.bookName, strLocationName(f.pickUp), f.certId, f.name, f.arriDate,
                                 f.keepEndDate, f.copy.marcRecNo});
        // The grid shows the copy lent before any box about it waits.
        if (foundListed) foundListed();
        passedOver.report();
        if (f.moveFailed) {
            ui::BoxRequest box;
            box.icon = ui::BoxIcon::Warning;
            box.title = QStringLiteral("流通委托");
            box.text = QStringLiteral("该书已借出，但其馆藏地未能改为本馆藏地，仍为99999。") +
                       (f.moveReason.isEmpty() ? QString() : QStringLiteral("\n详细信息：") + f.moveReason);
            ui::DialogService::current().showBox(box);
        }
        return 0;
    }
    passedOver.report();
    if (const int failed = passedOver.count(); failed > 0)
        subInfoBox(
            QStringLiteral("该书未能借出：%1位委托读者的借阅未能完成%2，其他委托读者都不符合借阅该书的条件。"
                           "请稍后再扫描该书。")
                .arg(failed)
                .arg(passedOver.allLogged() ? QStringLiteral("（已记入日志）") : QString()));
    else
        subInfoBox(QStringLiteral("没有任何读者符合借阅该书的条件。"));
    return -1;
}

// ---- hand-over ---------------------------------------------------------------------

int FindDesk::subConnect(const QVector<FoundRow>& rows, bool findPage) {
    if (rows.isEmpty()) {
        subInfoBox(findPage ? kNoFoundToday : kNoFoundList);
        return -1;
    }
    // One statement locks the rows still found in the order of their keys,
    // as the found-copy cancel takes them, and changes just those: two desks
    // handing over lists that share copies, in whatever order their grids
    // show them, and a pick-up then wait for one another instead of
    // deadlocking. No row committed since the lock's reading is met later in
    // another order. What it returns tells which rows it changed.
    // The keys go as a list of values joined to the table (one index probe
    // per key), not as a list of row constants: the server expands those into
    // an OR of one arm per key, plans each arm against the table's indexes and
    // runs one index scan per arm, memory that a server process may give back
    // and fault in anew at every statement (three to four times slower).
    QStringList keys;
    for (const FoundRow& row : rows)
        keys << "(" + q(row.certId) + "," + q(row.propNo) + ")";
    const QString still = " WHERE (cert_id, prop_no) IN (VALUES " + keys.join(QLatin1Char(',')) +
                          ") AND relegate_end_flag=" + q(QStringLiteral("1"));
    const QString sql = "UPDATE relegate_arri_lst SET relegate_end_flag=" + q(QStringLiteral("2")) +
                        " WHERE id IN (SELECT id FROM relegate_arri_lst" + still +
                        " ORDER BY id FOR UPDATE) RETURNING cert_id, prop_no";
    LIB_DB_Trans trans;
    LIB_DB_Batch batch;
    trans.begin(batch);
    const LIB_DB_Stmt update = batch.select(sql);
    trans.commit(batch);
    g_strSQL = sql;
    if (batch.run() != 0) return trans.abort();
    // A copy is found for one requester at a time, so a key the update
    // returned counts for its first row; a row listed again counts as gone.
    QSet<QString> changed;
    const DBResultSet& done = update.rows();
    for (int i = 0; i < done.rowCount(); ++i)
        changed.insert(done.text(i, 0) + QLatin1Char('\n') + done.text(i, 1));
    int handed = 0;
    QVector<const FoundRow*> gone;
    for (const FoundRow& row : rows) {
        if (changed.remove(row.certId + QLatin1Char('\n') + row.propNo))
            ++handed;
        else
            gone << &row;
    }
    subHandOverBox(handed, gone);
    return 0;
}

// ---- pick list -----------------------------------------------------------------------

int FindDesk::cmdApplySearch() {
    const ListSearch search{ymd(dtpApplyBegin),      ymd(dtpApplyEnd),         cmbApplyTeam.text(),
                            cmbApplyLocation.text(), cmbApplyLocation.onAll(), 0};
    DayListQuery list;
    list.driving = " SELECT relegate_lst.call_no,relegate_lst.relegate_location,relegate_lst.cert_id,"
                   " relegate_lst.location,relegate_lst.relegate_no FROM relegate_lst"
                   " WHERE relegate_lst.relegate_date>=" +
                   q(search.begin) + " AND relegate_lst.relegate_date<=" + q(search.end) +
                   " AND relegate_lst.relegate_end_date>=" + today() +
                   " AND relegate_lst.relegate_flag=" + q(QStringLiteral("0"));
    if (!cmbApplyTeam.onAll())
        list.driving += " AND relegate_lst.relegate_location IN (SELECT location FROM location_lst  WHERE "
                        "location_property=" +
                        q(cmbApplyTeam.code()) + ")";
    if (!cmbApplyTeamII.onAll())
        list.driving += " AND relegate_lst.location IN (SELECT location FROM location_lst  WHERE location_property=" +
                        q(cmbApplyTeamII.code()) + ")";
    if (!cmbApplyLocation.onAll()) list.driving += " AND relegate_lst.location=" + q(cmbApplyLocation.code());
    // The requests in the order of their titles, holding locations and
    // queue places; each request's title, reader and the copies of its
    // title at its holding location read by their keys: on the shelf
    // ('41'), and of those the ones not lent, counted in one pass.
    list.keys = {QStringLiteral("relegate_lst.call_no"), QStringLiteral("relegate_lst.location"),
                 QStringLiteral("relegate_lst.relegate_no")};
    list.keyTypes = {QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("integer")};
    list.rows = " SELECT page.call_no,title.marc_rec_no,page.relegate_location,page.cert_id,redr.name,page.location,"
                " copies.lendable,copies.in_library,page.relegate_no,page.call_no,page.location,page.relegate_no,"
                " coalesce(title.found AND redr.found, false) FROM page"
                " LEFT JOIN LATERAL (SELECT call_no_lst.marc_rec_no, true AS found FROM call_no_lst"
                " WHERE call_no_lst.call_no=page.call_no OFFSET 0) title ON true"
                " LEFT JOIN LATERAL (SELECT reader.name, true AS found FROM reader"
                " WHERE reader.cert_id=page.cert_id COLLATE \"default\" OFFSET 0) redr ON true"
                " CROSS JOIN LATERAL (SELECT count(*) AS lendable,"
                " count(*) FILTER (WHERE item.book_lend_flag='0') AS in_library FROM item"
                " WHERE item.call_no=page.call_no AND item.location=page.location"
                " AND item.book_stat_code='41') copies";
    list.columns = 9;
    list.recordColumn = 1;
    list.texts = 3;
    // After its first pages, on the index of the waiting requests by title:
    // the walk reads each waiting request at most once over the whole list.
    list.inKeyOrder = true;
    list.keyOrderAfterPages = kPagesBeforeKeyOrder;
    DayListRows<ApplyRow> rows;
    DayListPlaces place;
    const DayListRead read = readDayList(
        list,
        [&](const DayListRow& r) {
            const QStringList& t = r.texts();
            rows.push_back(ApplyRow{r.text(0), t.value(0), t.value(1), t.value(2), place(r.text(2)), r.text(3),
                                    r.text(4), place(r.text(5)), r.text(1), r.text(6).toInt(), r.text(7).toInt()});
        },
        listProgress);
    if (read != DayListRead::Read) {
        releaseInSlices(std::move(rows));
        return read == DayListRead::Stopped ? 1 : -1;
    }
    m_applySearch = search;
    releaseInSlices(std::exchange(m_applyList, std::move(rows)));
    if (m_applyList.isEmpty()) {
        subInfoBox(kNoApply);
        return -1;
    }
    return 0;
}

int FindDesk::cmdApplyPrint() {
    if (m_applyList.isEmpty()) {
        subInfoBox(kNoApply);
        return -1;
    }
    const bool all = m_applySearch.allLocations;
    QStringList titles{QStringLiteral("索书号"), QStringLiteral("题名"),       QStringLiteral("责任者"),
                       QStringLiteral("出版社"), QStringLiteral("委托馆藏地"), QStringLiteral("证件号"),
                       QStringLiteral("姓名")};
    if (all) titles << QStringLiteral("馆藏地");
    titles << QStringLiteral("可借数量") << QStringLiteral("在馆数量");
    QVector<QStringList> records;
    for (const ApplyRow& r : m_applyList) {
        QStringList cells{r.marcRecNo, r.callNo, r.title, r.author, r.publisher, r.pickUp, r.certId, r.name};
        if (all) cells << r.location;
        cells << QString::number(r.lendable) << QString::number(r.inLibrary);
        records.push_back(cells);
    }
    subFillReport(titles, records);
    const QString title = QStringLiteral("委托申请清单");
    subShowReport(title, {title, QStringLiteral("申请起始日期：") + m_applySearch.begin,
                          QStringLiteral("申请截止日期：") + m_applySearch.end,
                          QStringLiteral("委托馆藏组：") + m_applySearch.team,
                          QStringLiteral("馆藏地：") + m_applySearch.location,
                          QStringLiteral("总计：%1册").arg(m_applyList.size()), strMadeBy()});
    return 0;
}

// ---- found list ----------------------------------------------------------------------

int FindDesk::cmdFindSearch() {
    const ListSearch search{ymd(dtpFindBegin), ymd(dtpFindEnd), cmbFindTeam.text(), QString(), true, optType};
    DayListQuery list;
    list.driving = " SELECT relegate_arri_lst.id,relegate_arri_lst.call_no,relegate_arri_lst.prop_no,"
                   " relegate_arri_lst.relegate_location,relegate_arri_lst.cert_id,relegate_arri_lst.relegate_arri_date,"
                   " relegate_arri_lst.relegate_keep_end_date FROM relegate_arri_lst"
                   " WHERE relegate_arri_lst.relegate_arri_date>=" +
                   q(search.begin) + " AND relegate_arri_lst.relegate_arri_date<=" + q(search.end) +
                   " AND relegate_arri_lst.relegate_keep_end_date>=" + today();
    if (optType == 1)
        list.driving += " AND relegate_arri_lst.relegate_end_flag=" + q(QStringLiteral("2"));
    else if (optType == 2)
        list.driving += " AND relegate_arri_lst.relegate_end_flag=" + q(QStringLiteral("1"));
    else
        list.driving += " AND relegate_arri_lst.relegate_end_flag<" + q(QStringLiteral("3"));
    if (!cmbFindTeam.onAll())
        list.driving += " AND relegate_arri_lst.relegate_location IN (SELECT location FROM location_lst "
                        " WHERE location_lst.location_property=" +
                        q(cmbFindTeam.code()) + ")";
    if (!cmbFindTeamII.onAll())
        list.driving += " AND relegate_arri_lst.relegate_find_location IN (SELECT location FROM location_lst WHERE "
                        "location_property=" +
                        q(cmbFindTeamII.code()) + ")";
    // The copies in the order of their titles and found rows; each copy and
    // reader read by its key.
    list.keys = {QStringLiteral("relegate_arri_lst.call_no"), QStringLiteral("relegate_arri_lst.id")};
    list.keyTypes = {QStringLiteral("text"), QStringLiteral("bigint")};
    list.firstKeyMayBeNull = true;
    list.rows = " SELECT page.call_no,copy.location,page.prop_no,copy.marc_rec_no,page.relegate_location,page.cert_id,"
                " redr.name,page.relegate_arri_date,page.relegate_keep_end_date,page.id,page.call_no,page.id,"
                " coalesce(copy.found AND redr.found, false) FROM page"
                " LEFT JOIN LATERAL (SELECT item.location, item.marc_rec_no, true AS found FROM item"
                " WHERE item.prop_no=page.prop_no OFFSET 0) copy ON true"
                " LEFT JOIN LATERAL (SELECT reader.name, true AS found FROM reader"
                " WHERE reader.cert_id=page.cert_id COLLATE \"default\" OFFSET 0) redr ON true";
    list.columns = 10;
    list.recordColumn = 3;
    list.texts = 1;
    // After its first pages, on the index of the copies not yet collected
    // by title (as the pick list).
    list.inKeyOrder = true;
    list.keyOrderAfterPages = kPagesBeforeKeyOrder;
    QVector<FoundRow> rows;
    DayListPlaces place;
    const DayListRead read = readDayList(
        list,
        [&](const DayListRow& r) {
            if (rows.isEmpty()) rows.reserve(r.count());
            rows.push_back(FoundRow{r.text(0), place(r.text(1)), r.text(2), r.texts().value(0), place(r.text(4)),
                                    r.text(5), r.text(6), r.text(7), r.text(8), r.text(3)});
        },
        listProgress);
    if (read != DayListRead::Read) {
        releaseInSlices(std::move(rows));
        return read == DayListRead::Stopped ? 1 : -1;
    }
    m_findSearch = search;
    releaseInSlices(std::exchange(m_findList, std::move(rows)));
    if (m_findList.isEmpty()) {
        subInfoBox(kNoFoundList);
        return -1;
    }
    return 0;
}

namespace {
QStringList foundTitles() {
    return {QStringLiteral("索书号"), QStringLiteral("馆藏地"),     QStringLiteral("财产号"),
            QStringLiteral("题名"),   QStringLiteral("委托馆藏地"), QStringLiteral("证件号"),
            QStringLiteral("姓名"),   QStringLiteral("到书日期"),   QStringLiteral("到书保留截至日期")};
}
void fillFound(const QVector<FoundRow>& rows) {
    QVector<QStringList> records;
    for (const FoundRow& r : rows)
        records.push_back(QStringList{r.marcRecNo} + r.cells());
    subFillReport(foundTitles(), records);
}
} // namespace

int FindDesk::cmdFindPrint() {
    if (m_findList.isEmpty()) {
        subInfoBox(kNoFoundList);
        return -1;
    }
    fillFound(m_findList);
    static const QStringList kinds{QStringLiteral("全部"), QStringLiteral("已交接"),
                                   QStringLiteral("未交接")};
    const QString title = QStringLiteral("委托到书清单(%1)").arg(kinds.value(m_findSearch.option));
    subShowReport(title, {title, QStringLiteral("到书起始日期：") + m_findSearch.begin,
                          QStringLiteral("到书截止日期：") + m_findSearch.end,
                          QStringLiteral("委托馆藏组：") + m_findSearch.team, QString(),
                          QStringLiteral("总计：%1册").arg(m_findList.size()), strMadeBy()});
    return 0;
}

int FindDesk::subPrintFind() {
    if (m_found.isEmpty()) {
        subInfoBox(kNoFoundToday);
        return 0;
    }
    fillFound(m_found);
    const QString title = QStringLiteral("书刊划到清单");
    subShowReport(title, {title, QStringLiteral("总计：%1册").arg(m_found.size()),
                          QStringLiteral("制表日期：") + varGetSysInfo(1).toString().left(10),
                          QStringLiteral("经手人：") + varGetSysInfo(4).toString(), QString(), QString(),
                          QString()});
    return 0;
}

} // namespace consign
