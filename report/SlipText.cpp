/*
 * Turns the records of a ReportArray into the texts of printed slips: notices, loan, return, fine,
 * payment and loss slips. Record k is row k+1, and subBuildSlips takes the kind of every slip in a
 * batch from the last cell of row 1. Each slip is built from the kind's template file under the
 * configuration folder's LT/, with its [label] placeholders filled from the record. When no such
 * file exists, or the filled text is empty, the kind's built-in layout is used instead. Column
 * reads and number checks throw SlipError, which subBuildSlips turns into a false result carrying
 * the message; library, date and folder come from the replaceable SlipSources.
 */
#include "report/SlipText.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/SharedFolder.h"
#include "report/ReportArray.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace report {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kColon = QStringLiteral("：");

// ---- numbers ------------------------------------------------------------

struct Decimal {
    bool negative = false;
    QString whole; // digits, no leading zeros ("0" for none)
    QString frac;  // digits as written
};

// Trims the text, then accepts an optional sign and digits with at most one point. Any other
// character, or no digit at all, gives false. " -007.50" gives negative, whole "7" and frac "50",
// while "." and "-" fail; d->negative may already be set when parsing fails.
bool parseDecimal(const QString& text, Decimal* d) {
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) d->negative = t[i++] == u'-';
    QString whole, frac;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9')
            (point ? frac : whole).append(c);
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    if (whole.isEmpty() && frac.isEmpty()) return false;
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // These limits keep a value to at most 30 digits, which fits the __int128 that scaled builds.
    if (whole.size() > 18 || frac.size() > 12) return false;
    d->whole = whole;
    d->frac = frac;
    return true;
}

// The decimal as an integer at `scale` fraction digits.
__int128 scaled(const Decimal& d, int scale) {
    __int128 v = 0;
    for (QChar c : d.whole)
        v = v * 10 + (c.unicode() - u'0');
    // Fraction digits past `scale` are dropped and missing ones count as 0. Whole "12" with frac
    // "5" at scale 3 gives 12500.
    for (int i = 0; i < scale; ++i)
        v = v * 10 + (i < d.frac.size() ? d.frac[i].unicode() - u'0' : 0);
    return d.negative ? -v : v;
}

QString digits(__int128 v) {
    // A negative value skips the loop and gives an empty string, so callers pass magnitudes only.
    if (v == 0) return QStringLiteral("0");
    QString s;
    while (v > 0) {
        s.prepend(QChar(char16_t(u'0' + int(v % 10))));
        v /= 10;
    }
    return s;
}

// Without trailing zeros: "12.50" -> "12.5", "3.0" -> "3".
QString plain(bool negative, const QString& whole, QString frac) {
    while (frac.endsWith(u'0'))
        frac.chop(1);
    QString s = whole;
    if (!frac.isEmpty()) s += u'.' + frac;
    // The sign is dropped when the result is "0", so "-0.00" gives "0".
    if (negative && s != QStringLiteral("0")) s.prepend(u'-');
    return s;
}

// ---- where values come from ---------------------------------------------

SlipSources programSources() {
    SlipSources s;
    // Each function reads the program's setting afresh every time it is called.
    s.library = [] { return varGetSysPara(1).toString(); };
    s.serverDate = [] { return varGetSysInfo(1).toString(); };
    s.configFolder = [] { return varGetSysInfo(14).toString(); };
    return s;
}

// One record, row k+1 of the array; kind is kept only for the error messages. Each reader throws
// SlipError rather than returning a default, so a single bad record stops the whole batch.
struct Record {
    const ReportArray& a;
    int k;
    SlipKind kind;

