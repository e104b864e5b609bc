/*
 * Holds the themes of one module and fills them from disk. descriptions lists the module's theme
 * folders in name order and keeps each one whose description file exists. LoadThemes turns each of
 * those files into a theme that passes InitializeTrusted. themes_ owns the themes and looks them
 * up by ID without regard to case, so add refuses a later theme with an equal ID and the first one
 * loaded stays.
 */
#include "extend/cThemesCollection.h"

#include "common/basFile.h"
#include "extend/cTheme.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace extend {

bool cThemesCollection::blnIsModuleTheme(const QString& folderName, int module) {
    // Indexed by module number 0 to 9; any other number gives an empty word to compare the third
    // part with.
    static const char* const words[] = {"cf", "bm", "dc", "lt1", "lt2", "lt3", "lt4", "qk", "tj", "sys"};
    const QString word = module >= 0 && module <= 9 ? QLatin1String(words[module]) : QString();
    const QStringList parts = folderName.split(u'.');
    // Example: "QNUI.qorlan.lt4.blue.1" with module 6 has five parts and matches, while
    // "qnui.qorlan.lt4.blue" has only four and does not.
    return parts.size() >= 5 && parts[0].compare(QLatin1String("qnui"), Qt::CaseInsensitive) == 0 &&
           parts[1].compare(QLatin1String("qorlan"), Qt::CaseInsensitive) == 0 &&
           parts[2].compare(word, Qt::CaseInsensitive) == 0;
}

cTheme* cThemesCollection::item(const QString& id) const {
    for (const auto& t : themes_)
        if (t->ID().compare(id, Qt::CaseInsensitive) == 0) return t.get();
    return nullptr;
}

cTheme* cThemesCollection::cThemeAt(int index) const {
    return index >= 0 && index < count() ? themes_.at(index).get() : nullptr;
}

bool cThemesCollection::add(std::unique_ptr<cTheme> theme) {
    if (!theme || item(theme->ID())) return false;
    themes_.push_back(std::move(theme));
    return true;
}

void cThemesCollection::remove(const QString& id) {
    std::erase_if(themes_, [&](const auto& t) { return t->ID().compare(id, Qt::CaseInsensitive) == 0; });
}

QStringList cThemesCollection::descriptions(const QString& folder, int module, const QString& configFile) {
    QStringList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return out;
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The stable, case-blind sort fixes the load order, and that order decides which of two themes
    // with one ID is kept.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : names) {
        if (!blnIsModuleTheme(name, module)) continue;
        const QString file = strResolvePath(folder + u'/' + name, configFile);
        if (QFileInfo(file).isFile()) out << file;
    }
    return out;
}

bool cThemesCollection::LoadThemes(const QString& strPath) {
    Clear();
    // Backslashes become slashes before strFixBackslash; an empty strPath keeps the previous
    // m_Path, so a reload can pass "".
    if (!strPath.isEmpty()) m_Path = strFixBackslash(QString(strPath).replace(u'\\', u'/'), false);
    if (m_Path.isEmpty() || !QFileInfo(m_Path).isDir()) return false;
    for (const QString& file : descriptions(m_Path, Module, ConfigFile)) {
        auto t = std::make_unique<cTheme>();
        if (t->InitializeTrusted(file)) add(std::move(t));
    }
    return true;
}

} // namespace extend
