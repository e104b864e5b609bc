#include "platform/ui/PictureWork.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>

#include <zlib.h>

namespace ui {

namespace {

quint32 be32(const uchar* p) {
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
quint32 le16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 le32(const uchar* p) {
    return le16(p) | le16(p + 2) << 16;
}

// ---- JPEG -----------------------------------------------------------------------

// What the decoder of a JPEG stream does: its scans, and the pixels they go
// over together. A scan is a pass over every pixel of the components it
// names (a progressive picture may have any number of them); each counts
// at least kMinScanPixels, for what a scan costs beyond its pixels.
struct JpegWork {
    int scans = 0;
    qint64 pixels = 0;
};
constexpr qint64 kMinScanPixels = 64 * 64;

bool isFrameMarker(uchar m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// The pixels of each component of a frame header (`p` at its precision byte).
QHash<uchar, qint64> componentPixels(const uchar* p, qsizetype n) {
    QHash<uchar, qint64> pixels;
    if (n < 6) return pixels;
    const qint64 height = qint64(p[1]) << 8 | p[2], width = qint64(p[3]) << 8 | p[4];
    const int count = p[5];
    if (n < 6 + 3 * count) return pixels;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < count; ++c) {
        hMax = std::max(hMax, p[7 + 3 * c] >> 4);
        vMax = std::max(vMax, p[7 + 3 * c] & 15);
    }
    for (int c = 0; c < count; ++c) {
        const int h = p[7 + 3 * c] >> 4, v = p[7 + 3 * c] & 15;
        pixels.insert(p[6 + 3 * c], (width * h + hMax - 1) / hMax * ((height * v + vMax - 1) / vMax));
    }
    return pixels;
}

// The pixels a scan header (`p` at its component count) goes over.
qint64 scanPixels(const uchar* p, qsizetype n, const QHash<uchar, qint64>& components) {
    qint64 pixels = 0;
    for (int c = 0; n > 0 && c < p[0] && 1 + 2 * c < n; ++c)
        pixels += components.value(p[1 + 2 * c]);
    return std::max(pixels, kMinScanPixels);
}

// Walks the stream as the decoder reads it: marker segments by their
// length, the coded data after a scan's header up to the next marker (a
// stuffed 0xFF00 and the restart markers belong to the data), bytes between
// segments passed over, up to the end of the picture.
JpegWork jpegWork(const uchar* p, qsizetype n) {
    JpegWork work;
    QHash<uchar, qint64> components;
    bool framed = false;
    qsizetype i = 2; // past the start of the picture
    while (i < n) {
        if (p[i] != 0xFF) {
            ++i;
            continue;
        }
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n) break;
        const uchar marker = p[i++];
        // No segment follows a stuffed byte, a restart, TEM or a start.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9 || i + 2 > n) break; // the end of the picture
        const qsizetype length = std::max<qsizetype>(2, qsizetype(p[i]) << 8 | p[i + 1]);
        const qsizetype body = std::min(length - 2, n - i - 2);
        if (isFrameMarker(marker) && !framed) {
            components = componentPixels(p + i + 2, body);
            framed = true;
        } else if (marker == 0xDA) {
            ++work.scans;
            work.pixels += scanPixels(p + i + 2, body, components);
        }
        i += length;
    }
    return work;
}

// ---- PNG ------------------------------------------------------------------------

const QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);

// How many bytes the zlib stream `data` unpacks to, counted up to one more
// than `limit`; the unpacked bytes are not kept.
qint64 unpackedBytes(const uchar* data, qsizetype size, qint64 limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    std::array<Bytef, 65536> out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    qint64 total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= limit) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        total += qint64(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    return total;
}

// The PNG pictures of one file: what their compressed texts and colour
// profiles unpack to together, and how many chunks are walked (an icon's
// entries may point into one another's data).
class PngCheck {
public:
    explicit PngCheck(qint64 maxTextBytes) : textLeft_(maxTextBytes), maxText_(maxTextBytes) {}

