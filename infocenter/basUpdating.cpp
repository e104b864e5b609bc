/*
 * Reads update descriptions from the XML files of one folder and groups the items found.
 * LoadUpdatings lists the folder's regular files in case-insensitive name order and hands each one
 * to blnReadUpdateFile. That method keeps a file only when its properties element carries the
 * expected signature and a release time, and it appends one UpdateItem per item element. The
 * signature and the overflow flag are member state the two methods share; overflow, set once
 * kMaxItems items are held, ends the whole load with false.
 */
#include "infocenter/basUpdating.h"

#include "common/basFile.h"
#include "platform/text/BoundedXml.h"
#include "platform/text/SharedFolder.h"

#include <QDomDocument>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString localName(const QDomNode& n) {
    return n.localName().isEmpty() ? n.nodeName() : n.localName();
}

// An element test by name without regard to case, so "Item" and "ITEM" both count.
bool named(const QDomNode& n, const char* name) {
    return n.isElement() && localName(n).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The value of the first attribute whose local name is `name`, else "".
QString strGetAttribute(const QDomElement& e, const char* name, Qt::CaseSensitivity cs) {
    if (e.isNull()) return {};
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomNode a = attrs.item(i);
        if (localName(a).compare(QLatin1String(name), cs) == 0) return a.nodeValue();
    }
    return {};
}

// Walks the property children in order. A differing 数字签名 stops the walk and returns what was found
// so far, so a release time after it is not read. The last 发布时间 seen before the end goes to
// releaseTime.
bool blnCheckProperties(const QDomElement& properties, const QString& signature, QString& releaseTime) {
    bool result = false;
    for (QDomNode n = properties.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!named(n, "property")) continue;
        const QDomElement p = n.toElement();
        const QString name = strGetAttribute(p, "name", Qt::CaseInsensitive);
        if (name == QStringLiteral("数字签名")) {
            if (strGetAttribute(p, "value", Qt::CaseInsensitive) != signature) return result;
            result = true;
        } else if (name == QStringLiteral("发布时间")) {
            releaseTime = strGetAttribute(p, "value", Qt::CaseInsensitive);
        }
    }
    return result;
}

UpdateItem makeItem(const QDomElement& e, const QString& releaseTime, const QString& filePath) {
    UpdateItem u;
    u.ReleaseTime = releaseTime;
    u.FilePath = filePath;
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomNode a = attrs.item(i);
        // Names are lowered before matching, so "Subject" and "SUBJECT" both fill Subject; a
        // repeated attribute keeps the later value, and unknown ones are ignored.
        const QString n = localName(a).toLower();
        if (n == QLatin1String("subject"))
            u.Subject = a.nodeValue();
        else if (n == QLatin1String("catalog"))
            u.Catalog = a.nodeValue();
        else if (n == QLatin1String("date"))
            u.Date = a.nodeValue();
        else if (n == QLatin1String("level"))
            u.Level = a.nodeValue();
        else if (n == QLatin1String("descript"))
            u.Descript = a.nodeValue();
    }
    return u;
}

} // namespace

bool UpdatingReader::LoadUpdatings(QString& folder, const QString& strSignature, QList<UpdateItem>& items) {
    m_Signature = strSignature;
    overflow_ = false;
    // False for an empty folder, for one that cannot be opened or read, or on overflow; items
    // appended before that stay in `items`.
    if (folder.isEmpty()) return false;
    folder = strFixBackslash(folder, false);
    const QString path = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Listed as the walk from the program folder finds it (never through a link below it).
    const text::Folder dir = text::Folder::open(path);
    struct Readable {
        int error = 0;
    };
    if (!dir.ok() || dir.onServer<Readable>([](int at) {
                            return Readable{::faccessat(at, ".", R_OK, AT_EACCESS) == 0 ? 0 : errno};
                        }).error != 0)
        return false;
    QStringList files = dir.entries(text::EntryKind::File);
    // The sort fixes the order in which files add their items: "B.xml" is read before "c.xml".
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : files) {
        blnReadUpdateFile(path + QLatin1Char('/') + name, items);
        if (overflow_) return false;
    }
    return true;
}

bool UpdatingReader::blnReadUpdateFile(const QString& path, QList<UpdateItem>& items) {
    // Within the bounds of XML from outside before its document is built;
    // a file beyond them is one that does not load.
    QByteArray bytes;
    QDomDocument doc;
    // A file beyond the bounds, or one that does not parse, gives true and no items, so the folder
    // walk goes on.
    if (!text::blnReadBoundedXml(path, {}, &bytes) || !doc.setContent(bytes, true)) return true;
    const QDomElement root = doc.documentElement();
    QString releaseTime;
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!named(n, "properties")) continue;
        // Only the first properties element counts; on a signature mismatch the file adds nothing.
        if (!blnCheckProperties(n.toElement(), m_Signature, releaseTime)) return false;
        break;
    }
    if (releaseTime.isEmpty()) return true;
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!named(n, "item")) continue;
        // The item that would pass the limit is not added; overflow_ is set instead.
        if (items.size() >= kMaxItems) {
            overflow_ = true;
            return true;
        }
        items.append(makeItem(n.toElement(), releaseTime, path));
    }
    return true;
}

// Groups keep the order in which their key is first met. Each group's Items holds indexes into
// `items`, newest first because each is prepended: catalogs A, B, A give A {2, 0} and B {1}.
QList<UpdateGroup> groupUpdatings(const QList<UpdateItem>& items, bool byCatalog) {
    QList<UpdateGroup> groups;
    for (int i = 0; i < items.size(); ++i) {
        const QString& key = byCatalog ? items.at(i).Catalog : items.at(i).ReleaseTime;
        auto it =
            std::find_if(groups.begin(), groups.end(), [&](const UpdateGroup& g) { return g.Key == key; });
        if (it == groups.end()) {
            groups.append({key, {}});
            it = groups.end() - 1;
        }
        it->Items.prepend(i);
    }
    return groups;
}
