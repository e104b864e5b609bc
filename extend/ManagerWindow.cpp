/*
 * Builds the window shared by the add-in and theme managers. It has a toolbar with the caller's
 * buttons, a tree of items, an info panel with version, optional provider and description, a
 * picture, a link to a supplier address, and a busy bar. Each tree node carries its key and its
 * image key in item data roles, and strNodeId derives an ID from the key. An install goes through
 * a file dialog, a confirmation box, and then installPackage, run between subStartProcess and
 * subStopProcess. Every message box goes through DialogService::current().
 */
#include "extend/ManagerWindow.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "shell/basShellIni.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace extend {

namespace {

// These are two distinct roles on column 0. The key role holds the node's key, and the image role
// holds the image-list key that setNodeImage chose.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

} // namespace

ManagerWindow::ManagerWindow(QWidget* owner, const QString& name, const QString& caption,
                             const QList<Button>& buttons, const QString& linkText, bool withProvider)
    : QWidget(owner, Qt::Window) {
    setObjectName(name);
    setWindowTitle(caption);
    // The window is destroyed when it is closed, not just hidden.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 440);

    QStyle* st = style();
    // "Default" is the fallback icon that setNodeImage uses for any unknown image key. It is also
    // the key of the placeholder node.
    ilsTree_.add(QStringLiteral("Default"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    ilsTree_.add(QStringLiteral("Uninstall"), st->standardIcon(QStyle::SP_TrashIcon));
    ilsToolbar_.add(QStringLiteral("Install"), st->standardIcon(QStyle::SP_DialogOpenButton));
    ilsToolbar_.add(QStringLiteral("UnInstall"), st->standardIcon(QStyle::SP_TrashIcon));
    ilsToolbar_.add(QStringLiteral("Upgrade"), st->standardIcon(QStyle::SP_BrowserReload));
    ilsToolbar_.add(QStringLiteral("Apply"), st->standardIcon(QStyle::SP_DialogApplyButton));

    tbStandard = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbStandard"), this);
    // Redraw is held off while the buttons are added, and turned back on at the end.
    tbStandard->setRedraw(false);
    ui::CommandMenu* standard = tbStandard->addMenu(QStringLiteral("Standard"), QString());
    for (const Button& b : buttons) {
        const QString text = QString::fromUtf8(b.caption);
        standard->append(tbStandard->addItem(QString::fromLatin1(b.key), QString::fromLatin1(b.image), text,
                                             ui::ItemStyle::Command, text));
        // Only Install starts enabled. UnInstall and the other key can be switched later through
        // setButtons.
        if (QLatin1String(b.key) != QLatin1String("Install"))
            tbStandard->setItemEnabled(QString::fromLatin1(b.key), false);
    }
    tbStandard->setImageList(&ilsToolbar_);
    tbStandard->setActiveMenu(standard);
    tbStandard->setRedraw(true);
    connect(tbStandard, &ui::CommandBar::keyClicked, this,
            [this](const QString& key) { tbStandard_ButtonClick(key); });

    tvTree = new QTreeWidget(this);
    tvTree->setObjectName(QStringLiteral("tvTree"));
    tvTree->setHeaderHidden(true);
    tvTree->setRootIsDecorated(false);
    connect(tvTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { tvTree_NodeClick(it); });

    auto label = [this](const char* objectName) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(objectName));
        return l;
    };
    auto* picInfo = new QWidget(this);
    picInfo->setObjectName(QStringLiteral("picInfo"));
    auto* info = new QGridLayout(picInfo);
    // What an add-in or a theme says of itself is shown as words, never markup.
    lblVersion = label("lblVersion");
    lblVersion->setTextFormat(Qt::PlainText);
    lblDesc = label("lblDesc");
    lblDesc->setTextFormat(Qt::PlainText);
    lblDesc->setWordWrap(true);
    lblDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->addWidget(new QLabel(QStringLiteral("版本："), this), 0, 0);
    info->addWidget(lblVersion, 0, 1);
    // The provider occupies columns 2–3 of row 0 only when asked for. The description spans
    // columns 1–3 either way.
    if (withProvider) {
        lblProvider = label("lblProvider");
        lblProvider->setTextFormat(Qt::PlainText);
        info->addWidget(new QLabel(QStringLiteral("提供者："), this), 0, 2);
        info->addWidget(lblProvider, 0, 3);
    }
    info->addWidget(new QLabel(QStringLiteral("描述："), this), 1, 0, Qt::AlignTop);
    info->addWidget(lblDesc, 1, 1, 1, 3);
    info->setColumnStretch(3, 1);
    imgShow = label("imgShow");
    imgShow->setAlignment(Qt::AlignCenter);
    imgShow->setMinimumHeight(160);
    lblGetOther = label("lblGetOther");
    // The href is a placeholder. The click is caught by the event filter installed below and
    // handled by lblGetOther_Click.
    lblGetOther->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(linkText));
    lblGetOther->setCursor(Qt::PointingHandCursor);
    lblGetOther->installEventFilter(this);
    picProcess = new QProgressBar(this);
    picProcess->setObjectName(QStringLiteral("picProcess"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    picProcess->setRange(0, 0);
    picProcess->setTextVisible(false);
    picProcess->hide();

    auto* right = new QVBoxLayout;
    right->addWidget(picInfo, 1);
    right->addWidget(imgShow, 1);
    right->addWidget(lblGetOther, 0, Qt::AlignRight);
    auto* body = new QGridLayout;
    body->addWidget(tvTree, 0, 0);
    body->addWidget(picProcess, 1, 0);
    // The right column spans both rows. The tree and info split the width 2:3.
    body->addLayout(right, 0, 1, 2, 1);
    body->setColumnStretch(0, 2);
    body->setColumnStretch(1, 3);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tbStandard);
    outer->addLayout(body, 1);
}

