#include "common/basFile.h"

#include "platform/sys/Process.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DialogService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <optional>

#include <cerrno>

#include <sys/stat.h>

QString g_strPath[11];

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

// What a folder looked like when it was listed: a name added, removed or
// renamed in it changes its times (and on most file systems its size).
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 mtime = 0, mtimeNs = 0, ctime = 0, ctimeNs = 0, size = 0;
    bool operator==(const FolderStamp&) const = default;
};

struct Stamped {
    FolderStamp stamp;
    int error = 0;
};

Stamped stampOf(const text::Folder& folder)
{
    return folder.onServer<Stamped>([](int at) {
        Stamped s;
        struct stat st {};
        if (::fstat(at, &st) != 0) {
            s.error = errno;
            return s;
        }
        s.stamp = {st.st_dev, st.st_ino, qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec),
                   qint64(st.st_ctim.tv_sec), qint64(st.st_ctim.tv_nsec), qint64(st.st_size)};
        return s;
    });
}

// The names of the folders that names were resolved in, as each was listed
// last, for every thread of the process. A listing answers only while the
// folder's stamp is the one it had then, and only when the folder had been
// left unchanged a while before it was listed: a change in the same tick of
// the file system's clock as the listing would leave the stamp as it was.
class Listings {
public:
    static constexpr int kFolders = 64;
    static constexpr qint64 kSettledSeconds = 2;

    static Listings& instance()
    {
        static Listings listings;
        return listings;
    }

    bool has(const QString& folder)
    {
        const QMutexLocker lock(&mutex_);
        return listings_.contains(folder);
    }

    // The names of `folder` as listed, while it still bears `stamp`.
    std::optional<QStringList> names(const QString& folder, const FolderStamp& stamp)
    {
        const QMutexLocker lock(&mutex_);
        const auto it = listings_.find(folder);
        if (it == listings_.end())
            return std::nullopt;
        if (!(it->stamp == stamp)) {
            listings_.erase(it);
            return std::nullopt;
        }
        it->used = ++uses_;
        return it->names;
    }

    // Kept when the folder, as stamped before it was listed, had its names
    // last changed a while before the listing (on a share by the server's
    // clock, which this computer's is taken to follow within a second): a
    // change of them after it then gives the folder another time.
    void keep(const QString& folder, const FolderStamp& stamp, const QStringList& names)
    {
        if (stamp.mtime > QDateTime::currentSecsSinceEpoch() - kSettledSeconds)
            return;
        const QMutexLocker lock(&mutex_);
        if (listings_.size() >= kFolders && !listings_.contains(folder)) {
            auto oldest = listings_.begin();
            for (auto it = listings_.begin(); it != listings_.end(); ++it)
                if (it->used < oldest->used)
                    oldest = it;
            listings_.erase(oldest);
        }
        listings_.insert(folder, Listing{stamp, names, ++uses_});
    }

    void clear()
    {
        const QMutexLocker lock(&mutex_);
        listings_.clear();
    }

private:
    struct Listing {
        FolderStamp stamp;
        QStringList names;
        quint64 used = 0;
    };
    QMutex mutex_;
    QHash<QString, Listing> listings_;
    quint64 uses_ = 0;
};

// The spelling of `part` in `folderPath`: as spelt when it stands so, else
// the first entry of the folder that matches it without regard to case,
// else as spelt. A folder listed before is asked only for its stamp: while
// that stays, the listing answers.
QString spellingIn(const QString& folderPath, const QString& part)
{
    const text::Folder folder = text::Folder::open(folderPath);
    if (!folder.ok())
        return part;
    Listings& listings = Listings::instance();
    const QString key = folder.path();
    std::optional<QStringList> names;
    std::optional<Stamped> stamped;
    if (listings.has(key)) {
        stamped = stampOf(folder);
        if (stamped->error == 0)
            names = listings.names(key, stamped->stamp);
    }
    if (!names) {
        if (folder.kind(part) != text::EntryKind::None)
            return part;
        // Stamped before it is listed: a change meanwhile shows next time.
        if (!stamped)
            stamped = stampOf(folder);
        names = folder.entries(text::EntryKind::None, true);
        // An empty listing may be one that failed: it answers this time only.
        if (stamped->error == 0 && !names->isEmpty())
            listings.keep(key, stamped->stamp, *names);
    }
    if (names->contains(part))
        return part;
    for (const QString& e : *names) {
        if (e.compare(part, Qt::CaseInsensitive) == 0)
            return e;
    }
    return part;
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
        // The folder is opened as the walk finds it (never through a link
        // below the program folder).
        path += spellingIn(path.isEmpty() ? QStringLiteral(".") : path, parts[i]);
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    return path;
}

void subForgetFolderListings()
{
    Listings::instance().clear();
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
    // The folder is opened once; every file goes from it, whatever is renamed meanwhile.
    const text::Folder f = text::Folder::open(folder);
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
        if (f.kind(pattern) != text::EntryKind::Folder)
            f.remove(pattern);
        return;
    }
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : f.entries(text::EntryKind::None, true)) {
        if (match.match(name).hasMatch() && f.kind(name) != text::EntryKind::Folder)
            f.remove(name);
    }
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
    // Made folder by folder from the program folder's descriptor (SharedFolder.h).
    return text::makeFolders(p) ? 0 : -1;
}

bool blnDeleteFolder(const QString& path, bool force)
{
    const QString p = strFixBackslash(slashes(path), false);
    if (p.isEmpty())
        return false;
    return text::removeTree(p, force);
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
