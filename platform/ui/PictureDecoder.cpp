#include "platform/ui/PictureDecoder.h"

#include "platform/text/RegularFile.h"
#include "platform/ui/PictureWork.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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

// Why a picture of `size` is beyond `room`, in words.
QString beyond(QSize size, qint64 room) {
    return QStringLiteral("图片有 %1 x %2 像素，超出了还可以使用的 %3 字节")
        .arg(size.width())
        .arg(size.height())
        .arg(room);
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

// Bounded decodes run one at a time: the allocation bound is the process's.
QMutex& decodeLock() {
    static QMutex lock;
    return lock;
}

std::atomic_int g_decodingLater{0};

} // namespace

DecodedPicture decodePicture(const QByteArray& bytes, qint64 room) {
    DecodedPicture out;
    const auto refuse = [&out](const QString& why) {
        out = DecodedPicture();
        out.why = why;
        return out;
    };
    if (room <= 0) return refuse(QStringLiteral("此前的图片合计已达到图片的总限度"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only a format whose work is bounded, and only within that bound: the
    // header and the data are read after this check.
    const QByteArray format = reader.format();
    if (!blnPictureFormatBounded(format))
        return refuse(format.isEmpty()
                          ? QStringLiteral("不是可以识别的图片")
                          : QStringLiteral("不显示 %1 格式的图片").arg(QString::fromLatin1(format)));
    const QString work = strPictureWorkRefusal(bytes, format, PictureDecoder::kMaxJpegScanPixels,
                                               PictureDecoder::kMaxPngTextBytes);
    if (!work.isEmpty()) return refuse(work);
    // The header's size, read without decoding.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return refuse(QStringLiteral("图片的文件头没有给出大小"));
    const qint64 announced = bytesFor(size, reader.imageFormat());
    if (announced > room) return refuse(beyond(size, room));
    {
        const QMutexLocker one(&decodeLock());
        const AllocationLimit limit(room);
        out.image = reader.read();
    }
    if (out.image.isNull()) return refuse(QStringLiteral("图片无法解码，或解码时超出了 %1 字节").arg(room));
    // A decoder may make more of a file than its header said: what it made counts.
    out.cost = std::max(
        {announced, bytesFor(out.image.size(), out.image.format()), qint64(out.image.sizeInBytes())});
    if (out.cost > room) return refuse(beyond(out.image.size(), room));
    return out;
}

void decodeLater(const QByteArray& bytes, qint64 room, QObject* receiver,
                 std::function<void(const DecodedPicture&)> done) {
    ++g_decodingLater;
    QThreadPool::globalInstance()->start(
        [bytes, room, guard = QPointer<QObject>(receiver), done = std::move(done)]() mutable {
            DecodedPicture decoded = decodePicture(bytes, room);
            QObject* app = QCoreApplication::instance();
            const auto answer = [guard, done = std::move(done), decoded = std::move(decoded)] {
                --g_decodingLater;
                if (guard) done(decoded);
            };
            if (!app || !QMetaObject::invokeMethod(app, answer, Qt::QueuedConnection)) --g_decodingLater;
        });
}

int picturesDecodingLater() {
    return g_decodingLater.load();
}

void PictureDecoder::setLimits(qint64 picture, qint64 total) {
    maxPicture_ = picture;
    maxTotal_ = total;
}

void PictureDecoder::reset() {
    used_ = 0;
    known_.clear();
    why_.clear();
}

const QPixmap* PictureDecoder::known(const QString& key) const {
    const auto it = known_.constFind(key);
    return it == known_.cend() ? nullptr : &*it;
}

QPixmap PictureDecoder::decode(const QString& key, const QByteArray& bytes) {
    return keep(key, decodePicture(bytes, room()));
}

QPixmap PictureDecoder::keep(const QString& key, const DecodedPicture& decoded) {
    if (decoded.image.isNull()) {
        refuse(key, decoded.why);
        return {};
    }
    if (decoded.cost > room()) {
        refuse(key, beyond(decoded.image.size(), room()));
        return {};
    }
    QPixmap picture = QPixmap::fromImage(decoded.image);
    used_ += decoded.cost;
    known_.insert(key, picture);
    why_.remove(key);
    return picture;
}

void PictureDecoder::refuse(const QString& key, const QString& why) {
    known_.insert(key, QPixmap());
    why_.insert(key, why.isEmpty() ? QStringLiteral("不是可以读取的图片文件") : why);
}

QString PictureDecoder::fileKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

QPixmap PictureDecoder::file(const QString& path, bool* decidedNow) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString key = canonical.isEmpty() ? path : canonical;
    const QPixmap* remembered = known(key);
    if (decidedNow) *decidedNow = !remembered;
    if (remembered) return *remembered;
    QByteArray bytes;
    if (canonical.isEmpty()) {
        refuse(key, QStringLiteral("文件不存在"));
        return {};
    }
    // A regular file named by the path itself (a link is not followed).
    const text::FileFault fault = text::readRegularFile(path, kMaxFileBytes, &bytes);
    if (!fault.ok()) {
        refuse(key, fault.text());
        return {};
    }
    return decode(key, bytes);
}

} // namespace ui
