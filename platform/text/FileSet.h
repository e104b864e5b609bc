#pragma once
// Files that two programs can rewrite at once, in folders that other
// accounts may write too.
//
// Every file is replaced whole through a temporary file made beside it
// (never through what stands at its name: a link or a pipe planted there is
// replaced, not followed or waited on), so a reader sees the old file or the
// new one. A change that reads a file and writes it back, a save that spans
// several files, and the reading of such a set, hold a lock file beside
// them, so that no change is lost and a reader sees the old set or the new
// one. Every file is opened once and judged on what was opened, never by
// its name again; its folder is opened once, below the program folder by
// the walk from the program folder (SharedFolder.h), and every step of a
// save or a lock happens in that folder, whatever is renamed meanwhile.

#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace text {

struct HeldLock;

// Holds the lock file `path` from construction (waiting up to `timeoutMs`
// for another holder; a lock left by a program that ended is taken over) to
// destruction. A writer goes on only when locked(); a reader goes on unless
// busy(): where no lock file can be made (a read-only folder) no program can
// save either.
//
// The lock file names its holder in lines: the process number, the
// program's name, the computer's name (those three as other programs' lock
// files hold them), the process's start time, the boot and the process
// namespace it runs in, a token of this taking's own (random), and a beat
// its holder renews while it holds the lock (FileServerBounds::lockBeatMs).
// The lines are written before the name stands (a file of the holder's own,
// then linked at the name), so a lock file is never seen without them; it
// is then locked (flock) on its descriptor. A lock file is known by its
// lines, never by its inode (a share may number its files by name): its
// holder removes it only while it still holds this taking's lines, and
// takes it for its own only so. A lock file that stands already is opened
// once, without following a link or waiting on a pipe, and judged on that
// descriptor:
// - one locked on its descriptor is held (its holder runs on this mount);
// - one of this computer (the same boot and process namespace) is held
//   while its process runs, the same process started at the same time; it
//   is taken over only once that process ended (the process number gone, or
//   another process's under it), or it is this program's own that it no
//   longer holds. A free flock alone never lets a lock be taken: on a share
//   whose locks stay in each mount another mount's flock is not seen;
// - one whose holder cannot be judged by its process (another computer's,
//   another boot's, or an older program's with three lines) is taken over
//   once it held the same lines (the same taking, the same beat) for
//   FileServerBounds::lockStaleMs while this program waited for it (over
//   several waits, if need be; a new taking or a beat counts anew): its
//   holder has given up by then (its calls are given up sooner). Such a
//   takeover goes to the day's log (reportFileFault), naming the computer;
// - one whose lines cannot be read or are not whole is never taken over:
//   the desk waits within its bound and is busy() (one this account may not
//   read at all: failure() says so, naming its owner and the mend).
// A takeover puts this program's lines at the name under a second lock file
// beside it (`<lock>.break`, made and judged the same way), and only while
// the name still holds the lines judged, so two programs that judge one lock
// file at once never take a lock taken meanwhile: written into the file
// where it stands, or, where this account may not write it, by a file of
// its own renamed over it. Then the holder's temporary files go; one that
// cannot be removed undoes the takeover, and failure() says why. A lock
// file this account can neither write nor replace is not taken: failure()
// names it, its holder and owner, and the administrator's mend. Every file
// a lock makes has the rights its folder gives its group (any account of
// the desks' group takes it over).
//
// A holder stopped or cut off past the takeover never writes after its lock
// was taken: the beat reads the lock file at its name before it renews it,
// and finds it lost once it holds another's lines (or none); and every save
// made under the lock (by the thread that took it: saveWholeFile,
// ReplacingFile, saveFileSet, Folder::rename) reads it again through the
// share right before its rename and is refused, the file untouched, when it
// no longer holds this taking's lines ("锁已经被另一个工作站（名）接管，本次保存
// 没有做", kLockTakenOver). What remains is the rename's own round trip.
//
// On a file server reached over a line a lock is kept a moment after its
// last use (FileServerBounds::lockLeaseMs; beaten and judged as a lock held,
// counted by locksStanding()): a FileLock of this program for it meanwhile
// takes it back without asking the server; a lock made more than four such
// moments ago is let go at the end of its use. A desk that ends lets them
// go (letKeptLocksGo).
class FileLock {
public:
    explicit FileLock(const QString& path, int timeoutMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return locked_; }
    bool busy() const { return busy_; } // another holder kept it past the time-out
    // Why the lock file could not be made when no other holder kept it (a
    // full disk, a read-only folder, a link or pipe at its name, a file
    // server that did not answer, ...), or why one left behind could not be
    // taken over (see above), in words for the user; "" when locked or busy.
    QString failure() const { return failure_; }
    // Once the lock file was found to hold another's lines (or none): why a
    // save under it is refused ("锁已经被另一个工作站（名）接管，本次保存没有做"),
    // as the beat or a save last found it, without asking the share; "" while
    // it is still this taking's own.
    QString lost() const;
    // Whether the lock file lies on a file server reached over a line, where
    // every step of a save under it costs a round trip.
    bool onFileServer() const;

private:
    QByteArray name_; // the lock file's name in its folder
    QString key_;     // its path, as this program knows the locks it holds
    Folder folder_;   // the folder, opened once
    std::shared_ptr<HeldLock> held_;
    bool locked_ = false;
    bool busy_ = false;
    QString failure_;
};

