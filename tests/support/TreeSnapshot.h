#pragma once
// Everything below a folder as it stands (no link followed): each file's
// identity, rights and bytes, each link's target, each folder's rights. Two
// snapshots that compare equal mean nothing was made, changed, replaced or
// deleted there in between.
//
//     const auto before = testsupport::snapshot(home.path());
//     ... the program at work ...
//     EXPECT_EQ(testsupport::snapshot(home.path()), before);

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <sys/stat.h>

namespace testsupport {

inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        QByteArray what = QByteArray::number(qulonglong(st.st_mode), 8) + ' ';
        if (S_ISLNK(st.st_mode)) {
            what += "link " + QFile::encodeName(QFile::symLinkTarget(path));
        } else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            what += "file " + QByteArray::number(qulonglong(st.st_ino)) + ' ' +
                    (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
        out.insert(path.mid(folder.size()), what);
    }
    return out;
}

} // namespace testsupport
