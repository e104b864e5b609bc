#include "extend/PackageInstaller.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "extend/cUnzip.h"
#include "platform/text/FileSet.h"
#include "platform/text/SharedFolder.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <optional>

namespace extend {

namespace {

// Why a package is refused: it is invalid; the disk could not take it; or
// it is valid, but what it holds is installed already.
enum class Refusal { Invalid, Disk, Installed };

bool existsAnyCase(const QString& parent, const QString& name) {
    for (const QString& e : text::folderEntries(parent, text::EntryKind::None, true))
        if (e.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString quoted(const QString& name) {
    return QStringLiteral("[") + name + QStringLiteral("]");
}

QString cleanFolder(const QString& folder) {
    return QDir::cleanPath(QString(folder).replace(u'\\', u'/'));
}

// The IDs the descriptions of the folders in `target` name now (hidden
// folders, such as another installation's staging folder, are none).
QStringList installedIds(const QString& target, const PackageKind& kind) {
    QStringList ids;
    if (!kind.installedId) return ids;
    for (const QString& name : text::folderEntries(target, text::EntryKind::Folder)) {
        const QString description = strResolvePath(target + u'/' + name, kind.descriptionFile);
        if (text::entryKind(description) != text::EntryKind::File) continue;
        const QString id = kind.installedId(description);
        if (!id.isEmpty()) ids << id;
    }
    return ids;
}

// Why the lock of the installed items cannot be had, in words for the user.
QString lockRefusal(const text::FileLock& lock, const QString& noun, const QString& folder) {
    return lock.busy() ? QStringLiteral("另一个程序正在安装或卸载%1，请稍后再试").arg(noun)
                       : QStringLiteral("无法建立锁文件 %1：%2")
                             .arg(QDir::toNativeSeparators(strInstalledLock(folder)), lock.failure());
}

} // namespace

InstallOutcome installPackage(const QString& package, const QString& targetFolder, const PackageKind& kind,
                              const DescriptionReader& read, const IdTaken& taken) {
    // A package the disk could not take is no invalid package: the disk's
    // reason comes under "cannot install"; a valid package whose ID or folder
    // is installed already is refused with that reason alone.
    const auto refuse = [&](const QString& reason, Refusal why = Refusal::Invalid) {
        InstallOutcome o;
        o.reason = reason;
        const QString head =
            why == Refusal::Invalid ? kind.invalidMessage : QStringLiteral("不能安装%1！").arg(kind.noun);
        o.message = why == Refusal::Installed ? reason : head + u'\n' + reason;
        LIB_WriteLogKeepingError(head, QStringLiteral("%1 %2：%3").arg(head, package, reason));
        return o;
    };
    {
        zipfile::ZipArchive archive;
        if (!archive.open(package))
            return archive.diskFailed() ? refuse(archive.error(), Refusal::Disk)
                                        : refuse(QStringLiteral("文件不是可读的压缩包"));
        const QString unsafe = archive.refusal();
        if (!unsafe.isEmpty()) return refuse(unsafe);
    }
    cUnzip unzip;
    unzip.setZipFile(package);
    unzip.Directory();
    const QStringList folders = unzip.GetFilePath(kind.descriptionFile);
    if (folders.isEmpty()) return refuse(QStringLiteral("包中没有描述文件 %1").arg(kind.descriptionFile));
    // Every description lies in a folder of its own at the package's first level.
    for (const QString& f : folders) {
        if (f.isEmpty() || f.contains(u'\\') || f == QLatin1String("."))
            return refuse(QStringLiteral("描述文件 %1 不在包的第一层文件夹中")
                              .arg(quoted(f.isEmpty() ? kind.descriptionFile
                                                      : QString(f).replace(u'\\', u'/') + u'/' +
                                                            kind.descriptionFile)));
        if (folders.count(f) > 1)
            return refuse(QStringLiteral("文件夹 %1 中有不止一个描述文件 %2").arg(quoted(f), kind.descriptionFile));
        if (kind.folderAllowed && !kind.folderAllowed(f))
            return refuse(QStringLiteral("%1文件夹 %2 的名称不符合 %3 的规则，不能安装！")
                              .arg(kind.noun, quoted(f), kind.folderRule));
    }

    const QString target = cleanFolder(targetFolder);
    // A folder on the way that cannot be made or is refused (a link) is the
    // program folder's fault, not the package's: said with its reason.
    if (QString why; !text::makeFolders(target, &why)) return refuse(why, Refusal::Disk);
    const QString staging =
        target + QStringLiteral("/.staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto fail = [&](const QString& reason, Refusal why = Refusal::Invalid) {
        if (blnIsDirectChild(staging, target)) blnDeleteFolder(staging, true);
        return refuse(reason, why);
    };
    unzip.setUnzipFolder(staging);
    unzip.UseFolderNames = true;
    // An unpacking given up takes its staging folder away itself once the
    // file server answers: it is not waited for twice.
    if (!unzip.Unzip())
        return unzip.intDiskError() == ETIMEDOUT
                   ? refuse(unzip.strUnzipError(), Refusal::Disk)
                   : fail(unzip.strUnzipError(), unzip.blnDiskFailed() ? Refusal::Disk : Refusal::Invalid);

    // From the check of what is installed to the placing, no other program
    // installs or removes anything here.
    const text::FileLock lock(strInstalledLock(target));
    if (!lock.locked()) return fail(lockRefusal(lock, kind.noun, target), Refusal::Disk);
    const QStringList onDisk = installedIds(target, kind);
    QStringList ids;
    QStringList placed; // the package's folders checked so far
    for (const QString& f : folders) {
        QString why;
        const std::optional<QString> id = read(strResolvePath(staging + u'/' + f, kind.descriptionFile), &why);
        const QString shownName = quoted(f + u'/' + kind.descriptionFile);
        if (!id)
            return fail(QStringLiteral("描述文件 %1 格式错误，无法读取%2")
                            .arg(shownName, why.isEmpty() ? QString() : QStringLiteral("：") + why));
        if (id->isEmpty()) return fail(QStringLiteral("描述文件 %1 没有标识").arg(shownName));
        for (const QString& seen : ids)
            if (seen.compare(*id, Qt::CaseInsensitive) == 0)
                return fail(QStringLiteral("%1标识 [%2] 重复，不能安装！").arg(kind.noun, *id));
        if (taken(*id) || onDisk.contains(*id, Qt::CaseInsensitive))
            return fail(QStringLiteral("标识为 [%1] 的%2已经安装，不能再次安装！").arg(*id, kind.noun),
                        Refusal::Installed);
        // Two folders of the package that differ only in letter case clash
        // as one of them would with an installed folder.
        const QString folderTaken = QStringLiteral("%1文件夹 [%2] 已经存在，不能安装！").arg(kind.noun, f);
        if (existsAnyCase(target, f)) return fail(folderTaken, Refusal::Installed);
        if (placed.contains(f, Qt::CaseInsensitive)) return fail(folderTaken);
        ids << *id;
        placed << f;
    }

    // Moved between the two folders opened once (never through a link
    // below the program folder), and never over what stands at a name.
    const text::Folder from = text::Folder::open(staging), into = text::Folder::open(target);
    QStringList moved;
    for (const QString& f : folders) {
        if (!from.rename(f, f, &into, false)) {
            for (const QString& back : moved)
                into.rename(back, back, &from, false);
            return fail(QStringLiteral("不能把文件夹 %1 移入 %2").arg(quoted(f), quoted(target)));
        }
        moved << f;
    }
    blnDeleteFolder(staging, true);
    InstallOutcome o;
    o.ok = true;
    for (const QString& f : folders)
        o.descriptions << strResolvePath(target + u'/' + f, kind.descriptionFile);
    return o;
}

QString strInstalledLock(const QString& folder) {
    return text::lockFileFor(cleanFolder(folder));
}

bool blnDeleteInstalledFolder(const QString& folder, const QString& item, const QString& descriptionFile,
                              const InstalledIdReader& read, const QString& id) {
    const QString title = QStringLiteral("卸载");
    const text::FileLock lock(strInstalledLock(folder));
    if (!lock.locked()) {
        LIB_WriteLogKeepingError(
            title,
            QStringLiteral("没有删除文件夹 %1：%2").arg(quoted(item), lockRefusal(lock, QString(), folder)));
        return false;
    }
    // Only a folder directly inside the folder of installed items is ever deleted.
    if (!blnIsDirectChild(item, folder)) return false;
    const QString description = strResolvePath(item, descriptionFile);
    const QString onDisk =
        text::entryKind(description) == text::EntryKind::File && read ? read(description) : QString();
    if (onDisk.compare(id, Qt::CaseInsensitive) != 0) {
        LIB_WriteLogKeepingError(
            title, QStringLiteral("没有删除文件夹 %1：它现在装的不是 [%2]%3")
                       .arg(quoted(item), id,
                            onDisk.isEmpty() ? QString() : QStringLiteral("，而是 [%1]").arg(onDisk)));
        return false;
    }
    return blnDeleteFolder(item, true);
}

} // namespace extend
