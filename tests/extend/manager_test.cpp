// The add-in manager: installing the demo package, loading it at the next
// start, its option, marking it for removal, and packages that must change
// nothing.

#include "tests/extend/HostFixture.h"
#include "tests/extend/ZipMaker.h"
#include "tests/support/Waits.h"

#include "extend/PackageInstaller.h"
#include "extend/basXml.h"
#include "extend/frmAddinManager.h"
#include "platform/text/FileServer.h"

#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QTreeWidget>

#include <atomic>
#include <memory>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for the add-in manager tests; the helpers open the manager through the main window's
// menu, read toolbar state and the add-ins folder, and build one-folder packages.
class ManagerTest : public HostTest {
protected:
    // Clicks the Tools menu's add-in item and returns the manager instance that click made
    // current; callers check the result for null themselves.
    frmAddinManager* open(frmMain* w) {
        w->menuItemClick(QStringLiteral("mnuToolAddins"));
        return frmAddinManager::current();
    }
    // Toolbar items are looked up by key ("Install", "UnInstall", "Option", "Upgrade"), so these
    // tests depend on those keys staying as they are.
    bool enabled(frmAddinManager* m, const char* key) {
        return m->tbStandard->isItemEnabled(QString::fromLatin1(key));
    }
    // The add-ins folder as treeListing gives it; tests take it before and after a failed install
    // to prove the disk did not change.
    QStringList listing() const { return treeListing(addins); }
    // The add-in manager of a freshly loaded main window.
    frmAddinManager* openManager() {
        // Used by the lock tests, which need only a manager and not the window; null when the main
        // window could not load.
        frmMain* w = frmMain::load();
        return w ? open(w) : nullptr;
    }
    // A package of the one add-in folder `folder`, described by `xml`.
    QString onePackage(const QString& folder, const QByteArray& xml) const {
        // The package is written into g_strPath[0] as "<folder>.qpz" and holds the single entry
        // "<folder>/addin.xml", so it carries one add-in and no library.
        const QString package = g_strPath[0] + folder + QStringLiteral(".qpz");
        EXPECT_TRUE(makeZip(package, {{folder + QStringLiteral("/addin.xml"), xml}}));
        return package;
    }
    // Class ids registered under HKEY_CLASSES_ROOT\CLSID; the demo test uses their count to see
    // registration happen at load and undo at removal.
    static QStringList classIds() {
        return sys::RegistryStore().subkeyNames(sys::HKEY_CLASSES_ROOT, QStringLiteral("CLSID"));
    }
};

