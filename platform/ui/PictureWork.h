#pragma once
// What decoding a picture will cost, read from its bytes before the image
// library is given them: a format whose decoder can be made to work far
// longer than its pixels need is checked here (see PictureDecoder.h).

#include <QByteArray>
#include <QString>

namespace ui {

// The formats whose decoding work is bounded (names as the image library
// gives them).
bool blnPictureFormatBounded(const QByteArray& format);

// Why decoding `bytes` as `format` would cost beyond the bounds, in words
// for the daily log; "" when it stays within them: a JPEG whose scans go over
// more than maxJpegScanPixels pixels together, a PNG (or an icon's PNG) whose
// compressed texts and colour profiles unpack to more than maxTextBytes, a
// GIF image whose data unpacks to more pixels than its frame holds. Runs in
// time linear in the bytes (and in at most maxTextBytes of unpacked PNG
// text).
QString strPictureWorkRefusal(const QByteArray& bytes, const QByteArray& format, qint64 maxJpegScanPixels,
                              qint64 maxTextBytes);

} // namespace ui
