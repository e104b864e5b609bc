/*
 * Keeps a tree of keys and typed values in one JSON file, the keys reached by backslash-separated
 * paths matched without regard to case. Each call loads the whole file into a Tree and finds the
 * key by walking its path with Tree::find. Calls that change the store hold a file lock from the
 * load through the save, then write the whole tree back. Readers load without the lock. A missing
 * file reads as an empty store, and roots are accepted only within the range isRoot allows.
 */
#include "platform/sys/RegistryStore.h"

#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sys {

namespace {

// A named value of a key. Names are matched without regard to case through valueIndex, and values
// keep the order in which they were first set.
struct Value {
    QString name;
    RegValue value;
};

// A key with its values and subkeys, both in insertion order. The JSON nests them in the same
// shape.
struct Node {
    QString name;
    QList<Value> values;
    QList<Node> keys;
};

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Empty segments are dropped, so "\\a\\\\b\\" gives ["a","b"]. An empty path gives no segments,
// which find takes to mean the root node itself.
QStringList segments(const QString& path) {
    return path.split(u'\\', Qt::SkipEmptyParts);
}

// The type decides which field holds the data: string types go to "text", 32-bit numbers to
// "number" (widened to qint64 so values above 2^31 stay exact), and any other type to base64
// "bytes". fromJson reads the same field back, and a missing field reads as empty or zero.
QJsonObject toJson(const Node& n) {
    QJsonArray values;
    for (const Value& v : n.values) {
        QJsonObject o{{QStringLiteral("name"), v.name}, {QStringLiteral("type"), v.value.type}};
        switch (v.value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ:
            o.insert(QStringLiteral("text"), v.value.data.toString());
            break;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
            o.insert(QStringLiteral("number"), qint64(v.value.data.toUInt()));
            break;
        default:
            o.insert(QStringLiteral("bytes"), QString::fromLatin1(v.value.data.toByteArray().toBase64()));
        }
        values.append(o);
    }
    QJsonArray keys;
    for (const Node& k : n.keys)
        keys.append(toJson(k));
    return {
        {QStringLiteral("name"), n.name}, {QStringLiteral("values"), values}, {QStringLiteral("keys"), keys}};
}

Node fromJson(const QJsonObject& o) {
    Node n;
    n.name = o.value(QStringLiteral("name")).toString();
    for (const QJsonValue& jv : o.value(QStringLiteral("values")).toArray()) {
        const QJsonObject vo = jv.toObject();
        Value v;
        v.name = vo.value(QStringLiteral("name")).toString();
        v.value.type = vo.value(QStringLiteral("type")).toInt();
        switch (v.value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ:
            v.value.data = vo.value(QStringLiteral("text")).toString();
            break;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
            // The JSON integer is narrowed back to 32 bits here.
            v.value.data = quint32(vo.value(QStringLiteral("number")).toInteger());
            break;
        default:
            v.value.data = QByteArray::fromBase64(vo.value(QStringLiteral("bytes")).toString().toLatin1());
        }
        n.values.append(v);
    }
    for (const QJsonValue& k : o.value(QStringLiteral("keys")).toArray())
        n.keys.append(fromJson(k.toObject()));
    return n;
}

// The whole store: one node per root, named by the root's number.
struct Tree {
    Node top;

    // Root nodes match their name by exact decimal text; root 0x80000001 is the node "2147483649".
    // The returned pointer points into top.keys and holds only until that list changes.
    Node* rootNode(quint32 root, bool create) {
        const QString name = QString::number(root);
        for (Node& n : top.keys)
            if (n.name == name) return &n;
        if (!create) return nullptr;
        top.keys.append(Node{name, {}, {}});
        return &top.keys.last();
    }