bool ManagerWindow::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release on the link label is consumed. Every other event goes to the base filter.
    if (watched == lblGetOther && event->type() == QEvent::MouseButtonRelease) {
        lblGetOther_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Question boxes get OK/Cancel, and the rest get only OK, with OK as the default either way. Only
// error boxes beep.
ui::BoxAnswer ManagerWindow::box(ui::BoxIcon icon, const QString& title, const QString& text, bool question) {
    ui::BoxRequest r;
    r.icon = icon;
    r.buttons = question ? ui::BoxButtons::OkCancel : ui::BoxButtons::Ok;
    r.defaultAnswer = ui::BoxAnswer::Ok;
    r.title = title;
    r.text = text;
    r.beep = icon == ui::BoxIcon::Error;
    return ui::DialogService::current().showBox(r);
}

// A null node yields an empty key, as nodeImage does.
QString ManagerWindow::nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString ManagerWindow::nodeImage(const QTreeWidgetItem* node) {
    return node ? node->data(0, kImageRole).toString() : QString();
}

void ManagerWindow::setNodeImage(QTreeWidgetItem* node, const QString& key) {
    // An image key missing from the list falls back to "Default". The stored image key is
    // therefore always one that ilsTree_ holds.
    const QString k = ilsTree_.contains(key) ? key : QStringLiteral("Default");
    node->setData(0, kImageRole, k);
    node->setIcon(0, ilsTree_.icon(k));
}

QTreeWidgetItem* ManagerWindow::addNode(const QString& key, const QString& text, const QImage& icon) {
    // The image key is "K" plus the key without its first character; for example, key "Aabc" gives
    // "Kabc". An icon is added only the first time its image key is seen. A null icon with an
    // unknown image key leaves the node on the "Default" icon.
    const QString imageKey = QStringLiteral("K") + key.mid(1);
    if (!icon.isNull() && !ilsTree_.contains(imageKey))
        ilsTree_.add(imageKey, QIcon(QPixmap::fromImage(icon)));
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, kKeyRole, key);
    setNodeImage(node, imageKey);
    tvTree->addTopLevelItem(node);
    return node;
}

void ManagerWindow::setButtons(bool uninstall, bool other, const QString& otherKey) {
    tbStandard->setItemEnabled(QStringLiteral("UnInstall"), uninstall);
    tbStandard->setItemEnabled(otherKey, other);
}

void ManagerWindow::showPicture(const QImage& picture) {
    imgShow->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

// Drops the key's first character, so "Aabc" gives "abc". A null node, a one-character key or
// "Default" gives an empty ID.
QString ManagerWindow::strNodeId(const QTreeWidgetItem* node) {
    const QString key = nodeKey(node);
    return key.size() > 1 && key != QLatin1String("Default") ? key.mid(1) : QString();
}

QStringList ManagerWindow::installChosenPackage(const QString& title, const QString& filter,
                                                const QString& question, const QString& target,
                                                const PackageKind& kind, const DescriptionReader& read,
                                                const IdTaken& taken) {
    // The dialog opens in g_strPath[0]. An empty choice, or any answer but OK to the question (its
    // %1 filled with the package path), installs nothing.
    const QString package = strShowOpenDialog(this, title, filter, g_strPath[0]);
    if (package.isEmpty() ||
        box(ui::BoxIcon::Question, QStringLiteral("确定"), question.arg(package), true) != ui::BoxAnswer::Ok)
        return {};
    // The install runs synchronously between these two calls. The busy bar and placeholder
    // therefore stay up for its whole duration.
    subStartProcess();
    const InstallOutcome outcome = installPackage(package, target, kind, read, taken);
    subStopProcess();
    if (!outcome.ok) box(ui::BoxIcon::Error, QStringLiteral("错误提示"), outcome.message);
    // The list is empty on refusal or cancel. On success it holds the installed description files.
    return outcome.descriptions;
}

void ManagerWindow::subStartProcess() {
    // An empty "Default" node is put at the top of the tree. processEvents lets it and the busy
    // bar paint before the blocking install starts.
    auto* node = new QTreeWidgetItem(QStringList{QString()});
    node->setData(0, kKeyRole, QStringLiteral("Default"));
    setNodeImage(node, QStringLiteral("Default"));
    tvTree->insertTopLevelItem(0, node);
    picProcess->show();
    QCoreApplication::processEvents();
}

void ManagerWindow::subStopProcess() {
    picProcess->hide();
    // The loop runs backwards, so taking an item out does not shift the ones still to be visited.
    // Every node keyed "Default" is removed.
    for (int i = tvTree->topLevelItemCount() - 1; i >= 0; --i)
        if (nodeKey(tvTree->topLevelItem(i)) == QLatin1String("Default")) delete tvTree->takeTopLevelItem(i);
}

void ManagerWindow::lblGetOther_Click() {
    // The address comes from the connection ini. Only a non-empty, valid http or https URL is
    // opened; anything else shows how to set it.
    const QString address = strReadConnectionIni(QStringLiteral("LIB-DATA"), QStringLiteral("SUPPLIER_URL"));
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        box(ui::BoxIcon::Information, strProgramTitle(),
            QStringLiteral("没有设定供应商网址：请在 qorlan.ini 的 [LIB-DATA] 节中以 SUPPLIER_URL 设定。"));
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace extend
