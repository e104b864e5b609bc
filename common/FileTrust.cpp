#include "common/FileTrust.h"

#include "common/basEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString accountName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// Why one step of the way may not be trusted ("" when it may): a folder on the
// way, or the file itself (`last`). `follow` judges what a link names (the
// program folder may be reached through one).
QString stepReason(const QString& path, bool follow, bool last) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return QStringLiteral("%1 不存在或不能读取").arg(path);
    if (S_ISLNK(st.st_mode)) return QStringLiteral("%1 是一个链接").arg(path);
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 不是%2").arg(path, last ? QStringLiteral("普通文件") : QStringLiteral("文件夹"));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("%1 属于账户 %2，不属于本账户或 root").arg(path, accountName(st.st_uid));
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 可被本账户以外的账户写入（权限 %2）")
            .arg(path)
            .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    return {};
}

bool isInside(const QString& path, const QString& folder) {
    return folder == QLatin1String("/") ? path.size() > 1 && path.startsWith(u'/')
                                        : path.startsWith(folder + u'/');
}

// `file` inside `base` (both clean and absolute): the base, then every step
// down to the file.
QString chainReason(const QString& base, const QString& file) {
    QString reason = stepReason(base, true, false);
    if (!reason.isEmpty()) return reason;
    const bool root = base == QLatin1String("/");
    const QStringList steps = file.mid(root ? 1 : base.size() + 1).split(u'/', Qt::SkipEmptyParts);
    QString path = root ? QString() : base;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        path += u'/' + steps.at(i);
        reason = stepReason(path, false, i + 1 == steps.size());
        if (!reason.isEmpty()) return reason;
    }
    return {};
}

QString cleanAbsolute(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString strUntrustedReason(const QString& file, const QString& programFolder) {
    const QString base = cleanAbsolute(programFolder.isEmpty() ? g_strPath[0] : programFolder);
    const QString path = cleanAbsolute(file);
    if (path.isEmpty()) return QStringLiteral("没有指定文件");
    if (!base.isEmpty() && isInside(path, base)) return chainReason(base, path);
    // Elsewhere: the real file in its real folders.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return QStringLiteral("%1 不存在或不能读取").arg(path);
    const QString realBase = base.isEmpty() ? QString() : QFileInfo(base).canonicalFilePath();
    if (!realBase.isEmpty() && isInside(real, realBase)) return chainReason(realBase, real);
    return chainReason(QStringLiteral("/"), real);
}