// Follows the demo add-in through its whole life: installed but not loaded, loaded at the next
// start with its menu and option, then marked for removal and deleted only when the window closes.
TEST_F(ManagerTest, TheDemoPackageInstallsLoadsAtTheNextStartAndIsRemovedAtExit) {
    const QString package = QString::fromUtf8(DEMO_ADDIN_PACKAGE);
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmAddinManager* m = open(w);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    // With nothing installed the tree is empty, and Install is the only toolbar action that may be
    // enabled.
    EXPECT_EQ(m->tvTree->topLevelItemCount(), 0);
    EXPECT_TRUE(enabled(m, "Install"));
    EXPECT_FALSE(enabled(m, "UnInstall") || enabled(m, "Option") || enabled(m, "Upgrade"));

    // installThrough answers the file choice and the confirmation; the first recorded dialog must
    // be the question naming the package, with the expected title.
    installThrough(m->tbStandard, package);
    EXPECT_EQ(shownTexts(),
              QStringList{QStringLiteral("是否确定从") + package + QStringLiteral("中安装插件？")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("确定"));
    ASSERT_EQ(m->tvTree->topLevelItemCount(), 1);
    QTreeWidgetItem* node = m->tvTree->currentItem();
    ASSERT_NE(node, nullptr);
    // Node keys are "K" followed by the add-in id, here "demo.consign.addin".
    EXPECT_EQ(frmAddinManager::nodeKey(node), QStringLiteral("Kdemo.consign.addin"));
    EXPECT_EQ(frmAddinManager::nodeImage(node), QStringLiteral("Kdemo.consign.addin"));
    EXPECT_EQ(node->text(0), QStringLiteral("演示插件"));
    // A freshly installed add-in is only on disk: the description label says it starts next run,
    // Option stays off, and its collection status is 0.
    EXPECT_EQ(m->lblDesc->text(), QStringLiteral("此插件将在您下次运行 [流通委托] 时启用"));
    EXPECT_TRUE(enabled(m, "UnInstall"));
    EXPECT_FALSE(enabled(m, "Option"));
    // Only the package's "demo" folder appears, hidden entries included, and the library sits
    // inside it.
    EXPECT_EQ(QDir(addins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"demo"});
    EXPECT_TRUE(QFileInfo::exists(addins + QStringLiteral("/demo/libdemo_addin.so")));
    EXPECT_EQ(collection()->item(QStringLiteral("demo.consign.addin"))->Status(), 0);
    // Installing alone registers no class id; registration happens only when the add-in is loaded,
    // which the count of 1 after the restart shows.
    EXPECT_TRUE(classIds().isEmpty());

    // No supplier address is configured.
    dialogs.clear();
    // With no supplier address set, the "get other add-ins" link answers with a message that names
    // the SUPPLIER_URL setting.
    m->lblGetOther_Click();
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("SUPPLIER_URL")));

    // The next start loads it.
    closeMain(w);
    // Closing the main window also ends the manager, so current() goes back to null.
    EXPECT_EQ(frmAddinManager::current(), nullptr);
    dialogs.clear();
    w = frmMain::load();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(g_objAddins->count(), 1);
    // After the restart the one add-in has status 1 (loaded), its menu item is in the command bar,
    // and one class id is registered.
    EXPECT_EQ(g_objAddins->addin(0)->Status(), 1);
    EXPECT_TRUE(w->menuCommandBar()->hasItem(QStringLiteral("mnuDemoAddin")));
    EXPECT_EQ(classIds().size(), 1);
    m = open(w);
    // For a loaded add-in the label shows the add-in's own Description and no longer the
    // pending-start text.
    EXPECT_EQ(m->lblDesc->text(), collection()->cAddinAt(0)->Description);
    EXPECT_TRUE(enabled(m, "Option"));
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("Option")));
    QMessageBox* shown = nullptr;
    // The demo add-in's option shows its own message box, found among the top-level widgets by its
    // object name.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == QLatin1String("demoAddinMessage")) shown = qobject_cast<QMessageBox*>(t);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("演示插件没有需要设置的选项。"));

    // Marked for removal: it keeps working until the program ends.
    dialogs.clear();
    // The queued Ok answers the removal question that clicking UnInstall raises.
    dialogs.answers = {ui::BoxAnswer::Ok};
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("UnInstall")));
    EXPECT_EQ(shownTexts(),
              QStringList{QStringLiteral(
                  "如果您卸载 演示插件，那就不能再使用它提供的功能，您确定要卸载 演示插件 吗？")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("卸载 演示插件"));
    // A marked node changes its image to "Uninstall", its label to the removal-at-close text, its
    // status to 2, and turns off both UnInstall and Option.
    EXPECT_EQ(frmAddinManager::nodeImage(m->tvTree->currentItem()), QStringLiteral("Uninstall"));
    EXPECT_EQ(m->lblDesc->text(), QStringLiteral("此插件将在您关闭 [流通委托] 时卸载"));
    EXPECT_FALSE(enabled(m, "UnInstall") || enabled(m, "Option"));
    EXPECT_EQ(g_objAddins->addin(0)->Status(), 2);
    closeMain(w);
    // Only at close does the marked folder leave the disk and its class id go away.
    EXPECT_FALSE(QFileInfo::exists(addins + QStringLiteral("/demo")));
    EXPECT_TRUE(classIds().isEmpty());
}

