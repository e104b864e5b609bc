// The theme manager: the current theme marked, installing the demo theme,
// applying it to the main window and the desk at once and at the next start,
// uninstalling, and theme packages that change nothing.

#include "tests/extend/HostFixture.h"
#include "tests/extend/ZipMaker.h"
#include "tests/support/FileSizeLimit.h"

#include "desk/DeskService.h"
#include "extend/basXml.h"
#include "extend/cThemesCollection.h"
#include "extend/frmThemeManager.h"
#include "shell/basMainSettings.h"

#include "platform/text/IniFile.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

// Tests the theme manager window by driving it through the main window's menu and toolbar, then
// checking the tree it shows, the global style state, the themes folder on disk and the daily log.
// SetUp empties the themes folder under g_strPath[0] and writes one theme, "First", so every test
// begins with exactly one installed theme before frmMain::load reads the folder. The helpers open
// the manager through the menu item, flatten its top-level tree items into "key|text" strings, and
// ask whether a toolbar item is enabled. Installs go through installThrough, while the dialogs
// member records each box shown and supplies queued answers.
class ThemeManagerTest : public HostTest {
protected:
    void SetUp() override {
        // The base setup runs first, so the themes path is built from g_strPath[0] only after it
        // has run.
        HostTest::SetUp();
        shell::Services::install(&desk::deskService());
        themes = g_strPath[0] + QStringLiteral("themes");
        // Removing the whole folder drops themes that an earlier test installed, such as the demo
        // theme. The checks that exactly one theme is installed depend on this.
        QDir(themes).removeRecursively();
        QDir().mkpath(themes + QStringLiteral("/qnui.qorlan.lt4.first.1"));
        QFile f(themes + QStringLiteral("/qnui.qorlan.lt4.first.1/theme.xml"));
        f.open(QIODevice::WriteOnly);
        // The id, name and description here are what the tests expect back: the node
        // "AFirst|第一(当前应用主题)" and the description label text. The QFile destructor closes the file
        // at the end of SetUp, so the XML is on disk before any test loads the main window.
        f.write("<theme id=\"First\" name=\"第一\" version=\"2\" description=\"原来的主题\"/>");
    }
    frmThemeManager* open(frmMain* w) {
        // Returns whatever the manager reports as current after the click; the tests assert it is
        // not null.
        w->menuItemClick(QStringLiteral("mnuToolTheme"));
        return frmThemeManager::current();
    }
    // Only top-level items are listed. The tests show the key carrying an "A" prefix for the
    // applied theme and a "K" prefix for the others, for example "AFirst" before the switch and
    // "KFirst" after it.
    static QStringList nodes(const frmThemeManager* m) {
        QStringList out;
        for (int i = 0; i < m->tvTree->topLevelItemCount(); ++i)
            out << frmThemeManager::nodeKey(m->tvTree->topLevelItem(i)) + u'|' +
                       m->tvTree->topLevelItem(i)->text(0);
        return out;
    }
    bool enabled(const frmThemeManager* m, const char* key) const {
        // The key is a toolbar item name such as "Apply", converted from Latin-1.
        return m->tbStandard->isItemEnabled(QString::fromLatin1(key));
    }
    // Absolute path with no trailing slash; each use appends "/" and a folder name.
    QString themes;
};

