#pragma once
// Desks taking turns at one file of the program folder under its lock file,
// as two desks (forked children) of one share do: each turn takes the lock of
// `counter`, marks itself inside with a file made exclusively (finding it
// there means another desk is inside too), reads the counter and saves it one
// higher. Then the desk writes INI keys of its own ("d<desk>k<i>" = i) into
// one file, each a save under that file's lock.

#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/RegularFile.h"

#include <QFile>
#include <QStringList>
#include <QByteArray>

#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

struct TakingTurns {
    QString marker; // made while inside, by one desk at a time
    int takings = 0;
    int keys = 0;

    static QString key(int desk, int i) { return QString("d%1k%2").arg(desk).arg(i); }

    // One desk's turns at `counter` and `ini` (as this desk names them):
    // how often it found another inside (times 100,000) plus how often it
    // was refused, as a forked child returns it.
    long run(int desk, const QString& counter, const QString& ini) const {
        long refused = 0, together = 0;
        for (int i = 0; i < takings; ++i) {
            const text::FileLock lock(text::lockFileFor(counter));
            if (!lock.locked()) {
                ++refused;
                continue;
            }
            const QByteArray inside = QFile::encodeName(marker);
            const int fd = ::open(inside.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            if (fd < 0) ++together;
            QByteArray count;
            text::readRegularFile(counter, 64, &count);
            if (!text::saveWholeFile(counter, QByteArray::number(count.toInt() + 1))) ++refused;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(inside.constData());
            }
        }
        for (int i = 0; i < keys; ++i)
            if (!text::writePrivateProfileString("Desk", key(desk, i), QString::number(i), ini)) ++refused;
        // A desk ends: the locks it keeps a moment after a save go with it.
        text::letKeptLocksGo();
        return together * 100000 + refused;
    }

    // What two desks' runs (`results`, as their children reported them) left
    // in `counter` and `ini` (as read on the server): never inside together,
    // every taking and key there unless refused (a desk told the file is
    // busy after its bounded wait wrote nothing that time). The refusals.
    long expectTurnsKept(const std::vector<long>& results, const QString& counter, const QString& ini) const {
        long refused = 0;
        for (const long r : results) {
            EXPECT_GE(r, 0) << "a desk did not end";
            EXPECT_EQ(r / 100000, 0) << "inside together " << r / 100000 << " times";
            refused += r % 100000;
        }
        QByteArray count;
        text::readRegularFile(counter, 64, &count);
        EXPECT_LE(count.toInt(), 2 * takings);
        EXPECT_GE(count.toInt(), 2 * takings - refused);
        const QStringList lost = keysLost(2, ini);
        EXPECT_LE(lost.size(), refused) << lost.join(' ').toStdString();
        return refused;
    }

    // The keys of `desks` desks that the INI file (as read at `file`) lacks.
    QStringList keysLost(int desks, const QString& file) const {
        QStringList lost;
        for (int desk = 0; desk < desks; ++desk)
            for (int i = 0; i < keys; ++i)
                if (text::getPrivateProfileString("Desk", key(desk, i), "", file) != QString::number(i))
                    lost << key(desk, i);
        return lost;
    }
};

} // namespace testsupport
