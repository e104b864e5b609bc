#include "platform/text/BoundedXml.h"

#include "platform/text/RegularFile.h"

#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <vector>

namespace text {

namespace {

// The encoding named by the XML declaration at the start of `bytes`; "" when
// there is none (then UTF-8 holds).
QByteArray declaredEncoding(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml")) return {};
    const qsizetype end = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 1024)).indexOf("?>");
    if (end < 0) return {};
    const QByteArray decl = bytes.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0) return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || decl[at] != '=') return {};
    ++at;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n'))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    const qsizetype close = decl.indexOf(decl[at], at + 1);
    return close < 0 ? QByteArray() : decl.mid(at + 1, close - at - 1);
}

// The document's text as a parser reads it; false with *why when its
// encoding is unknown.
bool decodeXml(const QByteArray& bytes, QString* text, QString* why) {
    if (const auto marked = QStringConverter::encodingForData(bytes, u'<')) {
        *text = QStringDecoder(*marked).decode(bytes);
        return true;
    }
    const QByteArray name = declaredEncoding(bytes);
    QStringDecoder decoder(name.isEmpty() ? QByteArray("UTF-8") : name);
    if (!decoder.isValid()) {
        *why = QStringLiteral("不能识别的编码 %1").arg(QString::fromLatin1(name));
        return false;
    }
    *text = decoder.decode(bytes);
    return true;
}

