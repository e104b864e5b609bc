// Shortcuts: the parser, the argument placeholders, interface calls on the
// first add-in importing a class, programs started with their arguments, and
// the host calls add-ins receive.

#include "tests/extend/AddinFixture.h"

#include "common/LoginState.h"
#include "common/basDB.h"
#include "extend/cAddinsCollection.h"
#include "tests/support/PrivateFolder.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QLabel>

using namespace extend;

namespace {

// Fixture for the shortcut tests. On top of the add-in fixture it sets the worker number and both
// passwords that the placeholders read. It also points the argument-recording program at a file in
// the add-ins folder through RECORD_ARGS_FILE.
class ShortcutTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        // The five globals are saved in this order because TearDown restores them by index, so a
        // change to the list must be made in both places.
        saved_ = {g_strDBName, g_strDBUser, g_strDBPwd, g_strWkrNo, g_strWkrPwd};
        g_strWkrNo = QStringLiteral("0001");
        g_strWkrPwd = QStringLiteral("ABC");
        g_strDBPwd = QStringLiteral("dbsecret");
        argsFile = addins + QStringLiteral("/args.txt");
        // The started recorder reads this variable to learn where to write its arguments, which is
        // the same path startedWith reads.
        qputenv("RECORD_ARGS_FILE", argsFile.toUtf8());
    }
    void TearDown() override {
        g_strDBName = saved_[0], g_strDBUser = saved_[1], g_strDBPwd = saved_[2];
        g_strWkrNo = saved_[3], g_strWkrPwd = saved_[4];
        qunsetenv("RECORD_ARGS_FILE");
        AddinTest::TearDown();
    }

    // Two add-ins, "a" and "b", both importing the recorder's classes.
    void loadTwo() {
        // Each add-in imports both the recorder's class and the Failer class, so either add-in
        // qualifies for either class and the tests can see which one is chosen.
        const QString body = import() + import(QStringLiteral("TestAddinLib.Failer"));
        // "b" is made before "a", yet the interface test expects its calls to land on "a".
        makeAddin(QStringLiteral("b"), description(QStringLiteral("id=\"second\""), body));
        makeAddin(QStringLiteral("a"), description(QStringLiteral("id=\"first\""), body));
        addinsCol.setConfigFile(QStringLiteral("addin.xml"));
        addinsCol.LoadAddins(addins);
        ASSERT_EQ(addinsCol.count(), 2);
        // Calls made while loading are cleared, so each test compares only the calls its own
        // shortcuts cause.
        clearCalls();
    }

    // The lines the argument recorder wrote (waits for the started program).
    QStringList startedWith() {
        // This blocks until the recorder has written the file. If the file never appears, the open
        // fails and the single line "<not started>" makes the comparison fail with a readable
        // value.
        testsupport::waitForFile(argsFile);
        QFile f(argsFile);
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // Every line ends with a newline, so splitting leaves one empty piece at the end. Dropping
        // it makes a program started without arguments yield an empty list.
        lines.removeLast();
        f.close();
        // Deleting the file makes the next call wait for the next started program instead of
        // reading these lines again.
        QFile::remove(argsFile);
        return lines;
    }

    cAddinsCollection addinsCol;
    QString argsFile;

private:
    QStringList saved_;
};

