#pragma once
// Text files the program calls "ANSI".
//
// Reading: a file that begins with a UTF-8 byte-order mark is UTF-8 (the mark
// is dropped); any other file is GB18030, which reads GBK files unchanged.
// Lines may end with CRLF or LF.
// Writing: GB18030 with CRLF line ends ("\n" in the text becomes "\r\n"; an
// existing "\r\n" is kept as it is). Whole-file writes replace the file
// atomically.

#include <QString>
#include <QStringList>

namespace text {

enum class FileEncoding { Gb18030, Utf8Bom, Utf8 };

// Decodes file bytes by the rule above; `encoding` (optional) tells which applied.
QString decodeAnsi(const QByteArray& bytes, FileEncoding* encoding = nullptr);

// Text files of the shared folder that another tool or a colleague's editor
// may have saved as UTF-8 without its mark, and that the program writes back
// whole: bytes with the mark are UTF-8 (Utf8Bom); bytes without it that are
// valid UTF-8 and hold a non-ASCII byte are UTF-8 (Utf8); any others are
// GB18030, as decodeAnsi reads them (ASCII reads the same either way).
FileEncoding textFileEncoding(QByteArrayView bytes);
// The text of such bytes (the mark dropped); `encoding` (optional) tells which applied.
QString decodeTextFile(const QByteArray& bytes, FileEncoding* encoding = nullptr);
// The bytes of a text in an encoding, the mark first for Utf8Bom; line ends
// as they stand. Writing a file back in the encoding it was read in keeps
// every character it did not change as its bytes were.
QByteArray encodeTextFile(QStringView text, FileEncoding encoding);
// Whether the bytes are valid UTF-8 (the mark, if any, included).
bool validUtf8(QByteArrayView bytes);
// The encoding of file bytes whose text, read as `encoding`, would not be
// written back as the same bytes, in words ("UTF-16", "含有无效字节的 UTF-8",
// "不带签名的 UTF-8", "GB18030 以外的编码"); "" when it would. Such a file is
// not written back: text nobody changed would change.
QString strayEncoding(const QByteArray& bytes, const QString& text, FileEncoding encoding);
// The same for bytes read by textFileEncoding().
QString strayTextFileEncoding(const QByteArray& bytes);

// Reads the whole file: a regular file of at most kMaxTextFileBytes, never
// through a link (RegularFile.h; another kind of file is reported). False
// when it cannot be read; `text` is then empty.
bool readAnsiFile(const QString& path, QString* text, FileEncoding* encoding = nullptr);
// The same, the encoding told by textFileEncoding().
bool readTextFile(const QString& path, QString* text, FileEncoding* encoding = nullptr);
// Reads the file as lines without their line ends. A final line end does not
// start another (empty) line. False when the file cannot be read.
bool readAnsiLines(const QString& path, QStringList* lines);
// The lines of a file's text, by the same rule.
QStringList splitAnsiLines(const QString& text);

// "\n" -> "\r\n" (leaving "\r\n" alone).
QString toCrlf(const QString& text);

enum class WriteMode { Replace, Append };
// Writes the text as GB18030 with CRLF line ends (or UTF-8, with its mark
// for Utf8Bom, when `encoding` says so; an append to a file adds no mark). False on any failure, and when a link or anything but
// a regular file stands at the name (reported, nothing written).
bool writeAnsiFile(const QString& path, const QString& text, WriteMode mode = WriteMode::Replace,
                   FileEncoding encoding = FileEncoding::Gb18030);

} // namespace text
