#pragma once
// Picture files made for the tests of the picture bounds.

#include <QByteArray>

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

} // namespace testsupport