// The lock files this program holds now, those still standing after their
// FileLock ended (a call made under one not back yet) or being let go
// included: 0 once every one is let go.
int locksStanding();

// Lets go at once the locks this program keeps a moment after their last use
// (FileServerBounds::lockLeaseMs), each as any lock is let go; called as the
// program ends.
void letKeptLocksGo();

// Lock files this program could not remove when it let them go (their share
// was away) are removed once it is back; called when the program folder was
// opened again, and before a lock is taken.
void removeLockFilesLeftBehind();

// Why the system refused to read, write or make a file, in words for the
// user, from its error number (a full disk, a read-only disk, missing
// rights, a file server that went away or does not answer, ...). An error
// the program does not know is said by its number, the system's own words
// after "详细信息：".
QString diskErrorText(int error);

// The error of a save under a lock file that another program took over
// meanwhile: nothing was renamed ("锁已经被另一个工作站接管，本次保存没有做").
inline constexpr int kLockTakenOver = 0x10000;
// The error of a save given up while this desk was paused or its file
// server silent, during which another program took its lock over: it never
// renames ("本工作站暂停或文件服务器没有回答期间，锁已经被另一个工作站接管，本次保存没有做").
inline constexpr int kLockTakenWhileAway = 0x10001;

// The lock file that guards one file's read-and-write-back changes.
QString lockFileFor(const QString& path);

// Whether a save under the lock file `lockPath` is under way now: its lock
// file stands, or its folder could not be looked at. Files that one save
// spans, read without taking the lock, come from one save when none was under
// way as the reading ended; else they are read again under the lock.
bool saveUnderWay(const QString& lockPath);