    QString col(int c) const {
        const int have = a.lastCol(k + 1);
        // A column past the row's last one is an error, not an empty value. The count shown in the
        // message is clamped at 0.
        if (c > have)
            throw SlipError{QStringLiteral("第 %1 条记录只有 %2 列，%3需要第 %4 列，单据无法生成。")
                                .arg(k + 1)
                                .arg(std::max(0, have))
                                .arg(slipKindName(kind))
                                .arg(c)};
        return a.cell(k + 1, c);
    }
    [[noreturn]] void notNumber(int c) const {
        throw SlipError{QStringLiteral("第 %1 条记录第 %2 列“%3”不是数字，%4无法生成。")
                            .arg(k + 1)
                            .arg(c)
                            .arg(a.cell(k + 1, c), slipKindName(kind))};
    }
    Decimal number(int c) const {
        Decimal d;
        if (!parseDecimal(col(c), &d)) notNumber(c);
        return d;
    }
    // Payment: column 5 minus column 6, "0.00".
    QString amount() const {
        // Both columns are checked first so that a non-number is reported with its own column;
        // after that, strDecimalDifference's result flag is not needed. For example, "10.5" and
        // "2.255" give "8.25".
        number(5);
        number(6);
        QString out;
        strDecimalDifference(col(5), col(6), &out);
        return out;
    }
    // Loss: the absolute value of column 18.
    QString total() const {
        // The parsed sign is ignored, so "-12.50" gives "12.5".
        const Decimal d = number(18);
        return plain(false, d.whole, d.frac);
    }
    QString mode() const {
        const QString m = col(14);
        if (m == u"1") return QStringLiteral("赔书");
        if (m == u"2") return QStringLiteral("赔钱");
        if (m == u"3") return QStringLiteral("赔退");
        // Any other code gives "". The loss slip then leaves out its mode entirely.
        return QString();
    }
    QString detail() const {
        return col(19) + QStringLiteral(" + ") + col(16) + QStringLiteral(" + ") + col(17) +
               QStringLiteral(" + ") + col(20);
    }
};

// ---- templates ----------------------------------------------------------

using Value = std::function<QString(const Record&)>;

// A template placeholder: "[label]" in the file is replaced by the value alone when bare,
// otherwise by "label：value".
struct Holder {
    const char16_t* label;
    bool bare; // the value alone, without "label："
    Value value;
};

// The column is read only when the value is asked for, so a record that is too short throws at
// that moment.
Value C(int c) {
    return [c](const Record& r) { return r.col(c); };
}
Value library() {
    return [](const Record&) { return slipSources().library(); };
}
// The server's date, read once for a whole batch while one is built.
const QString* batchDate = nullptr;

// While subBuildSlips runs, the date it read once is used, so every slip in a batch carries the
// same date; otherwise each call asks the sources.
QString serverDate() {
    return batchDate ? *batchDate : slipSources().serverDate();
}

Value today() {
    return [](const Record&) { return serverDate(); };
}

