/*
 * Decodes and encodes text files as GB18030 or as UTF-8 with or without its mark. The mark decides
 * for decodeAnsi, while textFileEncoding also takes bytes that are valid UTF-8 and hold a
 * non-ASCII byte as UTF-8. Reads go through readRegularFile within kMaxTextFileBytes. Writes turn
 * line ends into CRLF and encode the text, then either replace the file whole or append on the
 * file server. strayEncoding checks whether the text would write back as the very bytes it was
 * read from.
 */
#include "platform/text/AnsiFile.h"

#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace text {

namespace {
const QByteArray kBom("\xEF\xBB\xBF");
}

QString decodeAnsi(const QByteArray& bytes, FileEncoding* encoding)
{
    if (bytes.startsWith(kBom)) {
        if (encoding)
            *encoding = FileEncoding::Utf8Bom;
        return QString::fromUtf8(QByteArrayView(bytes).sliced(kBom.size()));
    }
    if (encoding)
        *encoding = FileEncoding::Gb18030;
    return fromGb18030(bytes);
}

bool validUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // The decoded text is not used; decoding runs only so that hasError covers the whole view.
    return !utf8.hasError();
}

FileEncoding textFileEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(kBom))
        return FileEncoding::Utf8Bom;
    // Pure ASCII reads the same in either encoding and stays Gb18030: "abc" gives Gb18030, while
    // valid UTF-8 holding a multi-byte character gives Utf8.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    return !ascii && validUtf8(bytes) ? FileEncoding::Utf8 : FileEncoding::Gb18030;
}

QString decodeTextFile(const QByteArray& bytes, FileEncoding* encoding)
{
    const FileEncoding found = textFileEncoding(bytes);
    if (encoding)
        *encoding = found;
    if (found == FileEncoding::Utf8)
        return QString::fromUtf8(bytes);
    // decodeAnsi covers both the marked case, dropping the mark, and GB18030.
    return decodeAnsi(bytes);
}

QByteArray encodeTextFile(QStringView text, FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8Bom:
        return kBom + text.toUtf8();
    case FileEncoding::Utf8:
        return text.toUtf8();
    case FileEncoding::Gb18030:
        break;
    }
    return toGb18030(text);
}

QString strayEncoding(const QByteArray& bytes, const QString& text, FileEncoding encoding)
{
    // This is a round trip: equal bytes mean nothing would change on a write back.
    if (encodeTextFile(text, encoding) == bytes)
        return QString();
    // UTF-16 marks are checked first, since such bytes fail the round trip under any of the three
    // encodings.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    // With a UTF-8 encoding, the round trip fails only where the decoding replaced invalid
    // sequences.
    if (encoding != FileEncoding::Gb18030)
        return QStringLiteral("含有无效字节的 UTF-8");
    // GB18030 can be reached for valid UTF-8 bytes when decodeAnsi read them, since it looks only
    // at the mark.
    if (validUtf8(bytes))
        return QStringLiteral("不带签名的 UTF-8");
    return QStringLiteral("GB18030 以外的编码");
}

QString strayTextFileEncoding(const QByteArray& bytes)
{
    FileEncoding encoding = FileEncoding::Gb18030;
    const QString text = decodeTextFile(bytes, &encoding);
    return strayEncoding(bytes, text, encoding);
}

namespace {

bool readWholeText(const QString& path, QString* text, FileEncoding* encoding, bool detect)
{
    text->clear();
    QByteArray bytes;
    const FileFault fault = readRegularFile(path, kMaxTextFileBytes, &bytes);
    if (!fault.ok()) {
        if (!fault.missing())
            reportUnread(path, fault);
        return false;
    }
    *text = detect ? decodeTextFile(bytes, encoding) : decodeAnsi(bytes, encoding);
    return true;
}

} // namespace

bool readAnsiFile(const QString& path, QString* text, FileEncoding* encoding)
{
    return readWholeText(path, text, encoding, false);
}

bool readTextFile(const QString& path, QString* text, FileEncoding* encoding)
{
    return readWholeText(path, text, encoding, true);
}

bool readAnsiLines(const QString& path, QStringList* lines)
{
    lines->clear();
    QString all;
    if (!readAnsiFile(path, &all))
        return false;
    *lines = splitAnsiLines(all);
    return true;
}

QStringList splitAnsiLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // "a\r\nb\n" gives ["a","b"], but "\n" gives one empty line: the split yields ["",""] and only
    // the last is dropped.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    return lines;
}

QString toCrlf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "\n" already preceded by "\r" is left alone, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out.append(u'\r');
        out.append(text[i]);
    }
    return out;
}

bool writeAnsiFile(const QString& path, const QString& text, WriteMode mode, FileEncoding encoding)
{
    const QByteArray bytes = encodeTextFile(toCrlf(text), encoding);
    if (mode == WriteMode::Append) {
        FileFault fault;
        const int fd = openRegularForWrite(path, O_CREAT, &fault);
        if (fd < 0) {
            reportUnwritten(path, fault);
            return false;
        }
        // Added at the end the server has now, as one call of it, without
        // O_APPEND (which a share of Windows' kind cannot do); the mark only
        // begins a file.
        const qsizetype mark = encoding == FileEncoding::Utf8Bom ? kBom.size() : 0;
        const auto written = onServer<bool>(inProgramFolder(path), [file = Handed{fd}, bytes, mark] {
            return writeAtEnd(file[0], bytes, mark);
        });
        // The result is false both when the server call was given up and when the write at the end
        // failed.
        return !written.givenUp && written.value;
    }
    return saveWholeFile(path, bytes);
}

} // namespace text
