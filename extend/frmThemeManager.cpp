/*
 * Drives the theme manager window on top of ManagerWindow. The tree lists the global theme
 * collection, a node click shows the chosen theme, and the toolbar keys install, uninstall or
 * apply a theme. The applied theme, the one whose ID equals g_strStyleID, gets node key "A" plus
 * its ID and a mark after its name. Other themes get "K" plus their ID, and the handlers recognise
 * the current theme by that first letter. Applying and uninstalling both rebuild the tree
 * afterwards, so keys and marks follow g_strStyleID.
 */
#include "extend/frmThemeManager.h"

#include "common/basFile.h"
#include "extend/basXml.h"
#include "extend/cThemesCollection.h"
#include "shell/basMainSettings.h"
#include "shell/frmMain.h"

#include <QDomDocument>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

namespace extend {

namespace {

// The QPointer becomes null when the window is destroyed, so current() then returns nullptr.
QPointer<frmThemeManager> g_window;

const QString kCurrentMark = QStringLiteral("(当前应用主题)");

} // namespace

frmThemeManager* frmThemeManager::instance(QWidget* owner) {
    return single(g_window, owner);
}

frmThemeManager* frmThemeManager::current() {
    return g_window.data();
}

frmThemeManager::frmThemeManager(QWidget* owner)
    : ManagerWindow(owner, QStringLiteral("frmThemeManager"), QStringLiteral("主题管理器"),
                    {{"Install", "安装主题", "Install"},
                     {"UnInstall", "卸载主题", "UnInstall"},
                     {"Upgrade", "检查更新", "Upgrade"},
                     {"Apply", "应用主题", "Apply"}},
                    QStringLiteral("获取更多的主题"), false) {}

cThemesCollection* frmThemeManager::collection() {
    return dynamic_cast<cThemesCollection*>(g_objThemes);
}

cTheme* frmThemeManager::themeOf(const QTreeWidgetItem* node) const {
    const QString id = strNodeId(node);
    return collection() && !id.isEmpty() ? collection()->item(id) : nullptr;
}

QTreeWidgetItem* frmThemeManager::addThemeNode(const cTheme* theme) {
    // The comparison here is exact, while item() matches IDs in any case, so an ID that differs
    // only in case is not marked as current.
    const bool current = theme->ID() == g_strStyleID;
    return addNode((current ? QStringLiteral("A") : QStringLiteral("K")) + theme->ID(),
                   theme->Name + (current ? kCurrentMark : QString()), theme->DemoIcon);
}

void frmThemeManager::subLoadThemeTree() {
    tvTree->clear();
    if (cThemesCollection* c = collection())
        for (int i = 0; i < c->count(); ++i)
            addThemeNode(c->cThemeAt(i));
    QTreeWidgetItem* first = tvTree->topLevelItem(0);
    // An empty collection leaves both flags off and nothing selected.
    if (!first) {
        setButtons(false, false, QStringLiteral("Apply"));
        return;
    }
    tvTree->setCurrentItem(first);
    tvTree_NodeClick(first);
}

void frmThemeManager::tvTree_NodeClick(QTreeWidgetItem* node) {
    const cTheme* t = themeOf(node);
    // A node without a theme leaves the labels and buttons as they were.
    if (!t) return;
    lblVersion->setText(t->Version);
    lblDesc->setText(t->Description);
    showPicture(t->DemoPic);
    const bool current = nodeKey(node).startsWith(u'A');
    // The first flag is off for the current theme and for a lone theme; the second is off only for
    // the current theme. With a single theme that is current, both are off.
    setButtons(tvTree->topLevelItemCount() > 1 && !current, !current, QStringLiteral("Apply"));
}

void frmThemeManager::tbStandard_ButtonClick(const QString& key) {
    if (key == QLatin1String("Install"))
        subInstallTheme();
    else if (key == QLatin1String("UnInstall"))
        subUninstallTheme();
    else if (key == QLatin1String("Apply"))
        subApplySelTheme();
}

void frmThemeManager::subApplySelTheme() {
    QTreeWidgetItem* node = tvTree->currentItem();
    cThemesCollection* c = collection();
    if (!node || !c) return;
    cTheme* t = themeOf(node);
    // The ID is taken from the node key minus its prefix letter, before it is known whether the
    // theme exists.
    g_strStyleID = nodeKey(node).mid(1);
    if (!t) {
        box(ui::BoxIcon::Error, QStringLiteral("提示"), QStringLiteral("选定主题应用失败！"));
        // Falls back to the first listed theme; if there is none, it returns without applying
        // anything.
        t = c->cThemeAt(0);
        if (!t) return;
        g_strStyleID = t->ID();
    }
    g_objCurTheme = t;
    // Loads the theme, then applies it; the tree rebuild below moves the current mark.
    t->LoadTheme();
    t->ApplyTheme();
    subLoadThemeTree();
}

void frmThemeManager::subUninstallTheme() {
    QTreeWidgetItem* node = tvTree->currentItem();
    cThemesCollection* c = collection();
    if (!node || !c) return;
    // The current theme is never removed, and the UnInstall button is turned off to match.
    if (nodeKey(node).startsWith(u'A')) {
        box(ui::BoxIcon::Error, QStringLiteral("提示"), QStringLiteral("不能卸载当前应用主题！"));
        tbStandard->setItemEnabled(QStringLiteral("UnInstall"), false);
        return;
    }
    const QString name = node->text(0);
    if (box(ui::BoxIcon::Question, QStringLiteral("卸载 ") + name,
            QStringLiteral("您确定要卸载界面主题 %1 吗？").arg(name), true) != ui::BoxAnswer::Ok)
        return;
    const cTheme* t = themeOf(node);
    if (!t) return;
    // Only a theme folder directly inside the themes folder that still holds
    // this theme on disk is ever deleted: another program may have put
    // another theme there since.
    const QString folder = strFixBackslash(t->ThemePath, false), id = t->ID();
    c->remove(id);
    blnDeleteInstalledFolder(c->Path(), folder, c->ConfigFile, &cTheme::strDescriptionID, id);
    subLoadThemeTree();
}

void frmThemeManager::subInstallTheme() {
    cThemesCollection* c = collection();
    if (!c) return;
    const QStringList installed = installChosenPackage(
        QStringLiteral("选择要安装的界面主题"), QStringLiteral("主题文件 (*.qtz)|*.qtz|所有文件(*.*)|*.*||"),
        QStringLiteral("是否确定从 %1 中安装界面主题？"), c->Path(),
        {c->ConfigFile, QStringLiteral("界面主题"), QStringLiteral("界面主题文件无效！"),
         [c](const QString& folder) { return cThemesCollection::blnIsModuleTheme(folder, c->Module); },
         QStringLiteral("qnui.qorlan.lt4.*.*"), &cTheme::strDescriptionID},
        [](const QString& file, QString* why) -> std::optional<QString> {
            cTheme t;
            if (t.Initialize(file)) return t.ID();
            QDomDocument doc;
            if (!blnLoadXml(file, &doc, why)) return std::nullopt;
            // The XML reads but no ID came out: an empty string is returned and why is not set
            // here.
            if (t.ID().isEmpty()) return QString();
            // Otherwise the description reads and has an ID, so the failure is put down to its
            // picture.
            if (why) *why = QStringLiteral("它指定的图片无法载入（%1）").arg(t.strPictureRefusal());
            return std::nullopt;
        },
        [c](const QString& id) { return c->item(id) != nullptr; });
    for (const QString& description : installed) {
        // Judged as at a start (FileTrust.h) before it is listed, and so
        // before it can be applied: what was checked in the package is not
        // what now lies in the themes folder.
        auto t = std::make_unique<cTheme>();
        QString why;
        if (!t->InitializeTrusted(description, &why)) {
            box(ui::BoxIcon::Warning, QStringLiteral("提示"),
                QStringLiteral("界面主题 %1 已经安装，但没有使用：%2")
                    .arg(strFixBackslash(strFolderOfPath(description), false),
                         why.isEmpty() ? QStringLiteral("界面主题文件无效！") : why));
            continue;
        }
        // The raw pointer is taken before the move; if add refuses a duplicate ID, the theme is
        // destroyed and the pointer is not used.
        const cTheme* added = t.get();
        if (!c->add(std::move(t))) continue;
        QTreeWidgetItem* node = addThemeNode(added);
        tvTree->setCurrentItem(node);
        tvTree_NodeClick(node);
    }
}

} // namespace extend
