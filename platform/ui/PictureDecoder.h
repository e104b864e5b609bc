#pragma once
// Pictures from files the program did not make (news and help pages, themes,
// add-ins), decoded within bounds.
//
// One decoder serves one page, theme or add-in: it bounds what one picture
// may decode to (kMaxPictureBytes, 4096 x 4096 pixels at 4 bytes a pixel) and
// what its pictures decode to together (kMaxTotalBytes). A picture is taken
// only while both hold:
//  - before decoding, the size its header announces, at 4 bytes a pixel (or
//    the format's own depth when deeper), fits what is left;
//  - while decoding, the image library may allocate no more than what is
//    left: a header may announce less than the file holds (an icon's
//    directory entry may say 256 x 256 and carry a PNG of 5000 x 5000), and
//    the decoder of every format asks before it allocates;
//  - after decoding, what the picture took fits.
// A picture that does not fit, does not decode, or whose header tells no size
// is refused (a null pixmap). Every outcome is remembered under its key (a
// file's canonical path) until reset(): a picture named many times is
// decoded, or refused, once.
//
// Pictures are decoded on one thread (the image library's allocation bound
// is set for the process while a decode runs).

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QString>

namespace ui {

class PictureDecoder {
public:
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxTotalBytes = 128 * 1024 * 1024;

    // Lower bounds than the ones above (for tests of the bounds without
    // pictures of that size).
    void setLimits(qint64 picture, qint64 total);
    // Forgets every picture and starts the budget afresh.
    void reset();

    // What was decided for `key`: nullptr when it was never asked for, a
    // null pixmap when it was refused.
    const QPixmap* known(const QString& key) const;
    // The picture `bytes` hold, decoded within the bounds and remembered
    // under `key`; null when refused.
    QPixmap decode(const QString& key, const QByteArray& bytes);
    // Remembers `key` as refused (a file that could not be read).
    void refuse(const QString& key);
    // The picture in the file at `path`: a regular file (not a link) of at
    // most kMaxFileBytes, remembered under its canonical path; null when
    // refused. `decidedNow` tells whether this call decided it (false when
    // it was remembered).
    QPixmap file(const QString& path, bool* decidedNow = nullptr);

    // What the pictures taken so far decoded to.
    qint64 usedBytes() const { return used_; }

private:
    qint64 maxPicture_ = kMaxPictureBytes;
    qint64 maxTotal_ = kMaxTotalBytes;
    qint64 used_ = 0;
    QHash<QString, QPixmap> known_;
};

} // namespace ui