// Each row gives a shortcut text and the parts blnParseShortcut should return. A failed parse
// gives an empty result, and for it only ok is checked.
TEST(ShortcutParseTest, TheTextIsSplitIntoKindTargetAndArguments) {
    const struct {
        const char* text;
        bool ok;
        const char* kind;
        const char* target;
        QStringList args;
    } cases[] = {
        {"[Interface(Run)]", true, "Interface", "Run", {}},
        {"go [Program(p,a,b)] after ]", true, "Program", "p", {"a", "b"}},
        {"[Interface(Run,a, %C001%,)]", true, "Interface", "Run", {"a", " %C001%", ""}},
        {"[ Interface(Run)]", true, " Interface", "Run", {}},
        {"[Interface(Run,a)b)]", true, "Interface", "Run", {"a"}},
        {"[x[Interface(Run)]", true, "x[Interface", "Run", {}},
        {"[Interface(Run,1,2,3,4,5,6)]", true, "Interface", "Run", {"1", "2", "3", "4", "5", "6"}},
        {"[Interface()]", false, "", "", {}},
        {"Interface(Run)", false, "", "", {}},
        {"[Interface(Run)", false, "", "", {}},
        {"]x[Interface(Run)]", false, "", "", {}},
        {"[Interface)Run(]", false, "", "", {}},
        {"[Interface(Run]", false, "", "", {}},
        {"", false, "", "", {}},
    };
    // A space before %C001% and an empty last argument are both kept. In "[Interface(Run,a)b)]"
    // the arguments stop at the first ')'. In "[x[Interface(Run)]" the kind starts after the first
    // '['. Text outside the brackets is ignored, while an empty target, missing brackets or a ']'
    // before the '[' fail.
    for (const auto& c : cases) {
        const auto p = cAddinsCollection::blnParseShortcut(QString::fromUtf8(c.text));
        // ASSERT ends the loop at the first case whose success differs, because the field checks
        // below would mean nothing for it.
        ASSERT_EQ(bool(p), c.ok) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->kind, QString::fromUtf8(c.kind)) << c.text;
        EXPECT_EQ(p->target, QString::fromUtf8(c.target)) << c.text;
        EXPECT_EQ(p->arguments, c.args) << c.text;
    }
}

// Placeholder codes match in either letter case. An invalid QVariant means varExpandArgument gives
// no value for that text.
TEST_F(ShortcutTest, PlaceholdersInAnyCase) {
    g_strDBName = QStringLiteral("lib");
    g_strDBUser = QStringLiteral("desk");
    QWidget form;
    auto* label = new QLabel(&form);
    label->setObjectName(QStringLiteral("lblTarget"));
    // %OBJECT% looks up a child of this form by object name.
    addinsCol.setMainForm(&form);
    // %B001% expands to the address of the host call table as a number, the same value
    // HostCallsRunOnTheDesksConnection turns back into a pointer.
    const qint64 host = qint64(reinterpret_cast<quintptr>(addinHostCalls()));
    const qint64 object = qint64(reinterpret_cast<quintptr>(label));
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const struct {
        const char* arg;
        QVariant value;
    } cases[] = {
        {"%A001%", g_strPath[0]},
        {"%a001%", g_strPath[0]},
        {"%B001%", host},
        {"%B002%", QStringLiteral("lib")},
        {"%b003%", QStringLiteral("desk")},
        {"%B004%", QStringLiteral("dbsecret")},
        {"%C001%", QStringLiteral("0001")},
        {"%c002%", QStringLiteral("ABC")},
        {"%D001%", QStringLiteral("3.5.1")},
        {"%d003%", varGetSysPara(1)},
        {"%D004%", varGetSysPara(99)},
        {"%E001%", QStringLiteral("QORLAN 3.5")},
        {"%e002%", exe},
        {"%OBJECT%lbltarget", object},
        {"%object%lblTarget", QVariant()},
        {"%OBJECT%nothing", QVariant()},
        {" %C001%", QVariant()},
        {"%C001% ", QVariant()},
        {"file.txt", QVariant()},
        {"", QVariant()},
    };
    // A placeholder must be the whole argument, so a leading or trailing space gives no value. The
    // upper-case marker with "lbltarget" finds the label named "lblTarget", while the lower-case
    // "%object%" marker and an unknown name both give nothing.
    for (const auto& c : cases)
        EXPECT_EQ(addinsCol.varExpandArgument(QString::fromUtf8(c.arg)), c.value) << c.arg;
    // This makes the %d003% case meaningful: without it, both sides could be equally empty.
    EXPECT_FALSE(varGetSysPara(1).toString().isEmpty());

    // For a started program the passwords go into its environment.
    QHash<QString, QString> env;
    // With the flag true and a map passed, each password placeholder expands to nothing and its
    // value goes into the map under the environment names. The program test below shows them
    // arriving only as variables.
    EXPECT_FALSE(addinsCol.varExpandArgument(QStringLiteral("%b004%"), true, &env).isValid());
    EXPECT_FALSE(addinsCol.varExpandArgument(QStringLiteral("%C002%"), true, &env).isValid());
    EXPECT_EQ(env, (QHash<QString, QString>{{ADDIN_ENV_DB_PASSWORD, "dbsecret"},
                                            {ADDIN_ENV_WORKER_PASSWORD, "ABC"}}));
}

