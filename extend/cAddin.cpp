/*
 * Builds an add-in from its description document. Initialize or InitializeTrusted first record the
 * file and its folder, then load the XML. initializeFrom reads the root's identity attributes and,
 * when asked to load, also reads the Runtime, Initialize, Option and Extension children. Each
 * Runtime Import resolves its library inside the add-in folder, has it judged and registered, and
 * adds one cAssembly per new class name; refusals go to Refusals and the daily log.
 * strDescriptionID and namedFiles read the same attributes without building an add-in, so they
 * name the paths a load would open.
 */
#include "extend/cAddin.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "extend/basXml.h"
#include "extend/mRegisterTypeLib.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/PictureDecoder.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QFileInfo>

namespace extend {

namespace {

// The first attribute whose name is exactly `name`; "" when none.
QString exactAttribute(const QDomElement& e, const char* name) {
    // Root and Import attributes match by exact name, unlike element names: an attribute spelt
    // "ID" does not count as "id".
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        if (a.name() == QLatin1String(name)) return a.value();
    }
    return {};
}

// The file of the add-in's picture `name`, in its folder `folder`.
QString pictureFile(const QString& folder, const QString& name) {
    // Backslashes become slashes before resolving, so "img\a.png" names img/a.png under the
    // folder.
    return strResolvePath(folder, QString(name).replace(u'\\', u'/'));
}

// Decoded within the add-in's budget of pictures.
// The add-in's picture `name`; a refused one is missing, and the daily log
// says why (the add-in `id`'s pictures are decided once a load).
QImage loadPicture(ui::PictureDecoder& pictures, const QString& id, const QString& folder, const QString& name) {
    // An absent attribute gives an empty name, so no file is looked up and the picture stays null.
    if (name.isEmpty()) return {};
    const QString path = pictureFile(folder, name);
    bool first = false;
    const QPixmap picture = pictures.file(path, &first);
    // Only a refusal the decoder reports as first is logged, so the reason for one file is written
    // once per decoder even when icon and pic name the same file.
    if (picture.isNull() && first)
        LIB_WriteLogKeepingError(QStringLiteral("插件"),
                                 QStringLiteral("插件 [%1] 的图片 %2 不能显示：%3")
                                     .arg(id, path, pictures.why(ui::PictureDecoder::fileKey(path))));
    return picture.toImage();
}

void showRegisterFailure(const QString& assembly) {
    ui::BoxRequest box;
    box.icon = ui::BoxIcon::Error;
    box.buttons = ui::BoxButtons::Ok;
    box.title = QStringLiteral("提示");
    box.text = QStringLiteral("注册") + assembly + QStringLiteral("文件失败");
    box.beep = true;
    ui::DialogService::current().showBox(box);
}

// The library file named by an "assembly" text inside the add-in folder
// `folder` (ending in "/"); "" for a name that is absolute or leads out of
// the folder.
QString libraryFile(const QString& folder, const QString& assembly) {
    // Converting backslashes first makes a leading "\" count as absolute too; any ":" (a drive or
    // scheme) is refused.
    const QString name = QString(assembly).replace(u'\\', u'/');
    if (name.startsWith(u'/') || name.contains(u':')) return {};
    // Both sides are cleaned so ".." steps resolve before the prefix test: folder "/a/addin/" with
    // "..\x.so" gives "/a/x.so", which fails the test and yields "". The added "/" keeps
    // "/a/addin2/x.so" from passing as inside "/a/addin".
    const QString root = QDir::cleanPath(folder);
    const QString file = QDir::cleanPath(root + u'/' + name);
    if (!file.startsWith(root + u'/')) return {};
    return file;
}

// The objects a list owns, as pointers to their interface.
template <class Base, class T> QList<Base*> pointers(const std::vector<std::unique_ptr<T>>& owned) {
    // The pointers do not own; they stay valid only while the owning vector keeps its elements.
    QList<Base*> out;
    for (const auto& p : owned)
        out << p.get();
    return out;
}

} // namespace

QString cExtenItem::GetAttributeValue(const QString& Key, const QString& DefaultValue) const {
    // Keys compare ignoring case; with duplicate keys the first pair wins.
    for (const Attribute& a : attributes_)
        if (blnSameText(a.first, Key)) return a.second;
    return DefaultValue;
}

QList<shell::ExtenItem*> cExtension::Items() const {
    return pointers<shell::ExtenItem>(items_);
}

void cExtension::setPath(const QString& path) {
    path_ = path;
    segments_ = path.split(u'\\');
}