// The placeholders of each kind and the columns they read. OverAsb and RetAsb share one list, and
// Recp takes the list after the switch.
QList<Holder> holders(SlipKind kind) {
    switch (kind) {
    case SlipKind::ForceAsb:
        return {{u"单位", false, C(9)},       {u"姓名", false, C(1)},       {u"证件号", false, C(11)},
                {u"题名", false, C(4)},       {u"责任者", false, C(5)},     {u"索书号", false, C(2)},
                {u"条码号", false, C(3)},     {u"原还书日期", false, C(6)}, {u"要求还书日期", false, C(7)},
                {u"图书馆", true, library()}, {u"催还日期", true, today()}, {u"馆藏地", true, C(8)}};
    case SlipKind::OverAsb:
    case SlipKind::RetAsb:
        return {{u"单位", false, C(8)},       {u"姓名", false, C(1)},       {u"证件号", false, C(10)},
                {u"题名", false, C(4)},       {u"责任者", false, C(5)},     {u"索书号", false, C(2)},
                {u"条码号", false, C(3)},     {u"应还书日期", false, C(6)}, {u"图书馆", true, library()},
                {u"催还日期", true, today()}, {u"馆藏地", true, C(7)}};
    case SlipKind::ExceedFine:
        return {{u"姓名", false, C(12)},    {u"证件号", false, C(13)},    {u"题名", false, C(3)},
                {u"财产号", false, C(1)},   {u"借书日期", false, C(4)},   {u"还书日期", false, C(5)},
                {u"应还日期", false, C(9)}, {u"应罚款额", false, C(7)},   {u"实罚款额", false, C(11)},
                {u"票据号", false, C(14)},  {u"明细", false, C(10)},      {u"图书馆", true, library()},
                {u"经手人", true, C(15)},   {u"单据日期", true, today()}, {u"馆藏地", false, C(8)}};
    case SlipKind::Lend:
        return {{u"单位", false, C(1)},      {u"姓名", false, C(2)},       {u"证件号", false, C(3)},
                {u"索书号", false, C(4)},    {u"条码号", false, C(5)},     {u"题名", false, C(6)},
                {u"责任者", false, C(7)},    {u"借阅日期", false, C(8)},   {u"应还日期", false, C(9)},
                {u"附件", false, C(10)},     {u"图书馆", true, library()}, {u"经手人", true, C(11)},
                {u"单据日期", true, today()}};
    case SlipKind::Ret:
        return {{u"单位", false, C(1)},
                {u"姓名", false, C(2)},
                {u"证件号", false, C(3)},
                {u"索书号", false, C(4)},
                {u"条码号", false, C(5)},
                {u"题名", false, C(6)},
                {u"责任者", false, C(7)},
                {u"借阅日期", false, C(8)},
                {u"应还日期", false, C(9)},
                {u"还书日期", false, C(10)},
                {u"超期天数", false, [](const Record& r) { return strLeadingNumber(r.col(11)); }},
                {u"附件", false, C(12)},
                {u"图书馆", true, library()},
                {u"经手人", true, C(13)},
                {u"单据日期", true, today()}};
    case SlipKind::Money:
        return {{u"缴费项目", false, C(10)},  {u"单位", false, C(3)},
                {u"姓名", false, C(2)},       {u"证件号", false, C(1)},
                {u"缴费方式", false, C(4)},   {u"金额", false, [](const Record& r) { return r.amount(); }},
                {u"缴费时间", false, C(7)},   {u"票据号", false, C(8)},
                {u"图书馆", true, library()}, {u"经手人", true, C(9)},
                {u"单据日期", true, today()}};
    case SlipKind::Recp:
        break;
    }
    // This placeholder is bare and adds its own "方式：" only for a known mode, so an unknown mode
    // leaves nothing where [方式] stood.
    return {{u"方式", true,
             [](const Record& r) {
                 const QString m = r.mode();
                 return m.isEmpty() ? m : QStringLiteral("方式：") + m;
             }},
            {u"姓名", false, C(9)},
            {u"证件号", false, C(10)},
            {u"题名", false, C(1)},
            {u"责任者", false, C(2)},
            {u"索书号", false, C(6)},
            {u"出版社", false, C(3)},
            {u"出版年", false, C(4)},
            {u"馆藏地", false, C(5)},
            {u"财产号", false, C(7)},
            {u"条码号", false, C(8)},
            {u"总额", false, [](const Record& r) { return r.total(); }},
            {u"明细", true,
             [](const Record& r) {
                 return QStringLiteral("明细：赔偿额") + r.col(19) + QStringLiteral(" + 技术费") + r.col(16) +
                        QStringLiteral(" + 人工费") + r.col(17) + QStringLiteral(" + 超期额") + r.col(20);
             }},
            {u"票据号", false, C(15)},
            {u"备注", false, C(13)},
            {u"图书馆", true, library()},
            {u"经手人", true, C(11)},
            {u"单据日期", true, today()}};
}

