#pragma once
// A folder of this account that no other account may write, nor any folder
// above it: where a program must lie to be started from outside the program
// folder. The build folder may not be such a place (a clone under /tmp), so a
// test copies the program here. Made with mode 0700 under $XDG_RUNTIME_DIR,
// else under the account's home, and removed again; when neither has such a
// chain, isValid() is false and whyNot() says why (the test then skips).

#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class PrivateFolder {
public:
    PrivateFolder() {
        QStringList why;
        for (const QString& base : candidates()) {
            const QString reason = chainReason(base);
            if (!reason.isEmpty()) {
                why << reason;
                continue;
            }
            auto dir = std::make_unique<HeldTemporaryDir>(base + QStringLiteral("/.consign-test-XXXXXX"));
            if (dir->isValid() && chainReason(dir->path()).isEmpty()) {
                dir_ = std::move(dir);
                return;
            }
            why << QStringLiteral("%1: no private folder could be made there").arg(base);
        }
        whyNot_ = QStringLiteral("no folder chain only this account may write (%1)")
                      .arg(why.isEmpty() ? QStringLiteral("no $XDG_RUNTIME_DIR and no home") : why.join("; "));
    }

    bool isValid() const { return dir_ != nullptr; }
    QString path() const { return dir_ ? dir_->path() : QString(); }
    QString whyNot() const { return whyNot_; }

private:
    static QStringList candidates() {
        QStringList out;
        for (const QString& c : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::homePath(), accountHome()}) {
            const QString real = c.isEmpty() ? QString() : QFileInfo(c).canonicalFilePath();
            if (!real.isEmpty() && !out.contains(real)) out << real;
        }
        return out;
    }

    static QString accountHome() {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw && pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QString();
    }

    // "" when `folder` (a real path) and every folder above it belong to this
    // account or root and no other account may write them.
    static QString chainReason(const QString& folder) {
        for (QString p = folder;; p = QFileInfo(p).path()) {
            struct stat st {};
            if (::lstat(QFile::encodeName(p).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                return QStringLiteral("%1 is not a folder").arg(p);
            if (st.st_uid != ::geteuid() && st.st_uid != 0)
                return QStringLiteral("%1 belongs to another account").arg(p);
            if (st.st_mode & (S_IWGRP | S_IWOTH))
                return QStringLiteral("%1 may be written by other accounts (mode %2)")
                    .arg(p)
                    .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
            if (p == QLatin1String("/")) return {};
        }
    }

    std::unique_ptr<HeldTemporaryDir> dir_;
    QString whyNot_;
};

} // namespace testsupport