// Each broken package, and each valid package that clashes with what is installed, must show its
// reason, log it, and leave the disk, the collection and the tree as they were.
TEST_F(ManagerTest, APackageThatFailsChangesNothing) {
    // One add-in "inst" with id "installed" is present from the start, so the clash cases have
    // something to collide with.
    makeAddin(QStringLiteral("inst"), description(QStringLiteral("id=\"installed\""), {}), {});
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmAddinManager* m = open(w);
    const QByteArray good("<addin id=\"good\" name=\"好\"/>");
    const QString invalid = QStringLiteral("插件文件无效！");
    const QString folder = g_strPath[0] + QStringLiteral("packages/");
    QDir().mkpath(folder);
    // These two files are written by hand rather than built with makeZip, so their cases carry no
    // items and the loop skips makeZip for them.
    QFile notZip(folder + QStringLiteral("text.qpz"));
    notZip.open(QIODevice::WriteOnly);
    notZip.write("PK but not really");
    notZip.close();
    QFile empty(folder + QStringLiteral("empty.qpz"));
    empty.open(QIODevice::WriteOnly);
    empty.close();
    // Messages for invalid packages are the fixed header, a newline, then the reason; the daily
    // log check below tells the two kinds apart by that newline.
    const auto why = [&](const char* reason) { return invalid + u'\n' + QString::fromUtf8(reason); };
    // A valid package whose add-in is there already is no invalid one.
    const auto installed = [](const char* reason) { return QString::fromUtf8(reason); };
    // The cases cover, in order: unreadable archive, no description, a description at the wrong
    // depth, unreadable or oversized XML, a missing id, duplicates inside the package, clashes
    // with an installed id or folder, and entries that point outside the package or are links. The
    // twice, taken, folder and cases entries show that ids, folder names and the addin.xml name
    // are all compared without regard to case.
    const struct {
        const char* name;
        QList<ZipItem> items;
        QString message;
    } cases[] = {
        {"text.qpz", {}, why("文件不是可读的压缩包")},
        {"empty.qpz", {}, why("文件不是可读的压缩包")},
        {"none.qpz", {{QStringLiteral("a/readme.txt"), "x"}}, why("包中没有描述文件 addin.xml")},
        {"root.qpz", {{QStringLiteral("addin.xml"), good}}, why("描述文件 [addin.xml] 不在包的第一层文件夹中")},
        {"nested.qpz",
         {{QStringLiteral("p/a/addin.xml"), good}},
         why("描述文件 [p/a/addin.xml] 不在包的第一层文件夹中")},
        {"malformed.qpz",
         {{QStringLiteral("a/addin.xml"), "<addin id=\"a\""}},
         why("描述文件 [a/addin.xml] 格式错误，无法读取")},
        {"deep.qpz",
         {{QStringLiteral("a/addin.xml"),
           "<addin id=\"d\">" + QByteArray("<a>").repeated(32) + QByteArray("</a>").repeated(32) + "</addin>"}},
         why("描述文件 [a/addin.xml] 格式错误，无法读取：第 1 行元素嵌套超过 32 层")},
        // More elements than an add-in names many times over.
        {"many.qpz",
         {{QStringLiteral("a/addin.xml"), "<addin id=\"m\"><Extension path=\"x\">\n" +
                                              QByteArray("<item/>\n").repeated(extend::kMaxDescriptionElements) +
                                              "</Extension></addin>"}},
         why(QStringLiteral("描述文件 [a/addin.xml] 格式错误，无法读取：第 %1 行元素超过 %2 个")
                 .arg(extend::kMaxDescriptionElements)
                 .arg(extend::kMaxDescriptionElements)
                 .toUtf8()
                 .constData())},
        {"noid.qpz", {{QStringLiteral("a/addin.xml"), "<addin name=\"x\"/>"}}, why("描述文件 [a/addin.xml] 没有标识")},
        {"twice.qpz",
         {{QStringLiteral("a/addin.xml"), "<addin id=\"r\"/>"},
          {QStringLiteral("b/ADDIN.XML"), "<addin id=\"R\"/>"}},
         why("插件标识 [R] 重复，不能安装！")},
        {"taken.qpz",
         {{QStringLiteral("z/addin.xml"), "<addin id=\"INSTALLED\"/>"}},
         installed("标识为 [INSTALLED] 的插件已经安装，不能再次安装！")},
        {"folder.qpz",
         {{QStringLiteral("a/addin.xml"), good}, {QStringLiteral("Inst/addin.xml"), "<addin id=\"n\"/>"}},
         installed("插件文件夹 [Inst] 已经存在，不能安装！")},
        {"cases.qpz",
         {{QStringLiteral("Pack/addin.xml"), "<addin id=\"p1\"/>"},
          {QStringLiteral("pack/addin.xml"), "<addin id=\"p2\"/>"}},
         why("插件文件夹 [pack] 已经存在，不能安装！")},
        {"escape.qpz",
         {{QStringLiteral("a/addin.xml"), good}, {QStringLiteral("../evil.txt"), "x"}},
         why("条目 [../evil.txt] 指向包外的文件夹（含有“..”）")},
        {"absolute.qpz",
         {{QStringLiteral("a/addin.xml"), good}, {QStringLiteral("/tmp/evil.txt"), "x"}},
         why("条目 [/tmp/evil.txt] 是绝对路径")},
        {"link.qpz",
         {{QStringLiteral("a/addin.xml"), good}, {QStringLiteral("a/link"), "/etc", ZipItem::Link}},
         why("条目 [a/link] 是链接或特殊文件")},
    };
    const QStringList before = listing();
    // Every case must produce exactly two dialogs: the install question, then the error titled as
    // expected carrying the case's message.
    for (const auto& c : cases) {
        const QString package = folder + QString::fromLatin1(c.name);
        if (!c.items.isEmpty()) {
            ASSERT_TRUE(makeZip(package, c.items)) << c.name;
        }
        dialogs.clear();
        installThrough(m->tbStandard, package);
        ASSERT_EQ(dialogs.shown.size(), 2) << c.name;
        EXPECT_EQ(dialogs.shown[1].text, c.message) << c.name;
        EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("错误提示"));
        // The daily log names the package and the same reason.
        const bool valid = !c.message.contains(u'\n');
        EXPECT_TRUE(dailyLog().contains((valid ? QStringLiteral("不能安装插件！") : invalid) + u' ' + package +
                                        QStringLiteral("：") + c.message.section(u'\n', valid ? 0 : 1)))
            << c.name;
        // The listing still shows only "inst", the collection still counts 1 and the tree still
        // has 1 node after every failure.
        EXPECT_EQ(listing(), before) << c.name;
        EXPECT_EQ(g_objAddins->count(), 1) << c.name;
        EXPECT_EQ(m->tvTree->topLevelItemCount(), 1) << c.name;
    }
    // The "../evil.txt" entry must not have been written into the program folder next to the
    // add-ins folder.
    EXPECT_FALSE(QFileInfo::exists(g_strPath[0] + QStringLiteral("evil.txt")));

    // Two add-ins and a stray file: both add-ins, nothing else.
    const QString two = folder + QStringLiteral("two.qpz");
    // The root-level stray.txt is not in any add-in folder, so it is dropped while x and y are
    // installed; y's "Addin.Xml" spelling is still taken as the description.
    ASSERT_TRUE(makeZip(two, {{QStringLiteral("x/addin.xml"), "<addin id=\"x\" name=\"X\"/>"},
                              {QStringLiteral("y/Addin.Xml"), "<addin id=\"y\" name=\"Y\"/>"},
                              {QStringLiteral("stray.txt"), "s"}}));
    dialogs.clear();
    installThrough(m->tbStandard, two);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(listing(), (QStringList{"inst", "inst/addin.xml", "x", "x/addin.xml", "y", "y/Addin.Xml"}));
    EXPECT_EQ(m->tvTree->topLevelItemCount(), 3);
    // After a multi-add-in install the last add-in, y, is the selected node, with key "Ky" and the
    // "Default" image.
    EXPECT_EQ(frmAddinManager::nodeKey(m->tvTree->currentItem()), QStringLiteral("Ky"));
    EXPECT_EQ(frmAddinManager::nodeImage(m->tvTree->currentItem()), QStringLiteral("Default"));

    // A cancelled file choice or question does nothing.
    dialogs.clear();
    // Every dialog answers 0, the rejected code, so the file choice is cancelled, and no question
    // or error box may follow.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    m->tbStandard_ButtonClick(QStringLiteral("Install"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Installed files keep each class's execute bit from the package, always get owner read and write
