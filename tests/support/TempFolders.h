#pragma once
// Temporary folders of a test process that outlive it when it is stopped
// half-way (Ctrl+C, a kill, a crash) are removed by the next run.
//
// A test process works in a folder of its own, "test_<area>-XXXXXX" under
// the temporary folder ($TMPDIR, else /tmp), which becomes its $TMPDIR:
// every temporary file and folder it or the programs it starts make (a
// print server's spool and socket among them) lies in it. A folder made
// elsewhere for a premise of its own (a private chain of folders under the
// home, memory under /dev/shm) is a HeldTemporaryDir. Each such folder has
// a mark beside it ("<folder>.consign-test-held") on which its process
// holds a lock while it lives; the kernel lets go of the lock however the
// process ends. Every test program removes, at its start, the folders whose
// mark nobody holds any more: those of processes that ended without
// removing them. A folder without a mark (an older run's, another
// program's) is never touched.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A folder marked as this process's (see above): the mark's lock is held
// while the object lives; at its end the mark goes, the folder stays (its
// owner removes it first). Moves only.
class HeldFolder {
public:
    HeldFolder() = default;
    // Marks `folder`, which must exist; isValid() is false when the mark
    // could not be made.
    explicit HeldFolder(const QString& folder);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool isValid() const { return fd_ >= 0; }

private:
    void release();
    QString mark_;
    int fd_ = -1;
};

// A QTemporaryDir made from `templatePath` and marked while it lives.
class HeldTemporaryDir {
public:
    explicit HeldTemporaryDir(const QString& templatePath);
    bool isValid() const { return dir_.isValid() && held_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    QString errorString() const { return dir_.errorString(); }

private:
    // Destroyed after the folder: the mark outlives what it marks.
    HeldFolder held_;
    QTemporaryDir dir_;
};

// A folder where saves cost little: "/dev/shm/consign-<name>-XXXXXX" where
// memory can hold one, else one in the temporary folder; marked either way.
std::unique_ptr<HeldTemporaryDir> cheapFolder(const QString& name);

// A folder for a local socket `socket` (a file name): "<base>/<prefix>-XXXXXX"
// under the temporary folder where the socket's path fits a socket's address
// (107 bytes), else under /tmp (a long $TMPDIR, a long test program's name);
// marked either way. nullptr, and `why` says so, when neither fits or the
// folder could not be made.
std::unique_ptr<HeldTemporaryDir> socketFolder(const QString& prefix, const QString& socket, QString* why);

// Makes this process's own temporary folder "<base>/<prefix>-XXXXXX" (mode
// 0700), marks it and makes it $TMPDIR; it is removed with everything in it
// when the process ends by returning from main() or calling exit() (not in
// a child forked from it). "" when it could not be made ($TMPDIR is then
// left as it was).
QString useOwnTemporaryFolder(const QString& base, const QString& prefix);

// Removes from `base` every marked folder whose mark nobody holds (its
// process ended), with its mark; only this account's. The names removed.
QStringList removeLeftFolders(const QString& base);

// The places the test programs make marked folders in, for the sweep at
// their start: the temporary folder, /tmp (for sockets), /dev/shm,
// $XDG_RUNTIME_DIR and the home.
QStringList leftFolderPlaces(const QString& temporaryBase);

} // namespace testsupport
