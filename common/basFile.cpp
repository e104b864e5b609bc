#include "common/basFile.h"

#include "common/basEnv.h"

#include "platform/sys/Process.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSep(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString slashes(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

// The folder `name` in the folder `parent`, opened for listing without
// following a link (what it is judged on what was opened); with `force` it
// is first made readable and writable for its owner. -1 when it is no
// folder (a link among them) or cannot be opened.
int openFolderToEmpty(int parent, const char* name, bool force, struct stat* st)
{
    const int at = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return -1;
    if (::fstat(at, st) != 0) {
        ::close(at);
        return -1;
    }
    if (force && (st->st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(QStringLiteral("/proc/self/fd/%1").arg(at).toLatin1().constData(), (st->st_mode & 07777) | S_IRWXU);
    const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    return fd;
}

// Deletes the entries of the folder open on `dir`; stops at the first
// failure. Each entry is judged as it stands (a link is removed as a link,
// never followed) and a sub-folder is opened from this one, so a folder
// renamed or swapped for a link meanwhile leads nowhere else.
bool removeEntries(int dir, bool force)
{
    const int listed = ::dup(dir);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = openFolderToEmpty(dir, name, force, &st);
            ok = sub >= 0 && removeEntries(sub, force) && (force || (st.st_mode & S_IWUSR) != 0)
                 && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
            if (sub >= 0)
                ::close(sub);
            continue;
        }
        ok = (force || S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) && ::unlinkat(dir, name, 0) == 0;
    }
    ::closedir(d);
    return ok;
}

// One entry of Qt's filter form: the description and its patterns in
// parentheses, blank-separated. A description that already ends with its
// pattern ("插件文件 (*.qpz)") shows it once.
QString filterEntry(const QString& description, const QString& raw)
{
    QString pattern = raw;
    pattern.replace(u';', u' ');
    for (const QString& shown : {raw, pattern}) {
        const QString tail = u'(' + shown + u')';
        if (description.endsWith(tail))
            return description.chopped(tail.size()) + u'(' + pattern + u')';
    }
    return description + QStringLiteral(" (") + pattern + u')';
}

// Qt's filter form "描述 (*.txt *.ini);;..." from NUL-separated pairs.
QString qtFilter(const QString& filter)
{
    QString f = filter;
    f.replace(u'|', QChar(0));
    const QStringList parts = f.split(QChar(0));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        out << filterEntry(parts[i], parts[i + 1]);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

QString strFolderOfPath(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSep(path[i]))
            return path.left(i + 1);
    }
    return {};
}

QString strFixBackslash(const QString& path, bool add)
{
    if (path.isEmpty())
        return path;
    const bool ends = isSep(path.back());
    if (add)
        return ends ? path : path + u'/';
    return ends ? path.chopped(1) : path;
}

bool blnIsFullPath(const QString& path)
{
    return path.startsWith(u'/');
}

QString strResolvePath(const QString& base, const QString& relative)
{
    QString path = base;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    const QStringList parts =
        QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (!QFileInfo::exists(path + part)) {
            const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    part = e;
                    break;
                }
            }
        }
        path += part;
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    return path;
}

void subKillFile(const QString& path)
{
    const QString p = slashes(path);
    const qsizetype cut = p.lastIndexOf(u'/');
    const QString folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? QStringLiteral("/") : p.left(cut));
    QString pattern = p.mid(cut + 1);
    if (pattern.isEmpty())
        return;
    if (pattern == u"*.*")
        pattern = QStringLiteral("*");
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
        QFile::remove(p);
        return;
    }
    QDir dir(folder);
    const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        QFile::remove(dir.filePath(name));
}

int intMakePath(const QString& path)
{
    if (path.isEmpty())
        return -1;
    QString p = slashes(path);
    if (!blnIsFullPath(path)) {
        const QString root = slashes(g_strPath[0]);
        if (!blnIsFullPath(root))
            return -1;
        p = strFixBackslash(root, true) + (p.startsWith(u'/') ? p.mid(1) : p);
    }
    QString built;
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        built += u'/' + part;
        const QFileInfo fi(built);
        if (fi.isDir())
            continue;
        if (fi.exists() || !QDir().mkdir(built))
            return -1;
    }
    return QFileInfo(p).isDir() ? 0 : -1;
}

bool blnDeleteFolder(const QString& path, bool force)
{
    const QString p = strFixBackslash(slashes(path), false);
    if (p.isEmpty())
        return false;
    const QFileInfo fi(p);
    const QByteArray name = QFile::encodeName(fi.fileName());
    const int parent = ::open(QFile::encodeName(fi.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    struct stat st {};
    const int top = name.isEmpty() ? -1 : openFolderToEmpty(parent, name.constData(), force, &st);
    const bool ok = top >= 0 && removeEntries(top, force) && (force || (st.st_mode & S_IWUSR) != 0)
                    && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    if (top >= 0)
        ::close(top);
    ::close(parent);
    return ok;
}

bool blnIsDirectChild(const QString& folder, const QString& parent)
{
    const QString own = QFileInfo(slashes(folder)).canonicalFilePath();
    const QString root = QFileInfo(slashes(parent)).canonicalFilePath();
    return !own.isEmpty() && !root.isEmpty() && own != root && QFileInfo(own).isDir()
           && QFileInfo(own).absolutePath() == root;
}

bool blnSetCurDir(const QString& path)
{
    return !path.isEmpty() && QDir::setCurrent(slashes(path));
}

QString strShowOpenDialog(QWidget* owner, const QString& title, const QString& filter,
                          const QString& initialFolder)
{
    QFileDialog dialog(owner, title, slashes(initialFolder), qtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (ui::DialogService::current().execDialog(&dialog) != 1)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || !QFileInfo(files.first()).isFile())
        return {};
    return files.first();
}

int intRunWait(const QString& program, const QStringList& arguments, QString* errorText)
{
    const sys::RunResult r = sys::runAndWait(program, arguments);
    if (!r.started) {
        if (errorText)
            *errorText = r.error;
        return -1;
    }
    return 0;
}

int intRunWait(const QString& commandLine, int windowStyle, QString* errorText)
{
    Q_UNUSED(windowStyle);
    QStringList args = sys::splitCommandLine(commandLine);
    if (args.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("No program named");
        return -1;
    }
    const QString program = args.takeFirst();
    return intRunWait(program, args, errorText);
}