// A missing template, or a folder in its place, gives "" so that the caller falls back to the
// built-in layout. A template that exists but cannot be read is an error.
QString fromTemplate(SlipKind kind, const ReportArray& records, int k) {
    const QString path = slipSources().configFolder() + QStringLiteral("LT/") + slipTemplateFile(kind);
    const text::EntryKind standing = text::entryKind(path);
    if (standing == text::EntryKind::None || standing == text::EntryKind::Folder) return QString();
    QString text;
    if (!text::readAnsiFile(path, &text))
        throw SlipError{QStringLiteral("第 %1 条记录：单据模板文件“%2”无法读取，%3无法生成。")
                            .arg(k + 1)
                            .arg(QFileInfo(path).fileName(), slipKindName(kind))};
    const Record r{records, k, kind};
    // Every placeholder's value is computed whether or not the template contains it. A record too
    // short for any column of its kind therefore fails even under a template that never shows that
    // column. replace fills every occurrence of a placeholder.
    for (const Holder& h : holders(kind)) {
        const QString label = QString::fromUtf16(h.label);
        const QString value = h.value(r);
        text.replace(u'[' + label + u']', h.bare ? value : label + kColon + value);
    }
    return text;
}

// ---- built-in layouts ---------------------------------------------------

struct Line {
    const char16_t* label;
    Value value; // none: fixed text
    bool gap;    // an empty line after it
};

// A built-in slip: the heading, the number of line ends after it (2 leaves one blank line), the
// lines, and the column printed in the closing block between the library and the date. That column
// is the one the templates call 经手人, or 馆藏地 for the notices.
struct Layout {
    const char16_t* heading;
    int breaks;
    QList<Line> lines;
    int closing;
};

// An empty function; a line holding it prints its label alone, as fixed text.
const Value kNone;