TEST_F(ThemeManagerTest, TheDemoThemeInstallsAppliesAtOnceAndAtTheNextStart) {
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    // At load the only installed theme, written in SetUp, is the applied style.
    EXPECT_EQ(g_strStyleID, QStringLiteral("First"));
    // Opens the consign desk, so the test can check that applying a theme reaches a second window
    // as well as the main window. The desk is then found among the MDI subwindows by its object
    // name.
    w->menuItemClick(QStringLiteral("mnuConsignApply"));
    QWidget* desk = nullptr;
    for (QMdiSubWindow* s : w->mdiArea()->subWindowList())
        if (s->widget() && s->widget()->objectName() == QLatin1String("frmConsign")) desk = s->widget();
    ASSERT_NE(desk, nullptr);
    // Captured so that the check after Apply shows the desk's colour really changed.
    const QColor deskBefore = desk->palette().color(QPalette::Window);

    frmThemeManager* m = open(w);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(nodes(m), QStringList{QStringLiteral("AFirst|第一(当前应用主题)")});
    EXPECT_EQ(m->lblDesc->text(), QStringLiteral("原来的主题"));
    // With the current theme as the only node, none of UnInstall, Apply or Upgrade is offered.
    EXPECT_FALSE(enabled(m, "UnInstall") || enabled(m, "Apply") || enabled(m, "Upgrade"));

    const QString package = QString::fromUtf8(DEMO_THEME_PACKAGE);
    installThrough(m->tbStandard, package);
    // The single shown text is the confirmation naming the package path; the install itself adds
    // no further box.
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("是否确定从 %1 中安装界面主题？").arg(package)});
    EXPECT_EQ(nodes(m), (QStringList{"AFirst|第一(当前应用主题)", "KDemoBlue|蓝色演示主题"}));
    // The new theme becomes the selected node, with both its key and its image set to "KDemoBlue",
    // and it can be uninstalled or applied.
    EXPECT_EQ(frmThemeManager::nodeKey(m->tvTree->currentItem()), QStringLiteral("KDemoBlue"));
    EXPECT_EQ(frmThemeManager::nodeImage(m->tvTree->currentItem()), QStringLiteral("KDemoBlue"));
    EXPECT_TRUE(enabled(m, "UnInstall") && enabled(m, "Apply"));
    EXPECT_TRUE(QFileInfo::exists(themes + QStringLiteral("/qnui.qorlan.lt4.demo.blue/theme.xml")));

    // Applied at once to every open window.
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("Apply")));
    EXPECT_EQ(g_strStyleID, QStringLiteral("DemoBlue"));
    ASSERT_NE(g_objCurTheme, nullptr);
    EXPECT_EQ(g_objCurTheme->ID(), QStringLiteral("DemoBlue"));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("蓝色演示主题")));
    EXPECT_EQ(w->statusBar()->palette().color(QPalette::Window), QColor(0, 84, 147));
    EXPECT_EQ(desk->palette().color(QPalette::Window), QColor(220, 235, 250));
    EXPECT_NE(desk->palette().color(QPalette::Window), deskBefore);
    EXPECT_TRUE(desk->findChild<QLabel*>(QStringLiteral("lblTitle_0"))->font().bold());
    // The "A" prefix and the "(当前应用主题)" suffix both move to the newly applied theme.
    EXPECT_EQ(nodes(m), (QStringList{"KFirst|第一", "ADemoBlue|蓝色演示主题(当前应用主题)"}));

    // The current theme cannot be uninstalled; another one can.
    dialogs.clear();
    m->tvTree->setCurrentItem(m->tvTree->topLevelItem(1));
    // The handler is called directly rather than through clickItem, so the refusal inside the
    // handler is what is checked, titled "提示".
    m->tbStandard_ButtonClick(QStringLiteral("UnInstall"));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("不能卸载当前应用主题！")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("提示"));
    dialogs.clear();
    // The queued Ok accepts the uninstall confirmation that follows.
    dialogs.answers = {ui::BoxAnswer::Ok};
    m->tvTree->setCurrentItem(m->tvTree->topLevelItem(0));
    // The node-click handler runs after the selection, so the manager refreshes for "First" before
    // UnInstall is clicked.
    m->tvTree_NodeClick(m->tvTree->topLevelItem(0));
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("UnInstall")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("您确定要卸载界面主题 第一 吗？")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("卸载 第一"));
    EXPECT_EQ(nodes(m), QStringList{QStringLiteral("ADemoBlue|蓝色演示主题(当前应用主题)")});
    // Uninstalling removes the theme's folder from disk, not just its node.
    EXPECT_FALSE(QFileInfo::exists(themes + QStringLiteral("/qnui.qorlan.lt4.first.1")));

    // The next start applies it again.
    closeMain(w);
    // Closing the main window stores the applied style under the "流通委托" settings, Settings
    // section, StyleID key. The reload below reads it back.
    EXPECT_EQ(
        text::getSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QStringLiteral("StyleID")),
        QStringLiteral("DemoBlue"));
    w = frmMain::load();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("蓝色演示主题")));
}

