#pragma once
// Whom a file that runs (or steers) code as the desk's account may come from:
// the library, description and programs of an add-in, a theme's description,
// the updater. Such a file is used only when nobody but the running account
// and root could have put it there, judged from the root of the file system
// down: the path is opened one step at a time (never through a link), and
// each step is judged on what was opened:
// - every folder belongs to the running account or root, and nobody else
//   may write it; a folder others may write is passed only when it is
//   sticky and root's (as /tmp), where nobody may rename or remove the entry
//   below it, which must belong to the account or root as every step does;
// - the file itself is a regular file of the account or root that nobody
//   else may write.
// The program folder may be reached through a link (its real path is
// walked); below it, no link is passed. A file outside it is judged by its
// real path. On a share that numbers its files by name (an SFTP mount) the
// status of a descriptor is the name's, asked after the opening: there the
// file's name is looked at before it is opened too, and both looks are
// judged, so the file opened is judged whichever of them saw it.
//
// Judge before anything of the file is read, loaded or started, and use what
// was judged: the description and a library's bytes read from the
// descriptor (TrustedFile::read, pLoadTrustedLibrary); a program started
// (sys::startProgram) through the descriptor of the folder judged, which no
// renaming of a folder above it can point elsewhere (and in which nobody
// but the account and root may rename anything), while the file there is
// still the one judged — never by the path again, which another account may
// have pointed elsewhere meanwhile. A program started so sees its own path
// as "/proc/self/fd/<n>/<file name>", which leads to its folder while the
// program runs.
//
// Below the program folder the walk, the check that the file is still the
// one judged and the reading are each one call of its file server
// (platform/text/FileServer.h): a server silent past its bound is said
// ("… 不能读取：文件服务器在规定的时间内没有回答"), and nothing of the file is
// used. A library is loaded from a private copy of the bytes read (a sealed
// memory file), never from the share: the loader never waits on its server.
// So a library finds the libraries of the system, not others beside it in
// its folder ("$ORIGIN" is the memory file's).

#include "platform/text/RegularFile.h"

#include <QByteArray>
#include <QString>

// A file opened and judged; it stays open while the object lives.
class TrustedFile {
public:
    TrustedFile() = default;
    ~TrustedFile();
    TrustedFile(TrustedFile&& other) noexcept;
    TrustedFile& operator=(TrustedFile&& other) noexcept;
    TrustedFile(const TrustedFile&) = delete;
    TrustedFile& operator=(const TrustedFile&) = delete;

    bool ok() const { return fd_ >= 0 && folder_ >= 0; }
    // "" when trusted; else why not, in a sentence for the daily log and the
    // add-in manager ("<path> 可被本账户以外的账户写入（权限 0775）").
    QString why() const { return why_; }
    int descriptor() const { return fd_; }
    // The path that was walked (the real one).
    QString path() const { return path_; }
    // The descriptor of the folder judged, which holds the file.
    int folderDescriptor() const { return folder_; }
    // The file by way of the folder judged, whatever was renamed above it
    // since: "/proc/self/fd/<folder>/<name>".
    QString folderPath() const;
    // Whether the file's name in the folder judged still stands for the file
    // judged (on a share that numbers its files by name, one holding the
    // same bytes); "" when it does, else why not.
    QString strReplaced() const;
    // Its bytes, at most `limit`, from the descriptor.
    text::FileFault read(qint64 limit, QByteArray* bytes) const;

private:
    friend class TrustedReadAhead;
    // A file whose server did not answer within its bound while `file` was
    // judged or read, as openTrusted says it.
    static TrustedFile givenUp(const QString& file, int error);
    friend bool blnLibraryLoaded(const TrustedFile& library);
    friend TrustedFile openTrusted(const QString& file, const QString& programFolder);
    friend void* pLoadTrustedLibrary(const QString& file, QString* why, bool* untrusted);
    // The walk of the real path `walk`, as described above.
    static TrustedFile judged(const QString& walk);
    int fd_ = -1;
    int folder_ = -1;
    QByteArray name_;
    QString why_;
    QString path_;
    bool shared_ = false; // below the program folder: its calls are the file server's
    // The file judged.
    quint64 device_ = 0;
    quint64 inode_ = 0;
};

// Opens `file` as described above. `programFolder` "" means the program
// folder of the run (g_strPath[0]).
TrustedFile openTrusted(const QString& file, const QString& programFolder = QString());

// openTrusted(file, programFolder).why(): for a list that says which files
// would not be used.
QString strUntrustedReason(const QString& file, const QString& programFolder = QString());

// What an add-in's library can hold.
inline constexpr qint64 kMaxLibraryBytes = 64 * 1024 * 1024;

// The shared library `file`, read (at most kMaxLibraryBytes) from the
// descriptor that openTrusted judged and loaded from a private copy of those
// bytes: the file is opened once, and not looked up by its name after. It
// stays loaded for the run (a second call for the same file gives the same
// handle, without reading it again). nullptr when it is not trusted, cannot
// be read or does not load; *why then says why, and *untrusted whether the
// walk refused it (*why is then openTrusted's why()).
// A file judged and read ahead (TrustedReadAhead.h) is taken from there.
void* pLoadTrustedLibrary(const QString& file, QString* why = nullptr, bool* untrusted = nullptr);

// Whether the file judged is a library pLoadTrustedLibrary loaded already.
bool blnLibraryLoaded(const TrustedFile& library);
