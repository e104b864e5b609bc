#pragma once
// Files a step of the program is about to read one after another, read side
// by side at once: on a branch's share each reading waits for the file
// server a few times, so files read in turn cost that many times over, and
// read together about once.
//
// While a ReadAhead lives, the first reading of one of its files by
// readRegularFile (RegularFile.h) on the thread that made it, with the same
// bound, takes what was read ahead: a reading still under way is waited for
// as a call of the file server is (FileServer.h: within its bound, with the
// wait the program shows). Later readings, readings on other threads and
// readings once the object ended read the file as ever. What is taken is
// the file as it stood a moment before; so a step reads ahead only files it
// takes as they stand, never one it compares under a lock before a save.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace text {

struct FileFault;

class ReadAhead {
public:
    // Starts reading every file of `paths` (at most `limit` bytes each).
    ReadAhead(const QStringList& paths, qint64 limit);
    // Waits for the readings still under way, as take() does.
    ~ReadAhead();
    // Whether the reading ahead of `path` has ended.
    bool ended(const QString& path) const;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // For readRegularFile: true, with the bytes or fault read ahead, when
    // the calling thread's ReadAhead reads `path` with `limit` and it was not
    // taken yet.
    static bool take(const QString& path, qint64 limit, QByteArray* bytes, FileFault* fault);

    struct Readings; // what the readings share

private:
    std::shared_ptr<Readings> readings_;
    ReadAhead* before_ = nullptr;
};

} // namespace text
