// Desk INI files, the card-reading rule's stored settings, reader portraits
// and the bill-number check.

#include "common/basLTFunc.h"

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/basMarcIdx.h"
#include "platform/oradb/Database.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/ui/PictureDecoder.h"

#include <QLabel>
#include <QPixmap>

#include <optional>

LendColEntry g_arrLendCol[11];
int g_intLendColCount = 0;
QString g_strRedrCaption[38];
QString g_strCertCaption[32];

namespace {

// A stored portrait larger than this is no reader's photograph.
constexpr qint64 kMaxPortraitBytes = 16 * 1024 * 1024;

QString cfgFile(const QString& relative) { return strResolvePath(varGetSysInfo(14).toString(), relative); }

// A desk INI file read once (one reading of the share for all its keys); a
// file that cannot be read gives no keys.
text::IniDocument deskIni(const QString& file) {
    text::IniDocument doc;
    if (!text::loadIniFile(file, &doc)) return text::IniDocument();
    return doc;
}

QString readIni(const text::IniDocument& ini, const QString& section, const QString& key) {
    return text::profileString(ini, section, key, QString());
}

QString key3(int n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

void portraitLog(const QString& text) {
    LIB_WriteLogKeepingError(QStringLiteral("读者照片"), text);
}

// The label's property that numbers the photos asked for it: a decode
// shows its photo only while it is the last one asked for.
const char* const kPortraitRequest = "portraitRequest";

// Decodes the photo off the window's thread, within the picture bounds, and
// shows it in `picture` when it is done, unless another photo was asked for
// the control meanwhile or the control is gone. A refused photo leaves the
// control as it was; the daily log says why.
void showPortraitLater(const QString& certId, QLabel* picture, const QByteArray& bytes) {
    if (!picture) return;
    subForgetPortrait(picture);
    const qulonglong request = picture->property(kPortraitRequest).toULongLong();
    ui::decodeLater(bytes, ui::PictureDecoder::kMaxPictureBytes, picture,
                    [certId, picture, request](const ui::DecodedPicture& decoded) {
                        if (picture->property(kPortraitRequest).toULongLong() != request) return;
                        if (decoded.image.isNull())
                            portraitLog(QStringLiteral("读者 %1 的照片没有显示：%2").arg(certId, decoded.why));
                        else
                            picture->setPixmap(QPixmap::fromImage(decoded.image));
                    });
}

// The kind of picture by its first two bytes: 1 BMP, 2 GIF, 0 any other.
int portraitType(const QByteArray& bytes) {
    if (bytes.startsWith("BM")) return 1;
    if (bytes.startsWith("GI")) return 2;
    return 0;
}

} // namespace

// ---- card-reading rule settings -----------------------------------------------

const QString kBarReadRuleFile = QStringLiteral("Lt/BarReadRule.ini");

QString strBarReadRuleFile() { return cfgFile(kBarReadRuleFile); }

QString strBarReadRuleLock() { return text::lockFileFor(strBarReadRuleFile()); }

namespace {

// One reading of the card-reading rule: the settings as far as they could be
// read in their order, and the segment file's lines when it was read.
struct BarRuleRead {
    std::optional<bool> byPos;
    std::optional<int> used;
    std::optional<QStringList> segments;
};

BarRuleRead readBarRule() {
    BarRuleRead read;
    const QString app = QStringLiteral("LT"), section = QStringLiteral("BarReadRule");
    bool byPos = false;
    if (!text::parseSettingBool(text::getSetting(app, section, QStringLiteral("Type"), QStringLiteral("False")), &byPos))
        return read;
    read.byPos = byPos;
    bool ok = false;
    const int used = text::getSetting(app, section, QStringLiteral("Used"), QStringLiteral("0")).trimmed().toInt(&ok);
    if (!ok) return read;
    read.used = used;
    QString rule;
    if (text::readTextFile(strBarReadRuleFile(), &rule)) read.segments = text::splitAnsiLines(rule);
    return read;
}

} // namespace

void subLoadBarReadRule() {
    // The settings and the segments of one save: read without the save's
    // lock, and again under it when a save stood as the reading ended.
    BarRuleRead read = readBarRule();
    if (text::saveUnderWay(strBarReadRuleLock())) {
        const text::FileLock lock(strBarReadRuleLock());
        if (lock.busy()) return; // the rule stays as it was
        read = readBarRule();
    }
    if (read.byPos) g_blnBarRuleByPos = *read.byPos;
    if (read.used) g_intBarRuleUsed = *read.used;
    if (read.segments) subTakeBarRuleSegments(*read.segments); // else the segments stay as they were
}

void subTakeBarRuleSegments(const QStringList& fileLines) {
    g_arrBarRule.clear();
    for (const QString& line : fileLines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            g_arrBarRule.append(BarRuleSegment{line, QString()});
        else
            g_arrBarRule.append(BarRuleSegment{line.left(comma), line.mid(comma + 1)});
    }
    g_arrBarRule.append(BarRuleSegment{}); // end entry: the upper index is the segment count
}

// ---- desk INI files -------------------------------------------------------------

namespace {

const QString kBookIniFile = QStringLiteral("LT/LT_book.ini"), kReaderIniFile = QStringLiteral("LT/LT_reader.ini");

QString strBookIniFile() { return cfgFile(kBookIniFile); }

QString strReaderIniFile() { return cfgFile(kReaderIniFile); }

} // namespace

QStringList strDeskFilesOfLogin(const QString& cfg, const QString& marcIdxFile) {
    return {strResolvePath(cfg, kBookIniFile), marcIdxFile, strResolvePath(cfg, kReaderIniFile),
            strResolvePath(cfg, kBarReadRuleFile)};
}

int intLoadBookIni() {
    const text::IniDocument bookIni = deskIni(strBookIniFile());
    int n = 0;
    for (; n < 11; ++n) {
        const QString value = readIni(bookIni, QStringLiteral("LEND"), key3(n + 1));
        if (value.isEmpty()) break;
        // text;number;kind -- the kind keeps any further ";"
        const qsizetype first = value.indexOf(QLatin1Char(';'));
        if (first < 0) return -1;
        const QString rest = value.mid(first + 1);
        const qsizetype second = rest.indexOf(QLatin1Char(';'));
        if (second < 0) return -1;
        bool ok = false;
        const int number = rest.left(second).trimmed().toInt(&ok);
        if (!ok) return -1;
        g_arrLendCol[n] = {value.left(first), number, rest.mid(second + 1)};
    }
    g_intLendColCount = n;

    // The search index groups, read by the one parser of the parameter file.
    const QVector<IdxGroupEntry> groups = varReadIdxGroups(strMarcIdxIniFile(), 21);
    g_arrIdxGroup = QVector<IdxGroupEntry>(21);
    for (qsizetype i = 0; i < groups.size() && i < 21; ++i) g_arrIdxGroup[i] = groups[i];
    g_intIdxGroupCount = int(qMin<qsizetype>(groups.size(), 21));
    return 0;
}

int intLoadRedrIni() {
    const text::IniDocument redrIni = deskIni(strReaderIniFile());
    for (int i = 0; i < 32; ++i) {
        const QString value = readIni(redrIni, QStringLiteral("读者"), QLatin1Char('R') + key3(i));
        if (!value.isEmpty()) g_strRedrCaption[i] = value;
    }
    for (int i = 0; i < 8; ++i) {
        const QString value = readIni(redrIni, QStringLiteral("读者证件"), QLatin1Char('R') + key3(i));
        if (!value.isEmpty()) g_strCertCaption[i] = value;
    }
    return 0;
}

// ---- reader portrait -------------------------------------------------------------

int intShowPortrait(const QString& certId, QLabel* picture, const QPixmap& defaultPicture) {
    // The whole photograph in one statement: a consistent picture, even while
    // another desk replaces it. It stays in this process's memory; no file of
    // the shared program folder holds it. A stored value beyond the bound is
    // measured, not read.
    LIB_DB_Batch b;
    const LIB_DB_Stmt at = b.preparedRaw(QStringLiteral("lib_reader_portrait"),
                                         QStringLiteral("SELECT octet_length(rearder_portrait), "
                                                        "CASE WHEN octet_length(rearder_portrait) <= %1 "
                                                        "THEN rearder_portrait END "
                                                        "FROM reader_portrait WHERE p_cert_id = $1")
                                             .arg(kMaxPortraitBytes),
                                         {certId});
    g_strSQL = at.text();
    g_intSQLRet = b.run();
    if (g_intSQLRet < 0) {
        // Nothing is shown for a portrait; the failure goes to the log
        // rather than waiting to be reported against a later action.
        portraitLog(QStringLiteral("读者照片读取失败：") + g_strErrText);
        LIB_ClearDBError();
        return 0;
    }
    const oradb::Dynaset& rs = at.raw();
    if (rs.RecordCount() == 0 || rs.Fields(0).Value().toLongLong() <= 0) {
        if (picture) picture->setPixmap(defaultPicture);
        return -1;
    }
    if (rs.Fields(1).IsNull()) {
        portraitLog(QStringLiteral("读者 %1 的照片有 %2 字节，超过了 %3 字节，没有显示")
                        .arg(certId, rs.Fields(0).Text())
                        .arg(kMaxPortraitBytes));
        return 0;
    }
    const QByteArray bytes = rs.Fields(1).Bytes();
    showPortraitLater(certId, picture, bytes);
    return portraitType(bytes);
}

void subForgetPortrait(QLabel* picture) {
    if (picture) picture->setProperty(kPortraitRequest, picture->property(kPortraitRequest).toULongLong() + 1);
}

// ---- bill numbers -----------------------------------------------------------------

int intBillNoCount(const QString& billNo) {
    // The number is the worker's text: a value of the query, not part of its text.
    LIB_DB_Batch b;
    const LIB_DB_Stmt at = b.prepared(
        QStringLiteral("lib_bill_no_count"),
        QStringLiteral("SELECT COUNT(*) FROM deposit_account_lst WHERE bill_no = $1 AND bill_no IS NOT NULL"),
        {billNo});
    g_strSQL = at.text();
    g_intSQLRet = b.run();
    if (g_intSQLRet < 0) {
        intShowDBError();
        return -1;
    }
    return int(at.rows().number(0, 0));
}
