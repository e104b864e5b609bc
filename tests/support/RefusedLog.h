#pragma once
// The day's log refused: while a RefusedLog lives, the program folder's LOG/
// is a link (to the folder itself, kept beside it as LOG.kept), which the
// program never writes through, so every line of the log fails. The folder
// comes back at the end of the scope.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

class RefusedLog {
public:
    // `programFolder` ends with a slash (TestDatabase::programFolder()).
    explicit RefusedLog(const QString& programFolder)
        : log_(programFolder + QStringLiteral("LOG")), kept_(programFolder + QStringLiteral("LOG.kept")) {
        EXPECT_TRUE(QDir().rename(log_, kept_) && QFile::link(kept_, log_)) << log_.toStdString();
    }
    ~RefusedLog() {
        QFile::remove(log_);
        QDir().rename(kept_, log_);
    }
    RefusedLog(const RefusedLog&) = delete;
    RefusedLog& operator=(const RefusedLog&) = delete;

private:
    QString log_;
    QString kept_;
};

} // namespace testsupport
