#pragma once
// Installing a package of add-ins or themes, all or nothing.
//
// Each folder of the package that holds the description file (at the first
// level of the package, any case) is one add-in or theme. The package is
// unpacked into a hidden staging folder inside the target folder; there every
// description must read, carry a non-empty ID that is unique within the
// package and not installed yet, and its folder must not exist in the target
// folder nor be another folder of the package (in any letter case) and must be
// named as the kind asks. Only then
// are the folders moved into place by rename. Any failure deletes the staging
// folder and leaves the target folder as it was.
//
// Several programs share the target folder: what is installed is judged on
// disk (the descriptions of the target's folders), not by the list a program
// read at its start, and the check and the placing hold the target's lock
// (strInstalledLock), as does a removal's check and deletion
// (blnDeleteInstalledFolder). A lock another program keeps past the time-out
// refuses the package as one the disk could not take.
//
// A refused package is reported as the kind's "invalid" message, a line
// break and the reason (an entry with an absolute path or a ".." part, a
// link, a malformed description, an entry too large, an ID twice in the
// package, two folders of the package that differ only in letter case, a
// badly named folder); the same words go to the daily log with the
// package's path. A package the disk could not take (full, over the
// file-size limit) is no invalid one: it is reported as "不能安装" and the
// noun, a line break and the disk's reason. Nor is a valid package whose ID
// is installed already, or whose folder exists in the target folder: the
// reason alone is reported (the daily log writes it under "不能安装").

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace extend {

// Reads the ID an installed description names: "" when it does not read or
// names none. Only the description itself is read.
using InstalledIdReader = std::function<QString(const QString& description)>;

struct PackageKind {
    QString descriptionFile; // "addin.xml", "theme.xml"
    QString noun;            // "插件", "界面主题": the word in messages
    QString invalidMessage;  // "插件文件无效！"
    // When set, the folder names the kind accepts, and the rule in words.
    std::function<bool(const QString& folder)> folderAllowed = {};
    QString folderRule = {};
    // Reads the ID of a description already installed.
    InstalledIdReader installedId = {};
};

struct InstallOutcome {
    bool ok = false;
    QStringList descriptions; // installed description files, in package order
    QString message;          // why nothing was installed: invalidMessage, "\n", reason
    QString reason;
};

// Reads the description at the path: its ID, or nothing when it does not
// read (then *why may say what is wrong with it).
using DescriptionReader = std::function<std::optional<QString>(const QString& description, QString* why)>;
// True when an item of this program's list already has the ID (the items
// on disk are checked besides).
using IdTaken = std::function<bool(const QString& id)>;

InstallOutcome installPackage(const QString& package, const QString& targetFolder, const PackageKind& kind,
                              const DescriptionReader& read, const IdTaken& taken);

// The lock file guarding what is installed in `folder` (the add-ins or the
// themes folder): beside it, "<folder>.lock".
QString strInstalledLock(const QString& folder);

// Deletes `item`, an installed folder directly inside `folder`, with all its
// content, when its description (`descriptionFile`, any case) still names
// `id`: judged on disk under the folder's lock, so a folder that holds what
// another program installed since is kept. A folder that is kept is written
// to the daily log. True when it was deleted.
bool blnDeleteInstalledFolder(const QString& folder, const QString& item, const QString& descriptionFile,
                              const InstalledIdReader& read, const QString& id);

} // namespace extend
