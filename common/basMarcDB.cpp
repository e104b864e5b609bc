// Reading records and the schema probes: the database side of basMarc.h.

#include "common/basMarc.h"

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "platform/oradb/Database.h"
#include "platform/oradb/Error.h"
#include "platform/text/CodePage.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

namespace {

QString fixedWidth(const QString& s, int n)
{
    return s.leftJustified(n, u' ', true);
}

// A record that could not be read, and why.
struct Unreadable {
    QString no, why;
};
using UnreadableList = QList<Unreadable>;

// The unreadable records already named in the day's log of the folder: a
// list read again names none of them again that day.
struct NamedToday {
    QString folder;
    QDate day;
    QSet<size_t> named; // hash of number and reason
};

NamedToday& namedToday()
{
    static NamedToday n;
    return n;
}

// "MARC记录[a、b]无法读取：reason" for each reason, in the order met.
QString namesByReason(const UnreadableList& list)
{
    QStringList reasons;
    QHash<QString, QStringList> numbers;
    for (const Unreadable& u : list) {
        if (!numbers.contains(u.why))
            reasons << u.why;
        numbers[u.why] << u.no;
    }
    QString text;
    for (const QString& why : reasons)
        text += QStringLiteral("MARC记录[%1]无法读取：%2").arg(numbers.value(why).join(u'、'), why);
    return text;
}

// An unreadable record shows as blanks at the desk; the daily log says once
// per list read how many of its records could not be read, and names a
// record with its reason the first time that day only (a list is read again
// at every choice of the window that shows it). A failure to write the log
// must not stand as the pending error.
void logUnreadable(const UnreadableList& list)
{
    if (list.isEmpty())
        return;
    NamedToday& today = namedToday();
    // The day of the log's file name.
    const QDate day = QDate::currentDate();
    if (today.day != day || today.folder != g_strPath[4]) {
        today.named.clear();
        today.day = day;
        today.folder = g_strPath[4];
    }
    UnreadableList fresh;
    for (const Unreadable& u : list) {
        const size_t key = qHash(u.why, qHash(u.no));
        if (!today.named.contains(key)) {
            today.named.insert(key);
            fresh << u;
        }
    }
    QString text;
    if (list.size() == 1) {
        if (fresh.isEmpty())
            return;
        text = namesByReason(fresh);
    } else if (fresh.isEmpty()) {
        text = QStringLiteral("共%1条MARC记录无法读取，均已于今天记下。").arg(list.size());
    } else {
        text = QStringLiteral("共%1条MARC记录无法读取").arg(list.size());
        if (fresh.size() < list.size())
            text += QStringLiteral("，其中%1条已于今天记下").arg(list.size() - fresh.size());
        text += QStringLiteral("。") + namesByReason(fresh);
    }
    LIB_WriteLogKeepingError(QString(), text);
}

} // namespace

// ---- reading from the database -------------------------------------------------

namespace {

const char* const kHeadColumns = "marc_type, doc_type_code, lang_code, country_code, marc_use_flag, cata_oper, cata_date";

// The header cells (as kHeadColumns orders them) at the widths a record
// keeps them.
QStringList fixedHeadOf(const QStringList& head)
{
    static const int kWidths[] = {1, 2, 3, 2, 1, 4, 10};
    QStringList fixed;
    fixed.reserve(7);
    for (int c = 0; c < 7; ++c)
        fixed << fixedWidth(head.value(c), kWidths[c]);
    return fixed;
}

// The record from its header cells (fixedHeadOf) and the GBK bytes of its
// pieces; an unreadable record keeps only its number and the reason, which is
// added to `unreadable` (to be logged). A record without pieces is not taken
// apart.
MarcRecord recordOf(const QString& no, const QStringList& fixedHead, QByteArray gbk, int pieces,
                    UnreadableList& unreadable)
{
    QString why;
    if (pieces == 0) {
        why = QStringLiteral("没有记录数据。");
    } else {
        MarcRecord rec;
        if (!gbk.endsWith(MARC_RECORD_END))
            gbk += MARC_RECORD_END;
        rec.marc_rec_no = no;
        rec.marc_type = fixedHead.value(0);
        rec.doc_type_code = fixedHead.value(1);
        rec.lang_code = fixedHead.value(2);
        rec.country_code = fixedHead.value(3);
        rec.marc_use_flag = fixedHead.value(4);
        rec.cata_oper = fixedHead.value(5);
        rec.cata_date = fixedHead.value(6);
        if (intParseMarcText(gbk, rec) == 0)
            return rec;
        why = rec.error;
    }
    MarcRecord bad;
    bad.marc_rec_no = no;
    bad.error = QStringLiteral("MARC记录[%1]无法读取：%2").arg(no, why);
    unreadable << Unreadable{no, why};
    return bad;
}

// The GBK bytes of the current row's pieces, added to `gbk`.
void addPieces(const oradb::Dynaset& ds, const int (&cols)[3], QByteArray& gbk)
{
    for (const int c : cols) {
        if (c >= 0)
            gbk += text::utf8ToGbk(ds.Fields(c).View());
    }
}

} // namespace

