/*
 * Saves and loads a print template named by a title as three files under the configuration folder.
 * One is a JSON grid look (colours, line settings, font), one is a JSON setup (page text, per-row
 * widths, label fonts and colours), and one is a text file of "|"-ended fields holding each row's
 * definition, title, output flag, sort and a label text. save writes the trio under a lock file
 * and puts it in place together. load reads it under the same lock and changes the caller's look
 * and setup only when every part parses. Helpers convert between a ReportGrid and a GridLook, a
 * PageSettings and its semicolon text, and labels and LabelStyles.
 */
#include "report/ReportTemplate.h"

#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"
#include "report/ReportLabels.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace report {

namespace {
// Written as a hidden label's text; applyLabelStyles turns it back into the "Hide" tag.
const QString kHidden = QStringLiteral("隐藏");
const QString kLookKind = QStringLiteral("report-grid-look");
const QString kSetupKind = QStringLiteral("report-setup-grid");
// readJson refuses a file whose version differs.
constexpr int kVersion = 1;
// load requires exactly this many label styles, and the text file has at least this many lines.
constexpr int kLabelRows = 7;
// The first line of the text file; readGridText refuses a file whose first four fields differ.
const QStringList kTitles = {QStringLiteral("列内容"), QStringLiteral("列名"), QStringLiteral("是否输出"),
                             QStringLiteral("是否排序")};

// Escapes the backslash, the "|" separator and line breaks, so each row stays one line whose
// fields end at unescaped "|"; for example a|b becomes a\|b. splitFields reverses it.
QString escapeField(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'|':
            out += QStringLiteral("\\|");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Splits a line into its "|"-ended fields; false when the line does not end
// with "|" or holds a broken escape.
bool splitFields(const QString& line, QStringList* fields) {
    fields->clear();
    QString cur;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'|') {
            fields->append(cur);
            cur.clear();
        } else if (c == u'\\') {
            // A backslash as the last character has nothing to escape, so the line is refused.
            if (++i >= line.size()) return false;
            switch (line[i].unicode()) {
            case u'\\':
                cur += u'\\';
                break;
            case u'|':
                cur += u'|';
                break;
            case u'r':
                cur += u'\r';
                break;
            case u'n':
                cur += u'\n';
                break;
            default:
                return false;
            }
        } else {
            cur += c;
        }
    }
    // Text after the last "|" refuses the line: "a|b" fails, while "a|b|" gives ["a","b"].
    return cur.isEmpty();
}

QString colorText(const QColor& c) {
    // An invalid colour is written as an empty string, and colorOf maps an empty string back to an
    // invalid QColor, so "no colour" survives a round trip.
    return c.isValid() ? c.name(QColor::HexArgb) : QString();
}
QColor colorOf(const QJsonValue& v) {
    const QString s = v.toString();
    return s.isEmpty() ? QColor() : QColor(s);
}

// A template file's bytes: a regular file (no link, no pipe) of at most what
// a template holds; another kind of file is written to the daily log.
bool readTemplateFile(const QString& path, QByteArray* bytes) {
    const text::FileFault fault = text::readRegularFile(path, text::kMaxTextFileBytes, bytes);
    // A missing file fails quietly; only other faults are reported.
    if (!fault.ok() && !fault.missing()) text::reportUnread(path, fault);
    return fault.ok();
}

bool readJson(const QString& path, const QString& kind, QJsonObject* out) {
    QByteArray bytes;
    if (!readTemplateFile(path, &bytes)) return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    *out = doc.object();
    // Both the kind and the version must match, so a look file read as a setup file, or the
    // reverse, is refused.
    return out->value(QStringLiteral("kind")).toString() == kind &&
           out->value(QStringLiteral("version")).toInt() == kVersion;
}

// Takes the object by value, so adding kind and version leaves the caller's object unchanged.
QByteArray jsonBytes(QJsonObject o, const QString& kind) {
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("version"), kVersion);
    return QJsonDocument(o).toJson();
}

bool fontOf(const QJsonValue& v, QFont* f) {
    // Fails for a non-string value or font text that QFont cannot parse.
    return v.isString() && f->fromString(v.toString());
}
} // namespace

// ---- grid look -------------------------------------------------------------