// Each recorded entry names the add-in, the class and method, and the argument count, followed by
// one item per argument.
TEST_F(ShortcutTest, InterfaceCallsReachTheFirstAddinImportingTheClass) {
    loadTwo();
    const QString cls = QStringLiteral("TestAddinLib.Recorder");
    // Go's five arguments expand as follows: %C001% to "0001", %OBJECT%x and the plain "file" to
    // empty items, %D001% to "3.5.1", and %C002% to "ABC". An interface call receives the worker
    // password directly.
    addinsCol.ExcuteExtenShortcut(cls, QStringLiteral("[interface(Go,%C001%,%OBJECT%x,file,%D001%,%C002%)]"));
    // Both the class name and the kind "INTERFACE" match regardless of letter case.
    addinsCol.ExcuteExtenShortcut(QStringLiteral("testaddinlib.recorder"),
                                  QStringLiteral("[INTERFACE(Bare)]"));
    // None of the remaining shortcuts makes a call or shows a dialog: six arguments, a kind with a
    // leading space, an unknown kind, a class no add-in imports, and text without brackets.
    addinsCol.ExcuteExtenShortcut(cls, QStringLiteral("[Interface(Six,1,2,3,4,5,6)]"));
    addinsCol.ExcuteExtenShortcut(cls, QStringLiteral("[ Interface(Blank)]"));
    addinsCol.ExcuteExtenShortcut(cls, QStringLiteral("[Other(Kind)]"));
    addinsCol.ExcuteExtenShortcut(QStringLiteral("Nobody.Class"), QStringLiteral("[Interface(Go)]"));
    addinsCol.ExcuteExtenShortcut(cls, QStringLiteral("Interface(Go)"));
    EXPECT_EQ(calls(), (QStringList{"a|Recorder.Go|5|t:0001|e|e|t:3.5.1|t:ABC", "a|Recorder.Bare|0"}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Each failure shows the ECM206 text followed by the error, writes the error to the daily log, and
// records no call.
TEST_F(ShortcutTest, FailingCallsAreReportedAndLogged) {
    loadTwo();
    addinsCol.ExcuteExtenShortcut(QStringLiteral("TestAddinLib.Recorder"),
                                  QStringLiteral("[Interface(Missing,%C001%)]"));
    addinsCol.ExcuteExtenShortcut(QStringLiteral("TestAddinLib.Failer"), QStringLiteral("[Interface(Any)]"));
    // A Program shortcut is given an empty class name here and in the tests below.
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(no/such/program,%C001%)]"));
    const QString missing = QStringLiteral("对象不支持该属性或方法：Missing");
    const QString notFound = QStringLiteral("文件未找到：no/such/program");
    EXPECT_EQ(shownTexts(), (QStringList{msg("ECM206") + missing, msg("ECM206") + QStringLiteral("boom"),
                                         msg("ECM206") + notFound}));
    const QString log = dailyLog();
    EXPECT_TRUE(log.contains(missing) && log.contains(QStringLiteral("boom")) && log.contains(notFound))
        << log.toStdString();
    // The failures leave no run error number behind.
    EXPECT_EQ(LIB_RunErrorNumber(), 0);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ShortcutTest, ProgramsStartWithTheirArgumentsAndPasswordsInTheEnvironment) {
    // Outside the program folder a program starts only from folders nobody
    // else may write, which the build folder need not be: a copy in one of
    // this account's own.
    testsupport::PrivateFolder own;
    if (!own.isValid()) GTEST_SKIP() << own.whyNot().toStdString();
    const QString program = own.path() + QStringLiteral("/record_args");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(RECORD_ARGS_PROGRAM), program));
    // The two password placeholders reach the program only as the ADDIN_ENV_DB_PASSWORD and
    // ADDIN_ENV_WORKER_PASSWORD variables. The worker number arrives as "0001".
    addinsCol.ExcuteExtenShortcut(
        {}, QStringLiteral("[program(%1,%a001%,file,%C002%,%B004%,%C001%)]").arg(program));
    EXPECT_EQ(startedWith(),
              (QStringList{g_strPath[0] + u',', QStringLiteral(","), QStringLiteral(","), QStringLiteral(","),
                           QStringLiteral("0001"), QStringLiteral("env:" ADDIN_ENV_DB_PASSWORD "=dbsecret"),
                           QStringLiteral("env:" ADDIN_ENV_WORKER_PASSWORD "=ABC")}));

    // Relative to the program folder, any case, written with backslashes.
    QDir().mkpath(g_strPath[0] + QStringLiteral("Tools"));
    // The copy is named "Tools/Rec" but the shortcuts say "tools\\rec", so the path is resolved
    // against the program folder ignoring case and reading backslashes as separators.
    QFile::copy(program, g_strPath[0] + QStringLiteral("Tools/Rec"));
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(tools\\rec,%C001%)]"));
    EXPECT_EQ(startedWith(), QStringList{QStringLiteral("0001")});
    // Without arguments the recorder writes no lines, which startedWith turns into an empty list.
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(tools\\rec)]"));
    EXPECT_EQ(startedWith(), QStringList());
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A file that cannot be started.
    QFile plain(g_strPath[0] + QStringLiteral("Tools/plain.txt"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    // An empty text file exists but cannot be started. That gives the fixed failure text under the
    // error title, not the ECM206 message that a missing file gets.
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(Tools/plain.txt)]"));
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("外部调用执行失败！")});
    EXPECT_EQ(dialogs.shown.value(0).title, QStringLiteral("错误提示"));
}

