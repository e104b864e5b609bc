/*
 * Finds titles by call number or by an index group and lists their holdings per location for the
 * loaded reader. A search queues each found title that has call numbers in m_waiting, and
 * takeTitlePage moves pages of up to kTitlePage titles, with their texts, into m_titles. Holdings
 * are read per call number and kept on the title row until its chosen call number changes.
 * m_selectedCallNo follows the title last searched, shown or chosen. A location is listed only
 * when a circulation rule serves it, and whether it takes a request depends on its group against
 * the desk's.
 */
#include "desk/ConsignDesk.h"

#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "common/basText.h"
#include "desk/ConsignDeskText.h"
#include "platform/ui/DialogService.h"

namespace desk {

namespace {

// The desk's group from the log-in's location property: the first element when it holds a list,
// else its whole text; an empty list falls through to that text.
QString deskGroup()
{
    const QVariant& p = g_varLocaProperty;
    if (p.canConvert<QVariantList>() && p.typeId() != QMetaType::QString) {
        const QVariantList l = p.toList();
        if (!l.isEmpty())
            return l.first().toString();
    }
    return p.toString();
}

// A search that lists nothing says so in a plain box under the desk's own
// title: the critical icon, OK only, and no beep.
void searchMissBox(const QString& text)
{
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Error;
    box.title = QStringLiteral("流通委托");
    box.text = text;
    ui::DialogService::current().showBox(box);
}

} // namespace

// ---- title search and holdings ----------------------------------------------------

int ConsignDesk::subSearchBook(const QString& text, int field)
{
    // Any other field gives -1 with nothing read and the lists left as they were.
    switch (field) {
    case SearchCallNo: return subSearchBookByGroup(text, QStringLiteral("91"));
    case SearchTitle: return subSearchBookByGroup(text, QStringLiteral("02"));
    case SearchAuthor: return subSearchBookByGroup(text, QStringLiteral("03"));
    case SearchPublisher: return subSearchBookByGroup(text, QStringLiteral("09"));
    default: return -1;
    }
}

// The search is a prefix match: "QA7" becomes the pattern "QA7%" after LIKE's own characters are
// escaped with a backslash.
int ConsignDesk::subSearchBookByGroup(const QString& text, const QString& group)
{
    // The typed text goes as a value, never as part of the statement.
    const QString pattern = strLikeEscape(text) + QStringLiteral("%");
    const bool byCallNo = group == QLatin1String("91");
    const QString sql = byCallNo
        ? QStringLiteral("SELECT DISTINCT marc_rec_no FROM call_no_lst WHERE call_no LIKE $1 ESCAPE E'\\\\'")
        : QStringLiteral("SELECT DISTINCT marc_rec_no FROM marc_idx WHERE marc_idx_grp = $2 "
                         "AND marc_idx_cont LIKE $1 ESCAPE E'\\\\'");
    // The call-number statement names only $1, so it is given the pattern alone; the index
    // statement also needs the group as $2.
    return searchTitles(sql, byCallNo ? QList<QVariant>{pattern} : QList<QVariant>{pattern, group}, text, byCallNo);
}

// Returns 0 when titles are listed, -1 on a database error or when no title qualifies; both lists
// are emptied once the first batch has run.
int ConsignDesk::searchTitles(const QString& sql, const QList<QVariant>& params, const QString& text, bool byCallNo)
{
    // The found titles and the call numbers of all of them in one round trip.
    // The found numbers go to the index as one array: joined as a sub-query,
    // a search finding a thousand titles read the whole call-number table.
    LIB_DB_Batch b;
    const LIB_DB_Stmt foundTitles = b.select(sql, params);
    const LIB_DB_Stmt callNos = b.select(
        "SELECT marc_rec_no, call_no FROM call_no_lst WHERE marc_rec_no = ANY (ARRAY(" + sql + "))", params);
    if (b.run() != 0) {
        intShowDBError();
        return -1;
    }
    m_titles.clear();
    m_waiting.clear();
    const DBResultSet& found = foundTitles.rows();
    if (found.rowCount() < 1) {
        searchMissBox(QStringLiteral("所查询书刊不存在！"));
        return -1;
    }
    const DBResultSet& calls = callNos.rows();
    QHash<QString, QStringList> byTitle;
    for (int r = 0; r < calls.rowCount(); ++r)
        byTitle[calls.text(r, 0)].append(calls.text(r, 1));
    for (int r = 0; r < found.rowCount(); ++r) {
        const QString no = found.text(r, 0);
        const QStringList callNos = byTitle.value(no);
        // A found record with no call number is dropped, so a search can find rows yet list
        // nothing and get the second message.
        if (callNos.isEmpty())
            continue;
        TitleRow t;
        t.marcRecNo = no;
        t.callNos = callNos;
        // A call-number search picks the entry matching the typed text: the last one containing
        // it, or the first equal to it. For ["A1","A12","A123"] and "A12", entry 1 is equal and
        // stops the loop; for "A" none is equal and entry 2 is kept.
        if (byCallNo && callNos.size() > 1) {
            for (int i = 0; i < callNos.size(); ++i) {
                if (callNos[i].contains(text)) {
                    t.chosen = i;
                    if (callNos[i] == text)
                        break;
                }
            }
        }
        m_waiting.push_back(t);
    }
    if (m_waiting.isEmpty()) {
        searchMissBox(QStringLiteral("没有符合该读者借阅条件的书刊！"));
        return -1;
    }
    // The records of the first page and the holdings of the first title in
    // the second.
    LIB_DB_Batch page;
    const LIB_DB_Stmt texts = addPageTexts(page);
    const HoldingReads holdings = addHoldingReads(page, m_waiting[0].callNo());
    const bool failed = page.run() != 0;
    if (failed)
        intShowDBError();
    // Without the page's records nothing is listed.
    if (failed && texts && !texts.ran()) {
        m_waiting.clear();
        return -1;
    }
    takeTitlePage(texts);
    // m_titles was cleared above and m_waiting is not empty, so this is the first title of the new
    // page.
    m_selectedCallNo = m_titles[0].callNo();
    if (!failed)
        fillHoldings(m_titles[0], holdings);
    return 0;
}

// Returns how many titles moved from m_waiting to m_titles, 0 when none wait, -1 on a database
// error.
int ConsignDesk::subReadTitlePage()
{
    if (m_waiting.isEmpty())
        return 0;
    LIB_DB_Batch b;
    const LIB_DB_Stmt texts = addPageTexts(b);
    // The batch runs only when a page read was added to it.
    if (texts && b.run() != 0) {
        intShowDBError();
        return -1;
    }
    return takeTitlePage(texts);
}

LIB_DB_Stmt ConsignDesk::addPageTexts(LIB_DB_Batch& batch)
{
    QStringList nos;
    for (int i = 0; i < m_waiting.size() && i < kTitlePage; ++i)
        nos << q(m_waiting[i].marcRecNo);
    // The numbers are quoted one by one and joined with commas for addTexts.
    return addTexts(batch, nos.join(QLatin1Char(',')));
}

int ConsignDesk::takeTitlePage(const LIB_DB_Stmt& read)
{
    const int count = qMin(int(m_waiting.size()), kTitlePage);
    QStringList nos;
    for (int i = 0; i < count; ++i)
        nos << m_waiting[i].marcRecNo;
    // The texts come back in the order of nos, each as title, author and publisher.
    const QVector<QStringList> texts = textsOf(nos, read);
    for (int i = 0; i < count; ++i) {
        TitleRow& t = m_waiting[i];
        t.title = texts[i][0];
        t.author = texts[i][1];
        t.publisher = texts[i][2];
        m_titles.push_back(t);
    }
    m_waiting.remove(0, count);
    return count;
}

void ConsignDesk::setChosenCallNo(int titleIndex, int entry)
{
    // An index out of range, for the title or its entry, changes nothing.
    if (titleIndex < 0 || titleIndex >= m_titles.size())
        return;
    TitleRow& t = m_titles[titleIndex];
    if (entry < 0 || entry >= t.callNos.size())
        return;
    t.chosen = entry;
    m_selectedCallNo = t.callNo();
}

// Returns -1 when no rule matches the location, the copy's circulation type and the reader's type.
// Otherwise it returns 0 when the location's group is the desk's and 1 when it is not. The first
// matching rule row decides, and an unknown location is compared with an empty group.
int ConsignDesk::intCheckApplyLoca(const QString& location, const QString& circType, const QString& redrType)
{
    int hit = -1;
    for (int r = 0; r < g_varRuleComp.rowCount(); ++r) {
        if (blnMatchRuleCode(location, g_varRuleComp.text(r, rulecomp::LocaCode))
            && blnMatchRuleCode(circType, g_varRuleComp.text(r, rulecomp::CircTypeCode))
            && blnMatchRuleCode(redrType, g_varRuleComp.text(r, rulecomp::RedrTypeCode))) {
            hit = r;
            break;
        }
    }
    if (hit < 0)
        return -1;
    // The location's group from the log-in's location cache.
    QString group;
    for (int r = 0; r < g_varLocation.rowCount(); ++r) {
        if (g_varLocation.text(r, desklocation::Location) == location) {
            group = g_varLocation.text(r, desklocation::LocationProperty);
            break;
        }
    }
    return group == deskGroup() ? 0 : 1;
}

int ConsignDesk::subShowHoldings(int titleIndex)
{
    if (titleIndex < 0 || titleIndex >= m_titles.size())
        return -1;
    TitleRow& title = m_titles[titleIndex];
    const QString callNo = title.callNo();
    m_selectedCallNo = callNo;
    // Holdings belong to one call number: a changed drop-down lists afresh.
    if (title.listed && title.listedCallNo == callNo)
        return 0;
    title.holdings.clear();
    title.listed = false;

    // Copies, circulation type and the queue of every location in one round trip.
    LIB_DB_Batch b;
    const HoldingReads at = addHoldingReads(b, callNo);
    if (b.run() != 0) {
        intShowDBError();
        return -1;
    }
    fillHoldings(title, at);
    return 0;
}

ConsignDesk::HoldingReads ConsignDesk::addHoldingReads(LIB_DB_Batch& b, const QString& callNo)
{
    HoldingReads at;
    at.items = b.prepared(QStringLiteral("desk_holding_items"),
                          "SELECT location, book_stat_code, book_lend_flag FROM item WHERE call_no = $1 "
                          "ORDER BY location",
                          {callNo});
    at.circ = b.prepared(QStringLiteral("desk_holding_circ"),
                         "SELECT circ_type_code FROM call_no_lst WHERE call_no = $1", {callNo});
    at.queues = b.prepared(QStringLiteral("desk_holding_queues"),
                           "SELECT location, count(*) FROM relegate_lst WHERE call_no = $1 AND relegate_end_date "
                           ">= " + strServerDayExpr() + " AND relegate_flag = '0' GROUP BY location",
                           {callNo});
    return at;
}

void ConsignDesk::fillHoldings(TitleRow& title, const HoldingReads& at)
{
    const QString callNo = title.callNo();
    title.holdings.clear();
    const DBResultSet& items = at.items.rows();
    const DBResultSet& circ = at.circ.rows();
    // A call number with no circulation row is matched with an empty type.
    const QString circType = circ.rowCount() > 0 ? circ.text(0, 0) : QString();
    const QString redrType = readerValue(redr::RedrTypeCode);
    QHash<QString, int> queues;
    const DBResultSet& queued = at.queues.rows();
    for (int r = 0; r < queued.rowCount(); ++r)
        queues.insert(queued.text(r, 0), toInt(queued.text(r, 1)));

    QVector<HoldingRow> inOrder;
    int lendable = 0, inLibrary = 0;
    for (int r = 0; r < items.rowCount(); ++r) {
        const QString loc = items.text(r, 0);
        // Only copies with status code 41 count as lendable, and of those only copies whose lend
        // flag is "0" count as in the library. Rows A/41/0, A/41/1 give lendable 2 and in library
        // 1.
        if (items.text(r, 1) == QLatin1String("41")) {
            ++lendable;
            if (items.text(r, 2) == QLatin1String("0"))
                ++inLibrary;
        }
        // A row closes its location when it is the last row or the next row's location differs,
        // which needs the rows ordered by location.
        const bool last = r + 1 == items.rowCount() || items.text(r + 1, 0) != loc;
        if (!last)
            continue;
        if (lendable > 0) {
            const int check = intCheckApplyLoca(loc, circType, redrType);
            if (check >= 0) {
                HoldingRow h;
                h.location = loc;
                h.lendable = lendable;
                h.inLibrary = inLibrary;
                h.queued = queues.value(loc);
                // A location of the desk's own group is listed but cannot take a request.
                h.canApply = check == 1;
                inOrder.push_back(h);
            }
        }
        // Every completed location starts the counts afresh, listed or not: a
        // location no rule serves passes none of its copies to the next one.
        lendable = inLibrary = 0;
    }
    // The grid keeps the first location in the title row and inserts each
    // later one directly below it.
    if (!inOrder.isEmpty()) {
        title.holdings.push_back(inOrder.first());
        // For [A,B,C,D] this stores [A,D,C,B]. Inserting each one below A then shows A,B,C,D.
        for (int i = inOrder.size() - 1; i >= 1; --i)
            title.holdings.push_back(inOrder[i]);
    }
    // The title is marked listed even with no holdings, so subShowHoldings does not read that call
    // number again.
    title.listed = true;
    title.listedCallNo = callNo;
}

int ConsignDesk::subShowLendDetail(const QString& callNo, const QString& location, QVector<LendDetailRow>& rows)
{
    rows.clear();
    // An empty location returns -1 with the rows already cleared.
    if (location.isEmpty())
        return -1;
    DBResultSet rs;
    if (select("SELECT lend_lst.prop_no, lend_lst.lend_date, lend_lst.norm_ret_date FROM lend_lst, item "
               "WHERE lend_lst.prop_no = item.prop_no AND lend_lst.location_f = " + q(location)
                   + " AND item.call_no = " + q(callNo),
               rs)
        != 0) {
        intShowDBError();
        return -1;
    }
    for (int r = 0; r < rs.rowCount(); ++r)
        rows.push_back({rs.text(r, 0), rs.text(r, 1), rs.text(r, 2)});
    return 0;
}

} // namespace desk
