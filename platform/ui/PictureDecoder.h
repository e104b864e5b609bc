#pragma once
// Pictures from files the program did not make (news and help pages, themes,
// add-ins, reader photos), decoded within bounds of memory and of work.
//
// One decoder serves one page, theme or add-in: it bounds what one picture
// may decode to (kMaxPictureBytes, 4096 x 4096 pixels at 4 bytes a pixel) and
// what its pictures decode to together (kMaxTotalBytes). A picture is taken
// only while all of these hold:
//  - it is of a format whose decoding work the checks below bound (BMP, GIF,
//    ICO and CUR, JPEG, PNG, PBM/PGM/PPM, XBM, XPM);
//  - before decoding, what the decoder will do is read from the bytes, and
//    a picture that would cost more work than its pixels is refused: a JPEG
//    whose scans go over more than kMaxJpegScanPixels pixels together (a
//    progressive picture may have any number of scans, each a pass over the
//    components it names; each counts at least 64 x 64), a PNG (or an icon's
//    PNG) whose compressed texts and colour profiles unpack to more than
//    kMaxPngTextBytes, a GIF whose image data unpacks to more pixels than
//    its frame holds;
//  - before decoding, the size its header announces, at 4 bytes a pixel (or
//    the format's own depth when deeper), fits what is left;
//  - while decoding, the image library may allocate no more than what is
//    left: a header may announce less than the file holds (an icon's
//    directory entry may say 256 x 256 and carry a PNG of 5000 x 5000), and
//    the decoder of every format asks before it allocates;
//  - after decoding, what the picture took fits.
// A picture that does not fit, does not decode, or whose header tells no size
// is refused (a null pixmap), and why() says why. Every outcome is remembered
// under its key (a file's canonical path) until reset(): a picture named many
// times is decoded, or refused, once.
//
// Decodes run one at a time in the process (the image library's allocation
// bound is set for the process while one runs), on the caller's thread or,
// through decodeLater(), on a thread of the pool while the window goes on.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>

class QObject;

namespace ui {

// What one decode gave: the picture and what it takes, or why it was refused.
struct DecodedPicture {
    QImage image; // null when refused
    qint64 cost = 0;
    QString why;
};

// Decodes `bytes` within `room` bytes and the bounds of work above; on any
// thread.
DecodedPicture decodePicture(const QByteArray& bytes, qint64 room);
// Decodes as decodePicture does, on a thread of the pool; `done` then runs on
// the program's main thread, unless `receiver` (an object of that thread) is
// gone by then.
void decodeLater(const QByteArray& bytes, qint64 room, QObject* receiver,
                 std::function<void(const DecodedPicture&)> done);
// How many decodeLater() calls have not yet been answered.
int picturesDecodingLater();

class PictureDecoder {
public:
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 128 * 1024 * 1024;
    // Sixteen passes over the largest picture: a progressive JPEG of full
    // colour at that size takes about fourteen.
    static constexpr qint64 kMaxJpegScanPixels = 16LL * 4096 * 4096;
    static constexpr qint64 kMaxPngTextBytes = 4 * 1024 * 1024;

    // Lower bounds than the ones above (for tests of the bounds without
    // pictures of that size).
    void setLimits(qint64 picture, qint64 total);
    // Forgets every picture and starts the budget afresh.
    void reset();

    // What was decided for `key`: nullptr when it was never asked for, a
    // null pixmap when it was refused.
    const QPixmap* known(const QString& key) const;
    // Why `key` was refused, in words for the daily log; "" when it was
    // taken or never asked for.
    QString why(const QString& key) const { return why_.value(key); }
    // What the next picture may decode to.
    qint64 room() const { return std::min(maxPicture_, maxTotal_ - used_); }
    // The picture `bytes` hold, decoded within the bounds and remembered
    // under `key`; null when refused.
    QPixmap decode(const QString& key, const QByteArray& bytes);
    // Remembers what a decode within room() gave for `key` (a picture that
    // no longer fits what is left is refused); the picture, or null.
    QPixmap keep(const QString& key, const DecodedPicture& decoded);
    // Remembers `key` as refused (a file that could not be read), for `why`.
    void refuse(const QString& key, const QString& why = QString());
    // The picture in the file at `path`: a regular file (not a link) of
    // at most kMaxFileBytes, remembered under its canonical path; null when
    // refused. `decidedNow` tells whether this call decided it (false when
    // it was remembered).
    QPixmap file(const QString& path, bool* decidedNow = nullptr);
    // The key file() remembers the picture at `path` under.
    static QString fileKey(const QString& path);

    // What the pictures taken so far decoded to.
    qint64 usedBytes() const { return used_; }

private:
    qint64 maxPicture_ = kMaxPictureBytes;
    qint64 maxTotal_ = kMaxTotalBytes;
    qint64 used_ = 0;
    QHash<QString, QPixmap> known_;
    QHash<QString, QString> why_;
};

} // namespace ui