bool cExtension::ValidPath(const QString& Path) const {
    // Appending a backslash to both sides and cutting this path to Path's length plus one makes a
    // prefix test at a segment boundary: with path "A\B\C", Path "a\b" compares "A\B\" with "a\b\"
    // (true), while "A\Bx" compares "A\B\C" with "A\Bx\" (false).
    const QString mine = (path_ + u'\\').left(Path.size() + 1);
    return blnSameText(mine, Path + u'\\');
}

QString cExtension::GetChildPathKey(const QString& Path) const {
    // Gives the segment after the first one equal to Path: for "Main\Tools\Report" and "tools" it
    // gives "Report"; "" when Path is absent or is the last segment.
    for (qsizetype i = 0; i + 1 < segments_.size(); ++i)
        if (blnSameText(segments_.at(i), Path)) return segments_.at(i + 1);
    return {};
}

cAssembly* cAddin::GetAssemblyByKey(const QString& sKey) const {
    for (const auto& a : assemblys_)
        if (blnSameText(a->ClassName, sKey)) return a.get();
    return nullptr;
}

QList<shell::AddinAssembly*> cAddin::Assemblys() const {
    return pointers<shell::AddinAssembly>(assemblys_);
}

int cAddin::Initialize(const QString& strFileName, bool bLoad) {
    // m_AddinPath must be set before initializeFrom, because readRoot resolves the pictures
    // against it; both stay set even when the load fails.
    AddinFileName = strFileName;
    m_AddinPath = strFixBackslash(strFolderOfPath(strFileName), false);
    QDomDocument doc;
    if (!blnLoadXml(strFileName, &doc)) return -1;
    return initializeFrom(doc, bLoad);
}

int cAddin::InitializeTrusted(const QString& strFileName, bool bLoad, QString* why) {
    AddinFileName = strFileName;
    m_AddinPath = strFixBackslash(strFolderOfPath(strFileName), false);
    QDomDocument doc;
    if (!blnLoadTrustedXml(strFileName, &doc, why)) return -1;
    return initializeFrom(doc, bLoad);
}

int cAddin::initializeFrom(const QDomDocument& doc, bool bLoad) {
    const QDomElement root = doc.documentElement();
    // readRoot as shown always succeeds, so only a missing root gives -1 here.
    if (root.isNull() || !readRoot(root)) return -1;
    // Requires is recognised and rejects nothing.
    (void)childElements(root, "Requires");
    // The kinds are read in this fixed order, each kind's elements in document order. So every
    // Runtime library is registered before any Initialize entry is recorded, wherever the elements
    // stand.
    if (bLoad) {
        for (const QDomElement& e : childElements(root, "Runtime"))
            readRuntime(e);
        for (const QDomElement& e : childElements(root, "Initialize"))
            readInitialize(e);
        for (const QDomElement& e : childElements(root, "Option"))
            readOption(e);
        for (const QDomElement& e : childElements(root, "Extension"))
            readExtension(e);
    }
    return 0;
}

QString cAddin::strDescriptionID(const QString& strFileName) {
    QDomDocument doc;
    if (!blnLoadXml(strFileName, &doc)) return {};
    // Only the root's exact "id" is read; no picture is decoded and no library is touched.
    return exactAttribute(doc.documentElement(), "id");
}

void cAddin::namedFiles(const QString& strFileName, const QDomDocument& doc, QStringList* pictures,
                        QStringList* libraries) {
    const QDomElement root = doc.documentElement();
    if (root.isNull()) return;
    // The pictures use the same folder form as m_AddinPath, and the libraries the slash form
    // readImport hands to libraryFile, so each name equals what a load opens.
    const QString folder = strFixBackslash(strFolderOfPath(strFileName), false);
    for (const char* attribute : {"icon", "pic"})
        if (const QString name = exactAttribute(root, attribute); !name.isEmpty())
            *pictures << pictureFile(folder, name);
    const QString libraryFolder = strFolderOfPath(strFileName).replace(u'\\', u'/');
    for (const QDomElement& runtime : childElements(root, "Runtime"))
        for (const QDomElement& e : childElements(runtime, "Import"))
            if (const QString file = libraryFile(libraryFolder, exactAttribute(e, "assembly"));
                !file.isEmpty())
                *libraries << file;
}