// An add-in's start-up program runs only from the add-in's own folder, and
// only when nobody but this account and root could have written it; a
// refused one is reported, logged and noted for the add-in manager.
TEST_F(ShortcutTest, AStartupProgramRunsOnlyFromTheAddinsOwnTrustedFolder) {
    // The same recorder serves all four start-up entries, and only the last one, a copy in add-in
    // a's own folder, is expected to start.
    const QString program = QString::fromUtf8(RECORD_ARGS_PROGRAM);
    const QString init = QStringLiteral("<Initialize>"
                                        "<Process shortcut=\"[Program(addins/b/rec,%C001%)]\"/>"
                                        "<Process shortcut=\"[Program(%1,%C001%)]\"/>"
                                        "<Process shortcut=\"[Program(addins/a/open,%C001%)]\"/>"
                                        "<Process shortcut=\"[Program(addins/a/rec,%C001%)]\"/>"
                                        "</Initialize>")
                             .arg(program);
    // Add-in "a" holds the Initialize list, while "b" only supplies a folder outside a's.
    const QString own = makeAddin(QStringLiteral("a"), description(QStringLiteral("id=\"a\""), init), {});
    const QString other = makeAddin(QStringLiteral("b"), description(QStringLiteral("id=\"b\""), {}), {});
    for (const QString& copy : {own + QStringLiteral("/rec"), own + QStringLiteral("/open"), other + QStringLiteral("/rec")})
        ASSERT_TRUE(QFile::copy(program, copy));
    // Adding write permission for others gets "open" refused even though it sits in a's folder,
    // and the message quotes the mode as 0757.
    ASSERT_TRUE(QFile::setPermissions(own + QStringLiteral("/open"),
                                      QFile::permissions(own + QStringLiteral("/open")) | QFile::WriteOther));
    addinsCol.setConfigFile(QStringLiteral("addin.xml"));
    addinsCol.LoadAddins(addins);
    ASSERT_EQ(addinsCol.count(), 2);
    // cAddinAt(0) is add-in a, as the refusals naming its folder show. Its start-up entries run in
    // file order.
    for (const shell::AddinShortCut& sc : addinsCol.cAddinAt(0)->AddinInitProcess())
        addinsCol.ExcuteInitShortcut(0, sc);

    EXPECT_EQ(startedWith(), QStringList{QStringLiteral("0001")});
    const QStringList refused{
        QStringLiteral("程序 addins/b/rec 没有启动：它不在插件自己的文件夹 %1 中").arg(own),
        QStringLiteral("程序 %1 没有启动：它不在插件自己的文件夹 %2 中").arg(program, own),
        QStringLiteral("程序 addins/a/open 没有启动：%1/open 可被本账户以外的账户写入（权限 0757）").arg(own),
    };
    // Refusals keeps the refusal texts in the order the entries ran, for the add-in manager.
    EXPECT_EQ(addinsCol.cAddinAt(0)->Refusals, refused);
    QStringList shown;
    for (const QString& r : refused)
        shown << msg("ECM206") + r;
    EXPECT_EQ(shownTexts(), shown);
    const QString log = dailyLog();
    for (const QString& r : refused)
        EXPECT_TRUE(log.contains(r)) << log.toStdString();

    // Outside the start-up, a program of the program folder runs on the same
    // terms: none that another account could have written.
    dialogs.clear();
    // Run as an ordinary shortcut, a/open is refused again with the same message. b/rec, refused
    // at start-up only for lying outside a's folder, now starts.
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(addins/a/open,%C001%)]"));
    EXPECT_EQ(shownTexts(), QStringList{shown.last()});
    addinsCol.ExcuteExtenShortcut({}, QStringLiteral("[Program(addins/b/rec,%C001%)]"));
    EXPECT_EQ(startedWith(), QStringList{QStringLiteral("0001")});
}

