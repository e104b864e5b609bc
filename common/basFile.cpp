#include "common/basFile.h"

#include "platform/sys/Process.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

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
        // The folder is listed as the walk finds it (never through a link
        // below the program folder).
        const text::Folder folder = text::Folder::open(path.isEmpty() ? QStringLiteral(".") : path);
        if (folder.kind(part) == text::EntryKind::None) {
            for (const QString& e : folder.entries(text::EntryKind::None, true)) {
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
