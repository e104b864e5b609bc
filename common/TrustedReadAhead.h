#pragma once
// Files that steer the program (add-ins' and themes' descriptions, add-ins'
// libraries) a step is about to judge and read one after another, judged
// and read side by side at once, as text::ReadAhead (platform/text/ReadAhead.h)
// does for plain files: on a branch's share each one costs a few waits for
// the file server, and read together about once.
//
// Each file is opened and judged on a thread of its own exactly as
// openTrusted does (FileTrust.h), and read from the descriptor judged; what
// the step takes is that judgement and those bytes: the file opened stays
// open with them, and nothing is looked up by its name again. While the
// object lives, the first take() of one of its files on the thread that made
// it, with the same bound, takes what was judged and read (waiting for a
// reading under way as a call of the file server is: within its bound, its
// answers counted); later ones, other threads and the ones after the object
// ended judge and read the file anew. The destructor waits for the readings
// not taken; none outlives the step but one given up on a silent server.

#include "common/FileTrust.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class TrustedReadAhead {
public:
    // Starts judging and reading every file of `files`, at most `limit`
    // bytes each. With `libraries`, a file judged that is a library loaded
    // already (blnLibraryLoaded) is not read: its bytes are not needed.
    TrustedReadAhead(const QStringList& files, qint64 limit, bool libraries = false);
    ~TrustedReadAhead();
    TrustedReadAhead(const TrustedReadAhead&) = delete;
    TrustedReadAhead& operator=(const TrustedReadAhead&) = delete;

    // Whether the reading of `file` has ended.
    bool ended(const QString& file) const;
    // The bytes read of `file` (a reading under way waited for as take()
    // waits), leaving the reading to its taker; "" when it is not among the
    // files, was refused, could not be read or its server was silent (the
    // taker then gets that outcome without waiting again; *silent, when
    // given, tells this last case).
    QByteArray bytes(const QString& file, bool* silent = nullptr);

    // For the steps that judge and read a file: true, with the file judged,
    // its bytes and the fault of its reading (not read when it was refused),
    // when a TrustedReadAhead of the calling thread reads `file` with
    // `limit` and it was not taken yet.
    static bool take(const QString& file, qint64 limit, TrustedFile* judged, QByteArray* bytes,
                     text::FileFault* fault);

    struct Readings; // what the readings share

private:
    std::shared_ptr<Readings> readings_;
    TrustedReadAhead* before_ = nullptr;
};