MarcRecord strReadMarc(const QString& no)
{
    DBResultSet head;
    g_strSQL = QStringLiteral(" SELECT ") + QLatin1String(kHeadColumns) + QStringLiteral(" ")
        + QStringLiteral(" FROM marc WHERE marc_rec_no=") + strSQLQuote(no);
    if (LIB_DB_Select(g_strSQL, head) != 0)
        return MarcRecord();

    // The pieces are read as stored: a piece may end in a blank (an indicator).
    QByteArray gbk;
    int pieces = 0;
    g_strSQL = QStringLiteral("SELECT * FROM marc_data WHERE marc_rec_no=") + strSQLQuote(no)
        + QStringLiteral(" ORDER BY data_serial");
    try {
        oradb::Database* db = LIB_DB_Database();
        if (!db)
            return MarcRecord();
        std::unique_ptr<oradb::Dynaset> ds = db->CreateDynaset(g_strSQL, 0);
        const int cols[] = {ds->FieldIndex(QStringLiteral("marc01")), ds->FieldIndex(QStringLiteral("marc02")),
                            ds->FieldIndex(QStringLiteral("marc03"))};
        for (ds->MoveFirst(); !ds->IsEOF(); ds->MoveNext()) {
            ++pieces;
            addPieces(*ds, cols, gbk);
        }
        ds->Close();
    } catch (const oradb::Error&) {
        return MarcRecord();
    }
    QStringList headTexts;
    for (int c = 0; c < 7; ++c)
        headTexts << (head.rowCount() > 0 ? head.text(0, c) : QString());
    UnreadableList unreadable;
    MarcRecord rec = recordOf(no, fixedHeadOf(headTexts), gbk, pieces, unreadable);
    logUnreadable(unreadable);
    return rec;
}

QString strMarcColumnsSQL(const QString& numbers, const QString& leading)
{
    // A record without pieces is unreadable whatever its header says, so the
    // pieces lead and the header rides along on each of them. The columns
    // are named, not taken with "*": the statements are kept prepared for a
    // session, and a column added to the table would change their rows.
    // Each record is read by its number, its pieces and its header each by
    // their key (a sub-query fenced off with OFFSET 0 for each number): a
    // join of all the numbers with the records would let the server read
    // the record tables whole once the numbers are many.
    const QString trimmed = numbers.trimmed();
    const bool query = trimmed.startsWith(QLatin1Char('('))
        || trimmed.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
    const QString keys = query ? numbers : QStringLiteral("SELECT unnest(ARRAY[") + numbers + QStringLiteral("]::text[])");
    const QString head = QString::fromLatin1(kHeadColumns);
    return QStringLiteral("SELECT ") + leading
        + QStringLiteral("marc_data.marc_rec_no, marc_data.data_serial, marc_data.marc01, marc_data.marc02, "
                         "marc_data.marc03, ")
        + QString(head).replace(QStringLiteral(", "), QStringLiteral(", marc.")).prepend(u"marc.")
        + QStringLiteral(" FROM (SELECT DISTINCT marc_keys.no FROM (") + keys
        + QStringLiteral(") AS marc_keys (no)) AS marc_key"
                         " CROSS JOIN LATERAL (SELECT marc_data.marc_rec_no, marc_data.data_serial, marc_data.marc01,"
                         " marc_data.marc02, marc_data.marc03 FROM marc_data"
                         " WHERE marc_data.marc_rec_no = marc_key.no OFFSET 0) AS marc_data"
                         " LEFT JOIN LATERAL (SELECT ")
        + head + QStringLiteral(" FROM marc WHERE marc.marc_rec_no = marc_key.no OFFSET 0) AS marc ON true");
}

QString strMarcPageSQL(const QString& numbers)
{
    return strMarcColumnsSQL(numbers, QStringLiteral("marc_data.marc_rec_no AS marc_rec_no_, "))
        + QStringLiteral(" ORDER BY marc_data.marc_rec_no, marc_data.data_serial");
}

