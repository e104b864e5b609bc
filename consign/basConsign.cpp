/*
 * Shared helpers of the consignment windows: they load location groups and desk locations into
 * Chooser entries, name a group, read the desk's group from g_varLocaProperty, turn bibliographic
 * records into title, responsibility and publisher texts, and hand a filled report array to the
 * report window. Every record-text helper ends in textsOf, which takes the first count of three
 * title kinds from a MarcRecord. The mapMarcTexts overloads differ only in where the records come
 * from: a fresh query, a Dynaset that travelled with a result, or rows within one. A report is
 * filled through subFillReport into g_varPrtData and opened through subShowReport, which calls the
 * replaceable g_showReport.
 */
#include "consign/basConsign.h"

#include "common/LoginState.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMarcField.h"
#include "platform/ui/DialogService.h"
#include "report/ReportArray.h"
#include "report/frmFlexPrint.h"

#include <QLabel>

namespace consign {

// A single non-empty department wins; otherwise the code table, otherwise a made-up name. Code
// "07" with departments A and B at position 3 becomes "新增组03".
QString strTeamName(const QString& code, const QStringList& depts, int position) {
    if (depts.size() == 1 && !depts.first().isEmpty()) return depts.first();
    static const QHash<QString, QString> byCode{{QStringLiteral("01"), QStringLiteral("借书处")},
                                                {QStringLiteral("02"), QStringLiteral("阅览室")},
                                                {QStringLiteral("03"), QStringLiteral("其他藏书处")},
                                                {QStringLiteral("04"), QStringLiteral("赠送交换对象")},
                                                {QStringLiteral("05"), QStringLiteral("远程分馆")},
                                                {QStringLiteral("13"), QStringLiteral("分馆")}};
    const auto it = byCode.find(code);
    if (it != byCode.end()) return *it;
    // The position is padded to two digits: 3 gives "03", and 12 stays "12".
    return QStringLiteral("新增组") + QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
}

// One query reads the distinct codes, then one query per code reads its departments; the group's
// 1-based position i+1 goes to strTeamName.
int intLoadTeams(QStringList& codes, QStringList& names) {
    codes.clear();
    names.clear();
    DBResultSet teams;
    if (LIB_DB_Select(
            QStringLiteral(" SELECT DISTINCT location_property FROM location_lst ORDER BY location_property"),
            teams) != 0) {
        intShowDBError();
        return -1;
    }
    for (int i = 0; i < teams.rowCount(); ++i) {
        const QString code = teams.text(i, 0);
        DBResultSet depts;
        if (LIB_DB_Select("SELECT DISTINCT location_dept FROM location_lst WHERE location_property=" +
                              strSQLQuote(code),
                          depts) != 0) {
            intShowDBError();
            return -1;
        }
        QStringList texts;
        for (int r = 0; r < depts.rowCount(); ++r)
            texts << depts.text(r, 0);
        codes << code;
        names << strTeamName(code, texts, i + 1);
    }
    return 0;
}

// The "all" entry is added to names only, so codes stay one shorter and code() never indexes past
// them.
void subFillTeams(Chooser& chooser, const QStringList& codes, const QStringList& names, bool withAll) {
    chooser.clear();
    chooser.codes = codes;
    chooser.names = names;
    if (withAll) {
        chooser.names << QStringLiteral("所有馆藏组");
        chooser.hasAll = true;
    }
    // count() includes the "all" entry, so with withAll and no groups, entry 0 (the "all" entry)
    // is chosen; with neither, index stays -1.
    chooser.index = chooser.count() > 0 ? 0 : -1;
}

// Rows of location_sort with oper_type "3" decide both which locations appear and their order.
int intLoadLocations(Chooser& chooser, const QString& group) {
    QString sql = QStringLiteral(" SELECT location_lst.location,location_lst.location_name "
                                 " FROM location_lst,location_sort  WHERE location_sort.oper_type=") +
                  strSQLQuote(QStringLiteral("3")) + " AND location_lst.location=location_sort.location ";
    if (!group.isEmpty()) sql += " AND location_lst.location_property=" + strSQLQuote(group);
    sql += QStringLiteral(" ORDER BY location_sort.sequence, location_sort.location");
    DBResultSet rows;
    if (LIB_DB_Select(sql, rows) != 0) {
        intShowDBError();
        return -1;
    }
    // The chooser is cleared only after the query succeeded; the "all" entry is always appended,
    // and index stays -1, since clear() set it so.
    chooser.clear();
    for (int r = 0; r < rows.rowCount(); ++r) {
        chooser.codes << rows.text(r, 0);
        chooser.names << rows.text(r, 1);
    }
    chooser.names << QStringLiteral("所有馆藏地");
    chooser.hasAll = true;
    return 0;
}

// g_varLocaProperty may hold a list, whose first element is taken (an empty list gives an empty
// group), or a single value.
QString strDeskGroup() {
    const QVariant& p = g_varLocaProperty;
    if (p.typeId() == QMetaType::QVariantList) {
        const QVariantList l = p.toList();
        return l.isEmpty() ? QString() : l.first().toString();
    }
    return p.toString();
}

namespace {
// The first `count` of title, responsibility and publisher.
QStringList textsOf(const MarcRecord& rec, int count = 3) {
    // The kinds strGetMarcTitle is asked for, in order; count must not exceed the three entries.
    static const int kKinds[] = {0, 1, 3};
    // A record without fields (unreadable, or not read) has none of them.
    if (rec.count == 0) return QStringList(count);
    QStringList texts;
    texts.reserve(count);
    for (int k = 0; k < count; ++k)
        texts << strGetMarcTitle(rec, kKinds[k]);
    return texts;
}
} // namespace

// Reads the record by its number first, then takes its three texts.
QStringList marcTexts(const QString& marcRecNo) {
    return textsOf(strReadMarc(marcRecNo));
}

QStringList marcTexts(const MarcRecord& record) {
    return textsOf(record);
}

namespace {
QStringList numbersOf(const DBResultSet& rows, int column) {
    QStringList nos;
    nos.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        nos << rows.text(r, column);
    return nos;
}
// The texts of each record once, however many rows name it.
QHash<QString, QStringList> textsOfAll(const QStringList& nos, const QHash<QString, MarcRecord>& records,
                                       int count) {
    // Used for numbers absent from records, so each number still gets an entry.
    static const MarcRecord kNone;
    QHash<QString, QStringList> texts;
    texts.reserve(records.size());
    for (const QString& no : nos) {
        // Duplicate numbers are taken once: rows naming A, B, A give two entries.
        if (texts.contains(no)) continue;
        const auto it = records.constFind(no);
        texts.insert(no, textsOf(it == records.cend() ? kNone : *it, count));
    }
    return texts;
}
} // namespace

QHash<QString, QStringList> mapMarcTexts(const DBResultSet& rows, int column) {
    const QStringList nos = numbersOf(rows, column);
    // Every number a row names is read in one mapReadMarcs call, with three texts each.
    return textsOfAll(nos, mapReadMarcs(nos), 3);
}

QHash<QString, QStringList> mapMarcTexts(const DBResultSet& rows, int column, oradb::Dynaset* records,
                                         int count) {
    return mapMarcTexts(numbersOf(rows, column), records, count);
}

QHash<QString, QStringList> mapMarcTexts(const QStringList& nos, oradb::Dynaset* records, int count) {
    // Without a Dynaset, each number still gets an entry, built from no record.
    if (!records) return textsOfAll(nos, {}, count);
    // Each record gives its texts as it is read and is not kept.
    QHash<QString, QStringList> texts;
    texts.reserve(nos.size());
    subEachMarcOf(*records, nos,
                  [&](const QString& no, const MarcRecord& rec) { texts.insert(no, textsOf(rec, count)); });
    return texts;
}

QHash<QString, QStringList> mapMarcTexts(const QStringList& nos, oradb::Dynaset& rows, long fromRow,
                                         int firstColumn, int count) {
    QHash<QString, QStringList> texts;
    texts.reserve(nos.size());
    subEachMarcOf(rows, fromRow, firstColumn, nos,
                  [&](const QString& no, const MarcRecord& rec) { texts.insert(no, textsOf(rec, count)); });
    return texts;
}

void subInfoBox(const QString& text, const QString& details) {
    ui::BoxRequest box;
    box.title = QStringLiteral("流通委托");
    box.text = text;
    box.details = details;
    ui::DialogService::current().showBox(box);
}

QString strMadeBy() {
    return QStringLiteral("制表日期：") + varGetSysInfo(1).toString().left(10) +
           QStringLiteral("  经手人：") + varGetSysInfo(4).toString();
}

// Sets all seven information labels: value(i) blanks a line past the end of info, and lines beyond
// seven are dropped.
void subShowFlexPrint(const QString& title, const QStringList& info) {
    frmFlexPrint* form = frmFlexPrint::form();
    form->m_iSimplePrint = 0;
    form->m_strApp = title;
    for (int i = 0; i < 7; ++i)
        form->lblInfo(i)->setText(info.value(i));
    ui::DialogService::current().execDialog(form);
}

// Replaceable; subShowReport does nothing while it is empty.
std::function<void(const QString&, const QStringList&)> g_showReport = subShowFlexPrint;

void subShowReport(const QString& title, const QStringList& info) {
    // A list read while the connection was lost (its date among its lines)
    // is not opened: the modal window would keep the reconnect question
    // back until it closed. The question comes at the command's end, and the
    // list is printed again after it.
    if (LIB_DB_ReconnectWanted()) return;
    if (g_showReport) g_showReport(title, info);
}

} // namespace consign

namespace consign {
// Row 0 gets one empty cell and then the titles, so the titles line up with the record columns
// that follow each record's key.
void subFillReport(const QStringList& titles, const QVector<QStringList>& records) {
    g_lngPrtRows = records.size();
    g_lngPrtCols = titles.size();
    g_varPrtData.clear();
    g_varPrtData.resize(g_lngPrtRows, g_lngPrtCols);
    g_varPrtData.setRow(0, QStringList{QString()} + titles);
    for (int r = 0; r < records.size(); ++r)
        g_varPrtData.setRow(r + 1, records[r]);
}
} // namespace consign

QStringList consign::homeTitles() {
    return {QStringLiteral("索书号"), QStringLiteral("财产号"), QStringLiteral("题名"),
            QStringLiteral("责任者"), QStringLiteral("出版社"), QStringLiteral("馆藏地")};
}