    // The PNG at `p` (its signature first), of at most `n` bytes.
    QString check(const uchar* p, qsizetype n) {
        qsizetype i = kPngSignature.size();
        while (i + 12 <= n) {
            if (--chunksLeft_ < 0) return QStringLiteral("PNG 的数据块超过 100 万个");
            const qsizetype length = be32(p + i);
            const QByteArrayView type(p + i + 4, 4);
            const qsizetype data = i + 8;
            if (length > n - data - 4) break; // cut short: the decoder stops there
            const QString why = chunk(type, p + data, length);
            if (!why.isEmpty() || type == "IEND") return why;
            i = data + length + 4;
        }
        return {};
    }

private:
    // The compressed part of a text or profile chunk, when it has one.
    static qsizetype packedFrom(QByteArrayView type, const uchar* data, qsizetype length) {
        const auto nul = [&](qsizetype from) {
            const auto* at = std::find(data + std::min(from, length), data + length, uchar(0));
            return at == data + length ? -1 : qsizetype(at - data);
        };
        qsizetype at = nul(0); // past the keyword
        if (at < 0) return -1;
        if (type == "zTXt" || type == "iCCP") return at + 2; // past the method
        if (type != "iTXt" || at + 2 >= length || data[at + 1] != 1) return -1;
        at = nul(at + 3); // past the flag, the method and the language
        if (at < 0) return -1;
        at = nul(at + 1); // past the translated keyword
        return at < 0 ? -1 : at + 1;
    }

    QString chunk(QByteArrayView type, const uchar* data, qsizetype length) {
        const qsizetype packed = packedFrom(type, data, length);
        if (packed < 0 || packed > length) return {};
        textLeft_ -= unpackedBytes(data + packed, length - packed, textLeft_);
        if (textLeft_ < 0)
            return QStringLiteral("PNG 中压缩的文字和颜色配置展开后超过 %1 字节").arg(maxText_);
        return {};
    }

    qint64 textLeft_;
    const qint64 maxText_;
    qint64 chunksLeft_ = 1000000;
};

QString pngRefusal(const uchar* p, qsizetype n, qint64 maxTextBytes) {
    return PngCheck(maxTextBytes).check(p, n);
}

// The PNG pictures an icon file holds, one check for them all.
QString iconRefusal(const uchar* p, qsizetype n, qint64 maxTextBytes) {
    if (n < 6) return {};
    const qsizetype count = le16(p + 4);
    PngCheck png(maxTextBytes);
    for (qsizetype e = 0; e < count && 6 + 16 * (e + 1) <= n; ++e) {
        const uchar* entry = p + 6 + 16 * e;
        const qsizetype size = le32(entry + 8), offset = le32(entry + 12);
        if (offset > n - 8 || QByteArrayView(p + offset, 8) != kPngSignature) continue;
        const QString why = png.check(p + offset, std::min(size, n - offset));
        if (!why.isEmpty()) return why;
    }
    return {};
}

// ---- GIF ------------------------------------------------------------------------

// The codes of one image's data, read across its sub-blocks.
class SubBlockCodes {
public:
    SubBlockCodes(const uchar* p, qsizetype n, qsizetype at) : p_(p), n_(n), at_(at) {}