QHash<QString, MarcRecord> mapMarcsOf(oradb::Dynaset& ds, const QStringList& wanted)
{
    QHash<QString, MarcRecord> out;
    out.reserve(wanted.size());
    subEachMarcOf(ds, wanted, [&out](const QString& no, const MarcRecord& rec) { out.insert(no, rec); });
    return out;
}

namespace {

// Where a result carries a record's number, the serial and the three texts
// of a piece, and the header's seven cells.
struct MarcRowColumns {
    int number = 0, serial = -1;
    int pieces[3] = {-1, -1, -1};
    int head = 0;
};

// Hands each record of the rows to `each`; the unreadable ones are added to
// `unreadable` when given, else logged at the end.
void eachMarcOfRows(oradb::Dynaset& ds, long fromRow, const MarcRowColumns& at, const QStringList& wanted,
                    const std::function<void(const QString&, const MarcRecord&)>& each,
                    UnreadableList* unreadable = nullptr);
MarcRowColumns pageColumns(const oradb::Dynaset& ds);

} // namespace

void subEachMarcOf(oradb::Dynaset& ds, const QStringList& wanted,
                   const std::function<void(const QString&, const MarcRecord&)>& each)
{
    eachMarcOfRows(ds, 0, pageColumns(ds), wanted, each);
}

void subEachMarcOf(oradb::Dynaset& ds, long fromRow, int firstColumn, const QStringList& wanted,
                   const std::function<void(const QString&, const MarcRecord&)>& each)
{
    MarcRowColumns at;
    at.number = firstColumn;
    at.serial = firstColumn + 1;
    at.pieces[0] = firstColumn + 2;
    at.pieces[1] = firstColumn + 3;
    at.pieces[2] = firstColumn + 4;
    at.head = firstColumn + 5;
    eachMarcOfRows(ds, fromRow, at, wanted, each);
}

namespace {

void eachMarcOfRows(oradb::Dynaset& ds, long fromRow, const MarcRowColumns& at, const QStringList& wanted,
                    const std::function<void(const QString&, const MarcRecord&)>& each, UnreadableList* collect)
{
    // The pieces of a number are put in the order of their serials, in
    // whatever order the rows come; the header is its first row's. The rows
    // of one number mostly come one after another: the number is looked up
    // again only when it changes. Records mostly share their header's cells:
    // a header like the one before shares its texts.
    struct Read {
        QStringList head; // fixedHeadOf
        QVarLengthArray<std::pair<long, QByteArray>, 2> pieces; // serial, GBK bytes
    };
    QByteArrayView lastHeadBytes[7];
    QStringList lastHead;
    QHash<QString, Read> read;
    const int(&cols)[3] = at.pieces;
    const int serialAt = at.serial;
    const int headAt = at.head;
    QStringList order;
    Read* r = nullptr;
    QString last;
    ds.MoveFirst();
    for (long skip = 0; skip < fromRow && !ds.IsEOF(); ++skip)
        ds.MoveNext();
    for (; !ds.IsEOF(); ds.MoveNext()) {
        QString no = ds.Fields(at.number).Text();
        if (!r || no != last) {
            r = &read[no];
            if (r->pieces.isEmpty()) {
                order << no;
                bool same = !lastHead.isEmpty();
                QByteArrayView bytes[7];
                for (int c = 0; c < 7; ++c) {
                    bytes[c] = ds.Fields(headAt + c).View();
                    same = same && bytes[c].isNull() == lastHeadBytes[c].isNull()
                        && bytes[c] == lastHeadBytes[c];
                }
                if (!same) {
                    QStringList head;
                    head.reserve(7);
                    for (int c = 0; c < 7; ++c) {
                        head << ds.Fields(headAt + c).Text();
                        lastHeadBytes[c] = bytes[c];
                    }
                    lastHead = fixedHeadOf(head);
                }
                r->head = lastHead;
            }
            last = std::move(no);
        }
        long serial = r->pieces.size();
        if (serialAt >= 0) {
            const QByteArrayView v = ds.Fields(serialAt).View();
            std::from_chars(v.data(), v.data() + v.size(), serial);
        }
        QByteArray gbk;
        addPieces(ds, cols, gbk);
        r->pieces.append({serial, std::move(gbk)});
    }
    const QStringList& nos = wanted.isEmpty() ? order : wanted;
    QSet<QString> done;
    done.reserve(nos.size());
    static const Read kNone;
    UnreadableList unreadable;
    for (const QString& no : nos) {
        if (no.isEmpty() || done.contains(no))
            continue;
        done.insert(no);
        const auto it = read.find(no);
        const Read& got = it == read.end() ? kNone : *it;
        QByteArray gbk;
        if (got.pieces.size() == 1) {
            // Taken, not shared: the record's end is added in place.
            gbk = std::move(it->pieces.front().second);
        } else if (!got.pieces.isEmpty()) {
            auto pieces = got.pieces;
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& piece : pieces)
                gbk += piece.second;
        }
        each(no, recordOf(no, got.head, std::move(gbk), int(got.pieces.size()), unreadable));
    }
    if (collect)
        *collect += unreadable;
    else
        logUnreadable(unreadable);
}