Layout layout(SlipKind kind) {
    const Line unit9{u"【单    位】：", C(9), false};
    switch (kind) {
    case SlipKind::ForceAsb:
        return {u"催还通知单",
                2,
                {unit9,
                 {u"【姓    名】：", C(1), false},
                 {u"【证 件 号】：", C(11), true},
                 {u"您所借阅的书刊：", kNone, true},
                 {u"【索 书 号】：", C(2), false},
                 {u"【条 码 号】：", C(3), false},
                 {u"【题    名】：", C(4), false},
                 {u"【责 任 者】：", C(5), false},
                 {u"【原还书日期】：", C(6), false},
                 {u"【要求还书日期】：", C(7), true},
                 {u"请在指定还书日期前将图书归还本馆！", kNone, true}},
                8};
    case SlipKind::OverAsb:
    case SlipKind::RetAsb:
        return {kind == SlipKind::OverAsb ? u"催还通知单" : u"到期提醒通知单",
                3,
                {{u"【单    位】：", C(8), false},
                 {u"【姓    名】：", C(1), false},
                 {u"【证 件 号】：", C(10), true},
                 {u"您所借阅的书刊：", kNone, true},
                 {u"【索 书 号】：", C(2), false},
                 {u"【条 码 号】：", C(3), false},
                 {u"【题    名】：", C(4), false},
                 {u"【责 任 者】：", C(5), false},
                 {u"【应还书日期】：", C(6), true},
                 {u"请尽快将图书归还本馆！", kNone, true}},
                7};
    case SlipKind::ExceedFine:
        return {u"超期罚款",
                3,
                {{u"【题    名】：", C(3), false},
                 {u"【财 产 号】：", C(1), false},
                 {u"【馆 藏 地】：", C(8), false},
                 {u"【借书日期】：", C(4), false},
                 {u"【应还日期】：", C(9), false},
                 {u"【还书日期】：", C(5), true},
                 {u"【姓    名】：", C(12), false},
                 {u"【证 件 号】：", C(13), false},
                 {u"【应罚款额】：", C(7), false},
                 {u"【实罚款额】：", C(11), false},
                 {u"【票 据 号】：", C(14), false},
                 {u"【明    细】：", C(10), true}},
                15};
    case SlipKind::Lend:
    case SlipKind::Ret: {
        const bool lend = kind == SlipKind::Lend;
        Layout l{lend ? u"读者借阅单" : u"读者还书单",
                 2,
                 {{u"【单    位】：", C(1), false},
                  {u"【姓    名】：", C(2), false},
                  {u"【证 件 号】：", C(3), true},
                  {lend ? u"您所借阅的书刊：" : u"您所归还的书刊：", kNone, true},
                  {u"【索 书 号】：", C(4), false},
                  {u"【条 码 号】：", C(5), false},
                  {u"【题    名】：", C(6), false},
                  {u"【责 任 者】：", C(7), false},
                  {u"【借阅日期】：", C(8), false},
                  {u"【应还日期】：", C(9), false}},
                 lend ? 11 : 13};
        // Return slips add the return date and the days overdue before the attachment. Their
        // attachment therefore moves from column 10 to column 12, and their closing column from 11
        // to 13.
        if (lend) {
            l.lines.append({u"【附    件】：", C(10), true});
        } else {
            l.lines.append({u"【还书日期】：", C(10), false});
            l.lines.append(
                {u"【超期天数】：", [](const Record& r) { return strLeadingNumber(r.col(11)); }, false});
            l.lines.append({u"【附    件】：", C(12), true});
        }
        return l;
    }
    case SlipKind::Money:
        return {u"读者缴费单",
                2,
                {{u"【单    位】：", C(3), false},
                 {u"【姓    名】：", C(2), false},
                 {u"【证 件 号】：", C(1), true},
                 {u"【缴费项目】：", C(10), false},
                 {u"【金    额】：", [](const Record& r) { return r.amount(); }, false},
                 {u"【缴费时间】：", C(7), false},
                 {u"【缴费方式】：", C(4), false},
                 {u"【票 据 号】：", C(8), true}},
                9};
    case SlipKind::Recp:
        break;
    }
    return {u"遗失赔偿单",
            3,
            {{u"【题    名】：", C(1), false},
             {u"【责 任 者】：", C(2), false},
             {u"【出 版 社】：", C(3), false},
             {u"【出 版 年】：", C(4), false},
             {u"【馆 藏 地】：", C(5), false},
             {u"【索 书 号】：", C(6), false},
             {u"【财 产 号】：", C(7), false},
             {u"【条 码 号】：", C(8), true},
             {u"【姓    名】：", C(9), false},
             {u"【证 件 号】：", C(10), false},
             {u"【总    额】：", [](const Record& r) { return r.total(); }, false},
             {u"【赔偿额 + 技术费 + 人工费 + 超期额】：", [](const Record& r) { return r.detail(); }, false},
             {u"【票 据 号】：", C(15), false},
             {u"【备    注】：", C(13), true}},
            11};
}

} // namespace

// Four words share ForceAsb. Any word not listed, including an empty one, gives Recp.
SlipKind slipKind(const QString& w) {
    if (w == u"RedrAsback" || w == u"BookAsback" || w == u"PregAsback" || w == u"StopAsback")
        return SlipKind::ForceAsb;
    if (w == u"OverAsback") return SlipKind::OverAsb;
    if (w == u"RetAsback") return SlipKind::RetAsb;
    if (w == u"ExceedFine") return SlipKind::ExceedFine;
    if (w == u"Lend") return SlipKind::Lend;
    if (w == u"Ret") return SlipKind::Ret;
    if (w == u"money") return SlipKind::Money;
    return SlipKind::Recp;
}

QString slipTemplateFile(SlipKind kind) {
    // The table is indexed by the kind's number, so its entries must follow the order of
    // SlipKind's values; the same holds for the names table below.
    static const char* const files[] = {"LT_ForceAsb.ini",   "LT_ExceedAsb.ini", "LT_RetAsb.ini",
                                        "LT_ExceedFine.ini", "LT_PrtLend.ini",   "LT_PrtRet.ini",
                                        "LT_PrtMoney.ini",   "LT_PrtRecp.ini"};
    return QString::fromLatin1(files[int(kind)]);
}