bool cAddin::readRoot(const QDomElement& root) {
    ID = exactAttribute(root, "id");
    Name = exactAttribute(root, "name");
    Version = exactAttribute(root, "version");
    Provider = exactAttribute(root, "provider");
    // One decoder per readRoot, so its budget covers only this add-in's icon and pic.
    ui::PictureDecoder pictures;
    DemoIcon = loadPicture(pictures, ID, m_AddinPath, exactAttribute(root, "icon"));
    DemoPic = loadPicture(pictures, ID, m_AddinPath, exactAttribute(root, "pic"));
    UpgradeURL = exactAttribute(root, "url");
    Description = exactAttribute(root, "description");
    return true;
}

void cAddin::readRuntime(const QDomElement& runtime) {
    const QString folder = strFolderOfPath(AddinFileName);
    for (const QDomElement& e : childElements(runtime, "Import"))
        readImport(folder, e);
}

void cAddin::readImport(const QString& folder, const QDomElement& import) {
    const QString assembly = exactAttribute(import, "assembly");
    const QString className = exactAttribute(import, "class");
    const QString file = libraryFile(QString(folder).replace(u'\\', u'/'), assembly);
    // A library outside the add-in's own folder is refused like one that
    // cannot be registered.
    if (file.isEmpty()) {
        showRegisterFailure(assembly);
        return;
    }
    // Judged before it is loaded (loading runs its code), and opened once for
    // both: what another account could have written is refused with the
    // judge's words.
    QString untrusted;
    // The library is judged and opened once, and that one result feeds both registration and
    // loading.
    const std::optional<TypeLibInfo> lib = typeLibOf(file, &untrusted);
    // A refusal needs a reason and an existing file; a missing file or one refused without a
    // reason falls through to the register-failure box below.
    if (!lib && !untrusted.isEmpty() && QFileInfo(file).exists()) {
        subRefuse(QStringLiteral("库 %1 没有载入：%2").arg(assembly, untrusted));
        return;
    }
    // Registration is attempted only when intTypeLibRegistered does not report 1; a failed
    // registration shows the same box as a failed load.
    if (!lib || (intTypeLibRegistered(*lib) != 1 && !blnRegisterTypeLib(*lib, true))) {
        showRegisterFailure(assembly);
        return;
    }
    // The first Import of a class name (any case) wins. A later one still has its library judged
    // and registered above, but adds no assembly.
    if (GetAssemblyByKey(className)) return;
    auto a = std::make_unique<cAssembly>();
    a->ClassName = className;
    a->AssemblyFile = file;
    a->LoadAssemblyLibrary(*lib);
    assemblys_.push_back(std::move(a));
}

void cAddin::subRefuse(const QString& what) {
    Refusals << what;
    LIB_WriteLogKeepingError(QStringLiteral("插件"), QStringLiteral("插件 [%1] 的%2").arg(ID, what));
}

void cAddin::readInitialize(const QDomElement& init) {
    for (const QDomElement& e : childElements(init, "Process"))
        m_AddinInitProcess.append({exactAttribute(e, "shortcut"), exactAttribute(e, "class")});
}

void cAddin::readOption(const QDomElement& option) {
    // Several Option elements share one shortcut, and a later attribute overwrites an earlier one.
    // Names match by local name ignoring case here, unlike exactAttribute.
    if (!AddinOption) AddinOption = cAddinShortCut{};
    const QDomNamedNodeMap attrs = option.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomNode a = attrs.item(i);
        if (blnSameText(strLocalName(a), QStringLiteral("ShortCut")))
            AddinOption->ShortCut = a.nodeValue();
        else if (blnSameText(strLocalName(a), QStringLiteral("Class")))
            AddinOption->ClassName = a.nodeValue();
    }
}

void cAddin::readExtension(const QDomElement& ext) {
    auto extension = std::make_unique<cExtension>();
    extension->setPath(exactAttribute(ext, "path"));
    // Only direct children are walked; comments and text are skipped.
    for (QDomNode n = ext.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement()) continue;
        auto item = std::make_unique<cExtenItem>();
        item->setItemKey(strLocalName(n));
        QList<cExtenItem::Attribute> attrs;
        const QDomNamedNodeMap map = n.attributes();
        // Every attribute is kept, duplicates included; GetAttributeValue returns the first match.
        for (int i = 0; i < map.count(); ++i)
            attrs.append({strLocalName(map.item(i)), map.item(i).nodeValue()});
        item->SetAttributeValue(attrs);
        extension->addItem(std::move(item));
    }
    // An extension is kept even when it has no items.
    extensions_.push_back(std::move(extension));
}

} // namespace extend
