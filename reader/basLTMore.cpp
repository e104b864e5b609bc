/*
 * Fills five global value lists from tmp_itemlist, reads a reader's type code, builds the FROM
 * clause that pairs a reader's rows with their copies, and runs the quick reader look-ups behind
 * the query box. Before each query the readers set g_strSQL and g_intSQLRet, and the callers then
 * call intShowDBError on failure. A look-up hit ends either as the window's current reader or in
 * the window's full search.
 */
#include "reader/basLTMore.h"

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basMsg.h"
#include "common/basText.h"
#include "reader/ReaderContext.h"

#include <exception>

DBResultSet g_varItemList11;
DBResultSet g_varItemList12;
DBResultSet g_varItemList13;
DBResultSet g_varItemList14;
DBResultSet g_varItemList15;

namespace {

// Ties an item type code to the global list it fills. The order of kItemLists is also the order
// the lists are read in.
struct ItemList {
    const char* type;
    DBResultSet* target;
};
const ItemList kItemLists[] = {
    {"11", &g_varItemList11}, {"12", &g_varItemList12}, {"13", &g_varItemList13},
    {"14", &g_varItemList14}, {"15", &g_varItemList15},
};

QString itemListSQL(const ItemList& list)
{
    // Ordered by itemcontent, so each list comes back ascending.
    return QStringLiteral("select itemcontent from tmp_itemlist where itemtype = ")
           + strSQLQuote(QString::fromLatin1(list.type)) + QStringLiteral(" order by itemcontent");
}

} // namespace

// The same statements in the same order that intReadItemList runs them.
QStringList strItemListSQLs()
{
    QStringList out;
    for (const ItemList& list : kItemLists)
        out << itemListSQL(list);
    return out;
}

int intReadItemList(bool* queryFailed)
{
    if (queryFailed)
        *queryFailed = false;
    // Lists read before a failure keep their new rows; lists after it keep whatever they held.
    try {
        for (const ItemList& list : kItemLists) {
            g_strSQL = itemListSQL(list);
            g_intSQLRet = LIB_DB_Select(g_strSQL, *list.target);
            // On failure, g_strSQL and g_intSQLRet are left holding the failing statement and its
            // code.
            if (g_intSQLRet < 0) {
                if (queryFailed)
                    *queryFailed = true;
                return -1;
            }
        }
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int intLoadItemList()
{
    bool queryFailed = false;
    if (intReadItemList(&queryFailed) == 0)
        return 0;
    if (queryFailed)
        intShowDBError();
    return -1;
}

QString strRowsWithCopySQL(const QString& rows, const QString& propColumn, bool keepWithout)
{
    // The sub-select, cut to the one row a key can give, is not merged into a
    // join the server could plan otherwise; it carries the copy's columns the
    // pages show.
    const QString copy = QStringLiteral(" LATERAL (SELECT item.prop_no, item.call_no, item.bar_code, "
                                        "item.marc_rec_no, item.location FROM item WHERE item.prop_no = ")
                         + rows + QLatin1Char('.') + propColumn + QStringLiteral(" LIMIT 1) item");
    return QStringLiteral(" FROM ") + rows
           + (keepWithout ? QStringLiteral(" LEFT JOIN") + copy + QStringLiteral(" ON true")
                          : QStringLiteral(" CROSS JOIN") + copy);
}

int intReadRedrType(const QString& certId, QString* type)
{
    DBResultSet rs;
    g_strSQL = QStringLiteral("SELECT redr_type_code FROM reader WHERE cert_id = ") + strSQLQuote(certId);
    g_intSQLRet = LIB_DB_Select(g_strSQL, rs);
    // Any nonzero code counts as failure here, not only a negative one, and the error is shown
    // before returning.
    if (g_intSQLRet != 0) {
        intShowDBError();
        return -1;
    }
    *type = rs.rowCount() > 0 ? rs.text(0, 0) : QString();
    return 0;
}

// ---- reader quick look-up --------------------------------------------------------

namespace {

struct SeekField {
    const char* column;
    const char* message;
    bool upper;
};

// Indexed by RedrSeekField, so the rows must stay in that enum's order. The message is shown when
// nothing matches, and upper says whether the typed text is upper-cased.
const SeekField kSeekFields[] = {
    {"reader_cert.redr_cert_id", "ELT205", true},
    {"reader.cert_id", "ELT101", true},
    {"reader.id_card", "ELT201", true},
    {"reader.name", "ELT201", false},
};

} // namespace

int intSeekRedr(int field, const QString& text, QStringList* certIds)
{
    certIds->clear();
    // A field outside the enum finds nothing and returns 0.
    if (field < SeekByBarcode || field > SeekByName)
        return 0;
    const SeekField& f = kSeekFields[field];
    const QString typed = f.upper ? text.toUpper() : text;
    // The typed text goes as a value, never as part of the statement.
    LIB_DB_Batch b;
    // Each field gets its own prepared-statement name because the column differs. The one
    // parameter is the escaped text plus '%', which makes a prefix match with backslash as the
    // LIKE escape character.
    const LIB_DB_Stmt at = b.prepared(QStringLiteral("redr_seek_") + QString::number(field),
                                      QStringLiteral("SELECT DISTINCT reader.cert_id FROM reader, reader_cert "
                                                     "WHERE reader.cert_id = reader_cert.cert_id AND ")
                                          + QLatin1String(f.column) + QStringLiteral(" LIKE $1 ESCAPE E'\\\\'"),
                                      {strLikeEscape(typed) + QLatin1Char('%')});
    g_strSQL = at.text();
    g_intSQLRet = b.run();
    // Only a negative result counts as a failure; the error is left for the caller to show.
    if (g_intSQLRet < 0)
        return -1;
    const DBResultSet& rs = at.rows();
    for (int r = 0; r < rs.rowCount(); ++r)
        certIds->append(rs.text(r, 0));
    return 0;
}

void subSeekRedr(int field, const QString& text, RedrInfoHost* window)
{
    try {
        QStringList ids;
        if (intSeekRedr(field, text, &ids) < 0) {
            intShowDBError();
            return;
        }
        // Nothing found: the field's own message is shown.
        if (ids.isEmpty()) {
            intShowMsg(QLatin1String(kSeekFields[field].message));
        } else if (ids.size() == 1) {
            // The look-up reads no card: both arguments are the reader's number.
            window->frmRedrInfoSet(ids.first(), ids.first());
        } else {
            // With several readers the flag is set before the window's search handler runs, so
            // that handler sees it.
            g_intAutoQuery = 1;
            window->cmdRedrQuery_Click();
        }
    } catch (const std::exception& e) {
        // An exception is recorded as run error 5 with its text, then shown through the database
        // error display.
        LIB_SetRunError(5, QString::fromLocal8Bit(e.what()));
        intShowDBError();
    }
}

// The operation argument is not used by any of these wrappers.
void subSeekRedrByBarcode(const QString& text, RedrInfoHost* window, const QString&)
{
    subSeekRedr(SeekByBarcode, text, window);
}

void subSeekRedrByCertId(const QString& text, RedrInfoHost* window, const QString&)
{
    subSeekRedr(SeekByCertId, text, window);
}

void subSeekRedrByIdCard(const QString& text, RedrInfoHost* window, const QString&)
{
    subSeekRedr(SeekByIdCard, text, window);
}

void subSeekRedrByName(const QString& text, RedrInfoHost* window, const QString&)
{
    subSeekRedr(SeekByName, text, window);
}