GridLook GridLook::of(const ReportGrid& g) {
    // The braces fill GridLook by position, so reordering or adding a member means changing this
    // list to match.
    return {g.backColor,   g.foreColor, g.backColorFixed, g.foreColorFixed, g.gridColor, g.gridColorFixed,
            g.borderColor, g.gridLines, g.gridLinesFixed, g.gridLineWidth,  g.font()};
}

void GridLook::applyTo(ReportGrid& g) const {
    g.backColor = backColor;
    g.foreColor = foreColor;
    g.backColorFixed = backColorFixed;
    g.foreColorFixed = foreColorFixed;
    g.gridColor = gridColor;
    g.gridColorFixed = gridColorFixed;
    g.borderColor = borderColor;
    g.gridLines = gridLines;
    g.gridLinesFixed = gridLinesFixed;
    g.gridLineWidth = gridLineWidth;
    g.setFont(font);
}

// ---- page settings and labels ----------------------------------------------

QString pageSettingText(const PageSettings& p) {
    // Six numbers: orientation code, paper code, then left, right, top and bottom margins.
    return QStringLiteral("%1;%2;%3;%4;%5;%6")
        .arg(p.orientationCode())
        .arg(p.paperCode())
        .arg(p.leftMargin)
        .arg(p.rightMargin)
        .arg(p.topMargin)
        .arg(p.bottomMargin);
}

bool readPageSettingText(const QString& text, PageSettings* page) {
    const QStringList f = text.split(u';');
    if (f.size() != 6) return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // Each field is trimmed, parsed as a double and truncated, so "1.9" gives 1.
        v[i] = int(f[i].trimmed().toDouble(&ok));
        if (!ok) return false;
    }
    // Only the orientation is range-checked. The page is written only after every check passes, so
    // a refused text leaves it unchanged.
    if (v[0] != 1 && v[0] != 2) return false;
    page->setOrientationCode(v[0]);
    page->setPaperCode(v[1]);
    page->leftMargin = v[2];
    page->rightMargin = v[3];
    page->topMargin = v[4];
    page->bottomMargin = v[5];
    return true;
}

QList<LabelStyle> labelStyles(const LabelSet& labels) {
    QList<LabelStyle> out;
    for (int i = 0; i < kLabelRows && i < labels.count(); ++i) {
        const ReportLabel& l = labels.at(i);
        // At most kLabelRows styles; a hidden label's caption is replaced by the hidden marker.
        out.append({l.hidden() ? kHidden : l.caption, l.font, l.color});
    }
    return out;
}

void applyLabelStyles(const QList<LabelStyle>& styles, LabelSet& labels) {
    for (int i = 0; i < styles.size() && i < labels.count(); ++i) {
        ReportLabel& l = labels.at(i);
        l.font = styles[i].font;
        l.color = styles[i].color;
        // The tag is set when the text is the marker and cleared otherwise; fitSize(i) then sizes
        // the label for its new font.
        l.tag = styles[i].text == kHidden ? QStringLiteral("Hide") : QString();
        labels.fitSize(i);
    }
    // Only label 0 takes its caption from the styles; the other labels' texts are not applied
    // here.
    if (!styles.isEmpty() && labels.count() > 0) labels.setCaption(0, styles[0].text);
}

// ---- grid text file --------------------------------------------------------

QByteArray gridTextBytes(const SetupGrid& setup, text::FileEncoding encoding) {
    // One title line plus max(rows, 6) lines: 3 rows give 7 lines and 10 rows give 11. This leaves
    // a line for each of the seven labels.
    const int lines = std::max(int(setup.rows.size()), kLabelRows - 1) + 1;
    QString out;
    for (int r = 0; r < lines; ++r) {
        QStringList fields;
        if (r == 0) {
            fields = kTitles;
        } else if (r <= setup.rows.size()) {
            const SetupRow& s = setup.rows[r - 1];
            fields << s.definition << s.title << (s.output ? QStringLiteral("-1") : QStringLiteral("0"))
                   << s.sort;
        } else {
            // Lines past the rows get four empty fields, so every line still has five fields.
            fields << QString() << QString() << QString() << QString();
        }
        // The fifth field of line r is label r's text, the title line included, or empty when
        // there is no such label.
        fields << (r < setup.labels.size() ? setup.labels[r].text : QString());
        for (const QString& f : fields)
            out += escapeField(f) + u'|';
        // Every line, the last included, ends in CRLF, which readGridText requires.
        out += QStringLiteral("\r\n");
    }
    return text::encodeTextFile(out, encoding);
}

