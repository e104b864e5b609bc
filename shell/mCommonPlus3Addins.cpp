/*
 * Connects the add-ins held in g_objAddins to the main window. It runs their start-up shortcuts,
 * places their menu items in the command bar, dispatches extension shortcuts, and releases or
 * removes add-ins at shutdown. Extension items are fetched by host path and matched on item kind
 * and id without regard to case. Menu items are placed one at a time, each anchored only to items
 * already on the bar, so an anchor added in the same pass counts only if its extension came
 * earlier in the list.
 */
#include "shell/mCommonPlus3Addins.h"
#include "shell/frmMain.h"

#include "platform/ui/CommandBar.h"

const QString kMainMenuPath = QStringLiteral("%frmMain%\\%MainMenu%");
const QString kToolbarPath = QStringLiteral("%frmMain%\\%Toolbar%\\Standard");

namespace {

bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QList<shell::Extension*> extensionsAt(const QString& path) {
    QList<shell::Extension*> cols;
    g_objAddins->GetExtensByPath(path, cols);
    return cols;
}

// The bar's item keyed `key`, the key compared without regard to case.
ui::CommandItem* findItem(const ui::CommandBar* bar, const QString& key) {
    // The exact-key lookup comes first; the linear case-insensitive scan runs only when it misses.
    if (ui::CommandItem* it = bar->item(key)) return it;
    for (ui::CommandItem* it : bar->items())
        if (sameText(it->key(), key)) return it;
    return nullptr;
}

void placeMenuItem(ui::CommandBar* bar, ui::CommandMenu* menu, const shell::ExtenItem* it) {
    const QString id = it->GetAttributeValue(QStringLiteral("id"), {});
    // An id already on the bar in any case adds nothing, so loading the menus a second time
    // duplicates no item.
    if (id.isEmpty() || findItem(bar, id)) return;
    const QString afterKey = it->GetAttributeValue(QStringLiteral("insertafter"), {});
    const QString beforeKey = it->GetAttributeValue(QStringLiteral("insertbefore"), {});
    ui::CommandItem* after = afterKey.isEmpty() ? nullptr : findItem(bar, afterKey);
    ui::CommandItem* before = beforeKey.isEmpty() ? nullptr : findItem(bar, beforeKey);
    // A misspelt anchor must not cost the program its start: the item goes
    // to the end of its menu.
    const bool badAnchor = (!afterKey.isEmpty() && !after) || (!beforeKey.isEmpty() && !before);

    ui::CommandItem* item = bar->addItem(id, {}, {}, ui::ItemStyle::Command, {});
    item->setCaption(it->GetAttributeValue(QStringLiteral("label"), {}));
    const bool opens = sameText(it->GetAttributeValue(QStringLiteral("menu"), {}), QStringLiteral("true"));
    item->setOpensSubMenu(opens);
    // When both anchors are given and found, insertafter wins over insertbefore.
    if (badAnchor)
        menu->append(item);
    else if (after)
        menu->insertAfter(item, after);
    else if (before)
        menu->insertBefore(item, before);
    else
        menu->append(item);
    // A menu already keyed by the id is reused as the sub-menu; otherwise an empty one is created
    // under that key.
    if (opens) {
        ui::CommandMenu* sub = bar->menu(id);
        if (!sub) sub = bar->addMenu(id, QString());
        item->setSubMenu(sub);
    }
}

} // namespace

void subRunAddinInit() {
    if (!g_objAddins) return;
    for (int i = 0; i < g_objAddins->count(); ++i)
        for (const shell::AddinShortCut& sc : g_objAddins->addin(i)->AddinInitProcess())
            g_objAddins->ExcuteInitShortcut(i, sc);
}

void subLoadAddinMenus(ui::CommandBar* bar) {
    if (!g_objAddins || !bar) return;
    const QList<shell::Extension*> cols = extensionsAt(kMainMenuPath);
    bar->setRedraw(false);
    for (const shell::Extension* ext : cols) {
        // The extension's path segment after %MainMenu% names the target menu; an extension whose
        // menu the bar lacks is skipped whole.
        ui::CommandMenu* menu = bar->menu(ext->GetChildPathKey(QStringLiteral("%MainMenu%")));
        if (!menu) continue;
        for (const shell::ExtenItem* it : ext->Items())
            if (sameText(it->ItemKey(), QStringLiteral("MenuItem"))) placeMenuItem(bar, menu, it);
    }
    bar->setRedraw(true);
}

void subRunExtenShortcut(const QString& hostPath, const QString& itemKey, const QString& key) {
    if (!g_objAddins) return;
    for (const shell::Extension* ext : extensionsAt(hostPath))
        for (const shell::ExtenItem* it : ext->Items())
            if (sameText(it->ItemKey(), itemKey) &&
                sameText(it->GetAttributeValue(QStringLiteral("id"), {}), key))
                g_objAddins->ExcuteExtenShortcut(it->GetAttributeValue(QStringLiteral("class"), {}),
                                                 it->GetAttributeValue(QStringLiteral("Shortcut"), {}));
}

void subReleaseAddins() {
    if (!g_objAddins) return;
    for (int i = 0; i < g_objAddins->count(); ++i)
        for (shell::AddinAssembly* a : g_objAddins->addin(i)->Assemblys())
            a->Release();
}

void subRemoveAddins() {
    if (!g_objAddins) return;
    for (;;) {
        int found = -1;
        // The scan restarts at index 0 after each removal because removeAddin shifts the later
        // indices; the loop ends once no add-in has status 2.
        for (int i = 0; i < g_objAddins->count() && found < 0; ++i)
            if (g_objAddins->addin(i)->Status() == 2) found = i;
        if (found < 0) return;
        shell::Addin* addin = g_objAddins->addin(found);
        for (shell::AddinAssembly* a : addin->Assemblys())
            a->UnRegisteLibrary();
        // What another program installed in the folder since this one started is kept.
        const QString folder = addin->AddinPath(), id = addin->AddinID();
        // The folder is deleted only after the add-in leaves the list, using the path and id read
        // above rather than the addin pointer.
        g_objAddins->removeAddin(found);
        g_objAddins->DeleteAddinFolder(folder, id);
    }
}
