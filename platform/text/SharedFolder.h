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
//
// The program folder may lie on a file server: every call below it runs as
// one call of the server (FileServer.h), on a line of its own, given up
// when the server stays silent. When its share goes away and comes back
// (an SFTP session or NFS mount made anew), the program folder's descriptor
// no longer leads anywhere (ENOTCONN, ESTALE or EIO on the folder itself):
// the folder is then opened again by its path, as at the start, and judged
// on the same kind of file system (an empty mount point of the local disk is
// not taken for it); the call that met the fault is made once more, on its
// folder walked to again. While the share is away such calls fail, said in
// words ("与文件服务器的连接已经断开", diskErrorText).

#include "platform/text/FileServer.h"
#include "platform/text/RegularFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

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
    // Below the program folder: its calls are calls of the file server.
    bool shared() const { return walked_; }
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
    // What stands at `name`: None when nothing does, or when it could not be
    // looked at (then `error`, when given, receives the errno; else 0).
    EntryKind kind(const QString& name, int* error = nullptr) const;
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
    // too. Made under a lock file this thread holds, it renames nothing once
    // that lock holds another's lines (kLockTakenOver, FileSet.h). False
    // with errno.
    bool rename(const QString& name, const QString& toName, const Folder* to = nullptr,
                bool replace = true) const;

    // Runs `op(descriptor)` as one call of the folder's server (onServer,
    // FileServer.h): below the program folder on a line, with a copy of the
    // descriptor of its own. `R` holds the call's errno in `error`. A call
    // that failed because the program folder's share went away and came back
    // is made once more, on this folder walked to again (see above); a call
    // given up gives R() with ETIMEDOUT (EINPROGRESS: its rename was on its
    // way), and `drop` gets its result on the line when it ends. `op` and
    // `drop` hold copies only: the caller may be gone by then.
    template <typename R, typename Op, typename Drop> R onServer(Op op, Drop drop) const {
        for (int attempt = 0;; ++attempt) {
            R r = onServerOnce<R>(op, drop);
            if (attempt > 0 || !againAfter(r.error)) return r;
        }
    }
    template <typename R, typename Op> R onServer(Op op) const {
        return onServer<R>(std::move(op), [](R&) {});
    }
    // After a call of this folder failed with `error`: when the program
    // folder had to be opened again, walks to this folder again; true when
    // the call is to be made once more.
    bool againAfter(int error) const;

private:
    friend Folder folderOf(const QString& path, QString* name);
    static Folder walk(const QString& path, bool make, int mode, QStringList* made);
    static Folder refused(const QString& path, const FileFault& fault);
    template <typename R, typename Op, typename Drop> R onServerOnce(const Op& op, const Drop& drop) const {
        R r{};
        if (!ok()) {
            r.error = EBADF;
            return r;
        }
        if (!aside::runsAside(walked_)) return op(fd_);
        const int at = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (at < 0) {
            r.error = errno;
            return r;
        }
        auto outcome = text::onServer<R>(
            true, [copy = Handed{at}, op] { return op(copy[0]); }, drop);
        if (!outcome.givenUp) return std::move(outcome.value);
        r.error = outcome.givenUp;
        return r;
    }
    // The descriptor and the program folder's opening it came from: a
    // folder whose share came back is walked to again (const callers too).
    mutable int fd_ = -1;
    mutable unsigned generation_ = 0;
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

// The errno of an exclusive making of `name` in the folder `at` (a create
// with O_EXCL, a folder, a link, a rename that must not replace) that failed
// with `error`: a share may refuse it as a missing right (EPERM, EACCES, as
// SFTP does) when the name was taken at that moment, so such a refusal while
// the name now stands is EEXIST; any other stays as it is.
int contendedError(int error, int at, const QByteArray& name);

// Where the program folder lies on a share whose mount cannot do all that a
// lock file needs, the words that say so, naming the folder and the mount
// (smbnetfs, an SMB client in user space, renames and removes no file that
// another desk has open, so a lock file judged by another desk may stand
// until that desk is told the file is busy; no file is lost); "" elsewhere.
// Asked of the system's table of mounts, not of the share.
QString programFolderShortcoming();

// "文件夹 <path> 是一个链接" and the like, for a fault of Folder::open.
QString folderFaultMessage(const QString& path, const FileFault& fault);

} // namespace text
