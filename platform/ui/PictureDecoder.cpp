#include "platform/ui/PictureDecoder.h"

#include "platform/text/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>

namespace ui {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

// What a picture of `size` takes as a pixmap: 4 bytes a pixel, or more for a
// deeper format.
qint64 bytesFor(QSize size, QImage::Format format) {
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * std::max(4, depth / 8);
}

// While it lives, the image library allocates no picture beyond `bytes` (in
// whole megabytes, rounded up: what is decoded is checked to the byte after).
class AllocationLimit {
public:
    explicit AllocationLimit(qint64 bytes) : before_(QImageReader::allocationLimit()) {
        const qint64 megabytes = std::max<qint64>(1, (bytes + kMegabyte - 1) / kMegabyte);
        QImageReader::setAllocationLimit(int(std::min<qint64>(megabytes, INT_MAX)));
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(before_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int before_;
};

// The picture in `bytes` when it decodes within `room`; `cost` gets what it
// takes.
QImage decodeWithin(const QByteArray& bytes, qint64 room, qint64* cost) {
    if (room <= 0) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size, read without decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    const qint64 announced = bytesFor(size, reader.imageFormat());
    if (announced > room) return {};
    QImage image;
    {
        const AllocationLimit limit(room);
        image = reader.read();
    }
    if (image.isNull()) return {};
    // A decoder may make more of a file than its header said: what it made counts.
    *cost = std::max({announced, bytesFor(image.size(), image.format()), qint64(image.sizeInBytes())});
    if (*cost > room) return {};
    return image;
}

} // namespace

void PictureDecoder::setLimits(qint64 picture, qint64 total) {
    maxPicture_ = picture;
    maxTotal_ = total;
}

void PictureDecoder::reset() {
    used_ = 0;
    known_.clear();
}

const QPixmap* PictureDecoder::known(const QString& key) const {
    const auto it = known_.constFind(key);
    return it == known_.cend() ? nullptr : &*it;
}

QPixmap PictureDecoder::decode(const QString& key, const QByteArray& bytes) {
    qint64 cost = 0;
    QImage image = decodeWithin(bytes, std::min(maxPicture_, maxTotal_ - used_), &cost);
    QPixmap picture;
    if (!image.isNull()) {
        picture = QPixmap::fromImage(std::move(image));
        used_ += cost;
    }
    known_.insert(key, picture);
    return picture;
}

void PictureDecoder::refuse(const QString& key) {
    known_.insert(key, QPixmap());
}

QPixmap PictureDecoder::file(const QString& path, bool* decidedNow) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString key = canonical.isEmpty() ? path : canonical;
    const QPixmap* remembered = known(key);
    if (decidedNow) *decidedNow = !remembered;
    if (remembered) return *remembered;
    QByteArray bytes;
    // A regular file named by the path itself (a link is not followed).
    if (canonical.isEmpty() || !text::readRegularFile(path, kMaxFileBytes, &bytes).ok()) {
        refuse(key);
        return {};
    }
    return decode(key, bytes);
}

} // namespace ui