bool readGridText(const QByteArray& bytes, SetupGrid* setup) {
    const QString all = text::decodeTextFile(bytes);
    if (!all.endsWith(QStringLiteral("\r\n"))) return false;
    // Dropping the final CRLF before splitting avoids an empty last line.
    const QStringList lines = all.chopped(2).split(QStringLiteral("\r\n"));
    // The expected count comes from the rows already read from the JSON setup, so a text file with
    // a different row count is refused.
    const int expected = std::max(int(setup->rows.size()), kLabelRows - 1) + 1;
    if (lines.size() != expected) return false;
    QStringList f;
    for (int r = 0; r < lines.size(); ++r) {
        if (!splitFields(lines[r], &f) || f.size() != 5) return false;
        if (r == 0 && f.mid(0, 4) != kTitles) return false;
        // Label texts are taken from any line that has a label, the title line included.
        if (r < setup->labels.size()) setup->labels[r].text = f[4];
        // The title line and padding lines carry no row.
        if (r == 0 || r > setup->rows.size()) continue;
        SetupRow& s = setup->rows[r - 1];
        s.definition = f[0];
        s.title = f[1];
        // Only "-1" means output; any other text reads as no output.
        s.output = f[2] == QLatin1String("-1");
        s.sort = f[3];
    }
    return true;
}

QString templateFileName(const QString& title) {
    // "." and ".." become "_" and "__", so the name cannot refer to the folder itself or its
    // parent.
    if (title == QLatin1String(".") || title == QLatin1String("..")) return QString(title.size(), u'_');
    QString out = title;
    for (QChar& c : out)
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7F) c = u'_';
    return out;
}

// ---- the store ---------------------------------------------------------------

QString TemplateStore::lookPath(const QString& title) const {
    // The look and setup files use the same file name in two subfolders of cfg_.
    return QDir(cfg_).filePath(QStringLiteral("打印配置1/") + templateFileName(title));
}

QString TemplateStore::setupPath(const QString& title) const {
    return QDir(cfg_).filePath(QStringLiteral("打印配置2/") + templateFileName(title));
}

bool TemplateStore::save(const QString& title, const GridLook& look, const SetupGrid& setup,
                         QString* error) const {
    QJsonObject lk{{QStringLiteral("backColor"), colorText(look.backColor)},
                   {QStringLiteral("foreColor"), colorText(look.foreColor)},
                   {QStringLiteral("backColorFixed"), colorText(look.backColorFixed)},
                   {QStringLiteral("foreColorFixed"), colorText(look.foreColorFixed)},
                   {QStringLiteral("gridColor"), colorText(look.gridColor)},
                   {QStringLiteral("gridColorFixed"), colorText(look.gridColorFixed)},
                   {QStringLiteral("borderColor"), colorText(look.borderColor)},
                   {QStringLiteral("gridLines"), look.gridLines},
                   {QStringLiteral("gridLinesFixed"), look.gridLinesFixed},
                   {QStringLiteral("gridLineWidth"), look.gridLineWidth},
                   {QStringLiteral("font"), look.font.toString()}};
    QJsonArray rows, labels;
    for (const SetupRow& s : setup.rows)
        rows.append(QJsonObject{{QStringLiteral("arrayCol"), s.arrayCol},
                                {QStringLiteral("width"), s.width},
                                {QStringLiteral("newField"), s.newField}});
    for (const LabelStyle& l : setup.labels)
        labels.append(QJsonObject{{QStringLiteral("font"), l.font.toString()},
                                  {QStringLiteral("color"), colorText(l.color)}});
    QJsonObject st{{QStringLiteral("addOrder"), setup.addOrder},
                   {QStringLiteral("page"), setup.pageText},
                   {QStringLiteral("rows"), rows},
                   {QStringLiteral("labels"), labels}};

    // All three folders are made before the lock is taken.
    const QString paths[3] = {lookPath(title), setupPath(title), textPath(title)};
    // Made folder by folder from the program folder (a link on the way refuses them).
    for (const QString& p : paths)
        if (!text::makeFolders(QFileInfo(p).absolutePath(), error)) return false;
    // Under the templates' lock, all three are written aside (unique names)
    // and then put in place; a reader holding the lock sees the old trio or
    // the new one.
    const text::FileLock lock(lockPath());
    // The lock is held before the old text is read and before anything is written, so a load never
    // sees a half-saved trio.
    if (!lock.locked()) {
        // Another program holds it only when one does; else the disk says why.
        if (error)
            *error = lock.busy() ? QStringLiteral("打印模板正被另一程序保存，请稍后再试")
                                 : QStringLiteral("无法建立锁文件 %1：%2").arg(lockPath(), lock.failure());
        return false;
    }
    // The text file stays in the encoding it has (GB18030 when there is none
    // or it cannot be read; its save below then says why).
    QByteArray oldText;
    text::readRegularFile(paths[2], text::kMaxTextFileBytes, &oldText);
    const QByteArray bytes[3] = {jsonBytes(lk, kLookKind), jsonBytes(st, kSetupKind),
                                 gridTextBytes(setup, text::textFileEncoding(oldText))};
    QString failed, why;
    if (!text::saveFileSet({{paths[0], bytes[0]}, {paths[1], bytes[1]}, {paths[2], bytes[2]}}, &failed,
                           &why)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1").arg(failed) + (why.isEmpty() ? QString() : u'：' + why);
        return false;
    }
    return true;
}

