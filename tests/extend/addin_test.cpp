// Add-in descriptions: what cAddin reads, the imports it registers and
// refuses, and the host paths of extension points.

#include "tests/extend/AddinFixture.h"
#include "tests/support/OpeningsCounted.h"

#include "extend/cAddin.h"
#include "extend/mRegisterTypeLib.h"
#include "platform/text/FileSteps.h"

#include <QImage>

#include <unistd.h>

using namespace extend;

namespace {

// Tests reading an add-in description; file(name) gives addins/name/addin.xml.
class AddinDescriptionTest : public AddinTest {
protected:
    QString file(const QString& name) const { return addins + u'/' + name + QStringLiteral("/addin.xml"); }
};

// Element and attribute names inside the description match without regard to case (IMPORT, Import,
// SHORTCUT). Requires and Unknown are passed over without a message.
TEST_F(AddinDescriptionTest, AFullDescriptionIsReadInDocumentOrder) {
    const QString body = import() + QStringLiteral(R"(
  <Requires><Anything at="all"/></Requires>
  <runtime><IMPORT assembly="%1" class="TestAddinLib.Recorder"/>
           <Import assembly="%1" class="TestAddinLib.Failer"/></runtime>
  <Initialize><Process shortcut="[Interface(A)]" class="TestAddinLib.Recorder"/>
              <Process class="X"/></Initialize>
  <Initialize><Process shortcut="[Interface(B)]" class="Y"/></Initialize>
  <Option SHORTCUT="[Interface(Opt)]" other="1"/>
  <Option class="TestAddinLib.Recorder"/>
  <Extension path="%frmMain%\%MainMenu%\mnuTool">
    <MenuItem id="a" Label="甲"/><!-- a comment -->
    <Separator/>
  </Extension>
  <Extension path="%frmMain%\%Toolbar%\Standard"/>
  <Unknown/>)")
                                        .arg(recorder());
    makeAddin(QStringLiteral("full"),
              description(QStringLiteral(R"(id="full" name="全部" version="1.2" provider="P"
        icon="icon.png" pic="missing.png" url="http://x" description="D")"),
                          body));
    // Only the icon is written; missing.png is never created, so DemoIcon loads and DemoPic stays
    // null.
    QImage(4, 4, QImage::Format_RGB32).save(addins + QStringLiteral("/full/icon.png"));

    cAddin a;
    // Reads the whole description and registers and loads its imports; with false, as in the next
    // test, only the root element is read.
    ASSERT_EQ(a.Initialize(file(QStringLiteral("full")), true), 0);
    EXPECT_EQ(QStringList({a.ID, a.Name, a.Version, a.Provider, a.UpgradeURL, a.Description}),
              (QStringList{"full", "全部", "1.2", "P", "http://x", "D"}));
    EXPECT_EQ(a.AddinPath(), addins + QStringLiteral("/full"));
    EXPECT_EQ(a.AddinFileName, file(QStringLiteral("full")));
    EXPECT_FALSE(a.DemoIcon.isNull());
    EXPECT_TRUE(a.DemoPic.isNull());
    // The picture not shown is named in the daily log, with why.
    EXPECT_EQ(dailyLog().count(QStringLiteral("插件 [full] 的图片 ")), 1);
    EXPECT_TRUE(dailyLog().contains(QStringLiteral("missing.png 不能显示：文件不存在")));
    EXPECT_EQ(a.Status(), 0);

    // The first import of a class wins; every assembly holds its object.
    ASSERT_EQ(a.assemblyCount(), 2);
    EXPECT_EQ(a.assemblyAt(0)->ClassName, QStringLiteral("TestAddinLib.Recorder"));
    EXPECT_EQ(a.assemblyAt(1)->ClassName, QStringLiteral("TestAddinLib.Failer"));
    EXPECT_TRUE(a.assemblyAt(0)->hasObject() && a.assemblyAt(1)->hasObject());
    // The key lookup ignores case: the lower-case key finds the Failer assembly. An unknown key
    // gives null.
    EXPECT_EQ(a.GetAssemblyByKey(QStringLiteral("testaddinlib.failer")), a.assemblyAt(1));
    EXPECT_EQ(a.GetAssemblyByKey(QStringLiteral("Nobody")), nullptr);
    EXPECT_EQ(a.assemblyAt(0)->AssemblyFile, addins + QStringLiteral("/full/") + recorder());
    // The import's library is registered exactly once.
    EXPECT_EQ(intTypeLibRegistered(a.assemblyAt(0)->AssemblyFile), 1);

    QStringList init;
    // Processes from both Initialize elements, in document order; a Process without a shortcut
    // gives an empty one, hence "|X".
    for (const cAddinShortCut& s : a.AddinInitProcess())
        init << s.ShortCut + u'|' + s.ClassName;
    EXPECT_EQ(init, (QStringList{"[Interface(A)]|TestAddinLib.Recorder", "|X", "[Interface(B)]|Y"}));
    // Both Option elements contribute: the shortcut comes from the first and the class from the
    // second.
    ASSERT_TRUE(a.AddinOption);
    EXPECT_EQ(a.AddinOption->ShortCut, QStringLiteral("[Interface(Opt)]"));
    EXPECT_EQ(a.AddinOption->ClassName, QStringLiteral("TestAddinLib.Recorder"));

    // The XML comment is not an item, so the menu extension holds the MenuItem and the Separator.
    ASSERT_EQ(a.extensionCount(), 2);
    const cExtension* menu = a.extensionAt(0);
    ASSERT_EQ(menu->itemCount(), 2);
    EXPECT_EQ(menu->itemAt(0)->ItemKey(), QStringLiteral("MenuItem"));
    // Attribute lookup ignores case ("label" finds Label); a missing attribute returns the given
    // default, "-".
    EXPECT_EQ(menu->itemAt(0)->GetAttributeValue(QStringLiteral("label"), QStringLiteral("-")),
              QStringLiteral("甲"));
    EXPECT_EQ(menu->itemAt(1)->GetAttributeValue(QStringLiteral("id"), QStringLiteral("-")),
              QStringLiteral("-"));
    EXPECT_EQ(a.extensionAt(1)->itemCount(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AddinDescriptionTest, RootOnlyReadingAndUnreadableDescriptions) {
    makeAddin(QStringLiteral("caps"),
              description(QStringLiteral(R"(ID="caps" Name="n" name="m")"), import()));
    cAddin caps;
    // On the root element only the exact names count: ID is not read as id, and of Name and name
    // only name, "m", is taken.
    ASSERT_EQ(caps.Initialize(file(QStringLiteral("caps")), false), 0);
    EXPECT_EQ(caps.ID, QString());
    EXPECT_EQ(caps.Name, QStringLiteral("m"));
    // Reading only the root creates no assemblies and registers nothing.
    EXPECT_EQ(caps.assemblyCount(), 0);
    EXPECT_EQ(intTypeLibRegistered(addins + QStringLiteral("/caps/") + recorder()), 0);

    // A description that is not well-formed XML, and a file that does not exist.
    makeAddin(QStringLiteral("bad"), QStringLiteral("<addin id=\"bad\"><Runtime></addin>"));
    const QString cases[] = {file(QStringLiteral("bad")), file(QStringLiteral("none"))};
    for (const QString& f : cases) {
        cAddin a;
        // Both fail with -1, yet the file name and its folder are kept and the ID stays empty. No
        // message box is shown for either.
        EXPECT_EQ(a.Initialize(f, true), -1);
        EXPECT_EQ(a.AddinFileName, f);
        EXPECT_EQ(a.AddinPath(), QFileInfo(f).path());
        EXPECT_TRUE(a.ID.isEmpty());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(AddinDescriptionTest, ImportsThatCannotBeRegisteredAreSkipped) {
    const QString outside = QStringLiteral("/tmp/") + recorder();
    const struct {
        QString assembly;
        QStringList libraries;
    } cases[] = {
        {fileName(NOINFO_ADDIN), {QString::fromUtf8(NOINFO_ADDIN)}},
        {fileName(OTHERVERSION_ADDIN), {QString::fromUtf8(OTHERVERSION_ADDIN)}},
        {QStringLiteral("missing.so"), {}},
        {outside, {}},
        {QStringLiteral("../full/") + recorder(), {}},
        {QStringLiteral("sub\\..\\..\\full\\") + recorder(), {}},
        {QString(), {}},
    };
    // A library in a neighbouring folder, which an import must not reach.
    makeAddin(QStringLiteral("full"), QStringLiteral("<addin/>"));
    // Copied so that the absolute-path case names a file that exists, lying outside the add-in
    // folder.
    QFile::copy(QString::fromUtf8(RECORDER_ADDIN), outside);
    for (const auto& c : cases) {
        dialogs.clear();
        const QString xml =
            description(QStringLiteral("id=\"x\""),
                        QStringLiteral("<Runtime><Import assembly=\"%1\" class=\"TestAddinLib.Recorder\"/>"
                                       "</Runtime><Initialize><Process shortcut=\"s\"/></Initialize>")
                            .arg(c.assembly));
        // Only the first two cases copy their library into the folder; registration refuses both
        // of them all the same.
        makeAddin(QStringLiteral("x"), xml, c.libraries);
        cAddin a;
        // Initialize still succeeds and keeps the Process entry; only the import is dropped, with
        // one error box naming the assembly as written.
        EXPECT_EQ(a.Initialize(file(QStringLiteral("x")), true), 0) << c.assembly.toStdString();
        EXPECT_EQ(a.assemblyCount(), 0) << c.assembly.toStdString();
        EXPECT_EQ(a.AddinInitProcess().size(), 1);
        ASSERT_EQ(dialogs.shown.size(), 1) << c.assembly.toStdString();
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("注册") + c.assembly + QStringLiteral("文件失败"));
        EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("提示"));
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    }
    QFile::remove(outside);
    // No case left any class registered under CLSID.
    EXPECT_TRUE(sys::RegistryStore().subkeyNames(sys::HKEY_CLASSES_ROOT, QStringLiteral("CLSID")).isEmpty());
}

TEST_F(AddinDescriptionTest, AClassTheLibraryCannotCreateIsReportedOnce) {
    makeAddin(QStringLiteral("x"),
              description(QStringLiteral("id=\"x\""), import(QStringLiteral("TestAddinLib.Nobody"))));
    cAddin a;
    ASSERT_EQ(a.Initialize(file(QStringLiteral("x")), true), 0);
    // The assembly is kept even though its object could not be made.
    ASSERT_EQ(a.assemblyCount(), 1);
    EXPECT_FALSE(a.assemblyAt(0)->hasObject());
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("装载TestAddinLib.Nobody对象失败！")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("错误提示"));
    // Release and unregistration of an assembly without an object.
    a.assemblyAt(0)->Release();
    a.assemblyAt(0)->Release();
    EXPECT_TRUE(a.assemblyAt(0)->UnRegisteLibrary());
    EXPECT_FALSE(a.assemblyAt(0)->UnRegisteLibrary());
}

// An imported library is judged, registered and its object made from one
// opening of its file: on a disk whose inodes tell files apart, and on a
// share that numbers its files by name, where its name tells nothing of
// which file it is.
TEST_F(AddinDescriptionTest, AnImportedLibraryIsOpenedOnce) {
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "inodes by name" : "inodes of the disk");
        const QString name = byName ? QStringLiteral("by_name") : QStringLiteral("by_disk");
        const QString folder = makeAddin(name, description(QStringLiteral("id=\"%1\"").arg(name), import()));
        const QString library = folder + u'/' + recorder();
        testsupport::OpeningsCounted opened({library});
        ASSERT_TRUE(opened.watched());
        // Reset straight after Initialize and before any assertion, so a failing check cannot
        // leave the fault on for later tests.
        text::faults::setInodesByName(byName);
        cAddin a;
        const int initialized = a.Initialize(file(name), true);
        text::faults::setInodesByName(false);
        ASSERT_EQ(initialized, 0);
        ASSERT_EQ(a.assemblyCount(), 1);
        EXPECT_TRUE(a.assemblyAt(0)->hasObject());
        // One opening serves judging, registering and making the object, in both modes.
        EXPECT_EQ(opened.count(library), 1);
        EXPECT_EQ(intTypeLibRegistered(a.assemblyAt(0)->AssemblyFile), 1);
    }
}