    // Each segment takes the first subkey whose name matches without regard to case. With create,
    // a missing segment is appended under its parent. Without create, the result is nullptr as
    // soon as the root or any segment is missing.
    Node* find(quint32 root, const QString& path, bool create) {
        Node* n = rootNode(root, create);
        for (const QString& seg : segments(path)) {
            // This covers both a root node that is missing and a segment missing under the one
            // before it.
            if (!n) return nullptr;
            Node* next = nullptr;
            for (Node& k : n->keys)
                if (sameName(k.name, seg)) {
                    next = &k;
                    break;
                }
            if (!next && create) {
                n->keys.append(Node{seg, {}, {}});
                next = &n->keys.last();
            }
            n = next;
        }
        return n;
    }
};

// A missing file counts as a loaded, empty store. A fault in reading is reported and fails. Bytes
// that are not a JSON object fail without a report and leave the tree as it was.
bool load(const QString& file, Tree* tree) {
    QByteArray bytes;
    const text::FileFault fault = text::readRegularFile(file, text::kMaxTextFileBytes, &bytes);
    if (fault.missing()) return true;
    if (!fault.ok()) {
        text::reportUnread(file, fault);
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return false;
    tree->top = fromJson(doc.object());
    return true;
}

bool save(const QString& file, const Tree& tree) {
    // The folder is made first, and then the whole tree is written out, indented.
    if (!text::makeFolders(QFileInfo(file).absolutePath())) return false;
    const QByteArray bytes = QJsonDocument(toJson(tree.top)).toJson(QJsonDocument::Indented);
    return text::saveWholeFile(file, bytes, nullptr, true);
}

// The key's node in the tree loaded from `file`, or nullptr.
const Node* existingKey(Tree& t, const QString& file, quint32 root, const QString& path) {
    // The root is checked before the file is read. A load that fails reads the same as a key that
    // is missing.
    if (!RegistryStore::isRoot(root) || !load(file, &t)) return nullptr;
    return t.find(root, path, false);
}

qsizetype valueIndex(const Node& n, const QString& name) {
    for (qsizetype i = 0; i < n.values.size(); ++i)
        if (sameName(n.values[i].name, name)) return i;
    return -1;
}

// Loads the tree, runs `change` on the existing key and saves the tree when
// the change reports success.
template <class F>
RegistryStore::Result changeKey(const QString& file, quint32 root, const QString& path, F change) {
    using Result = RegistryStore::Result;
    // The lock is taken before the load and held past the save, so the tree that gets saved is the
    // one that was loaded.
    const text::FileLock lock(text::lockFileFor(file));
    if (!lock.locked()) return Result::Failed;
    Tree t;
    if (!RegistryStore::isRoot(root) || !load(file, &t)) return Result::Failed;
    Node* n = t.find(root, path, false);
    if (!n) return Result::NotFound;
    // The change may refuse, as deleteValue does with NotFound; the file is then left unsaved.
    const Result r = change(*n);
    if (r != Result::Ok) return r;
    return save(file, t) ? Result::Ok : Result::Failed;
}

template <class T> QStringList names(const QList<T>& list) {
    QStringList out;
    for (const T& x : list)
        out << x.name;
    return out;
}

} // namespace

RegistryStore::RegistryStore() : file_(defaultFile()) {}

RegistryStore::RegistryStore(const QString& file) : file_(file) {}

QString RegistryStore::defaultFile() {
    return text::settingsFolder() + QStringLiteral("/registry.json");
}

bool RegistryStore::isRoot(quint32 root) {
    // Every call rejects a root outside this range: it fails, or reads as absent.
    return root >= 0x80000000u && root <= 0x80000006u;
}

bool RegistryStore::keyExists(quint32 root, const QString& path) const {
    Tree t;
    // An empty path checks only the root and the load. It is true even when the file has no node
    // for that root yet.
    return isRoot(root) && load(file_, &t) && (segments(path).isEmpty() || t.find(root, path, false));
}

bool RegistryStore::createKey(quint32 root, const QString& path) {
    if (!text::makeFolders(QFileInfo(file_).absolutePath())) return false;
    const text::FileLock lock(text::lockFileFor(file_));
    if (!lock.locked()) return false;
    Tree t;
    if (!isRoot(root) || !load(file_, &t)) return false;
    // An existing key returns true without a save. Otherwise every missing node is added, so
    // "A\\B" under a root not yet in the file adds three nodes.
    if (t.find(root, path, false)) return true;
    t.find(root, path, true);
    return save(file_, t);
}

RegistryStore::Result RegistryStore::deleteKey(quint32 root, const QString& path) {
    const text::FileLock lock(text::lockFileFor(file_));
    if (!lock.locked()) return Result::Failed;
    Tree t;
    QStringList segs = segments(path);
    // An empty path is refused, so a root node itself is never deleted. The last segment is then
    // removed from its parent.
    if (!isRoot(root) || segs.isEmpty() || !load(file_, &t)) return Result::Failed;
    const QString last = segs.takeLast();
    Node* parent = t.find(root, segs.join(u'\\'), false);
    if (!parent) return Result::NotFound;
    for (qsizetype i = 0; i < parent->keys.size(); ++i) {
        if (!sameName(parent->keys[i].name, last)) continue;
        // Only subkeys block the delete. A key that holds values is removed together with them.
        if (!parent->keys[i].keys.isEmpty()) return Result::HasSubkeys;
        parent->keys.removeAt(i);
        return save(file_, t) ? Result::Ok : Result::Failed;
    }
    return Result::NotFound;
}

std::optional<RegValue> RegistryStore::value(quint32 root, const QString& path, const QString& name) const {
    Tree t;
    const Node* n = existingKey(t, file_, root, path);
    const qsizetype i = n ? valueIndex(*n, name) : -1;
    if (i < 0) return std::nullopt;
    return n->values.at(i).value;
}

RegistryStore::Result RegistryStore::setValue(quint32 root, const QString& path, const QString& name,
                                              const RegValue& value) {
    return changeKey(file_, root, path, [&](Node& n) {
        const qsizetype i = valueIndex(n, name);
        // A name that already exists, in any case, keeps its stored spelling and position and
        // takes the new value. A new name is appended. The key must exist already, since changeKey
        // does not create it.
        if (i < 0)
            n.values.append(Value{name, value});
        else
            n.values[i].value = value;
        return Result::Ok;
    });
}

RegistryStore::Result RegistryStore::deleteValue(quint32 root, const QString& path, const QString& name) {
    return changeKey(file_, root, path, [&](Node& n) {
        const qsizetype i = valueIndex(n, name);
        if (i < 0) return Result::NotFound;
        n.values.removeAt(i);
        return Result::Ok;
    });
}

QStringList RegistryStore::valueNames(quint32 root, const QString& path) const {
    Tree t;
    const Node* n = existingKey(t, file_, root, path);
    // Names come in stored order and as first spelled. A missing key and an empty key both give an
    // empty list.
    return n ? names(n->values) : QStringList();
}

QStringList RegistryStore::subkeyNames(quint32 root, const QString& path) const {
    Tree t;
    const Node* n = existingKey(t, file_, root, path);
    return n ? names(n->keys) : QStringList();
}

} // namespace sys