QString TemplateStore::lockPath() const {
    return QDir(cfg_).filePath(QStringLiteral("打印配置.lock"));
}

bool TemplateStore::load(const QString& title, GridLook* look, SetupGrid* setup) const {
    // The three files are read under the lock their save holds.
    QJsonObject lk, st;
    QByteArray textBytes;
    {
        const text::FileLock lock(lockPath());
        // Only a busy lock refuses the load; when the lock cannot be made for another reason, the
        // files are read anyway.
        if (lock.busy()) return false;
        if (!readJson(lookPath(title), kLookKind, &lk) || !readJson(setupPath(title), kSetupKind, &st))
            return false;
        if (!readTemplateFile(textPath(title), &textBytes)) return false;
    }
    GridLook g;
    g.backColor = colorOf(lk.value(QStringLiteral("backColor")));
    g.foreColor = colorOf(lk.value(QStringLiteral("foreColor")));
    g.backColorFixed = colorOf(lk.value(QStringLiteral("backColorFixed")));
    g.foreColorFixed = colorOf(lk.value(QStringLiteral("foreColorFixed")));
    g.gridColor = colorOf(lk.value(QStringLiteral("gridColor")));
    g.gridColorFixed = colorOf(lk.value(QStringLiteral("gridColorFixed")));
    g.borderColor = colorOf(lk.value(QStringLiteral("borderColor")));
    // Missing line settings default to 1, and missing colours stay invalid.
    g.gridLines = lk.value(QStringLiteral("gridLines")).toInt(1);
    g.gridLinesFixed = lk.value(QStringLiteral("gridLinesFixed")).toInt(1);
    g.gridLineWidth = lk.value(QStringLiteral("gridLineWidth")).toInt(1);
    // The font is required; a missing or unreadable font fails the whole load.
    if (!fontOf(lk.value(QStringLiteral("font")), &g.font)) return false;

    SetupGrid s;
    s.addOrder = st.value(QStringLiteral("addOrder")).toInt();
    s.pageText = st.value(QStringLiteral("page")).toString();
    PageSettings probe;
    // The page text is only checked through a throwaway PageSettings and is kept as text.
    if (!readPageSettingText(s.pageText, &probe)) return false;
    for (const QJsonValue& v : st.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = v.toObject();
        SetupRow r;
        r.arrayCol = o.value(QStringLiteral("arrayCol")).toInt();
        // A row with no width gets 900.
        r.width = o.value(QStringLiteral("width")).toInt(900);
        r.newField = o.value(QStringLiteral("newField")).toBool();
        s.rows.append(r);
    }
    const QJsonArray labels = st.value(QStringLiteral("labels")).toArray();
    // Exactly kLabelRows label styles are required.
    if (labels.size() != kLabelRows) return false;
    for (const QJsonValue& v : labels) {
        LabelStyle l;
        if (!fontOf(v.toObject().value(QStringLiteral("font")), &l.font)) return false;
        l.color = colorOf(v.toObject().value(QStringLiteral("color")));
        s.labels.append(l);
    }
    // This must run after the JSON rows are added, because their count fixes the expected number
    // of lines. The caller's look and setup are written only after it succeeds, so any failure
    // leaves them unchanged.
    if (!readGridText(textBytes, &s)) return false;
    *look = g;
    *setup = s;
    return true;
}

} // namespace report