// The fixed columns of a strMarcPageSQL query.
MarcRowColumns pageColumns(const oradb::Dynaset& ds)
{
    MarcRowColumns at;
    at.serial = ds.FieldIndex(QStringLiteral("data_serial"));
    at.pieces[0] = ds.FieldIndex(QStringLiteral("marc01"));
    at.pieces[1] = ds.FieldIndex(QStringLiteral("marc02"));
    at.pieces[2] = ds.FieldIndex(QStringLiteral("marc03"));
    at.head = ds.FieldCount() - 7;
    return at;
}

// The numbers quoted and joined by commas for an IN list.
QString quotedList(const QStringList& nos)
{
    QString in;
    for (const QString& no : nos) {
        if (!no.isEmpty())
            in += (in.isEmpty() ? QString() : QStringLiteral(",")) + strSQLQuote(no);
    }
    return in;
}

} // namespace

QHash<QString, MarcRecord> mapReadMarcs(const QStringList& nos)
{
    const QString in = quotedList(nos);
    if (in.isEmpty())
        return {};
    g_strSQL = strMarcPageSQL(in);
    try {
        oradb::Database* db = LIB_DB_Database();
        if (!db)
            return {};
        std::unique_ptr<oradb::Dynaset> ds = db->CreateDynaset(g_strSQL, 0);
        return mapMarcsOf(*ds, nos);
    } catch (const oradb::Error&) {
        return {};
    }
}

QHash<QString, MarcRecord> mapReadMarcsInParts(const QStringList& nos, int partSize,
                                               const std::function<bool(int, int)>& between, bool* stopped)
{
    QStringList distinct;
    {
        QSet<QString> seen;
        for (const QString& no : nos) {
            if (!no.isEmpty() && !seen.contains(no)) {
                seen.insert(no);
                distinct << no;
            }
        }
    }
    if (stopped)
        *stopped = false;
    QHash<QString, MarcRecord> out;
    out.reserve(distinct.size());
    UnreadableList unreadable;
    const int step = std::max(1, partSize);
    for (qsizetype from = 0; from < distinct.size(); from += step) {
        const QStringList part = distinct.mid(from, step);
        g_strSQL = strMarcPageSQL(quotedList(part));
        try {
            oradb::Database* db = LIB_DB_Database();
            if (!db)
                break;
            std::unique_ptr<oradb::Dynaset> ds = db->CreateDynaset(g_strSQL, 0);
            eachMarcOfRows(*ds, 0, pageColumns(*ds), part,
                           [&out](const QString& no, const MarcRecord& rec) { out.insert(no, rec); }, &unreadable);
        } catch (const oradb::Error&) {
            // A failed part reads no record, as a failed list does.
        }
        const int done = int(std::min<qsizetype>(distinct.size(), from + step));
        if (between && done < distinct.size() && !between(done, int(distinct.size()))) {
            if (stopped)
                *stopped = true;
            break;
        }
    }
    logUnreadable(unreadable);
    return out;
}

bool blnEachReadMarcOf(const QString& pageSQL, const QStringList& wanted,
                       const std::function<void(const QString&, const MarcRecord&)>& each)
{
    g_strSQL = pageSQL;
    try {
        std::unique_ptr<oradb::Dynaset> ds = LIB_DB_ReadAhead::take(pageSQL);
        if (!ds) {
            oradb::Database* db = LIB_DB_Database();
            if (!db)
                return false;
            ds = db->CreateDynaset(pageSQL, 0);
        }
        subEachMarcOf(*ds, wanted, each);
        return true;
    } catch (const oradb::Error&) {
        return false;
    }
}

