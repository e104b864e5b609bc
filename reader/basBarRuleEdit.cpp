#include "reader/basBarRuleEdit.h"

#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFileInfo>

QString strBarRuleLine(int no, const QString& start, const QString& length) {
    return QStringLiteral("%1").arg(no, 2, 10, QLatin1Char('0')).leftJustified(10, QLatin1Char(' ')) +
           start.leftJustified(14, QLatin1Char(' ')) + length;
}

QString strBarRuleLineStart(const QString& line) {
    return line.mid(10, 14).trimmed();
}

QString strBarRuleLineLength(const QString& line) {
    return line.mid(24).trimmed();
}

QStringList arrBarRuleLines() {
    // The last entry of the rule in memory is its empty end marker.
    QStringList lines;
    for (qsizetype i = 0; i + 1 < g_arrBarRule.size(); ++i)
        lines << strBarRuleLine(int(i + 1), g_arrBarRule[i].start, g_arrBarRule[i].length);
    return lines;
}

int intAddBarRuleLine(QStringList* lines, const QString& start, const QString& length, QString* message) {
    const QString s = start.trimmed();
    const QString l = length.trimmed();
    if (s.isEmpty() || l.isEmpty()) return 0;
    bool okS = false, okL = false;
    const int vs = s.toInt(&okS);
    const int vl = l.toInt(&okL);
    if (!okS || !okL || vs < 1 || vl < 1) {
        *message = QStringLiteral("E起始位置和截取长度必须是大于0的整数!");
        return -1;
    }
    if (lines->size() >= kMaxBarRuleSegments) {
        *message = QStringLiteral("E读取规则最多只能有%1段!").arg(kMaxBarRuleSegments);
        return -1;
    }
    lines->append(strBarRuleLine(int(lines->size()) + 1, s, l));
    return 1;
}

void subDeleteBarRuleLine(QStringList* lines, int index) {
    if (index < 0 || index >= lines->size()) return;
    lines->removeAt(index);
    for (qsizetype i = index; i < lines->size(); ++i) {
        QString& line = (*lines)[i];
        line = QStringLiteral("%1").arg(line.left(2).toInt() - 1, 2, 10, QLatin1Char('0')) + line.mid(2);
    }
}

int intReadBarRuleFile(BarRuleFileRead* read, QString* message) {
    *read = BarRuleFileRead();
    const QString file = strBarReadRuleFile();
    {
        const text::FileLock lock(strBarReadRuleLock());
        if (lock.busy()) {
            *message =
                QStringLiteral("E条码读取规则正被另一程序使用，未能读出条码读取规则文件，这次不能保存。"
                               "请稍后重新打开。");
            return -1;
        }
        read->content.emplace(file);
    }
    if (!read->content->readable()) {
        *message = QStringLiteral("E无法读取条码读取规则：%1\n这次不能保存。").arg(read->content->why());
        read->content.reset();
        return -1;
    }
    // A file whose text would not be written back as its bytes (UTF-16,
    // broken bytes) is not taken: saving would change what nobody changed.
    const QString stray =
        read->content->bytes() ? text::strayTextFileEncoding(*read->content->bytes()) : QString();
    if (!stray.isEmpty()) {
        *message = QStringLiteral("E条码读取规则文件 %1 是%2的文本，写回会改变其中的文字，这次不能保存。")
                       .arg(QDir::toNativeSeparators(file), stray);
        read->content.reset();
        return -1;
    }
    // Each line is cut at its first comma, as the rule's loading cuts it.
    const QStringList fileLines =
        text::splitAnsiLines(text::decodeTextFile(read->content->bytes().value_or(QByteArray())));
    for (const QString& line : fileLines) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        read->lines << strBarRuleLine(int(read->lines.size()) + 1, comma < 0 ? line : line.left(comma),
                                      comma < 0 ? QString() : line.mid(comma + 1));
    }
    // The file is the rule every desk on the folder shares: what the window
    // shows is what this desk cuts cards by from now on.
    subTakeBarRuleSegments(fileLines);
    return 0;
}

int intSaveBarReadRule(bool byPos, bool used, const QStringList& lines, const BarRuleFileRead& read,
                       QString* message) {
    if (!read.content) {
        *message = QStringLiteral("E条码读取规则文件未能读出，不能保存。请关闭本窗口后重新打开。");
        return -1;
    }
    QString text;
    for (const QString& line : lines)
        text += strBarRuleLineStart(line) + QLatin1Char(',') + strBarRuleLineLength(line) + QLatin1Char('\n');
    const QString file = strBarReadRuleFile();
    text::makeFolders(QFileInfo(file).absolutePath()); // a refusal is said by the save below
    {
        // The segment file and the two settings are one rule: saved under its
        // lock, all or nothing, and only over the file the window read.
        const text::FileLock lock(strBarReadRuleLock());
        const text::FileBackup old(file);
        if (lock.locked() && old.readable() && !old.sameContent(*read.content)) {
            *message = QStringLiteral("ECM013条码读取规则文件");
            return -2;
        }
        // Written back in the encoding it was read in (GB18030 when there was no file).
        const text::FileEncoding encoding =
            text::textFileEncoding(read.content->bytes().value_or(QByteArray()));
        if (!lock.locked() || !old.readable() ||
            !text::writeAnsiFile(file, text, text::WriteMode::Replace, encoding)) {
            *message = QStringLiteral("E无法写入条码读取规则文件：") + QDir::toNativeSeparators(file);
            return -1;
        }
        QString reason;
        if (!text::saveSettings(
                QStringLiteral("LT"), QStringLiteral("BarReadRule"),
                {{QStringLiteral("Type"), byPos ? QStringLiteral("True") : QStringLiteral("False")},
                 {QStringLiteral("Used"), used ? QStringLiteral("1") : QStringLiteral("0")}},
                &reason)) {
            // The segment file goes back to what it held; when even that
            // fails the worker must know the file no longer matches the settings.
            *message = QStringLiteral("E无法保存条码读取规则的设置!\n") +
                       strSettingsSaveError(text::settingsFile(QStringLiteral("LT")), reason);
            if (!old.restore())
                *message +=
                    QStringLiteral("\n条码读取规则文件未能恢复原样：") + QDir::toNativeSeparators(file);
            return -1;
        }
    }
    subLoadBarReadRule();
    return 0;
}