QString slipKindName(SlipKind kind) {
    static const char16_t* const names[] = {u"催还通知单", u"催还通知单", u"到期提醒通知单", u"超期罚款单",
                                            u"借阅单",     u"还书单",     u"缴费单",         u"遗失赔偿单"};
    return QString::fromUtf16(names[int(kind)]);
}

SlipSources& slipSources() {
    // Built from the program's settings on first use. Callers may replace its functions, and
    // resetSlipSources puts the program's ones back.
    static SlipSources s = programSources();
    return s;
}

void resetSlipSources() {
    slipSources() = programSources();
}

QString strForceAsbSlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::ForceAsb, records, k);
}
QString strRetAsbSlip(const ReportArray& records, int k) {
    // The kind word is the last cell of row 1. Any word other than OverAsback gives the RetAsb
    // slip.
    const QString word = records.cell(1, std::max(0, records.lastCol(1)));
    return fromTemplate(word == u"OverAsback" ? SlipKind::OverAsb : SlipKind::RetAsb, records, k);
}
QString strExceedFineSlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::ExceedFine, records, k);
}
QString strLendSlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::Lend, records, k);
}
QString strRetSlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::Ret, records, k);
}
QString strMoneySlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::Money, records, k);
}
QString strRecpSlip(const ReportArray& records, int k) {
    return fromTemplate(SlipKind::Recp, records, k);
}

QString strBuiltInSlip(SlipKind kind, const ReportArray& records, int k) {
    const Record r{records, k, kind};
    const Layout l = layout(kind);
    // The slip opens with a line end, then the heading indented 20 spaces, then `breaks` line
    // ends.
    QString s = kCrLf + QString(20, u' ') + QString::fromUtf16(l.heading) + kCrLf.repeated(l.breaks);
    const QString indent(8, u' ');
    // Only the loss slip has a mode line. It is printed, followed by a blank line, only for a
    // known mode.
    if (kind == SlipKind::Recp) {
        const QString mode = r.mode();
        if (!mode.isEmpty()) s += indent + QStringLiteral("【方    式】：") + mode + kCrLf + kCrLf;
    }
    for (const Line& line : l.lines) {
        s += indent + QString::fromUtf16(line.label) + (line.value ? line.value(r) : QString()) + kCrLf;
        if (line.gap) s += kCrLf;
    }
    // The closing block is indented 26 spaces: the library, the record's closing column and the
    // date, then a blank line. Reading the closing column can throw like any other column read.
    const QString close(26, u' ');
    s += close + slipSources().library() + kCrLf;
    s += close + r.col(l.closing) + kCrLf;
    s += close + serverDate() + kCrLf + kCrLf;
    return s;
}

QString strSlipText(const ReportArray& records, const QString& kindWord, int k) {
    const SlipKind kind = slipKind(kindWord);
    QString text;
    switch (kind) {
    case SlipKind::ForceAsb:
        text = strForceAsbSlip(records, k);
        break;
    case SlipKind::OverAsb:
    case SlipKind::RetAsb:
        text = fromTemplate(kind, records, k);
        break;
    case SlipKind::ExceedFine:
        text = strExceedFineSlip(records, k);
        break;
    case SlipKind::Lend:
        text = strLendSlip(records, k);
        break;
    case SlipKind::Ret:
        text = strRetSlip(records, k);
        break;
    case SlipKind::Money:
        text = strMoneySlip(records, k);
        break;
    case SlipKind::Recp:
        text = strRecpSlip(records, k);
        break;
    }
    // A template that yields an empty text, such as an empty file, also falls back to the built-in
    // layout.
    return text.isEmpty() ? strBuiltInSlip(kind, records, k) : text;
}

