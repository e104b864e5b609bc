#pragma once
// Reading the description files of add-ins and themes: names compared by
// their local name (namespace processing on) without regard to case.

#include <QDomElement>
#include <QList>
#include <QString>

namespace text {
struct XmlBounds;
}

namespace extend {

// What a description may hold, well above what a real theme or add-in
// names (a theme names a few hundred controls): the program's walk over a
// description, and the windows' over a theme's entries, cost what these
// bounds allow at most.
inline constexpr int kMaxDescriptionElements = 20000;
inline constexpr int kMaxThemeControls = 1000;

bool blnSameText(const QString& a, const QString& b);
// The node's local name, or its whole name where it has none.
QString strLocalName(const QDomNode& n);
// The child elements of `parent` whose local name is `name` (any case), in order.
QList<QDomElement> childElements(const QDomElement& parent, const char* name);
// The first attribute whose local name is `name` (any case); "" when none.
QString strAttribute(const QDomElement& e, const char* name);
// The bounds of a description: those of XML from outside (text::XmlBounds:
// size, nesting, attributes), at most kMaxDescriptionElements elements and
// kMaxThemeControls "Control" elements.
text::XmlBounds descriptionBounds();
// A description's bytes parsed with namespace processing, as the two below
// parse what they read.
bool blnParseDescription(const QByteArray& bytes, class QDomDocument* doc, QString* why = nullptr);
// Loads an XML file with namespace processing: a regular file within
// descriptionBounds(), checked before the document is built. False when it
// does not read, goes beyond the bounds (then *why says how), does not parse
// or has no root element.
bool blnLoadXml(const QString& file, class QDomDocument* doc, QString* why = nullptr);
// The same for a description that steers the program at its start: judged
// as FileTrust.h says and read from the descriptor judged (or taken as a
// TrustedReadAhead judged and read it). *why also says why it was not
// trusted.
bool blnLoadTrustedXml(const QString& file, class QDomDocument* doc, QString* why = nullptr);

} // namespace extend