// plus group and other read, and lose every other bit, including setuid, setgid and sticky.
TEST_F(ManagerTest, InstalledFilesKeepTheirExecuteBitsAndNothingMore) {
    // The demo package's program can be started once installed.
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmAddinManager* m = open(w);
    ASSERT_NE(m, nullptr);
    installThrough(m->tbStandard, QString::fromUtf8(DEMO_ADDIN_PACKAGE));
    ASSERT_EQ(m->tvTree->topLevelItemCount(), 1);
    // The demo package's tool comes out executable while its addin.xml does not.
    EXPECT_TRUE(QFileInfo(addins + QStringLiteral("/demo/demo-tool")).isExecutable());
    EXPECT_FALSE(QFileInfo(addins + QStringLiteral("/demo/addin.xml")).isExecutable());

    const QString package = g_strPath[0] + QStringLiteral("modes.qpz");
    // Worked rows: 0700 gives owner rwx with group and other read only, 01777 drops group and
    // other write and the sticky bit, and 0 still yields owner rw with read for the rest.
    const struct {
        const char* name;
        quint32 stored;
        QFile::Permissions expected;
    } files[] = {
        {"tool", 0755, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther},
        {"own", 0700, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ReadOther},
        {"setid", 06755, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther},
        {"sticky", 01777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther},
        {"data", 0666, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {"plain", 0, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
    };
    QList<ZipItem> items{{QStringLiteral("m/addin.xml"), "<addin id=\"m\"/>"}};
    for (const auto& f : files)
        items.append({QStringLiteral("m/") + QLatin1String(f.name), "#!/bin/sh\n", ZipItem::File, f.stored});
    ASSERT_TRUE(makeZip(package, items));
    installThrough(m->tbStandard, package);
    ASSERT_EQ(m->tvTree->topLevelItemCount(), 2);
    for (const auto& f : files) {
        const QString path = addins + QStringLiteral("/m/") + QLatin1String(f.name);
        // The ...User flags describe the running account's access and depend on who runs the test,
        // so they are masked out before comparing.
        EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  f.expected)
            << f.name;
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << f.name;
        // stat shows that no setuid, setgid or sticky bit (07000) survived the install.
        EXPECT_EQ(st.st_mode & 07000, 0u) << f.name;
    }
}

// What another account could have put into the program folder is judged
// before a byte of it is read or loaded: a description or a library that
// anyone but this account and root may write (or that a link reaches) is
// neither read nor loaded, and the daily log and the manager say why.
TEST_F(ManagerTest, WhatAnotherAccountCouldHaveWrittenIsNeitherReadNorLoaded) {
    // Every description in this test runs the Recorder class at start, so any add-in that got
    // loaded would leave an entry in calls().
    const QString runs = import() + QStringLiteral("<Initialize><Process shortcut=\"[Interface(Init)]\" "
                                                   "class=\"TestAddinLib.Recorder\"/></Initialize>");
    const QString planted = makeAddin(QStringLiteral("a_planted"), description(QStringLiteral("id=\"planted\""), runs));
    // Making the add-in folder group-writable (0775) must get the whole folder refused before its
    // description is read.
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0775), 0);
    const QString writable = makeAddin(QStringLiteral("b_writable"), description(QStringLiteral("id=\"writable\""), runs))
                             + u'/' + recorder();
    // Here only the library is writable by others (0646); the add-in itself is read, but its
    // library must be refused.
    ASSERT_EQ(::chmod(QFile::encodeName(writable).constData(), 0646), 0);
    // A link to a copy in a folder of this account.
    const QString linked = makeAddin(QStringLiteral("c_linked"), description(QStringLiteral("id=\"linked\""), runs), {})
                           + u'/' + recorder();
    QDir().mkpath(g_strPath[0] + QStringLiteral("libs"));
    const QString target = g_strPath[0] + QStringLiteral("libs/") + recorder();
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(RECORDER_ADDIN), target));
    // The library path is a symbolic link to a copy in a folder of this account; the link alone
    // must be enough to refuse it.
    ASSERT_TRUE(QFile::link(target, linked));
    // Another account's library, where this test may give it one.
    const bool root = ::geteuid() == 0;
    const QString foreign = addins + QStringLiteral("/d_foreign/") + recorder();
    // Only root can hand the library to uid and gid 65534, so without root that case is skipped
    // and its expected refusal stays empty.
    if (root) {
        makeAddin(QStringLiteral("d_foreign"), description(QStringLiteral("id=\"foreign\""), runs));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(calls().isEmpty()) << calls().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join(u'|').toStdString();
    // dlopen with RTLD_NOLOAD returns null unless the library is already loaded, so each null
    // shows the library was never loaded, the link's target included.
    for (const QString& library : {planted + u'/' + recorder(), writable, linked, target})
        EXPECT_EQ(::dlopen(QFile::encodeName(library).constData(), RTLD_NOLOAD | RTLD_LAZY), nullptr)
            << library.toStdString();

    const QString openToOthers = QStringLiteral(" 可被本账户以外的账户写入（权限 %1）");
    // Only the group-writable folder is refused as a folder; the other add-ins load but keep their
    // refusal in Refusals and have no assemblies.
    ASSERT_EQ(collection()->refused().size(), 1);
    EXPECT_EQ(collection()->refused().at(0).folder, QStringLiteral("a_planted"));
    EXPECT_EQ(collection()->refused().at(0).reason, planted + openToOthers.arg(QStringLiteral("0775")));
    const struct {
        const char* id;
        QString refusal;
    } loaded[] = {
        {"writable", QStringLiteral("库 %1 没有载入：%2").arg(recorder(), writable + openToOthers.arg("0646"))},
        {"linked", QStringLiteral("库 %1 没有载入：%2 是一个链接").arg(recorder(), linked)},
        {"foreign", root ? QStringLiteral("库 %1 没有载入：%2 属于账户 nobody，不属于本账户或 root")
                                .arg(recorder(), foreign)
                         : QString()},
    };
    const QString log = dailyLog();
    EXPECT_TRUE(log.contains(QStringLiteral("插件文件夹 a_planted 没有载入：") + collection()->refused().at(0).reason))
        << log.toStdString();
    for (const auto& l : loaded) {
        SCOPED_TRACE(l.id);
        // Rows with an empty refusal, the foreign one when not root, are skipped.
        if (l.refusal.isEmpty()) continue;
        const cAddin* a = collection()->item(QString::fromLatin1(l.id));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Refusals, QStringList{l.refusal});
        EXPECT_EQ(a->assemblyCount(), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("插件 [%1] 的").arg(QLatin1String(l.id)) + l.refusal))
            << log.toStdString();
    }

    // The manager lists the refused folder after the add-ins, with its reason.
    frmAddinManager* m = open(w);
    ASSERT_NE(m, nullptr);
    // The tree shows writable, linked, foreign when running as root, then the refused folder last.
    ASSERT_EQ(m->tvTree->topLevelItemCount(), root ? 4 : 3);
    // Node 0 is b_writable, since a_planted was refused and is listed after the add-ins, so its
    // label is the first row's refusal.
    m->tvTree_NodeClick(m->tvTree->topLevelItem(0));
    EXPECT_EQ(m->lblDesc->text(), loaded[0].refusal);
    QTreeWidgetItem* refused = m->tvTree->topLevelItem(m->tvTree->topLevelItemCount() - 1);
    EXPECT_EQ(refused->text(0), QStringLiteral("a_planted"));
    m->tvTree->setCurrentItem(refused);
    m->tvTree_NodeClick(refused);
    // A refused folder's label prefixes its reason with the not-loaded text, and neither UnInstall
    // nor Option is offered for it.
    EXPECT_EQ(m->lblDesc->text(), QStringLiteral("此插件没有载入：") + collection()->refused().at(0).reason);
    EXPECT_FALSE(enabled(m, "UnInstall") || enabled(m, "Option"));
}