bool subBuildSlips(const ReportArray& records, int cols, ReportArray* grid, int* rows, QString* error) {
    cols = cols == 1 ? 1 : 2; // one slip a row, or two for any other count
    // Every row from 1 to lastRow is one record, and an array without rows counts as none.
    const int n = std::max(0, records.lastRow());
    ReportArray out;
    // The grid keeps n rows even with two slips per row; rows tells how many are filled. With 5
    // records in two columns, rows is 3 and record 4 goes to row 3, column 1.
    out.resize(n, cols);
    *rows = cols == 1 ? n : (n + 1) / 2;
    if (n < 1) {
        *grid = out; // no records: nothing to print, and nothing wrong
        return true;
    }
    const QString word = records.cell(1, std::max(0, records.lastCol(1)));
    const QString date = slipSources().serverDate();
    // The date is read once before the first slip and shared through batchDate. The guard clears
    // the pointer on every exit, including a thrown SlipError, so it never outlives `date`.
    batchDate = &date;
    const auto done = qScopeGuard([] { batchDate = nullptr; });
    try {
        for (int k = 0; k < n; ++k) {
            const QString slip = strSlipText(records, word, k);
            if (cols == 1)
                out.setCell(k + 1, 1, slip);
            else
                out.setCell(k / 2 + 1, 1 + k % 2, slip);
        }
    } catch (const SlipError& e) {
        // One failing record discards every slip made so far: the grid is emptied, rows is set to
        // 0, and error receives the message when a pointer is given.
        if (error) *error = e.message;
        out.resize(0, cols);
        *grid = out;
        *rows = 0;
        return false;
    }
    *grid = out;
    return true;
}

bool strDecimalDifference(const QString& a, const QString& b, QString* out) {
    Decimal x, y;
    if (!parseDecimal(a, &x) || !parseDecimal(b, &y)) return false;
    // The difference is taken at the longer fraction length, at least 2 digits, then rounded to 2
    // digits with halves going away from zero. "1.005" minus "0" at scale 3 is 1005, and adding 5
    // then dividing by 10 gives 101, which prints as "1.01". "0" minus "0.004" rounds to 0 and
    // prints "0.00" without a sign.
    const int scale = int(std::max({x.frac.size(), y.frac.size(), qsizetype(2)}));
    __int128 v = scaled(x, scale) - scaled(y, scale);
    const bool negative = v < 0;
    if (negative) v = -v;
    __int128 div = 1;
    for (int i = 2; i < scale; ++i)
        div *= 10;
    v = (v + div / 2) / div; // half away from zero
    // v now counts hundredths, so 825 prints as "8.25". A remainder under 10 is padded: 805 prints
    // "8.05".
    QString frac = digits(v % 100);
    if (frac.size() < 2) frac.prepend(u'0');
    *out = (negative && v != 0 ? QStringLiteral("-") : QString()) + digits(v / 100) + u'.' + frac;
    return true;
}

bool strDecimalAbs(const QString& a, QString* out) {
    Decimal d;
    if (!parseDecimal(a, &d)) return false;
    *out = plain(false, d.whole, d.frac);
    return true;
}

// Reads the number a text begins with. Leading blanks and a sign are skipped, spaces and tabs
// between digits are ignored, and reading stops at the first other character or a second point.
// "12 天" gives "12", "1 2.50x" gives "12.5", and a text with no digits gives "0".
QString strLeadingNumber(const QString& text) {
    int i = 0;
    const auto blanks = [&] {
        while (i < text.size() &&
               (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
            ++i;
    };
    blanks();
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    QString whole, frac;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            (point ? frac : whole).append(c);
        else if (c == u'.' && !point)
            point = true;
        else if (c != u' ' && c != u'\t')
            break;
    }
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    return plain(negative, whole, frac);
}

} // namespace report