TEST_F(ThemeManagerTest, AThemePackageThatFailsChangesNothing) {
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmThemeManager* m = open(w);
    const QString invalid = QStringLiteral("界面主题文件无效！");
    // Packages are built outside the themes folder, so they never appear in its listing.
    const QString folder = g_strPath[0] + QStringLiteral("packages/");
    QDir().mkpath(folder);
    const QByteArray good("<theme id=\"Good\"/>");
    // Invalid packages get the "界面主题文件无效！" header, a newline, then the reason. Refusals of valid
    // packages have no header, which is how the loop below tells the two kinds apart.
    const auto why = [&](const char* reason) { return invalid + u'\n' + QString::fromUtf8(reason); };
    // A valid package whose theme is there already is no invalid one.
    const auto installed = [](const char* reason) { return QString::fromUtf8(reason); };
    const struct {
        const char* name;
        QList<ZipItem> items;
        QString message;
    } cases[] = {
        {"root.qtz", {{QStringLiteral("theme.xml"), good}}, why("描述文件 [theme.xml] 不在包的第一层文件夹中")},
        {"noid.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), "<theme id=\"\"/>"}},
         why("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 没有标识")},
        {"malformed.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), "<theme id="}},
         why("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 格式错误，无法读取")},
        {"badicon.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), "<theme id=\"x\" icon=\"none.png\"/>"}},
         why("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 格式错误，无法读取：它指定的图片无法载入（none.png："
             "文件不存在）")},
        // Nested beyond the bounds of XML from outside: refused before it is
        // parsed (at 100,000 levels the parse took minutes).
        {"deep.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"),
           "<theme id=\"Deep\">" + QByteArray("<a>").repeated(32) + QByteArray("</a>").repeated(32) + "</theme>"}},
         why("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 格式错误，无法读取：第 1 行元素嵌套超过 32 层")},
        // More controls, or elements, than a theme of this program names
        // many times over: refused before it is parsed (200,000 controls
        // took 37 s to install and 97 s at each start).
        {"controls.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"),
           "<theme id=\"Many\"><Form id=\"frmMain\"><Controls>\n" +
               QByteArray("<Control id=\"c\"/>\n").repeated(extend::kMaxThemeControls + 1) +
               "</Controls></Form></theme>"}},
         why(QStringLiteral("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 格式错误，无法读取：第 %1 行名为 Control 的元素超过 %2 个")
                 .arg(extend::kMaxThemeControls + 2)
                 .arg(extend::kMaxThemeControls)
                 .toUtf8()
                 .constData())},
        {"elements.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"),
           "<theme id=\"Many\"><Form id=\"frmMain\"><FormTheme><ApplyParam>\n" +
               QByteArray("<Property/>\n").repeated(extend::kMaxDescriptionElements) +
               "</ApplyParam></FormTheme></Form></theme>"}},
         why(QStringLiteral("描述文件 [qnui.qorlan.lt4.x.1/theme.xml] 格式错误，无法读取：第 %1 行元素超过 %2 个")
                 .arg(extend::kMaxDescriptionElements - 2)
                 .arg(extend::kMaxDescriptionElements)
                 .toUtf8()
                 .constData())},
        {"taken.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), "<theme id=\"FIRST\"/>"}},
         installed("标识为 [FIRST] 的界面主题已经安装，不能再次安装！")},
        {"folder.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.first.1/theme.xml"), good}},
         installed("界面主题文件夹 [qnui.qorlan.lt4.first.1] 已经存在，不能安装！")},
        // Another letter case names the installed folder all the same.
        {"case.qtz",
         {{QStringLiteral("QNUI.Qorlan.LT4.First.1/theme.xml"), good}},
         installed("界面主题文件夹 [QNUI.Qorlan.LT4.First.1] 已经存在，不能安装！")},
        {"twice.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), good},
          {QStringLiteral("qnui.qorlan.lt4.x.2/theme.xml"), "<theme id=\"GOOD\"/>"}},
         why("界面主题标识 [GOOD] 重复，不能安装！")},
        // Folders the next start would not list.
        {"mytheme.qtz",
         {{QStringLiteral("mytheme/theme.xml"), good}},
         why("界面主题文件夹 [mytheme] 的名称不符合 qnui.qorlan.lt4.*.* 的规则，不能安装！")},
        {"othermodule.qtz",
         {{QStringLiteral("qnui.qorlan.lt3.x.1/theme.xml"), good}},
         why("界面主题文件夹 [qnui.qorlan.lt3.x.1] 的名称不符合 qnui.qorlan.lt4.*.* 的规则，不能安装！")},
        {"short.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x/theme.xml"), good}},
         why("界面主题文件夹 [qnui.qorlan.lt4.x] 的名称不符合 qnui.qorlan.lt4.*.* 的规则，不能安装！")},
        {"escape.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), good}, {QStringLiteral("a/../../x"), "x"}},
         why("条目 [a/../../x] 指向包外的文件夹（含有“..”）")},
        {"link.qtz",
         {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), good},
          {QStringLiteral("qnui.qorlan.lt4.x.1/pic.png"), "/etc/passwd", ZipItem::Link}},
         why("条目 [qnui.qorlan.lt4.x.1/pic.png] 是链接或特殊文件")},
    };
    // A single snapshot taken before any case runs. Comparing against it after each case shows
    // that no case leaves even a partial file behind.
    const QStringList before = treeListing(themes);
    for (const auto& c : cases) {
        const QString package = folder + QString::fromLatin1(c.name);
        ASSERT_TRUE(makeZip(package, c.items)) << c.name;
        dialogs.clear();
        installThrough(m->tbStandard, package);
        // Exactly two boxes appear: the install confirmation, then the refusal.
        ASSERT_EQ(dialogs.shown.size(), 2) << c.name;
        EXPECT_EQ(dialogs.shown[1].text, c.message) << c.name;
        const bool valid = !c.message.contains(u'\n');
        // The log entry is the header, a space, the package path, a full-width colon, then the
        // reason. For invalid packages the header is the invalid text and the reason is the part
        // after the newline. For valid ones the header is "不能安装界面主题！" and the reason is the whole
        // message.
        EXPECT_TRUE(dailyLog().contains((valid ? QStringLiteral("不能安装界面主题！") : invalid) + u' ' + package +
                                        QStringLiteral("：") + c.message.section(u'\n', valid ? 0 : 1)))
            << c.name;
        EXPECT_EQ(treeListing(themes), before) << c.name;
        // Neither the collection nor the tree gains a theme; only "First" remains.
        EXPECT_EQ(g_objThemes->count(), 1) << c.name;
        EXPECT_EQ(m->tvTree->topLevelItemCount(), 1) << c.name;
    }
}

