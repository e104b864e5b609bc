/*
 * Reads add-in and theme descriptions within the limits of descriptionBounds: byte size, element
 * count and a cap on Control elements. Bytes are checked against those limits before QDom parses
 * them. Element and attribute lookups compare local names case-insensitively, so namespace
 * prefixes and letter case do not matter. blnLoadXml reads a file directly, while
 * blnLoadTrustedXml first takes what a TrustedReadAhead already read for the path.
 */
#include "extend/basXml.h"

#include "common/FileTrust.h"
#include "common/TrustedReadAhead.h"
#include "platform/text/BoundedXml.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

namespace extend {

bool blnParseDescription(const QByteArray& bytes, QDomDocument* doc, QString* why) {
    const QString beyond = text::strXmlBeyondBounds(bytes, descriptionBounds());
    if (!beyond.isEmpty()) {
        if (why) *why = beyond;
        return false;
    }
    // Parsing uses namespace processing, and a document with no root element counts as a failure.
    // A parse failure leaves *why unset.
    return doc->setContent(bytes, true) && !doc->documentElement().isNull();
}

bool blnSameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString strLocalName(const QDomNode& n) {
    // A node built without namespace processing has no local name, so its full name is used
    // instead.
    return n.localName().isEmpty() ? n.nodeName() : n.localName();
}

QList<QDomElement> childElements(const QDomElement& parent, const char* name) {
    QList<QDomElement> out;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && blnSameText(strLocalName(n), QLatin1String(name))) out << n.toElement();
    return out;
}

QString strAttribute(const QDomElement& e, const char* name) {
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i)
        if (blnSameText(strLocalName(attrs.item(i)), QLatin1String(name))) return attrs.item(i).nodeValue();
    return {};
}

text::XmlBounds descriptionBounds() {
    text::XmlBounds b;
    b.maxElements = kMaxDescriptionElements;
    b.countedElement = QLatin1String("Control");
    b.maxCounted = kMaxThemeControls;
    return b;
}

bool blnLoadXml(const QString& file, QDomDocument* doc, QString* why) {
    QByteArray bytes;
    const text::FileFault fault = text::readRegularFile(QString(file).replace(u'\\', u'/'),
                                                        descriptionBounds().maxBytes, &bytes);
    if (!fault.ok()) {
        if (why) *why = fault.text();
        return false;
    }
    return blnParseDescription(bytes, doc, why);
}

bool blnLoadTrustedXml(const QString& file, QDomDocument* doc, QString* why) {
    // Judged and read ahead (TrustedReadAhead), or here.
    const QString path = QString(file).replace(u'\\', u'/');
    const qint64 limit = descriptionBounds().maxBytes;
    TrustedFile description;
    QByteArray bytes;
    text::FileFault fault;
    const bool ahead = TrustedReadAhead::take(path, limit, &description, &bytes, &fault);
    // When nothing was read ahead for this path and limit, the file is opened and judged here
    // instead.
    if (!ahead) description = openTrusted(path);
    if (!description.ok()) {
        if (why) *why = description.why();
        return false;
    }
    // A successful take has already filled fault and bytes, so the file is read here only when it
    // was not read ahead.
    if (!ahead) fault = description.read(limit, &bytes);
    if (!fault.ok()) {
        if (why) *why = QStringLiteral("%1 %2").arg(description.path(), fault.text());
        return false;
    }
    return blnParseDescription(bytes, doc, why);
}

} // namespace extend
