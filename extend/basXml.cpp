#include "extend/basXml.h"

#include "common/FileTrust.h"
#include "platform/text/BoundedXml.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

namespace extend {

namespace {

// The description's bytes parsed within the bounds; false with *why.
bool parse(const QByteArray& bytes, QDomDocument* doc, QString* why) {
    const QString beyond = text::strXmlBeyondBounds(bytes, descriptionBounds());
    if (!beyond.isEmpty()) {
        if (why) *why = beyond;
        return false;
    }
    return doc->setContent(bytes, true) && !doc->documentElement().isNull();
}

} // namespace

bool blnSameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString strLocalName(const QDomNode& n) {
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
    return parse(bytes, doc, why);
}

bool blnLoadTrustedXml(const QString& file, QDomDocument* doc, QString* why) {
    const TrustedFile description = openTrusted(QString(file).replace(u'\\', u'/'));
    if (!description.ok()) {
        if (why) *why = description.why();
        return false;
    }
    QByteArray bytes;
    const text::FileFault fault = description.read(descriptionBounds().maxBytes, &bytes);
    if (!fault.ok()) {
        if (why) *why = QStringLiteral("%1 %2").arg(description.path(), fault.text());
        return false;
    }
    return parse(bytes, doc, why);
}

} // namespace extend
