#pragma once
// Picture files made for the tests of the picture bounds.

#include "platform/ui/PictureDecoder.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

namespace testsupport {

// A black PNG of the given size, built a row at a time: a large picture costs
// its few compressed bytes here, never what it decodes to. Colour type 2 is
// RGB, 6 RGBA; depth 8 or 16 bits a channel.
inline QByteArray blackPng(int width, int height, int colourType = 2, int depth = 8) {
    const auto be32 = [](QByteArray& out, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xff));
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        be32(png, quint32(data.size()));
        const QByteArray body = QByteArray(type, 4) + data;
        png += body;
        be32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    QByteArray header;
    be32(header, quint32(width));
    be32(header, quint32(height));
    header += QByteArray::fromRawData("\0\0\0\0\0", 5);
    header[8] = char(depth);
    header[9] = char(colourType);
    const int channels = colourType == 6 ? 4 : 3;
    QByteArray row(1 + width * channels * depth / 8, '\0'); // filter byte, then the pixels
    QByteArray packed;
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    char out[65536];
    for (int y = 0; y <= height; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            packed.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// An icon file whose one directory entry says 256 x 256 pixels and holds
// `png`, whatever its real size.
inline QByteArray iconHolding(const QByteArray& png) {
    const auto le = [](QByteArray& out, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray ico;
    le(ico, 0, 2);  // reserved
    le(ico, 1, 2);  // an icon
    le(ico, 1, 2);  // one entry
    le(ico, 0, 1);  // width 256
    le(ico, 0, 1);  // height 256
    le(ico, 0, 2);  // no palette, reserved
    le(ico, 1, 2);  // planes
    le(ico, 32, 2); // bits a pixel
    le(ico, quint32(png.size()), 4);
    le(ico, 22, 4); // where the picture starts
    return ico + png;
}

// A progressive JPEG of side x side pixels with `scans` scans: the
// encoder's own, then its last scan (a refinement of the luma's detail)
// again and again. Each scan is a pass of the decoder over the picture.
inline QByteArray progressiveJpeg(int side, int scans) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    // Coded data never holds 0xFF 0xDA: each is a scan's header.
    const qsizetype last = bytes.lastIndexOf("\xff\xda");
    const QByteArray scan = bytes.mid(last, bytes.size() - 2 - last);
    QByteArray more;
    for (qsizetype i = bytes.count("\xff\xda"); i < scans; ++i)
        more += scan;
    return bytes.insert(bytes.size() - 2, more);
}

// `png` with a compressed text chunk that unpacks to `unpacked` bytes.
inline QByteArray pngWithText(const QByteArray& png, qsizetype unpacked) {
    const QByteArray text(unpacked, 'a');
    uLongf size = compressBound(uLong(text.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.constData()),
              uLong(text.size()), Z_BEST_COMPRESSION);
    packed.resize(qsizetype(size));
    const QByteArray body = QByteArray("zTXtComment\0\0", 13) + packed;
    QByteArray chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(char(((body.size() - 4) >> shift) & 0xff));
    chunk += body;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(char((crc >> shift) & 0xff));
    QByteArray out = png;
    return out.insert(out.size() - 12, chunk); // before IEND
}

// A GIF of one pixel whose image data unpacks to at least `pixels` pixels:
// each code names the string of the code before and one pixel more.
inline QByteArray gifOutgrowingItsFrame(int pixels) {
    QByteArray gif("GIF89a\1\0\1\0\x80\0\0" "\0\0\0\xff\xff\xff" ",\0\0\0\0\1\0\1\0\0" "\2", 13 + 6 + 10 + 1);
    QByteArray data;
    quint32 held = 0;
    int bits = 0;
    const auto put = [&](int code, int size) {
        held |= quint32(code) << bits;
        for (bits += size; bits >= 8; bits -= 8, held >>= 8)
            data.append(char(held & 0xff));
    };
    int size = 3, next = 6, length = 1, made = 1;
    put(4, size); // clear
    put(0, size); // one pixel
    while (made < pixels && next < 4095) {
        put(next, size); // the code about to be made: the string before and its first pixel
        made += ++length;
        if (++next == (1 << size) && size < 12) ++size;
    }
    put(5, size); // end
    if (bits > 0) data.append(char(held & 0xff));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size()) + block;
    }
    return gif + QByteArray("\0;", 2);
}

// Waits until every picture decoded off the window's thread has been
// answered; false when none came within the ceiling of Waits.h.
inline bool picturesDecoded() {
    return waitUntil([] { return ui::picturesDecodingLater() == 0; });
}

} // namespace testsupport