TEST_F(ThemeManagerTest, APackageTheDiskCannotTakeIsNamedAsTheDisksFailure) {
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmThemeManager* m = open(w);
    const QString package = g_strPath[0] + QStringLiteral("full.qtz");
    // The picture is 8192 bytes, twice the 4096 limit below, so writing it is the step that fails.
    ASSERT_TRUE(makeZip(package, {{QStringLiteral("qnui.qorlan.lt4.x.1/theme.xml"), "<theme id=\"Full\"/>"},
                                  {QStringLiteral("qnui.qorlan.lt4.x.1/pic.png"), QByteArray(8192, 'p')}}));
    const QStringList before = treeListing(themes);
    {
        // The file-size limit stands in for a full disk.
        const testsupport::FileSizeLimit full(4096);
        // The limit lasts only for this block, so the file writes made by the checks after it are
        // not limited.
        installThrough(m->tbStandard, package);
    }
    ASSERT_EQ(dialogs.shown.size(), 2);
    const QString message = dialogs.shown[1].text;
    // Only the start and end of the message are checked; between them is the absolute themes path,
    // which varies from run to run.
    EXPECT_TRUE(message.startsWith(QStringLiteral("不能安装界面主题！\n文件 [")) &&
                message.endsWith(QStringLiteral(
                    "/qnui.qorlan.lt4.x.1/pic.png] 不能写入：磁盘已满（文件超过了允许的大小）")))
        << message.toStdString();
    // The failed install leaves the themes folder exactly as it was.
    EXPECT_EQ(treeListing(themes), before);
    EXPECT_EQ(g_objThemes->count(), 1);
}