// A new content for the file `path`, written to a temporary file made
// (O_EXCL, never through a link) in the file's folder and renamed over the
// name by commit(): the name is never opened, so nothing is written through
// what stands there. A link or a pipe there when the file is opened is
// refused; one renamed there later is replaced by the new file. The folder
// is opened once, so the temporary file and the rename stay in it whatever
// is renamed meanwhile. A temporary file not committed is removed. The new
// file keeps the old one's rights (only the owner's with `privateFile`).
// Below the program folder no folder on the way is followed when it is a
// link: the file is refused, naming the folder, and the program hears of it
// (RegularFile.h). Elsewhere, with `folderNoLink` the folder's own name is
// not followed either (a folder of the program's making, which must never
// lead elsewhere). Below the program folder each step is a call of the file
// server (FileServer.h): a step given up says so ("文件服务器…没有回答"),
// and its temporary file is removed once the server answers, never renamed.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& path, bool privateFile = false, bool folderNoLink = false);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the folder and makes the temporary file. False when what stands
    // at the name is no regular file (reported, see RegularFile.h), or the
    // folder does not take a file; error() says why, naming the file.
    bool open();
    // Appends; false when the disk took less (error() then says so).
    bool write(const QByteArray& bytes);
    // Puts the written file in place of the name; false (the old file kept)
    // when it cannot be. The temporary file is gone either way.
    bool commit();
    bool isOpen() const { return temporary_ != nullptr; }
    QString error() const { return error_; }
    // The errno of the failure (kLockTakenOver and the like too); 0 when
    // none was or it was no error of the system's (a link at the name).
    int errorNumber() const { return errorNumber_; }
    // After a failure: whether the program folder's share went away and came
    // back meanwhile (its descriptor opened again): the whole save may be
    // made once more with a new ReplacingFile.
    bool shareCameBack() const;

    struct Temporary;

private:
    void discard();
    bool fail(const QString& why, int error = 0);

    QString path_;
    QByteArray name_;
    Folder folder_;
    std::unique_ptr<Temporary> temporary_;
    bool privateFile_ = false;
    bool folderNoLink_ = false;
    QString error_;
    int errorNumber_ = 0;
};

// The temporary file of this thread's next save of `path` (saveWholeFile),
// made on a line of its own while the thread reads what that save replaces
// (under the file's lock): on a file server the look at the name and the
// making are round trips of their own. Made only when `ahead`
// (FileLock::onFileServer()); a save whose making failed makes it again and
// says why; one no save took is waited for as the object ends (as
// text::StepAhead waits), and removed.
class SaveBegun {
public:
    SaveBegun(const QString& path, bool privateFile, bool ahead);
    ~SaveBegun();
    SaveBegun(const SaveBegun&) = delete;
    SaveBegun& operator=(const SaveBegun&) = delete;

    struct Begun;

private:
    std::unique_ptr<Begun> begun_;
    Begun* before_ = nullptr;
};

// Replaces the file with `bytes` through a ReplacingFile, as one call of the
// file server (made once more when the program folder's share went away and
// came back meanwhile). False (the file untouched) on any failure; `error`
// then holds the reason. What stands at
// the name must be a regular file (or nothing): a link or a pipe is refused
// (and reported, see RegularFile.h), never written through.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                   bool privateFile = false);

// A file's content before a change, to put back when a later step of the
// same save fails: the old bytes, or the file removed when there was none.
// It is also the content a window read, to write the file back only while it
// still holds that (compare under the lock of the save).
class FileBackup {
public:
    // Reads a regular file of at most kMaxTextFileBytes (RegularFile.h).
    explicit FileBackup(const QString& path);
    bool readable() const { return readable_; } // false: the old content could not be read
    // Why it could not be read, naming the file; "" when it was.
    QString why() const;
    bool restore() const;
    // The bytes read; none when there was no file.
    const std::optional<QByteArray>& bytes() const { return old_; }
    // Both read, and the same: both no file, or the same bytes.
    bool sameContent(const FileBackup& other) const {
        return readable_ && other.readable_ && old_ == other.old_;
    }

private:
    QString path_;
    std::optional<QByteArray> old_;
    bool readable_ = true;
    FileFault fault_;
};

struct FileContent {
    QString path;
    QByteArray bytes;
};

// Saves the files as one set (call it under the set's FileLock), as one
// call of the file server: all are written aside first, then renamed into
// place; when one cannot be put in place, those already in place get their
// old content back. Given up before the first rename, none is renamed. False with the
// path that failed in `failedPath` and, when asked, why in `reason`.
bool saveFileSet(const QList<FileContent>& files, QString* failedPath, QString* reason = nullptr);

} // namespace text
