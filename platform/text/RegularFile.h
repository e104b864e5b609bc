#pragma once
// Files of the shared program folder, which other programs (and people) can
// plant things in: only a regular file is read or replaced there. A link is
// never followed, a pipe or device is never waited on (every open is
// non-blocking and checked before use), and a read takes no more than such a
// file can hold. What is wrong with a file is said in words that name it.

#include <QByteArray>
#include <QString>

namespace text {

// What a settings file, template, text file or log can hold.
inline constexpr qint64 kMaxTextFileBytes = 4 * 1024 * 1024;

// Why a file was not read or written; kind None when it was.
struct FileFault {
    // FolderRefused: a folder on the way below the program folder is a link
    // or no folder (SharedFolder.h). HardLinked: a file to be written has
    // more than one name, so writing it would change another file too.
    enum Kind { None, Missing, Link, NotRegular, TooLarge, Failed, FolderRefused, HardLinked };
    Kind kind = None;
    int error = 0;    // the system's error number (Failed; FolderRefused: ELOOP a link, ENOTDIR no folder,
                      // EAGAIN exchanged again and again while opened)
    qint64 limit = 0; // the bound it broke (TooLarge)
    QString folder;   // the folder refused (FolderRefused)

    bool ok() const { return kind == None; }
    // Nothing there: for most callers no fault but the default.
    bool missing() const { return kind == Missing; }
    // The fault in words, without the file: "是一个链接", ...
    QString text() const;

    static FileFault of(Kind kind, int error = 0)
    {
        FileFault f;
        f.kind = kind;
        f.error = error;
        return f;
    }
};

// The bytes of a regular file of at most `limit` bytes. A missing file, a
// link, a folder, pipe or device, a larger file (one that grew while read
// too) and a read error give their fault and no bytes. Below the program
// folder the file's folder is walked to (SharedFolder.h), never reached
// through a link; elsewhere it is the one the system finds.
FileFault readRegularFile(const QString& path, qint64 limit, QByteArray* bytes);

// The bytes, at most `limit`, of the regular file open on `fd` (read from
// its start; the descriptor stays open): the file a caller opened once and
// judged, never looked up by its name again. What the server holds now
// (readsFromServer).
FileFault readOpenFile(int fd, qint64 limit, QByteArray* bytes);

// Makes the reads of the descriptor `fd` see what the server holds now. A
// file system in user space (an SFTP mount) keeps the size and the pages
// this computer saw last while they look unchanged to it, though another
// computer has put another file at the name since (a file of one size
// written in the same second looks unchanged): on such a share the size is
// asked of the server again, and the descriptor reads past the kept pages
// (or, where that is refused, they are dropped first). Nothing is done on a
// local disk, nor on NFS, which asks again at every opening. Called on a
// descriptor just opened for reading, before it is judged; a second call
// costs nothing.
void readsFromServer(int fd);
// Whether the descriptor's file lies on a file system in user space (an
// SFTP mount): one that numbers its files by their names.
bool onUserSpaceFileSystem(int fd);
// Whether the descriptor's file lies on a file server reached over a line
// (a file system in user space, NFS, a share of Windows' kind, ...), where
// every call costs the line's round trip: asked of this computer's table of
// mounts, not of the server.
bool onFileServer(int fd);

// Whether a descriptor of the folder or file `fd` opened with O_APPEND has
// each write added at the end the file server holds then: on a local disk,
// NFS and an SFTP mount (whose server opens its file so); never on a share
// of Windows' kind, nor on a file system this computer's table of mounts
// does not name. Asked of that table, not of the server.
bool appendsAtServersEnd(int fd);

// Writes `bytes` at the end of the regular file open on `fd` (opened
// without O_APPEND, which a share of Windows' kind cannot do: one client
// there fails it after seconds and stays silent a while), the end as the
// server holds it now (another desk may have written since); each part
// answered tells that the server answers. The first `markBytes` of `bytes`
// (a byte-order mark) only where the file is empty. False with errno.
bool writeAtEnd(int fd, const QByteArray& bytes, qsizetype markBytes = 0);

// Opens a regular file for writing (`flags` beyond the access mode, e.g.
// O_CREAT; never O_TRUNC: truncate after the check), without
// following a link or waiting on a pipe; a file it makes gets `mode` (less
// the umask). A file with another name besides (a hard link planted in a
// shared folder) is refused: what is written would land in the other file
// too. The descriptor, or -1 with `fault`.
int openRegularForWrite(const QString& path, int flags, FileFault* fault, int mode = 0666);

// "文件 <path> 是一个链接" and the like.
QString fileFaultMessage(const QString& path, const FileFault& fault);

// Faults that the program must hear of even where the caller has no way to
// say them (a settings value read as its default because its file is a
// pipe): each distinct message goes once per run to the reporter the
// program sets (the daily log); none is set in a bare process.
using FileFaultReporter = void (*)(const QString& message);
void setFileFaultReporter(FileFaultReporter reporter);
void reportFileFault(const QString& message);
// The message of a file left unread, or unwritten, for its fault ("文件 …
// 是一个链接，没有读取"), reported as above; a folder refused on the way was
// reported by the walk that met it, once for the folder.
QString reportUnread(const QString& path, const FileFault& fault);
QString reportUnwritten(const QString& path, const FileFault& fault);

} // namespace text
