#pragma once
// A folder for a test whose premise is a chain of folders nobody but this
// account and root may write, from the root of the file system down (what
// the program demands of a library it loads or a program it starts, see
// common/FileTrust.h): a private folder (mode 0700) made under
// $XDG_RUNTIME_DIR or the account's home, removed with its content at the
// end. A build folder or /tmp may not be such a chain (a clone made with a
// group-writable umask, or a TMPDIR others may write). Where no place can
// be had, why() says so and the test skips with that reason:
//
//     testsupport::TrustedFolder trusted;
//     if (!trusted.isValid()) GTEST_SKIP() << trusted.why().toStdString();

#include "common/FileTrust.h"
#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <memory>

namespace testsupport {

class TrustedFolder {
public:
    TrustedFolder() {
        QStringList places;
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) places << qEnvironmentVariable("XDG_RUNTIME_DIR");
        places << QDir::homePath();
        QStringList tried;
        for (const QString& place : places) {
            auto dir = std::make_unique<HeldTemporaryDir>(place + QStringLiteral("/consign-test-XXXXXX"));
            if (!dir->isValid()) {
                tried << QStringLiteral("%1: %2").arg(place, dir->errorString());
                continue;
            }
            // Judged as the program judges: a probe file in it.
            const QString probe = dir->filePath(QStringLiteral("probe"));
            QFile f(probe);
            f.open(QIODevice::WriteOnly);
            f.close();
            const QString why = strUntrustedReason(probe, dir->path());
            QFile::remove(probe);
            if (why.isEmpty()) {
                dir_ = std::move(dir);
                return;
            }
            tried << QStringLiteral("%1: %2").arg(place, why);
        }
        why_ = QStringLiteral("no folder that only this account and root may write: ") + tried.join(QStringLiteral("; "));
    }

    bool isValid() const { return dir_ != nullptr; }
    QString why() const { return why_; }
    QString path() const { return dir_ ? dir_->path() : QString(); }
    QString filePath(const QString& name) const { return dir_ ? dir_->filePath(name) : QString(); }

private:
    std::unique_ptr<HeldTemporaryDir> dir_;
    QString why_;
};

} // namespace testsupport
