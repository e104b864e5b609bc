#pragma once
// Steps that the saves (FileSet.cpp) and the lock files (FileLock.cpp) share.
//
// A file of the program folder is known by what it holds, never by its inode:
// a share may number its files by name (a file made under one name and
// linked at another shows one inode through its descriptor and another
// through its name; successive files at one name show one inode).

#include "platform/text/SharedFolder.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace text {

struct HeldLock;

namespace steps {

inline void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes all of `size` bytes; false with errno (ENOSPC when the disk took
// nothing more).
bool writeAll(int fd, const char* data, qint64 size);

// The errno a write, sync or close on the file system of `fd` (a file or a
// folder) failed with, as the worker is to hear it: a file server that
// says only EIO (an SFTP server has no word for a full disk) is asked for
// the room left on the share, and ENOSPC when there is none.
int writeError(int fd, int error);
// Whether the file system of `fd` has room for no more data (as this
// program may use it; a share that gives no counts has room).
bool noRoomOn(int fd);

// Gives the file or folder just made on `fd` in the folder `folder` the
// rights that folder gives its group: where the folder's group may write
// it (the desks' group of a shared program folder), what was made belongs
// to that group (a setgid folder passes it on by itself; an account of the
// group gives it otherwise) and the group gets the bits of `asked` (read
// and write for a file asked 0666, search too for a folder asked 0777)
// whatever the umask of this program or of its file server took away, so
// that a desk of any account of the group can take a lock file over or
// write the day's log. Only what is missing is set (asked of the answer
// the making gave: a file server is asked nothing more when nothing is).
void giveGroupRights(int folder, int fd, mode_t asked);

// Why a folder that did not open takes no file, in words for the user.
QString folderFailure(const Folder& folder);

// fstat of a descriptor and fstatat of a name (not followed), as the share
// reports them (see faults::setInodesByName).
int statOf(int fd, struct stat* st);
int statAt(int folder, const QByteArray& name, struct stat* st);
// Whether the share of `fd` numbers its files by their names, so that an
// inode says nothing of which file stands at a name.
bool inodesByName(int fd);
// Whether the regular files open on `a` and `b` hold the same bytes, as the
// server holds them now: 1 they do, 0 they do not, -1 (errno) a read failed.
int sameBytes(int a, int b);

// This process as its lock files and temporary files name it: its number,
// its computer, its start (clock ticks since the boot), the boot and the
// process namespace it runs in.
struct Identity {
    qint64 pid = 0;
    QByteArray host, start, boot, pidSpace;
};
Identity self();
// The start time of the process `pid` of this computer; "" when it cannot be read.
QByteArray processStart(qint64 pid);
// Whether the process `pid` of this computer, started at `start`, still runs
// (another account's process that hides its start runs).
bool processRuns(qint64 pid, const QByteArray& start);
// This computer, this boot and this process namespace, in a few letters:
// what a temporary file's name carries of its maker.
QByteArray computerTag(const Identity& who);

// The lock files a save is made under: those the thread that asked for the
// save took (FileLock) and holds still. A lock stands while any copy of its
// guard lives: every call made under it holds one until its step came back
// on its line, given up or not, so a lock is let go only once every step
// made under it has come back (or by the takeover rule, never sooner).
using Guards = std::vector<std::shared_ptr<HeldLock>>;
Guards guardsHere();
// Work a call runs on a line for a thread that holds locks: its saves are
// made under them (while the object lives, on this thread).
class UnderGuards {
public:
    explicit UnderGuards(const Guards& guards);
    ~UnderGuards();
    UnderGuards(const UnderGuards&) = delete;
    UnderGuards& operator=(const UnderGuards&) = delete;

private:
    const Guards* before_;
};
// Right before the step that makes a save seen (a rename): every guard's
// lock file read again through the share. 0 while each still holds its own
// taking's lines; kLockTakenOver when one does not (it is then lost for
// good); the errno of a read that failed.
int checkGuards(const Guards& guards);
// The words for a lock found lost, naming the computer that took it when its
// lines say so; "" while none is lost.
QString guardsLost(const Guards& guards);
// After a save under `guards` was given up before its rename (`givenUp`
// ETIMEDOUT: it never renames): whether a lock was taken over meanwhile,
// asked of the share as one call; the words that say the save was not done
// because the lock was taken over while this desk was paused or its file
// server silent, "" when none was (or the share does not answer).
QString takenWhileAway(bool shared, const Guards& guards, int givenUp);

// Renames `from` in `at` over `into` (what stands there is replaced), as
// onceLetGo makes it. A share of Windows' kind that refuses to replace a
// file another desk holds open says EEXIST: that is EBUSY (in use).
// False with errno.
bool renameReplacing(int at, const QByteArray& from, const QByteArray& into);

// A rename or removal of a file this program closed a moment ago: a share
// of Windows' kind may still hold it open (its client lets it go after the
// close returned) and refuse it as busy (EBUSY); it is then made again a few
// times, waiting a little longer each time (a second and a half in all).
// `step` gives true when done, else false with errno.
bool onceLetGo(const std::function<bool()>& step);

// Renames `from` in `at` to `into` in `to` without replacing what stands
// there (on a file system that takes no such flag, a file gets its new name
// as a link first); false with errno (EEXIST: a name stands there).
bool renameNoReplace(int at, const QByteArray& from, int to, const QByteArray& into);

// The maker a temporary file's name carries (process, start, computer tag),
// as it stands after the file's name and ".~<random>": "-<pid>-<start>-<tag>".
QByteArray makerPart(qint64 pid, const QByteArray& start, const QByteArray& tag);
// Removes, in the folder `at` and in each folder directly in it, every
// temporary file of a save (".<file>.~<random>-<maker>") whose maker part is
// `maker`: what a holder whose lock was taken over had made, so that a
// rename of it that arrives late finds nothing to rename. 0 once none is
// left; else the errno of one that could not be removed (a share of
// Windows' kind refuses while its maker's mount holds it open), its name
// (in its folder) in `left`.
int removeTemporariesOf(int at, const QByteArray& maker, QByteArray* left = nullptr);

} // namespace steps

// Test-only faults of the file steps; the program never sets them.
namespace faults {
// While set, the share numbers its files by name, as a FUSE file system over
// SFTP does: a descriptor reports another inode than its name, and every
// file at one name the same.
void setInodesByName(bool byName);
// While not empty, this program names its computer so in its lock files
// and temporary files: a desk of another computer.
void setComputerName(const QByteArray& name);
// While set, a share that keeps what it read refuses to read past its kept
// pages (O_DIRECT), as some file systems in user space do.
void setDirectReadsRefused(bool refused);
bool directReadsRefused();
} // namespace faults

} // namespace text