// Another program on the same program folder installs and removes themes
// while this one runs: what is installed is what the folder holds.
TEST_F(ThemeManagerTest, InstallAndUninstallJudgeTheThemesFolderOnDisk) {
    // A failed ASSERT inside this lambda returns from the lambda only, so the test goes on
    // running.
    const auto writeTheme = [&](const QString& folder, const QByteArray& xml) {
        QDir(themes + u'/' + folder).removeRecursively();
        QDir().mkpath(themes + u'/' + folder);
        QFile f(themes + u'/' + folder + QStringLiteral("/theme.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    };
    writeTheme(QStringLiteral("qnui.qorlan.lt4.second.1"), "<theme id=\"Second\" name=\"第二\"/>");
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmThemeManager* m = open(w);
    // Both SetUp's "First" and "Second" are loaded at start.
    ASSERT_EQ(g_objThemes->count(), 2);

    // The other program installed "Other" after this one started.
    writeTheme(QStringLiteral("qnui.qorlan.lt4.other.1"), "<theme id=\"Other\"/>");
    const QString package = g_strPath[0] + QStringLiteral("other.qtz");
    ASSERT_TRUE(
        makeZip(package, {{QStringLiteral("qnui.qorlan.lt4.mine.1/theme.xml"), "<theme id=\"OTHER\"/>"}}));
    installThrough(m->tbStandard, package);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("标识为 [OTHER] 的界面主题已经安装，不能再次安装！"));
    EXPECT_FALSE(QFileInfo::exists(themes + QStringLiteral("/qnui.qorlan.lt4.mine.1")));

    // The other program replaced "Second" by "Third" in the same folder: it stays.
    writeTheme(QStringLiteral("qnui.qorlan.lt4.second.1"), "<theme id=\"Third\"/>");
    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    m->tvTree->setCurrentItem(m->tvTree->topLevelItem(1));
    m->tvTree_NodeClick(m->tvTree->topLevelItem(1));
    ASSERT_TRUE(m->tbStandard->clickItem(QStringLiteral("UnInstall")));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("您确定要卸载界面主题 第二 吗？")});
    EXPECT_EQ(nodes(m), QStringList{QStringLiteral("AFirst|第一(当前应用主题)")});
    EXPECT_EQ(cTheme::strDescriptionID(themes + QStringLiteral("/qnui.qorlan.lt4.second.1/theme.xml")),
              QStringLiteral("Third"));
    EXPECT_TRUE(dailyLog().contains(
        QStringLiteral("qnui.qorlan.lt4.second.1]：它现在装的不是 [Second]，而是 [Third]")))
        << dailyLog().toStdString();
}

// A theme installed through the manager is judged as a start judges it
// before it is listed, and so before it can be applied: in a themes folder
// other accounts may write, what was checked in the package is not what a
// start would use. It stays installed on disk; the manager says why it is
// not used, and the daily log too.
TEST_F(ThemeManagerTest, AnInstalledThemeIsJudgedAsAtAStartBeforeItCanBeApplied) {
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    frmThemeManager* m = open(w);
    ASSERT_NE(m, nullptr);
    // Makes the themes folder group-writable. The installed theme is then judged as a start would
    // judge it, and it is refused for use.
    ASSERT_EQ(::chmod(QFile::encodeName(themes).constData(), 0775), 0);
    const QString package = QString::fromUtf8(DEMO_THEME_PACKAGE);
    installThrough(m->tbStandard, package);
    ASSERT_EQ(shownTexts().size(), 2);
    const QString unused = QStringLiteral("qnui.qorlan.lt4.demo.blue 已经安装，但没有使用：");
    const QString why = QStringLiteral(" 可被本账户以外的账户写入（权限 0775）");
    // The middle of the message, which holds the checked path, is not pinned down; only its start,
    // the unused notice and the permission reason are.
    EXPECT_TRUE(shownTexts().at(1).startsWith(QStringLiteral("界面主题 ")) && shownTexts().at(1).contains(unused) &&
                shownTexts().at(1).endsWith(why))
        << shownTexts().at(1).toStdString();
    // The new theme is not listed and nothing is applied, although its files stay on disk.
    EXPECT_EQ(nodes(m), QStringList{QStringLiteral("AFirst|第一(当前应用主题)")});
    EXPECT_TRUE(QFileInfo::exists(themes + QStringLiteral("/qnui.qorlan.lt4.demo.blue/theme.xml")));
    EXPECT_EQ(g_strStyleID, QStringLiteral("First"));
    EXPECT_TRUE(dailyLog().contains(why)) << dailyLog().toStdString();
    // Restores the usual permissions for the next test's SetUp.
    ASSERT_EQ(::chmod(QFile::encodeName(themes).constData(), 0755), 0);
}

} // namespace
