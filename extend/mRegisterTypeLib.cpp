/*
 * Reads add-in libraries and keeps their registration under cRegistry's HKCR root. typeLibOf loads
 * a library through pLoadTrustedLibrary and asks its exported info function for the ID, version,
 * help string and classes. The register, check and create functions then work on that TypeLibInfo.
 * Registering writes a TypeLib version entry and, for each class, a CLSID entry naming the library
 * file and a ProgID entry pointing back; unregistering removes these in reverse order.
 * objCreateObject follows the ProgID to the CLSID to the library file and calls the library's
 * create function.
 */
#include "extend/mRegisterTypeLib.h"

#include "common/FileTrust.h"
#include "extend/RunError.h"
#include "extend/cRegistry.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace extend {

namespace {

// The category key written under each class's CLSID key.
const QString kCategory = QStringLiteral("\\Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}");

QString canonical(const QString& file) {
    const QFileInfo fi(QString(file).replace(u'\\', u'/'));
    const QString c = fi.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the absolute path is used
    // then.
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

QString text(const char* s) {
    // Null C strings from the library's info become empty strings.
    return s ? QString::fromUtf8(s) : QString();
}

cRegistry classesRoot() {
    cRegistry reg;
    reg.setClassKey(HKCR);
    return reg;
}

QString readDefault(const QString& section) {
    cRegistry reg = classesRoot();
    reg.setSectionKey(section);
    reg.setValueKey(QString());
    // Reads the section's unnamed value, with an empty default.
    reg.setDefault(QString());
    return reg.Value().toString();
}

void writeText(const QString& section, const QString& name, const QString& value) {
    cRegistry reg = classesRoot();
    reg.setSectionKey(section);
    // The key is created first; the value is then written as a string, and an empty name means the
    // key's unnamed value.
    reg.CreateKey();
    reg.setValueType(sys::REG_SZ);
    reg.setValueKey(name);
    reg.setValue(value);
}

void deleteKey(const QString& section) {
    cRegistry reg = classesRoot();
    reg.setSectionKey(section);
    reg.DeleteKey();
}

void deleteValue(const QString& section, const QString& name) {
    cRegistry reg = classesRoot();
    reg.setSectionKey(section);
    reg.setValueKey(name);
    reg.DeleteValue();
}

QString progIdOf(const TypeLibInfo& lib, const TypeLibClass& c) {
    // Example: library "Tools" and class "Menu" give the ProgID "Tools.Menu".
    return lib.name + u'.' + c.name;
}

void registerClass(const TypeLibInfo& lib, const TypeLibClass& c) {
    const QString progId = progIdOf(lib, c);
    const QString key = QStringLiteral("CLSID\\") + c.clsid;
    writeText(key, {}, progId);
    writeText(key + QStringLiteral("\\Implemented Categories"), {}, {});
    writeText(key + kCategory, {}, {});
    writeText(key + QStringLiteral("\\InprocServer32"), {}, lib.path);
    writeText(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
              QStringLiteral("Apartment"));
    writeText(key + QStringLiteral("\\ProgID"), {}, progId);
    writeText(key + QStringLiteral("\\Programmable"), {}, {});
    writeText(key + QStringLiteral("\\TypeLib"), {}, lib.libid);
    // The version is written in decimal here, while strTypeLibKey writes it in hex.
    writeText(key + QStringLiteral("\\VERSION"), {}, QStringLiteral("%1.%2").arg(c.major).arg(c.minor));
    writeText(progId, {}, progId);
    writeText(progId + QStringLiteral("\\Clsid"), {}, c.clsid);
}

void unregisterClass(const TypeLibInfo& lib, const TypeLibClass& c) {
    const QString progId = progIdOf(lib, c);
    const QString key = QStringLiteral("CLSID\\") + c.clsid;
    // Deletes the deepest keys first, the reverse of registerClass, so each key's children are
    // gone before the key itself.
    deleteKey(progId + QStringLiteral("\\Clsid"));
    deleteKey(progId);
    deleteKey(key + QStringLiteral("\\VERSION"));
    deleteKey(key + QStringLiteral("\\TypeLib"));
    deleteKey(key + QStringLiteral("\\Programmable"));
    deleteKey(key + QStringLiteral("\\ProgID"));
    deleteValue(key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"));
    deleteKey(key + QStringLiteral("\\InprocServer32"));
    deleteKey(key + kCategory);
    deleteKey(key + QStringLiteral("\\Implemented Categories"));
    deleteKey(key);
}

// The library's own entry, as the platform's type-library registration
// keeps it.
void registerLibrary(const TypeLibInfo& lib) {
    writeText(strTypeLibKey(lib), {}, lib.helpString);
}

void unregisterLibrary(const TypeLibInfo& lib) {
    deleteKey(strTypeLibKey(lib));
    cRegistry reg = classesRoot();
    reg.setSectionKey(QStringLiteral("TypeLib\\") + lib.libid);
    QStringList left;
    int count = 0;
    reg.EnumerateSections(left, count);
    // The library ID's key is deleted only once no version key is left under it, so another
    // registered version keeps it.
    if (count == 0 && reg.KeyExists()) reg.DeleteKey();
}

} // namespace

std::optional<TypeLibInfo> typeLibOf(const QString& file, QString* untrusted) {
    // Loading runs the library's code: only a file nobody but this account
    // and root could have put there (the registry may name any), judged as
    // named (no link below the program folder) and loaded from what was
    // judged. It stays loaded for the run.
    const QString named = QString(file).replace(u'\\', u'/');
    QString why;
    bool refused = false;
    void* library = pLoadTrustedLibrary(named, &why, &refused);
    // why is passed out only when the file was refused, so a missing or unreadable library also
    // gives "".
    if (untrusted) *untrusted = refused ? why : QString();
    if (!library) return std::nullopt;
    // The canonical path is what the InprocServer32 entries get and what they are compared with.
    const QString path = canonical(named);
    auto info = reinterpret_cast<AddinLibraryInfoFunction>(::dlsym(library, ADDIN_LIBRARY_INFO_SYMBOL));
    auto create = reinterpret_cast<AddinCreateFunction>(::dlsym(library, ADDIN_CREATE_SYMBOL));
    if (!info || !create) return std::nullopt;
    const AddinLibraryInfo* li = info();
    // A library built for another interface version, or one without an ID or name, is not read.
    if (!li || li->interface_version != ADDIN_INTERFACE_VERSION || !li->libid || !li->name)
        return std::nullopt;
    TypeLibInfo lib;
    lib.path = path;
    lib.libid = text(li->libid);
    lib.name = text(li->name);
    lib.major = li->major;
    lib.minor = li->minor;
    lib.helpString = text(li->help_string);
    lib.create = create;
    // A null class array gives a library with no classes, whatever class_count says.
    for (int i = 0; i < li->class_count && li->classes; ++i) {
        const AddinClassInfo& c = li->classes[i];
        lib.classes.append({text(c.name), text(c.clsid), c.major, c.minor});
    }
    return lib;
}

QString strTypeLibKey(const TypeLibInfo& lib) {
    // Example: libid L with version 10.2 gives TypeLib\L\a.2.
    return QStringLiteral("TypeLib\\%1\\%2.%3")
        .arg(lib.libid, QString::number(lib.major, 16), QString::number(lib.minor, 16));
}

short intTypeLibRegistered(const QString& file) {
    const std::optional<TypeLibInfo> lib = typeLibOf(file);
    // Returns -1 when the library cannot be read.
    return lib ? intTypeLibRegistered(*lib) : short(-1);
}

short intTypeLibRegistered(const TypeLibInfo& lib) {
    try {
        // Returns 0 when the version entry is missing or holds another help string.
        if (readDefault(strTypeLibKey(lib)) != lib.helpString) return 0;
        // Entries that name another file (a copy of the library installed
        // elsewhere) do not count as this file's registration.
        for (const TypeLibClass& c : lib.classes) {
            const QString named = readDefault(QStringLiteral("CLSID\\%1\\InprocServer32").arg(c.clsid));
            // A registered path that is spelled differently but resolves to the same file, such as
            // one through a link, still counts.
            if (named != lib.path && canonical(named) != lib.path) return 0;
        }
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

bool blnRegisterTypeLib(const QString& file, bool bRegister) {
    const std::optional<TypeLibInfo> lib = typeLibOf(file);
    return lib && blnRegisterTypeLib(*lib, bRegister);
}

bool blnRegisterTypeLib(const TypeLibInfo& lib, bool bRegister) {
    try {
        if (bRegister) {
            // Writes the library entry first and the classes after; unregistering runs in the
            // reverse order.
            registerLibrary(lib);
            for (const TypeLibClass& c : lib.classes)
                registerClass(lib, c);
        } else {
            for (const TypeLibClass& c : lib.classes)
                unregisterClass(lib, c);
            unregisterLibrary(lib);
        }
        return true;
    } catch (const std::exception&) {
        // Returns false when any registry step throws; the steps already done stay in place.
        return false;
    }
}

AddinObject* objCreateObject(const QString& progId, const TypeLibInfo* loaded) {
    if (progId.isEmpty()) return nullptr;
    const QString clsid = readDefault(progId + QStringLiteral("\\Clsid"));
    if (clsid.isEmpty()) return nullptr;
    const QString file = readDefault(QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid));
    if (file.isEmpty()) return nullptr;
    // The library just loaded for the file the class names is not judged
    // and loaded again.
    const std::optional<TypeLibInfo> lib = loaded && file == loaded->path ? *loaded : typeLibOf(file);
    if (!lib) return nullptr;
    for (const TypeLibClass& c : lib->classes)
        if (c.clsid.compare(clsid, Qt::CaseInsensitive) == 0) return lib->create(c.name.toUtf8().constData());
    return nullptr;
}

} // namespace extend
