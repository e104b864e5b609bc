/*
 * Holds the run's add-ins in load order and dispatches their shortcuts. LoadAddins clears both
 * lists, takes the description files from descriptions, and loads each with InitializeTrusted. It
 * adds each loaded add-in under its ID and records the folders it refuses. A shortcut is parsed by
 * blnParseShortcut and each argument expanded by varExpandArgument. It then either calls a method
 * on the first matching assembly or starts a program through a temporary cAssembly; errors from
 * either go to reportRunError.
 */
#include "extend/cAddinsCollection.h"

#include "common/LoginState.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/basMsg.h"
#include "extend/PackageInstaller.h"
#include "extend/RunError.h"
#include "shell/basVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace extend {

namespace {

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList subfolders(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // stable_sort keeps the listing order of names that differ only in case. This order decides
    // which add-in keeps a shared ID, since add refuses later ones.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

void cAddinsCollection::Clear() {
    addins_.clear();
    refused_.clear();
}

cAddin* cAddinsCollection::cAddinAt(int index) const {
    // An out-of-range index gives nullptr, so ExcuteInitShortcut then runs without a starter.
    return index >= 0 && index < count() ? addins_.at(index).get() : nullptr;
}

void cAddinsCollection::removeAddin(int index) {
    if (index >= 0 && index < count()) addins_.erase(addins_.begin() + index);
}

bool cAddinsCollection::DeleteAddinFolder(const QString& folder, const QString& id) {
    return blnDeleteInstalledFolder(m_Path, folder, ConfigFile, &cAddin::strDescriptionID, id);
}

cAddin* cAddinsCollection::item(const QString& id) const {
    for (const auto& a : addins_)
        if (sameText(a->ID, id)) return a.get();
    return nullptr;
}

bool cAddinsCollection::add(std::unique_ptr<cAddin> addin) {
    // IDs compare ignoring case, so "Abc" and "ABC" collide, as do two empty IDs. The refused
    // add-in is freed when the parameter goes out of scope.
    if (!addin || item(addin->ID)) return false;
    addins_.push_back(std::move(addin));
    return true;
}

QList<QPair<QString, QString>> cAddinsCollection::descriptions(const QString& folder,
                                                               const QString& configFile) {
    QList<QPair<QString, QString>> out;
    // A missing or non-folder path gives an empty list, and a folder without the description is
    // skipped.
    if (folder.isEmpty() || configFile.isEmpty() || !QFileInfo(folder).isDir()) return out;
    for (const QString& name : subfolders(folder)) {
        const QString file = strResolvePath(folder + u'/' + name, configFile);
        if (QFileInfo(file).isFile()) out.append({name, file});
    }
    return out;
}

void cAddinsCollection::LoadAddins(const QString& strPath) {
    Clear();
    // A given path is normalised to slashes; an empty one keeps the m_Path set earlier.
    if (!strPath.isEmpty()) m_Path = strFixBackslash(QString(strPath).replace(u'\\', u'/'), false);
    for (const auto& [name, file] : descriptions(m_Path, ConfigFile)) {
        // Judged before a word of it is read (it names the libraries to load
        // and the programs to start), and read from what was judged.
        auto addin = std::make_unique<cAddin>();
        QString why;
        try {
            if (addin->InitializeTrusted(file, true, &why) != 0) {
                // One that does not parse is passed over as before; the
                // others are listed with the reason.
                if (why.isEmpty()) continue;
                refused_.append({name, why});
                LIB_WriteLogKeepingError(QStringLiteral("插件"),
                                         QStringLiteral("插件文件夹 %1 没有载入：%2").arg(name, why));
                continue;
            }
        } catch (const std::exception&) {
            // What was read before the error stays; the add-in is kept.
        }
        // Every add-in that got here is marked 1, including one that threw midway; add then drops
        // it if its ID is taken.
        addin->setStatus(1);
        add(std::move(addin));
    }
}

void cAddinsCollection::GetExtensByPath(const QString& Path, QList<shell::Extension*>& cols) const {
    // Extensions are gathered in add-in load order; one add-in may contribute several.
    for (const auto& a : addins_)
        for (int i = 0; i < a->extensionCount(); ++i)
            if (a->extensionAt(i)->ValidPath(Path)) cols.append(a->extensionAt(i));
}

std::optional<ParsedShortcut> cAddinsCollection::blnParseShortcut(const QString& shortcut) {
    const qsizetype open = shortcut.indexOf(u'[');
    const qsizetype close = shortcut.indexOf(u']');
    // Trace: "[Interface(Show,%A001%,x)]" gives kind "Interface", target "Show" and arguments
    // "%A001%" and "x". Empty parentheses, or a ")" before the "(", give nullopt; "(,x)" gives an
    // empty target.
    if (open < 0 || close < 0 || open > close) return std::nullopt;
    const QString inner = shortcut.mid(open + 1, close - open - 1);
    const qsizetype lp = inner.indexOf(u'(');
    const qsizetype rp = inner.indexOf(u')');
    if (lp < 0 || rp < 0 || lp > rp) return std::nullopt;
    const QString params = inner.mid(lp + 1, rp - lp - 1);
    if (params.isEmpty()) return std::nullopt;
    QStringList parts = params.split(u',');
    ParsedShortcut p;
    p.kind = inner.left(lp);
    p.target = parts.takeFirst();
    p.arguments = parts;
    return p;
}

QVariant cAddinsCollection::varExpandArgument(const QString& argument, bool forProgram,
                                              QHash<QString, QString>* environment) const {
    if (argument.startsWith(QLatin1String("%OBJECT%"))) {
        // 8 is the length of "%OBJECT%". The rest is matched against widget object names ignoring
        // case, and the first match's address is returned as an integer.
        const QString name = argument.mid(8);
        if (!mainForm_) return {};
        for (QWidget* w : mainForm_->findChildren<QWidget*>())
            if (sameText(w->objectName(), name)) return qint64(reinterpret_cast<quintptr>(w));
        return {};
    }
    // Upper-casing lets "%a001%" match; the %OBJECT% prefix above was compared as spelt.
    const QString code = argument.toUpper();
    if (code == QLatin1String("%A001%")) return g_strPath[0];
    if (code == QLatin1String("%B001%")) return qint64(reinterpret_cast<quintptr>(addinHostCalls()));
    if (code == QLatin1String("%B002%")) return g_strDBName;
    if (code == QLatin1String("%B003%")) return g_strDBUser;
    if (code == QLatin1String("%B004%") || code == QLatin1String("%C002%")) {
        const bool db = code == QLatin1String("%B004%");
        const QString secret = db ? g_strDBPwd : g_strWkrPwd;
        // Within the process (an Interface call) the password is passed as the argument itself.
        if (!forProgram) return secret;
        // Never on a command line: the started program reads it from its environment.
        if (environment)
            environment->insert(QString::fromLatin1(db ? ADDIN_ENV_DB_PASSWORD : ADDIN_ENV_WORKER_PASSWORD),
                                secret);
        return {};
    }
    if (code == QLatin1String("%C001%")) return g_strWkrNo;
    if (code == QLatin1String("%D001%"))
        return QStringLiteral("%1.%2.%3")
            .arg(kVersionMajor)
            .arg(kVersionMinor)
            .arg(kVersionRevision);
    if (code == QLatin1String("%D003%")) return varGetSysPara(1);
    if (code == QLatin1String("%D004%")) return varGetSysPara(99);
    if (code == QLatin1String("%E001%")) return QStringLiteral("QORLAN 3.5");
    if (code == QLatin1String("%E002%"))
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // An unknown placeholder gives an invalid QVariant, which becomes an empty argument.
    return {};
}

void cAddinsCollection::ExcuteExtenShortcut(const QString& sClass, const QString& sShortcut) {
    // No starter is passed, so a Program shortcut from here gets no OwnFolder.
    runShortcut(sClass, sShortcut, nullptr);
}

void cAddinsCollection::ExcuteInitShortcut(int index, const shell::AddinShortCut& shortcut) {
    runShortcut(shortcut.ClassName, shortcut.ShortCut, cAddinAt(index));
}

void cAddinsCollection::runShortcut(const QString& sClass, const QString& sShortcut, cAddin* starter) {
    try {
        const std::optional<ParsedShortcut> p = blnParseShortcut(sShortcut);
        if (!p) return;
        if (sameText(p->kind, QStringLiteral("Interface"))) {
            // The leading empty QVariant puts the expanded arguments at indexes 1 to n.
            QList<QVariant> argv{QVariant()};
            for (const QString& a : p->arguments)
                argv << varExpandArgument(a);
            // Only the first add-in importing the class is called; when none does, nothing
            // happens.
            for (const auto& a : addins_)
                if (cAssembly* assembly = a->GetAssemblyByKey(sClass)) {
                    assembly->CallProcessByName(p->target, argv);
                    break;
                }
        } else if (sameText(p->kind, QStringLiteral("Program"))) {
            // The launcher is local; its ProgEnvironment receives the password values, and
            // OwnFolder is set only for a start-up shortcut.
            cAssembly launcher;
            QList<QVariant> argv{QVariant()};
            for (const QString& a : p->arguments)
                argv << varExpandArgument(a, true, &launcher.ProgEnvironment);
            launcher.ProgName = p->target;
            if (starter) launcher.OwnFolder = starter->m_AddinPath;
            launcher.RunExecute(argv);
        }
    } catch (const RunError& e) {
        // A permission refusal is also noted among the starting add-in's refusals before being
        // reported.
        if (starter && e.number() == kErrPermissionDenied) starter->Refusals << e.description();
        reportRunError(e);
    } catch (const std::exception& e) {
        reportRunError(RunError(440, QString::fromLocal8Bit(e.what())));
    }
}

} // namespace extend