// An add-in whose description goes beyond the bounds (put there by hand)
// costs nothing at the start: it is not loaded, the manager lists its
// folder with the reason, and the daily log says why.
TEST_F(ManagerTest, ADescriptionBeyondTheBoundsIsNotLoaded) {
    // kMaxDescriptionElements items, plus the addin and Extension elements around them, go past
    // the element bound.
    makeAddin(QStringLiteral("many"),
              description(QStringLiteral("id=\"many\""),
                          QStringLiteral("<Extension path=\"x\">%1</Extension>")
                              .arg(QStringLiteral("<item/>").repeated(extend::kMaxDescriptionElements))),
              {});
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    const QString why = QStringLiteral("第 2 行元素超过 %1 个").arg(extend::kMaxDescriptionElements);
    ASSERT_EQ(collection()->refused().size(), 1);
    EXPECT_EQ(collection()->refused().at(0).folder, QStringLiteral("many"));
    EXPECT_EQ(collection()->refused().at(0).reason, why);
    // No add-in "many" exists in the collection, and the daily log carries the refusal exactly
    // once.
    EXPECT_EQ(collection()->item(QStringLiteral("many")), nullptr);
    EXPECT_EQ(dailyLog().count(QStringLiteral("插件文件夹 many 没有载入：") + why), 1) << dailyLog().toStdString();
}

