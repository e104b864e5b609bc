// Loading the cataloguing parameters: the database side of basMarcIdx.h.

#include "common/basMarcIdx.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMarcField.h"
#include "common/basText.h"

namespace {

void logInitFailure()
{
    LIB_WriteLogKeepingError(
        QStringLiteral("系统初始化"),
        QStringLiteral("初始化MARC索引参数出错，请代码管理员检查marc_idx_para数据是否正确。"));
}

} // namespace

// ---- index parameters ---------------------------------------------------------

namespace {

// There is one statement per use type and format, with the numbers quoted as text literals and the
// rows ordered by group code.
QString idxParaSQL(int use, int format)
{
    return QStringLiteral(" SELECT marc_idx_grp,marc_idx_grp_name,stopword_flag,marc_field")
        + QStringLiteral("   FROM marc_idx_para ") + QStringLiteral("  WHERE marc_type_id=")
        + strSQLQuote(QString::number(format)) + QStringLiteral("    AND use_type=")
        + strSQLQuote(QString::number(use)) + QStringLiteral("  ORDER BY marc_idx_grp");
}

QString titleFieldSQL(int format)
{
    return QStringLiteral(" SELECT marc_field") + QStringLiteral("   FROM title_field ")
        + QStringLiteral("  WHERE marc_type_id=") + strSQLQuote(QString::number(format))
        + QStringLiteral("  ORDER BY serial");
}

const QString kStopwordSQL =
    QStringLiteral(" SELECT stopword_cont,stopword_type ") + QStringLiteral("   FROM stopword")
    + QStringLiteral("  ORDER BY stopword_type");

} // namespace

// Returns eleven texts in the order intInitMarcIdx sends them: use 0 formats 0-3, use 1 formats
// 0-3, title formats 0 and 1, then stop words.
QStringList strMarcIdxSQLs()
{
    QStringList out;
    for (int u = 0; u <= 1; ++u)
        for (int f = 0; f <= 3; ++f)
            out << idxParaSQL(u, f);
    for (int f = 0; f <= 1; ++f)
        out << titleFieldSQL(f);
    return out << kStopwordSQL;
}

int intInitMarcIdx(QString* failedRead) {
    // Records which table failed and yields -1, so each read can `return failed(...)`.
    const auto failed = [failedRead](const char* table) {
        if (failedRead) *failedRead = QStringLiteral("读取编目参数（表 %1）").arg(QLatin1String(table));
        return -1;
    };
    // Clearing here lets success, and the too-few-stop-words case, leave an empty text.
    if (failedRead) failedRead->clear();
    for (int u = 0; u <= 1; ++u) {
        QVector<std::array<IdxParaEntry, 4>>& table = u == 0 ? g_arrIdxParaUse0 : g_arrIdxParaUse1;
        for (int f = 0; f <= 3; ++f) {
            DBResultSet rs;
            g_strSQL = idxParaSQL(u, f);
            if (LIB_DB_Select(g_strSQL, rs) != 0) return failed("marc_idx_para");
            // The maximum only grows across both use types and all formats. Each table is resized
            // to max+1 when it is loaded, so g_arrIdxParaUse0 can end shorter than a later
            // maximum. Rows a format lacks keep empty entries.
            g_intIdxParaMax = qMax(g_intIdxParaMax, rs.rowCount());
            table.resize(g_intIdxParaMax + 1);
            for (int k = 0; k < rs.rowCount(); ++k) {
                IdxParaEntry& e = table[k][f];
                QString grp = rs.text(k, 0);
                // The group code is forced to two characters: "5" becomes "5 " and "051" becomes
                // "05".
                e.grp = grp.size() >= 2 ? grp.left(2) : grp + QString(2 - grp.size(), u' ');
                e.grp_name = rs.text(k, 1);
                const QVariant flag = rs.value(k, 2);
                bool ok = false;
                // The flag is read as an integer text first; when that fails (for example "1.0"),
                // it falls back to the numeric value, giving 1.
                e.stopword_flag = flag.toString().trimmed().toInt(&ok);
                if (!ok)
                    e.stopword_flag = static_cast<int>(flag.toDouble());
                e.marc_field = rs.text(k, 3);
            }
        }
    }
    for (int f = 0; f <= 1; ++f) {
        g_strSQL = titleFieldSQL(f);
        DBResultSet rs;
        if (LIB_DB_Select(g_strSQL, rs) != 0) return failed("title_field");
        // The list gets one spare empty entry after the rows.
        QVector<QString> items(rs.rowCount() + 1);
        for (int k = 0; k < rs.rowCount(); ++k)
            items[k] = rs.text(k, 0);
        (f == 0 ? g_arrTitleFieldCn : g_arrTitleFieldUs) = items;
    }
    g_strSQL = kStopwordSQL;
    DBResultSet rs;
    if (LIB_DB_Select(g_strSQL, rs) != 0) return failed("stopword");
    // Entries 0-2 must exist; entry 3 may be missing.
    if (rs.rowCount() < 3) {
        // failedRead stays empty here, which tells a caller the rows were too few rather than a
        // read failing.
        logInitFailure();
        return -1;
    }
    // Rows come in stopword_type order, so row k fills entry k. Rows past the fourth are ignored,
    // and a missing fourth entry becomes empty, so it removes nothing.
    for (int k = 0; k < 4; ++k)
        g_arrStopword[k] = k < rs.rowCount() ? rs.text(k, 0) : QString();
    return 0;
}

QString strMarcIdxIniFile()
{
    // The name is appended directly, so the folder path must already end with its separator.
    return g_strPath[7] + QStringLiteral("BM_MarcIDX.ini");
}

void varLoadMarcIdxIni()
{
    const QVector<IdxGroupEntry> groups = varReadIdxGroups(strMarcIdxIniFile());
    // An empty result keeps the groups loaded before.
    if (!groups.isEmpty())
        g_arrIdxGroup = groups;
}

// Folding applies only to national-character keys.
QString strFoldLetters(const QString& text)
{
    if (!g_intMarc03)
        return text;
    QString t = text;
    // Only entries 1-14 are applied, in order, so a later entry sees the output of earlier ones.
    for (int k = 1; k <= 14; ++k) {
        const FoldLetterEntry& e = g_arrFoldLetters[k];
        for (const QChar ch : e.letters) {
            if (t.contains(ch))
                t.replace(ch, e.replacement);
            // Lower-case letters fold to the lower-cased replacement.
            const QChar lower = ch.toLower();
            if (t.contains(lower))
                t.replace(lower, e.replacement.toLower());
        }
    }
    return t;
}

QString strPrepareIdxKey(const QString& group, const QString& typed, bool prefix)
{
    // The ISBN rewrite sees trimmed upper-case text, and stop-word removal comes after it.
    QString k = typed.trimmed().toUpper();
    if (group == QStringLiteral("05"))
        k = strGetIsbn(k);
    if (blnMarcTagFlag(group))
        k = strNormalizeKey(k);
    if (!group.startsWith(u'9'))
        k = strTrimCJKSpace(k);
    k = strFoldLetters(k);
    // The key is cut by display width; "%" is added after the cut, so a prefix key can run one
    // character past it.
    k = k.left(intCharPosByWidth(k, g_intIdxContLen));
    return prefix ? k + u'%' : k;
}
