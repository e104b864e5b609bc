#include "platform/text/AnsiFile.h"

#include "platform/text/CodePage.h"
#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"

#include <QFile>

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

bool readAnsiFile(const QString& path, QString* text, FileEncoding* encoding)
{
    text->clear();
    QByteArray bytes;
    const FileFault fault = readRegularFile(path, kMaxTextFileBytes, &bytes);
    if (!fault.ok()) {
        if (!fault.missing())
            reportUnread(path, fault);
        return false;
    }
    *text = decodeAnsi(bytes, encoding);
    return true;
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
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out.append(u'\r');
        out.append(text[i]);
    }
    return out;
}

bool writeAnsiFile(const QString& path, const QString& text, WriteMode mode, FileEncoding encoding)
{
    QByteArray bytes;
    if (encoding == FileEncoding::Utf8Bom)
        bytes = toCrlf(text).toUtf8();
    else
        bytes = toGb18030(toCrlf(text));
    if (mode == WriteMode::Append) {
        FileFault fault;
        const int fd = openRegularForWrite(path, O_CREAT | O_APPEND, &fault);
        if (fd < 0) {
            reportUnwritten(path, fault);
            return false;
        }
        QFile f;
        if (!f.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        const bool fresh = f.size() == 0;
        if (fresh && encoding == FileEncoding::Utf8Bom && f.write(kBom) != kBom.size())
            return false;
        return f.write(bytes) == bytes.size() && f.flush();
    }
    return saveWholeFile(path, encoding == FileEncoding::Utf8Bom ? kBom + bytes : bytes);
}

} // namespace text
