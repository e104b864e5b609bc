#pragma once
// XML from outside the program (channel replies, stored news items, the
// descriptions of add-ins and themes, update notes, help contents), checked
// in one pass over its text before a parser or a document object is given
// it.
//
// What a parser costs does not only follow a document's bytes: a document
// object with namespace processing grows faster than the square of the
// nesting depth, a parser compares each attribute of an element with the
// ones before it and looks a prefix up through every declaration in scope,
// and a document type declaration may give every element of a name
// thousands of attributes. So a document is taken only within bounds of its
// size, its nesting depth, the attributes of one element and the namespace
// declarations in scope; a document type declaration (which none of these
// files has) is refused. The check runs in time linear in the bytes and
// needs no stack of its own; it says nothing about whether the document is
// well-formed, which is still the parser's to say.

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <climits>

namespace text {

struct XmlBounds {
    qint64 maxBytes = 4 * 1024 * 1024;
    int maxDepth = 32;      // elements open at once
    int maxAttributes = 64; // on one element
    int maxNamespaces = 64; // declared on the elements open at once
    // Elements in the whole document, and those of one local name (any
    // case; none when empty): what a document object and the program's walk
    // over it cost grows with them.
    int maxElements = INT_MAX;
    QLatin1String countedElement{};
    int maxCounted = INT_MAX;
};

// Why `bytes` goes beyond `bounds`, in words for the user (naming the line
// where it does); "" when it stays within them. The text is read in the
// encoding a parser would take (a byte-order mark, the XML declaration's
// encoding, else UTF-8).
QString strXmlBeyondBounds(const QByteArray& bytes, const XmlBounds& bounds = {});

struct PageBounds {
    int maxDepth = 256; // elements open at once
    int maxTags = 5000; // start tags in the page
    int maxTables = 4;  // tables open at once
    int maxRules = 500; // style rules in the page and the style sheets it loads
};

// Why the HTML page `bytes` goes beyond `bounds` (in words, naming the
// line); "" when it does not. A page's parser costs more than the square of
// its nesting and, in many ways, of the number of its tags; it matches every
// element against every style rule; and laying out tables costs twice as
// much for each table they are nested in. So every "<" not followed by "/"
// counts as a start tag and every "{" as a rule, wherever they stand. For
// the nesting, elements that hold no others or that the next of their kind
// closes (br, img, p, li, td, ...) add no level; a table's head, body or
// foot starts a table of its own outside a table; an end tag closes the last
// open element of its name and every one opened after it, and one that ends
// no open element is passed over, as the page's parser does (so an end tag
// of no element cannot hide a level); the text is read as the page's
// parser reads it (a byte-order mark or the page's charset, else UTF-8).
QString strHtmlBeyondBounds(const QByteArray& bytes, const PageBounds& bounds = {});

// The bytes of the XML file at `path` within `bounds`: a regular file (a
// link is not followed, a pipe or device is never waited on) of at most
// bounds.maxBytes whose text stays within the bounds. False, with *why in
// words, otherwise.
bool blnReadBoundedXml(const QString& path, const XmlBounds& bounds, QByteArray* bytes,
                       QString* why = nullptr);

} // namespace text