QHash<QString, MarcRecord> mapReadMarcsOf(const QString& pageSQL, const QStringList& wanted)
{
    QHash<QString, MarcRecord> out;
    out.reserve(wanted.size());
    if (!blnEachReadMarcOf(pageSQL, wanted, [&out](const QString& no, const MarcRecord& rec) { out.insert(no, rec); }))
        return {};
    return out;
}

// ---- schema probes ---------------------------------------------------------------

namespace {

bool g_probeFailed = false;
// The read of the probe that failed, as the start names it.
QString g_failedProbe;

// Opens the probe's statement and hands the dynaset to `read`; a failure
// becomes the pending error, which the connect then reports.
template <typename Read>
auto probe(const QString& sql, const char* what, Read read,
           decltype(read(std::declval<const oradb::Dynaset&>())) failed) {
    g_strSQL = sql;
    try {
        oradb::Database* db = LIB_DB_Database();
        if (!db)
            throw oradb::Error(oradb::ErrNotConnected, QStringLiteral("ORA-03114: not connected to ORACLE"));
        std::unique_ptr<oradb::Dynaset> ds = LIB_DB_ReadAhead::take(sql);
        if (!ds)
            ds = db->CreateDynaset(sql, 0);
        const auto result = read(*ds);
        ds->Close();
        return result;
    } catch (const oradb::Error& e) {
        g_probeFailed = true;
        g_failedProbe = QString::fromUtf8(what);
        g_lngErrNo = e.number();
        g_strErrText = e.description();
        g_strErrProc = QStringLiteral("LIB_DB_Connect");
        return failed;
    }
}

} // namespace

namespace {
const QString kProbeMarcData = QStringLiteral("select marc03 from marc_data limit 1");
const QString kProbeIdxCont = QStringLiteral("select marc_idx_cont from marc_idx limit 1");
const QString kProbeClassSerial = QStringLiteral("select * from max_class_serial limit 1");
const char* const kReadMarcData = "读取书目记录的结构（表 marc_data）";
const char* const kReadIdxCont = "读取书目索引的结构（表 marc_idx）";
const char* const kReadClassSerial = "读取分类种次号的结构（表 max_class_serial）";
} // namespace

QStringList strMarcSchemaProbeSQLs()
{
    return {kProbeMarcData, kProbeIdxCont, kProbeClassSerial};
}

bool blnProbeMarcDataWide()
{
    return probe(
        kProbeMarcData, kReadMarcData, [](const oradb::Dynaset& ds) { return ds.Fields(0).Size() > 2000; },
        false);
}

int intProbeIdxContLen()
{
    return probe(
        kProbeIdxCont, kReadIdxCont,
        [](const oradb::Dynaset& ds) {
            const int size = ds.Fields(0).Size();
            const bool wide = g_intMarc03 != 0;
            return ((size > 30 && !wide) || (size > 60 && wide)) ? 60 : 30;
        },
        30);
}

bool blnProbeClassSerial()
{
    return probe(
        kProbeClassSerial, kReadClassSerial, [](const oradb::Dynaset& ds) { return ds.FieldCount() > 5; },
        false);
}

int intRunMarcSchemaProbes()
{
    g_probeFailed = false;
    g_failedProbe.clear();
    g_intMarc03 = blnProbeMarcDataWide() ? -1 : 0;
    if (g_probeFailed)
        return -1;
    g_intIdxContLen = intProbeIdxContLen();
    if (g_probeFailed)
        return -1;
    g_intClassSerialCols = blnProbeClassSerial() ? -1 : 0;
    return g_probeFailed ? -1 : 0;
}

QString strFailedMarcProbe() {
    return g_failedProbe;
}

// ---- queries ----------------------------------------------------------------------

void subDecodeDumps(DBResultSet& rs)
{
    if (!g_intMarc03)
        return;
    for (int r = 0; r < rs.rowCount(); ++r) {
        for (int c = 0; c < rs.fieldCount(); ++c) {
            if (rs.fieldType(c) != 10)
                continue;
            const QString v = rs.text(r, c);
            if (v.startsWith(QStringLiteral("Typ=")) || v == QStringLiteral("NULL"))
                rs.setCell(c, 2 + r, strDumpToText(v));
        }
    }
}

int intDBSelectDump(const QString& sql, DBResultSet& result)
{
    DBResultSet rs;
    if (LIB_DB_Select(sql, rs) != 0)
        return -1;
    subDecodeDumps(rs);
    result = rs;
    return 0;
}

int intDBSelectMarc(QString& sql, DBResultSet& result)
{
    if (g_intMarc03)
        sql = strMarcSelectToDump(sql);
    return intDBSelectDump(sql, result);
}