bool isXmlBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// HTML elements that never hold others (or that the next one of their kind
// closes): they add no level.
bool addsNoLevel(QStringView name) {
    static const char* const kNames[] = {"area", "base", "br",    "col",    "embed", "hr",    "img", "input",
                                         "link", "meta", "param", "source", "track", "wbr",   "p",   "li",
                                         "dt",   "dd",   "tr",    "td",     "th",    "option"};
    for (const char* n : kNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Whether the page element `name` starts a table (or, as a table's part
// outside one, a table of its own).
bool startsTable(QStringView name) {
    for (const char* n : {"table", "thead", "tbody", "tfoot"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Why a page holds more than the bounds' start tags or style rules (naming
// the line), or "". Every "<" not followed by "/" counts as a start tag and
// every "{" as a rule, wherever they stand: the page's parser takes forms as
// start tags that are no tags to the structure check ("< div>", "<1>",
// "<?x>"), and ends a declaration at its first ">".
QString tooMuchWork(const QString& s, const PageBounds& bounds) {
    int tags = 0, rules = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        QString what;
        if (s.at(i) == u'<' && (i + 1 == s.size() || s.at(i + 1) != u'/') && ++tags > bounds.maxTags)
            what = QStringLiteral("标签超过 %1 个").arg(bounds.maxTags);
        else if (s.at(i) == u'{' && ++rules > bounds.maxRules)
            what = QStringLiteral("样式规则超过 %1 条").arg(bounds.maxRules);
        if (!what.isEmpty())
            return QStringLiteral("第 %1 行%2").arg(QStringView(s).first(i).count(u'\n') + 1).arg(what);
    }
    return {};
}

// One pass over the markup of a document's text (an XML document, or with
// `html` an HTML page: a document type declaration is passed over, elements
// that add no level are not counted, and tables open at once are bounded by
// `maxTables`).
class BoundsCheck {
public:
    BoundsCheck(const QString& text, const XmlBounds& bounds, bool html = false, int maxTables = INT_MAX)
        : s_(text), bounds_(bounds), html_(html), maxTables_(maxTables) {}

    QString run() {
        qsizetype i = 0;
        while (why_.isEmpty()) {
            i = s_.indexOf(u'<', i);
            if (i < 0) break;
            i = markup(i);
            if (i < 0) break; // cut short: the parser says so
        }
        return why_;
    }

private:
    // Past the construct that starts with "<" at `at`; -1 at the end of the text.
    qsizetype markup(qsizetype at) {
        if (starts(at, u"<!--")) return past(at + 4, u"-->");
        if (starts(at, u"<![CDATA[")) return past(at + 9, u"]]>");
        if (starts(at, u"<?")) return past(at + 2, u"?>");
        if (starts(at, u"<!")) return html_ ? past(at + 2, u">") : refuse(at, QStringLiteral("含有文档类型声明"));
        if (starts(at, u"</")) {
            if (html_) {
                closePageElement(nameAt(at + 2));
            } else if (!open_.empty()) {
                closeLast();
            }
            return past(at + 2, u">");
        }
        // In a page, a "<" that opens no tag is text.
        if (html_ && nameAt(at + 1).isEmpty()) return at + 1;
        return startTag(at);
    }

    // The tag name that starts at `at` ("" when none does).
    QStringView nameAt(qsizetype at) const {
        qsizetype end = at;
        while (end < s_.size() && (s_.at(end).isLetterOrNumber() || s_.at(end) == u':' || s_.at(end) == u'-'))
            ++end;
        return end > at && s_.at(at).isLetter() ? QStringView(s_).sliced(at, end - at) : QStringView();
    }

    // The XML tag name that starts at `at`: up to a blank, "/" or ">".
    QStringView tagName(qsizetype at) const {
        qsizetype end = at;
        while (end < s_.size() && !isXmlBlank(s_.at(end)) && s_.at(end) != u'/' && s_.at(end) != u'>' &&
               s_.at(end) != u'<')
            ++end;
        return QStringView(s_).sliced(at, end - at);
    }

    // Why one more element goes beyond the counts ("" when it does not).
    QString countElement(qsizetype at) {
        if (++elements_ > bounds_.maxElements) return QStringLiteral("元素超过 %1 个").arg(bounds_.maxElements);
        if (bounds_.countedElement.isEmpty()) return {};
        QStringView name = tagName(at + 1);
        name = name.sliced(name.lastIndexOf(u':') + 1);
        if (name.compare(bounds_.countedElement, Qt::CaseInsensitive) == 0 && ++counted_ > bounds_.maxCounted)
            return QStringLiteral("名为 %1 的元素超过 %2 个").arg(bounds_.countedElement).arg(bounds_.maxCounted);
        return {};
    }

    qsizetype startTag(qsizetype at) {
        if (!html_) {
            const QString beyond = countElement(at);
            if (!beyond.isEmpty()) return refuse(at, beyond);
        }
        int attributes = 0, declared = 0;
        qsizetype name = -1; // where the name being read starts
        QChar quote;
        qsizetype k = at + 1;
        for (; k < s_.size(); ++k) {
            const QChar c = s_.at(k);
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>' || c == u'<') {
                break;
            } else if (c == u'=') {
                if (++attributes > bounds_.maxAttributes)
                    return refuse(at, QStringLiteral("一个元素的属性超过 %1 个").arg(bounds_.maxAttributes));
                if (name >= 0 && starts(name, u"xmlns")) ++declared;
                name = -1;
            } else if (isXmlBlank(c) || c == u'/') {
                name = -1;
            } else if (name < 0) {
                name = k;
            }
        }
        if (k >= s_.size()) return -1;
        if (namespaces_ + declared > bounds_.maxNamespaces)
            return refuse(at, QStringLiteral("声明的命名空间超过 %1 个").arg(bounds_.maxNamespaces));
        if (s_.at(k - 1) != u'/' && !(html_ && addsNoLevel(nameAt(at + 1)))) {
            open_.push_back(declared);
            namespaces_ += declared;
            if (html_) {
                const QStringView tag = nameAt(at + 1);
                // A table's part inside the table adds no table.
                const bool table =
                    startsTable(tag) && !(tag.compare(u"table", Qt::CaseInsensitive) != 0 &&
                                          !names_.empty() && names_.back() == QLatin1String("table"));
                names_.push_back(tag.toString().toLower());
                ++openNamed_[names_.back()];
                tables_.push_back(table);
                if ((openTables_ += table) > maxTables_)
                    return refuse(at, QStringLiteral("表格嵌套超过 %1 层").arg(maxTables_));
            }
            if (int(open_.size()) > bounds_.maxDepth)
                return refuse(at, QStringLiteral("元素嵌套超过 %1 层").arg(bounds_.maxDepth));
        }
        return s_.at(k) == u'>' ? k + 1 : k;
    }

    void closeLast() {
        namespaces_ -= open_.back();
        open_.pop_back();
        if (html_) {
            --openNamed_[names_.back()];
            names_.pop_back();
            openTables_ -= tables_.back();
            tables_.pop_back();
        }
    }

    // A page's end tag closes the last open element of its name and all
    // opened after it; one that ends no open element is passed over, as the
    // page's parser passes it over (so it cannot hide a level the parser
    // keeps).
    void closePageElement(QStringView name) {
        if (addsNoLevel(name)) return;
        const QString key = name.toString().toLower();
        if (openNamed_.value(key) <= 0) return;
        while (names_.back() != key)
            closeLast();
        closeLast();
    }

    bool starts(qsizetype at, QStringView with) const { return QStringView(s_).sliced(at).startsWith(with); }
    qsizetype past(qsizetype from, QStringView end) const {
        const qsizetype found = s_.indexOf(end, from);
        return found < 0 ? -1 : found + end.size();
    }
    qsizetype refuse(qsizetype at, const QString& what) {
        const qsizetype line = QStringView(s_).first(at).count(u'\n') + 1;
        why_ = QStringLiteral("第 %1 行%2").arg(line).arg(what);
        return -1;
    }

    const QString& s_;
    const XmlBounds& bounds_;
    const bool html_;
    const int maxTables_;
    std::vector<int> open_; // the namespaces each open element declares
    int namespaces_ = 0;
    int elements_ = 0;
    int counted_ = 0;
    // In a page: the names of the open elements (lower case), and how many
    // of each name are open.
    std::vector<QString> names_;
    QHash<QString, int> openNamed_;
    std::vector<bool> tables_; // whether each open element starts a table
    int openTables_ = 0;
    QString why_;
};

} // namespace

QString strXmlBeyondBounds(const QByteArray& bytes, const XmlBounds& bounds) {
    if (bytes.size() > bounds.maxBytes) return QStringLiteral("超过 %1 字节").arg(bounds.maxBytes);
    QString text, why;
    if (!decodeXml(bytes, &text, &why)) return why;
    return BoundsCheck(text, bounds).run();
}

QString strHtmlBeyondBounds(const QByteArray& bytes, const PageBounds& page) {
    XmlBounds bounds;
    bounds.maxDepth = page.maxDepth;
    bounds.maxAttributes = bounds.maxNamespaces = INT_MAX;
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    const QString why = tooMuchWork(text, page);
    return why.isEmpty() ? BoundsCheck(text, bounds, true, page.maxTables).run() : why;
}

bool blnReadBoundedXml(const QString& path, const XmlBounds& bounds, QByteArray* bytes, QString* why) {
    const FileFault fault = readRegularFile(path, bounds.maxBytes, bytes);
    if (!fault.ok()) {
        if (why) *why = fault.text();
        return false;
    }
    const QString said = strXmlBeyondBounds(*bytes, bounds);
    if (!said.isEmpty()) {
        bytes->clear();
        if (why) *why = said;
        return false;
    }
    return true;
}

} // namespace text