    bool next(int size, int* code) {
        while (bits_ < size) {
            if (left_ == 0) {
                if (ended_ || at_ >= n_) return false;
                left_ = p_[at_++];
                if (left_ == 0) {
                    ended_ = true;
                    return false;
                }
            }
            if (at_ >= n_) return false;
            held_ |= quint32(p_[at_++]) << bits_;
            bits_ += 8;
            --left_;
        }
        *code = int(held_ & ((1u << size) - 1));
        held_ >>= size;
        bits_ -= size;
        return true;
    }
    // Where the data ends (past its closing empty sub-block).
    qsizetype end() {
        at_ += left_;
        while (!ended_ && at_ < n_) {
            const qsizetype size = p_[at_++];
            ended_ = size == 0;
            at_ += size;
        }
        return at_;
    }

private:
    const uchar* p_;
    qsizetype n_, at_;
    qsizetype left_ = 0;
    bool ended_ = false;
    quint32 held_ = 0;
    int bits_ = 0;
};

// How many pixels the LZW data unpacks to, counted from the lengths of the
// codes' strings (nothing is unpacked); -1 for data no decoder can read.
qint64 gifPixels(SubBlockCodes& codes, int minSize, qint64 limit) {
    if (minSize < 1 || minSize > 11) return -1;
    const int clear = 1 << minSize, end = clear + 1;
    std::array<qint64, 4096> length;
    std::fill(length.begin(), length.begin() + clear, 1);
    int size = minSize + 1, next = clear + 2, prev = -1, code = 0;
    qint64 pixels = 0;
    while (pixels <= limit && codes.next(size, &code)) {
        if (code == clear) {
            size = minSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) break;
        if (code > next || (code == next && prev < 0)) return -1;
        const qint64 l = code == next ? length[prev] + 1 : length[code];
        pixels += l;
        if (prev >= 0 && next < 4096) {
            length[next] = length[prev] + 1;
            if (++next == (1 << size) && size < 12) ++size;
        }
        prev = code;
    }
    return pixels;
}

// Each image of a GIF unpacks to at most the pixels its frame holds (and
// one string more); the decoder writes every pixel the data gives.
QString gifRefusal(const uchar* p, qsizetype n, qint64 maxPixels) {
    if (n < 13) return {};
    qsizetype i = 13;
    if (p[10] & 0x80) i += 3 * (qsizetype(1) << ((p[10] & 7) + 1));
    while (i < n) {
        const uchar block = p[i++];
        if (block == 0x21 && i < n) {
            SubBlockCodes skip(p, n, i + 1);
            i = skip.end();
        } else if (block == 0x2C && i + 9 <= n) {
            const qint64 frame = qint64(le16(p + i + 4)) * le16(p + i + 6);
            const uchar flags = p[i + 8];
            i += 9;
            if (flags & 0x80) i += 3 * (qsizetype(1) << ((flags & 7) + 1));
            if (i >= n) break;
            const qint64 allowed = std::min(frame, maxPixels) + 4096;
            SubBlockCodes codes(p, n, i + 1);
            const qint64 pixels = gifPixels(codes, p[i], allowed);
            if (pixels < 0) return QStringLiteral("GIF 的图像数据无法解码");
            if (pixels > allowed) return QStringLiteral("GIF 的图像数据展开后比它的画面大");
            i = codes.end();
        } else {
            break; // the trailer, or what no decoder reads on
        }
    }
    return {};
}

} // namespace

bool blnPictureFormatBounded(const QByteArray& format) {
    static const QByteArrayView kBounded[] = {"bmp", "cur", "gif", "ico", "jpeg", "jpg",
                                              "pbm", "pgm", "png", "ppm", "xbm",  "xpm"};
    return std::find(std::begin(kBounded), std::end(kBounded), QByteArrayView(format)) != std::end(kBounded);
}

QString strPictureWorkRefusal(const QByteArray& bytes, const QByteArray& format, qint64 maxJpegScanPixels,
                              qint64 maxTextBytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (format == "jpeg" || format == "jpg") {
        const JpegWork work = jpegWork(p, n);
        if (work.pixels > maxJpegScanPixels)
            return QStringLiteral("JPEG 的 %1 次扫描共要处理 %2 个像素，超过了 %3 个")
                .arg(work.scans)
                .arg(work.pixels)
                .arg(maxJpegScanPixels);
        return {};
    }
    if (format == "png")
        return QByteArrayView(bytes).startsWith(kPngSignature) ? pngRefusal(p, n, maxTextBytes) : QString();
    if (format == "ico" || format == "cur") return iconRefusal(p, n, maxTextBytes);
    if (format == "gif") return gifRefusal(p, n, 4096 * 4096);
    return {};
}

} // namespace ui
