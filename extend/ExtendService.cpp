/*
 * Implements the shell's extension service: it creates the add-in and theme collections, starts a
 * read-ahead of their files, and shows or deletes the two manager windows. extendService hands out
 * one function-local instance for the whole run.
 */
#include "extend/ExtendService.h"

#include "extend/ExtensionsAhead.h"
#include "extend/cAddinsCollection.h"
#include "extend/cThemesCollection.h"
#include "extend/frmAddinManager.h"
#include "extend/frmThemeManager.h"
#include "platform/ui/ToolWindow.h"

namespace extend {

std::unique_ptr<shell::AddinsCollection> ExtendServiceImpl::createAddins() {
    return std::make_unique<cAddinsCollection>();
}

std::unique_ptr<shell::ThemesCollection> ExtendServiceImpl::createThemes() {
    return std::make_unique<cThemesCollection>();
}

std::unique_ptr<shell::FilesAhead> ExtendServiceImpl::readAhead(const QString& addinsFolder,
                                                                const QString& addinFile,
                                                                const QString& themesFolder, int module,
                                                                const QString& themeFile) {
    return std::make_unique<ExtensionsAhead>(addinsFolder, addinFile, themesFolder, module, themeFile);
}

void ExtendServiceImpl::showAddinManager(QWidget* owner) {
    frmAddinManager* w = frmAddinManager::instance(owner);
    // The tree is filled before the window is shown, so it appears already listing the items.
    w->subLoadAddinTree();
    ui::showToolWindow(w);
}

void ExtendServiceImpl::showThemeManager(QWidget* owner) {
    frmThemeManager* w = frmThemeManager::instance(owner);
    w->subLoadThemeTree();
    ui::showToolWindow(w);
}

void ExtendServiceImpl::unloadAll() {
    // If current() yields null, the delete does nothing.
    delete frmAddinManager::current();
    delete frmThemeManager::current();
}

ExtendServiceImpl& extendService() {
    // A function-local static is built on the first call and is the same object on every call
    // after it.
    static ExtendServiceImpl service;
    return service;
}

} // namespace extend