// A path is valid when it equals the extension's path, ignoring case, or ends at one of its
// segment boundaries. "A\\B" fails against "A\\BC" because B is only part of the segment BC; a
// trailing backslash fails too. An empty path is valid only when the extension's path is empty or
// begins with a backslash.
TEST(ExtensionPathTest, ValidPathAndChildKey) {
    const struct {
        const char* path;
        const char* asked;
        bool valid;
    } valid[] = {
        {"A\\B\\C", "A\\B\\C", true},
        {"A\\B\\C", "a\\b", true},
        {"A\\B\\C", "A", true},
        {"A\\B\\C", "A\\B\\", false},
        {"A\\B\\C", "A\\B\\CD", false},
        {"A\\BC", "A\\B", false},
        {"", "", true},
        {"\\A", "", true},
        {"A", "", false},
        {"%frmMain%", "%frmMain%\\%MainMenu%", false},
    };
    for (const auto& c : valid) {
        cExtension e;
        e.setPath(QString::fromUtf8(c.path));
        EXPECT_EQ(e.ValidPath(QString::fromUtf8(c.asked)), c.valid) << c.path << " / " << c.asked;
    }
    // The child key is the segment after the first match of the given segment, ignoring case. It
    // is empty when that segment is last or absent, so "A\\B\\B\\C" with "B" gives "B".
    const struct {
        const char* path;
        const char* segment;
        const char* child;
    } keys[] = {
        {"A\\B\\C", "B", "C"}, {"A\\B\\C", "b", "C"},    {"A\\B\\C", "C", ""},
        {"A\\B\\C", "X", ""},  {"A\\B\\B\\C", "B", "B"}, {"%frmMain%\\%MainMenu%", "%MainMenu%", ""},
    };
    for (const auto& c : keys) {
        cExtension e;
        e.setPath(QString::fromUtf8(c.path));
        EXPECT_EQ(e.GetChildPathKey(QString::fromUtf8(c.segment)), QString::fromUtf8(c.child)) << c.path;
    }
}

} // namespace
