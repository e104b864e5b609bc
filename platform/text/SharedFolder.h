#pragma once
// The folders of the shared program folder, which every desk account of the
// group may rename, replace with a link, or plant things in.
//
// Below the program folder nothing is reached by its path: a folder is
// opened one name at a time from the program folder's descriptor (opened
// once per run; a link to the program folder itself is followed, where it
// lies is the administrator's choice), never through a link, and what lies
// in it is made, read, written, renamed and removed through that
// descriptor. A folder renamed, or exchanged for a link, once it is open
// leads nowhere else; a link, or anything but a folder, at any level
// refuses the walk. Such a refusal names the level ("文件夹 … 是一个链接")
// and goes once to the program's file-fault reporter (RegularFile.h); so
// does a name exchanged again and again while it is being opened.
// A path outside the program folder (a worker's own choice in a file
// dialog, the per-user settings) is opened as the system finds it, as
// any desktop program does.
//
// Use: open the folder once, then work by names in it.
//
//     QString name;
//     const text::Folder folder = text::folderOf(path, &name);
//     if (!folder.ok()) return fail(folder.why());          // names the folder
//     text::FileFault fault;
//     const int fd = folder.openFile(name, O_CREAT, &fault); // regular files only
//
// A file is replaced whole through ReplacingFile (FileSet.h), which walks
// the same way.

#include "platform/text/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace text {

// The program folder, where every walk below it starts; "" for none (then
// every path is opened as the system finds it). Its descriptor is opened
// at the first walk after the call and kept for the run.
void setProgramFolder(const QString& folder);
QString programFolder();
// Whether `path` lies in the program folder or below it, by its spelling
// (the folder as set, or its real path); ".." is taken away first.
bool inProgramFolder(const QString& path);

// What stands at a name: judged as it stands below the program folder (a
// link is a link), as the system finds it elsewhere (a link followed).
enum class EntryKind { None, File, Folder, Link, Other };

// A folder opened once; it stays open while the object lives.
class Folder {
public:
    // The folder `path`, walked as described above.
    static Folder open(const QString& path);
    // The same, making every folder missing on the way (rights `mode` less
    // the umask; a group's setgid folder passes its group on); `made`
    // receives those it made, the outermost first.
    static Folder make(const QString& path, QStringList* made = nullptr, int mode = 0777);

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool ok() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    QString path() const { return path_; }
    // Why it is not open: Missing, FolderRefused (fault.folder names the
    // level: a link or no folder), or Failed; None when open.
    const FileFault& fault() const { return fault_; }
    // The same in words that name the folder ("文件夹 … 是一个链接"); "" when open.
    QString why() const;

    // Each of these takes one name in this folder: "", ".", ".." and a name
    // holding "/" are refused (EINVAL), as is every call on a folder not open.

    // A folder in this one, never through a link (outside the program folder
    // too: a folder by its name in one opened); `make` makes it when missing.
    Folder folder(const QString& name, bool make = false, bool* made = nullptr, int mode = 0777) const;
    EntryKind kind(const QString& name) const;
    // The names of the entries of one kind (File or Folder), in no order;
    // hidden ones ("." first) only when asked.
    QStringList entries(EntryKind kind, bool hidden = false) const;
    // A regular file in this folder, opened without following a link or
    // waiting on a pipe (`flags` as openRegularForWrite takes them, or
    // O_RDONLY); -1 with `fault`.
    int openFile(const QString& name, int flags, FileFault* fault, int mode = 0666) const;
    FileFault read(const QString& name, qint64 limit, QByteArray* bytes) const;
    // Removes a file or a link (never what it points to); true when it is
    // gone (or was not there).
    bool remove(const QString& name) const;
    // Removes an empty folder.
    bool removeFolder(const QString& name) const;
    // Removes a folder with everything in it, every level opened from the
    // one above without following a link, never leaving the folder it
    // started in. Without `force` a read-only entry stops the deletion (what
    // went before stays deleted); with it, a folder is first made the
    // owner's to empty. True when the folder is gone.
    bool removeTree(const QString& name, bool force) const;
    // Renames `name` to `toName` in `to` (this folder when `to` is null);
    // with `replace` false an entry at `toName` stays and the rename fails
    // (EEXIST), on a file system without an exclusive rename (a network one)
    // too. False with errno.
    bool rename(const QString& name, const QString& toName, const Folder* to = nullptr,
                bool replace = true) const;

private:
    friend Folder folderOf(const QString& path, QString* name);
    static Folder walk(const QString& path, bool make, int mode, QStringList* made);
    static Folder refused(const QString& path, const FileFault& fault);
    int fd_ = -1;
    bool walked_ = false; // opened by the walk: links are never followed
    QString path_;
    FileFault fault_;
};

// The folder a file lies in, opened as Folder::open does, and the file's
// name in it. A path ending in "/" names no file (EISDIR).
Folder folderOf(const QString& path, QString* name);

// The same steps by path, each through the folder walked.
// Makes the folder and every one missing above it; false with why, naming
// the folder ("无法建立文件夹 …" and the reason), in `error`.
bool makeFolders(const QString& path, QString* error = nullptr);
EntryKind entryKind(const QString& path);
QStringList folderEntries(const QString& folder, EntryKind kind, bool hidden = false);
bool removeFile(const QString& path);
bool removeTree(const QString& path, bool force);

// "文件夹 <path> 是一个链接" and the like, for a fault of Folder::open.
QString folderFaultMessage(const QString& path, const FileFault& fault);

} // namespace text