// Another program on the same program folder installs and removes add-ins
// while this one runs: what is installed is what the folder holds.
TEST_F(ManagerTest, InstallAndRemovalJudgeTheAddinsFolderOnDisk) {
    makeAddin(QStringLiteral("old"), description(QStringLiteral("id=\"Old\" name=\"旧\""), {}), {});
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmAddinManager* m = open(w);
    ASSERT_EQ(g_objAddins->count(), 1);

    // The other program installed "dup" after this one started.
    makeAddin(QStringLiteral("theirs"), description(QStringLiteral("id=\"dup\""), {}), {});
    const QString package = onePackage(QStringLiteral("mine"), "<addin id=\"DUP\"/>");
    installThrough(m->tbStandard, package);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("标识为 [DUP] 的插件已经安装，不能再次安装！"));
    EXPECT_FALSE(QFileInfo::exists(addins + QStringLiteral("/mine")));
    EXPECT_EQ(m->tvTree->topLevelItemCount(), 1);

    // "Old" is marked for removal here; meanwhile the other program removed it
    // and installed "New" in a folder of the same name.
    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    // Node 0 is "Old"; marking it sets status 2, then the test replaces its folder behind the
    // program's back.
    m->tvTree->setCurrentItem(m->tvTree->topLevelItem(0));
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("UnInstall")));
    ASSERT_EQ(g_objAddins->addin(0)->Status(), 2);
    ASSERT_TRUE(QDir(addins + QStringLiteral("/old")).removeRecursively());
    makeAddin(QStringLiteral("old"), description(QStringLiteral("id=\"New\""), {}), {});
    closeMain(w);
    // At close the folder is kept because its description now carries id New, and the log says so.
    EXPECT_EQ(cAddin::strDescriptionID(addins + QStringLiteral("/old/addin.xml")), QStringLiteral("New"));
    EXPECT_TRUE(dailyLog().contains(QStringLiteral("/old]：它现在装的不是 [Old]，而是 [New]")))
        << dailyLog().toStdString();

    // The folder that still holds the marked add-in goes at exit.
    w = frmMain::load();
    ASSERT_NE(w, nullptr);
    m = open(w);
    // The restart finds both New in old and dup in theirs; removing node 0 this time deletes old
    // at close and leaves theirs alone.
    ASSERT_EQ(g_objAddins->count(), 2);
    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    m->tvTree->setCurrentItem(m->tvTree->topLevelItem(0));
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("UnInstall")));
    closeMain(w);
    EXPECT_FALSE(QFileInfo::exists(addins + QStringLiteral("/old")));
    EXPECT_TRUE(QFileInfo::exists(addins + QStringLiteral("/theirs/addin.xml")));
}

