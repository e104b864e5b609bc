#pragma once
// The day's log refused: while a RefusedLog lives, the program folder's LOG/
// is a link (to the folder itself, kept beside it as LOG.kept), which the
// program never writes through, so every line of the log fails; or a file in
// the folder's place; or a new, empty folder this account may only read, so
// that no log of the day is there to be appended to (which refuses the log
// only to an account that is not root). The folder comes back at the end of
// the scope, and whatever root wrote into the read-only one is removed.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

enum class LogRefusal { Link, File, ReadOnly };

inline const char* logRefusalName(LogRefusal how) {
    switch (how) {
    case LogRefusal::Link:
        return "LOG a link";
    case LogRefusal::File:
        return "LOG a file";
    case LogRefusal::ReadOnly:
        return "LOG read-only";
    }
    return "";
}

class RefusedLog {
public:
    // `programFolder` ends with a slash (TestDatabase::programFolder()).
    explicit RefusedLog(const QString& programFolder, LogRefusal how = LogRefusal::Link)
        : log_(programFolder + QStringLiteral("LOG")), kept_(programFolder + QStringLiteral("LOG.kept")), how_(how) {
        QDir().mkpath(log_);
        const QByteArray log = QFile::encodeName(log_);
        switch (how) {
        case LogRefusal::Link:
            EXPECT_TRUE(QDir().rename(log_, kept_) && QFile::link(kept_, log_)) << log_.toStdString();
            break;
        case LogRefusal::File: {
            EXPECT_TRUE(QDir().rename(log_, kept_)) << log_.toStdString();
            QFile file(log_);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0) << log_.toStdString();
            break;
        }
        case LogRefusal::ReadOnly:
            // A log of the day made earlier stays writable in a read-only
            // folder: the folder refuses only a new file.
            EXPECT_TRUE(QDir().rename(log_, kept_) && QDir().mkdir(log_)) << log_.toStdString();
            EXPECT_EQ(::chmod(log.constData(), 0555), 0) << log_.toStdString();
            break;
        }
    }
    ~RefusedLog() {
        if (how_ == LogRefusal::ReadOnly) {
            ::chmod(QFile::encodeName(log_).constData(), 0755);
            QDir(log_).removeRecursively();
        } else {
            QFile::remove(log_);
        }
        QDir().rename(kept_, log_);
    }
    RefusedLog(const RefusedLog&) = delete;
    RefusedLog& operator=(const RefusedLog&) = delete;

    // Whether the program is refused its log: a read-only folder without a
    // log of the day refuses every account but root.
    bool refuses() const { return how_ != LogRefusal::ReadOnly || ::geteuid() != 0; }

private:
    QString log_;
    QString kept_;
    LogRefusal how_;
};

} // namespace testsupport
