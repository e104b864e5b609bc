#pragma once
// Editing the card-reading rule: the segment list as the rule window shows
// it, and storing the rule (segment file, then settings, then reloading the
// rule in memory).

#include "platform/text/FileSet.h"

#include <QString>
#include <QStringList>

#include <optional>

// Most segments a rule holds (two-digit numbers).
inline constexpr int kMaxBarRuleSegments = 99;

// A list line: the number "00" filled to 10 characters, the start filled to
// 14, then the length.
QString strBarRuleLine(int no, const QString& start, const QString& length);
// Start and length of a list line (trimmed).
QString strBarRuleLineStart(const QString& line);
QString strBarRuleLineLength(const QString& line);

// The lines of the rule in memory (g_arrBarRule), numbered from 1.
QStringList arrBarRuleLines();

// Adds a segment at the end. 1 added; 0 nothing to add (a blank box);
// -1 refused (a start or length that is not a number of at least 1, or a
// list already holding the most segments) with the message to show.
int intAddBarRuleLine(QStringList* lines, const QString& start, const QString& length, QString* message);
// Removes line `index` (0-based) and numbers the lines after it down by one.
void subDeleteBarRuleLine(QStringList* lines, int index);

// The segment file as the rule window read it when it opened: its list
// lines, and its content, which a save writes over only while the file still
// holds it. The file is the program folder's, shared by every desk on it;
// the mode and the switch are each worker's own settings.
struct BarRuleFileRead {
    QStringList lines;
    std::optional<text::FileBackup> content; // none: the file could not be read
};

// Reads the segment file under the rule's lock and takes its segments into
// memory (another program may have saved them since this desk read the
// rule): the desk cuts cards by the segments the window shows. 0; -1 with
// the message to show when it cannot be read (another program holds the
// lock past the wait, the file is unreadable or no regular file, or its text
// would not be written back as its bytes: UTF-16, broken bytes): no
// lines then, the rule in memory stays, and a save refuses.
int intReadBarRuleFile(BarRuleFileRead* read, QString* message);

// Stores the rule: the segment file first (one "start,length" line each,
// CRLF, in the encoding it was read in: GB18030 for a new file), then "Type"
// and "Used" under "LT"/"BarReadRule" in one write, under the rule's lock;
// then reloads the rule in memory. The file is written only while it holds
// what `read` read. 0; -1 with the message to
// show when the file was not read or the file or the settings cannot be
// written (nothing is then stored: the file is put back as it was, and the
// message says so when even that fails); -2 with the message when another
// program changed the file since it was read (nothing stored).
int intSaveBarReadRule(bool byPos, bool used, const QStringList& lines, const BarRuleFileRead& read,
                       QString* message);