// Two programs install the same add-in at once: the one that comes second
// waits for the first and finds its add-in.
TEST_F(ManagerTest, AnInstallWaitsForAnotherProgramsInstallAndSeesIt) {
    frmAddinManager* m = openManager();
    ASSERT_NE(m, nullptr);
    const QString package = onePackage(QStringLiteral("mine"), "<addin id=\"race\"/>");

    // The other program keeps the lock until this one's install came to it
    // and found it held (it tried the lock a second time).
    auto tries = std::make_shared<std::atomic<int>>(0);
    // Counts the install's lock attempts; returning 0 lets each step go on as normal.
    text::faults::setBeforeFileStep([tries](text::faults::FileStep step) {
        if (step == text::faults::FileStep::Lock) ++*tries;
        return 0;
    });
    // The main thread waits on this flag so the install cannot begin before the other thread owns
    // the lock.
    std::atomic<bool> holding{false};
    std::thread other([&] {
        QLockFile lock(strInstalledLock(addins));
        const bool locked = lock.tryLock(0);
        holding = true;
        EXPECT_TRUE(locked);
        // Two lock attempts show the install found the lock held and is waiting; only then does
        // the other side add "Race" and let go.
        EXPECT_TRUE(testsupport::pollUntil([&] { return *tries >= 2; }))
            << "the install did not wait for the lock";
        makeAddin(QStringLiteral("theirs"), description(QStringLiteral("id=\"Race\""), {}), {});
        lock.unlock();
    });
    while (!holding)
        std::this_thread::yield();
    installThrough(m->tbStandard, package);
    other.join();
    // The hook captures tries and must be cleared after the thread ends, so it does not outlive
    // this test.
    text::faults::setBeforeFileStep(nullptr);
    // Waiting paid off: the install now sees "Race", which clashes with "race" without regard to
    // case, and writes nothing.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("标识为 [race] 的插件已经安装，不能再次安装！"));
    EXPECT_FALSE(QFileInfo::exists(addins + QStringLiteral("/mine")));
}

// A program that keeps the folder's lock past the time-out: the package is
// refused as one the disk could not take, and nothing is installed.
TEST_F(ManagerTest, ALockKeptPastItsTimeOutRefusesThePackage) {
    frmAddinManager* m = openManager();
    ASSERT_NE(m, nullptr);
    const QString package = onePackage(QStringLiteral("late"), "<addin id=\"late\"/>");
    const QStringList before = listing();
    QLockFile other(strInstalledLock(addins));
    // The lock stays held for the whole install, so the installer's wait runs out and it gives up
    // with the "another program is installing" message.
    ASSERT_TRUE(other.tryLock(0));
    installThrough(m->tbStandard, package);
    other.unlock();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("不能安装插件！\n另一个程序正在安装或卸载插件，请稍后再试"));
    EXPECT_EQ(listing(), before);
    // Nothing was installed, so both the listing and the empty tree are unchanged.
    EXPECT_EQ(m->tvTree->topLevelItemCount(), 0);
}

} // namespace