// The %B001% number is cast back to the table pointer, as an add-in receives it.
TEST_F(ShortcutTest, HostCallsRunOnTheDesksConnection) {
    const auto* host = reinterpret_cast<const AddinHostCalls*>(
        static_cast<quintptr>(addinsCol.varExpandArgument(QStringLiteral("%B001%")).toLongLong()));
    // The version is asserted first, so no call goes through a table of another version.
    ASSERT_EQ(host->version, ADDIN_HOST_CALLS_VERSION);
    // query returns 0 and keeps its result for the readers, which take zero-based indexes. Field 1
    // comes back named "B", cell(1, 0) is the second row's text, numbers come back as text, and
    // row 2 lies past the end and reads "".
    ASSERT_EQ(host->query("SELECT 'x' AS a, 2 AS b UNION ALL SELECT '乙', 3 ORDER BY 2"), 0);
    EXPECT_EQ(host->row_count(), 2);
    EXPECT_EQ(host->field_count(), 2);
    EXPECT_STREQ(host->field_name(1), "B");
    EXPECT_STREQ(host->cell(1, 0), "乙");
    EXPECT_STREQ(host->cell(0, 1), "2");
    EXPECT_STREQ(host->cell(2, 0), "");
    EXPECT_STREQ(host->last_error(), "");
    // A failed execute returns -1 and fills last_error, without setting g_intErrKind or showing a
    // dialog.
    EXPECT_EQ(host->execute("UPDATE no_such_table SET x = 1"), -1);
    EXPECT_NE(QString::fromUtf8(host->last_error()), QString());
    EXPECT_EQ(g_intErrKind, 0);
    // A failed query also drops the earlier result, so row_count becomes 0.
    EXPECT_EQ(host->query("SELEC nothing"), -1);
    EXPECT_EQ(host->row_count(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
