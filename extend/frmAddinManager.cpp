/*
 * Drives the add-in manager window on top of ManagerWindow. The tree is filled from the global
 * add-in collection, and a node click shows that add-in or refused folder. The toolbar keys lead
 * to installing, marking for removal or running the add-in's option command. Loaded add-ins get
 * node keys "K" plus their ID, and refused folders get "R" plus their position in refused(), so
 * each node maps back through its key. Installing adds add-ins with status 0 and uninstalling sets
 * status 2; the descriptions shown tell what that means at the next start or at close.
 */
#include "extend/frmAddinManager.h"

#include "extend/basXml.h"
#include "extend/cAddinsCollection.h"
#include "shell/basShellIni.h"
#include "shell/frmMain.h"

#include <QDomDocument>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

namespace extend {

namespace {

// The QPointer becomes null when the window is destroyed, so current() then returns nullptr.
QPointer<frmAddinManager> g_window;

} // namespace

frmAddinManager* frmAddinManager::instance(QWidget* owner) {
    return single(g_window, owner);
}

frmAddinManager* frmAddinManager::current() {
    return g_window.data();
}

frmAddinManager::frmAddinManager(QWidget* owner)
    : ManagerWindow(owner, QStringLiteral("frmAddinManager"), QStringLiteral("插件管理器"),
                    {{"Install", "安装插件", "Install"},
                     {"UnInstall", "卸载插件", "UnInstall"},
                     {"Upgrade", "检查更新", "Upgrade"},
                     {"Option", "插件选项", "Apply"}},
                    QStringLiteral("获取更多的插件"), true) {}

cAddinsCollection* frmAddinManager::collection() {
    // Null when no add-in collection is set or the global is not a cAddinsCollection; every caller
    // here checks for that.
    return dynamic_cast<cAddinsCollection*>(g_objAddins);
}

namespace {

// Keys of the nodes of refused add-in folders: "R" and the folder's position.
const QString kRefusedKey = QStringLiteral("R");

} // namespace

cAddin* frmAddinManager::addinOf(const QTreeWidgetItem* node) const {
    const QString id = strNodeId(node);
    // A refused folder's node never maps to an add-in, whatever its ID part reads.
    if (nodeKey(node).startsWith(kRefusedKey)) return nullptr;
    return collection() && !id.isEmpty() ? collection()->item(id) : nullptr;
}

QString frmAddinManager::strRefusalOf(const QTreeWidgetItem* node) const {
    const QString key = nodeKey(node);
    if (!collection() || !key.startsWith(kRefusedKey)) return {};
    bool ok = false;
    // Example: key "R2" gives position 2 in refused(); a part that is not a number, or is out of
    // range, gives "".
    const int at = key.mid(kRefusedKey.size()).toInt(&ok);
    const QList<cAddinsCollection::RefusedAddin>& refused = collection()->refused();
    return ok && at >= 0 && at < refused.size() ? refused.at(at).reason : QString();
}

QTreeWidgetItem* frmAddinManager::addAddinNode(const cAddin* addin) {
    return addNode(QStringLiteral("K") + addin->ID, addin->Name, addin->DemoIcon);
}

void frmAddinManager::subLoadAddinTree() {
    cAddinsCollection* c = collection();
    // With nothing loaded and nothing refused, the tree is left as it was.
    if (!c || c->count() + c->refused().size() == 0) return;
    tvTree->clear();
    for (int i = 0; i < c->count(); ++i)
        addAddinNode(c->cAddinAt(i));
    for (qsizetype i = 0; i < c->refused().size(); ++i) {
        // Refused folders come after all loaded add-ins and show the removal image beside the
        // folder name.
        QTreeWidgetItem* node = addNode(kRefusedKey + QString::number(i), c->refused().at(i).folder, QImage());
        setNodeImage(node, QStringLiteral("Uninstall"));
    }
    QTreeWidgetItem* first = tvTree->topLevelItem(0);
    tvTree->setCurrentItem(first);
    tvTree_NodeClick(first);
}

void frmAddinManager::tvTree_NodeClick(QTreeWidgetItem* node) {
    const cAddin* a = addinOf(node);
    // A node that is neither a loaded add-in nor a refused folder keeps the labels as they were;
    // both kinds reach setButtons with both flags false.
    if (!a) {
        const QString refusal = strRefusalOf(node);
        if (!refusal.isEmpty()) {
            lblVersion->setText(QString());
            lblProvider->setText(QString());
            lblDesc->setText(QStringLiteral("此插件没有载入：") + refusal);
            showPicture(QImage());
        }
        setButtons(false, false, QStringLiteral("Option"));
        return;
    }
    lblVersion->setText(a->Version);
    lblProvider->setText(a->Provider);
    const QString title = strProgramTitle();
    // Status 0 is what subInstallAddin sets and status 2 is what subUninstallAddin sets; any other
    // status is a loaded add-in, shown with its description and its refusals.
    if (a->Status() == 0) {
        lblDesc->setText(QStringLiteral("此插件将在您下次运行 [%1] 时启用").arg(title));
        setButtons(true, false, QStringLiteral("Option"));
    } else if (a->Status() == 2) {
        lblDesc->setText(QStringLiteral("此插件将在您关闭 [%1] 时卸载").arg(title));
        setButtons(false, false, QStringLiteral("Option"));
    } else {
        QStringList lines;
        if (!a->Description.isEmpty()) lines << a->Description;
        lines << a->Refusals;
        lblDesc->setText(lines.join(u'\n'));
        // The second flag is set only when the add-in has an option command.
        setButtons(true, bool(a->AddinOption), QStringLiteral("Option"));
    }
    showPicture(a->DemoPic);
}

void frmAddinManager::tbStandard_ButtonClick(const QString& key) {
    if (key == QLatin1String("Install"))
        subInstallAddin();
    else if (key == QLatin1String("UnInstall"))
        subUninstallAddin();
    else if (key == QLatin1String("Option"))
        subRunAddinOption();
}

void frmAddinManager::subInstallAddin() {
    cAddinsCollection* c = collection();
    if (!c) return;
    const QStringList installed = installChosenPackage(
        QStringLiteral("选择要安装的插件"), QStringLiteral("插件文件 (*.qpz)|*.qpz|所有文件(*.*)|*.*||"),
        QStringLiteral("是否确定从%1中安装插件？"), c->Path(),
        {.descriptionFile = c->ConfigFile,
         .noun = QStringLiteral("插件"),
         .invalidMessage = QStringLiteral("插件文件无效！"),
         .installedId = &cAddin::strDescriptionID},
        [](const QString& file, QString* why) -> std::optional<QString> {
            cAddin a;
            // Initialize returns 0 on success, and the ID is then handed back to
            // installChosenPackage.
            if (a.Initialize(file, false) == 0) return a.ID;
            // Why the description does not read, when it is the file itself.
            QDomDocument doc;
            // The XML load is done only to fill why; its result and doc are not used.
            blnLoadXml(file, &doc, why);
            return std::nullopt;
        },
        [c](const QString& id) { return c->item(id) != nullptr; });
    for (const QString& description : installed) {
        auto a = std::make_unique<cAddin>();
        a->Initialize(description, false);
        a->setStatus(0);
        // The raw pointer is taken before the move, since a is empty afterwards. If add refuses a
        // duplicate ID, the add-in is destroyed and added is not used.
        const cAddin* added = a.get();
        if (!c->add(std::move(a))) continue;
        QTreeWidgetItem* node = addAddinNode(added);
        tvTree->setCurrentItem(node);
        tvTree_NodeClick(node);
    }
}

void frmAddinManager::subUninstallAddin() {
    QTreeWidgetItem* node = tvTree->currentItem();
    if (!node) return;
    const QString name = node->text(0);
    if (box(ui::BoxIcon::Question, QStringLiteral("卸载 ") + name,
            QStringLiteral("如果您卸载 %1，那就不能再使用它提供的功能，您确定要卸载 %1 吗？").arg(name),
            true) != ui::BoxAnswer::Ok)
        return;
    // The confirmation comes first, so a refused folder's node is asked about and then left alone.
    cAddin* a = addinOf(node);
    if (!a) return;
    // Status 2 makes the click below show the removal at close, with both flags off.
    a->setStatus(2);
    setNodeImage(node, QStringLiteral("Uninstall"));
    tvTree_NodeClick(node);
}

void frmAddinManager::subRunAddinOption() {
    const cAddin* a = addinOf(tvTree->currentItem());
    if (a && a->AddinOption && collection())
        collection()->ExcuteExtenShortcut(a->AddinOption->ClassName, a->AddinOption->ShortCut);
}

} // namespace extend
