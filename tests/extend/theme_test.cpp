// Interface themes: value types and colours, reading theme.xml, applying it
// to a window, the themes collection, and the main window's current theme.

#include "tests/extend/HostFixture.h"

#include "extend/basXml.h"
#include "extend/cThemesCollection.h"
#include "shell/basForms.h"
#include "shell/basMainSettings.h"

#include "platform/text/FileServer.h"
#include "platform/text/IniFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Pictures.h"

#include "shell/frmLogin.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Fixture that gives every test an empty themes folder inside the program folder.
class ThemeTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        themes = g_strPath[0] + QStringLiteral("themes");
        // The folder is emptied first so that themes written by an earlier test are not listed in
        // this one.
        QDir(themes).removeRecursively();
        QDir().mkpath(themes);
    }
    // The theme folder `name` with `xml` as its theme.xml and a picture "pic.png".
    QString makeTheme(const QString& name, const QString& xml) {
        // Calling this again with the same name overwrites theme.xml and pic.png. The returned
        // path is what cTheme::Initialize takes.
        const QString folder = themes + u'/' + name;
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/theme.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
        // This 8 x 8 picture is what the icon, pic and Picture values "pic.png" load.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        image.save(folder + QStringLiteral("/pic.png"));
        return folder + QStringLiteral("/theme.xml");
    }
    static QString themeXml(const QString& root, const QString& body = {}) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme %1>%2</theme>\n")
            .arg(root, body);
    }
    QString themes;
};

// intValueType matches type words in any case and returns tvtNone for an unknown word.
TEST(ThemeValueTest, TypeWordsAndColours) {
    EXPECT_EQ(cTheme::intValueType(QStringLiteral("cbool")), tvtCBool);
    EXPECT_EQ(cTheme::intValueType(QStringLiteral("LONGCOLOR")), tvtLongColor);
    EXPECT_EQ(cTheme::intValueType(QStringLiteral("Picture")), tvtPicture);
    EXPECT_EQ(cTheme::intValueType(QStringLiteral("Colour")), tvtNone);
    const struct {
        const char* text;
        long rgb;
        long str;
    } cases[] = {
        {"255,0,0", 255, 0}, {"0,1,0", 256, 0},      {"12,34", 0, 0},      {"1,2,3,4", 197121, 0},
        {"a,1,1", 0, 0},     {"256,0,0", 0, 0},      {"&H0000FF", 0, 255}, {"&H000100", 0, 256},
        {"FF", 0, 0},        {"0x00FF00", 0, 65280}, {"&Hzz", 0, 0},
    };
    // lngRGBColor reads "r,g,b" as r + g*256 + b*65536, so "0,1,0" gives 256 and "1,2,3,4" gives 1
    // + 512 + 196608 = 197121, ignoring the fourth part. Fewer than three parts, a non-number, or
    // a part above 255 give 0. lngStrColor reads hex only after "&H" or "0x", so "&H0000FF" gives
    // 255 and "FF" gives 0.
    for (const auto& c : cases) {
        EXPECT_EQ(cTheme::lngRGBColor(QString::fromLatin1(c.text)), c.rgb) << c.text;
        EXPECT_EQ(cTheme::lngStrColor(QString::fromLatin1(c.text)), c.str) << c.text;
    }
}

// The windows a theme is applied to: those alive, in the order they were
// loaded (registered, or first polished with a "frm" name), each once; a
// window leaves the list as it is destroyed.
TEST(WindowListTest, HoldsTheLiveWindowsInLoadOrder) {
    shell::subRegisterForm(nullptr); // watching from here on
    // The baseline holds windows that other tests left alive, and added() looks only past it.
    const QList<QWidget*> before = shell::loadedForms();
    const auto added = [&] { return shell::loadedForms().mid(before.size()); };
    auto* a = new QWidget;
    a->setObjectName(QStringLiteral("frmA"));
    shell::subRegisterForm(a);
    auto* b = new QWidget;
    b->setObjectName(QStringLiteral("frmB"));
    b->ensurePolished();
    QWidget box;
    box.setObjectName(QStringLiteral("txtC")); // not a window of the program
    box.ensurePolished();
    auto* c = new QWidget;
    c->setObjectName(QStringLiteral("frmC"));
    c->ensurePolished();
    // Registering b after it was polished, and polishing a after it was registered, add nothing.
    // Each window appears once, at the place where it first entered.
    shell::subRegisterForm(b);
    a->ensurePolished();
    EXPECT_EQ(added(), (QList<QWidget*>{a, b, c}));
    delete b;
    EXPECT_EQ(added(), (QList<QWidget*>{a, c}));
    // Each short-lived window enters the list on polish and leaves it on destruction, so the list
    // holds a, c and the one window alive in the loop.
    for (int i = 0; i < 200; ++i) {
        QWidget w;
        w.setObjectName(QStringLiteral("frmD"));
        w.ensurePolished();
        EXPECT_EQ(shell::loadedForms().size(), before.size() + 3);
    }
    EXPECT_EQ(added(), (QList<QWidget*>{a, c}));
    delete a;
    delete c;
    // Compared element by element: Qt's own comparison of two empty lists
    // hands the C library a null pointer, which the sanitizer build reports.
    EXPECT_TRUE(std::ranges::equal(shell::loadedForms(), before));
}

// A theme is usable only with a non-empty id, and its icon and pic must name pictures that load.
// "PIC.PNG" still finds pic.png, while theme.xml is no picture.
TEST_F(ThemeTest, RootAttributesDecideWhetherAThemeIsUsable) {
    const struct {
        const char* root;
        bool ok;
    } cases[] = {
        {R"(id="Blue" name="蓝色" version="1.0" description="D" icon="pic.png" pic="PIC.PNG" url="u")", true},
        {R"(name="x")", false},
        {R"(id="" name="x")", false},
        {R"(id="x" icon="missing.png")", false},
        {R"(id="x" pic="theme.xml")", false},
    };
    for (const auto& c : cases) {
        // A fresh cTheme is used per case because makeTheme rewrites the same folder each time.
        cTheme t;
        EXPECT_EQ(t.Initialize(makeTheme(QStringLiteral("t"), themeXml(QString::fromUtf8(c.root)))), c.ok)
            << c.root;
    }
    cTheme t;
    ASSERT_TRUE(t.Initialize(makeTheme(QStringLiteral("t"), themeXml(QString::fromUtf8(cases[0].root)))));
    EXPECT_EQ(QStringList({t.ID(), t.Name, t.Version, t.Description, t.UpgradeURL}),
              (QStringList{"Blue", "蓝色", "1.0", "D", "u"}));
    // ThemePath is the folder of theme.xml with a trailing slash.
    EXPECT_EQ(t.ThemePath, themes + QStringLiteral("/t/"));
    EXPECT_FALSE(t.DemoIcon.isNull() || t.DemoPic.isNull());
    cTheme missing;
    EXPECT_FALSE(missing.Initialize(themes + QStringLiteral("/none/theme.xml")));
}

// Form ids match in any case. Width and Move values are divided by 15, so Width 3000 gives 200
// pixels and Move 150, 300 puts the window at 10, 20.
TEST_F(ThemeTest, EntriesApplyToTheLoadedWindowsInFileOrder) {
    QWidget form;
    form.setObjectName(QStringLiteral("frmThemeTest"));
    auto* title = new QLabel(QStringLiteral("旧"), &form);
    title->setObjectName(QStringLiteral("lblTitle"));
    auto* go0 = new QPushButton(QStringLiteral("0"), &form);
    go0->setObjectName(QStringLiteral("cmdGo_0"));
    auto* go1 = new QPushButton(QStringLiteral("1"), &form);
    go1->setObjectName(QStringLiteral("cmdGo_1"));
    auto* picture = new QLabel(&form);
    picture->setObjectName(QStringLiteral("lblPicture"));
    auto* text = new QLineEdit(&form);
    text->setObjectName(QStringLiteral("txtA"));
    // A fixed geometry lets the Width and Move results be compared exactly.
    form.setGeometry(0, 0, 100, 100);
    form.show();
    shell::subRegisterForm(&form);

    // The assertions below show no effect from Close, the four-value Move, a property of unknown
    // type, one without a value or with two values, or a control's second ApplyParam. lblTitle
    // shows the BeforeParam caption.
    const QString body = QStringLiteral(R"(
  <Form id="FRMTHEMETEST">
    <FormTheme><ApplyParam>
      <Property><Name>Caption</Name><Type>String</Type><Value>主题窗口</Value></Property>
      <Property><Name>BackColor</Name><Type>RGBColor</Type><Value>0,0,255</Value></Property>
      <Property><Name>Width</Name><Type>Long</Type><Value>3000</Value></Property>
      <Method><Name>Close</Name></Method>
      <Method><Name>Move</Name><Value>150</Value><Value>300</Value></Method>
      <Method><Name>Move</Name><Value>1</Value><Value>2</Value><Value>3</Value><Value>4</Value></Method>
    </ApplyParam></FormTheme>
    <FormTheme/>
    <Controls>
      <Control id="lblTitle">
        <ApplyParam>
          <Property><Name>ForeColor</Name><Type>StrColor</Type><Value>&amp;H0000FF</Value></Property>
          <Property><Name>FontBold</Name><Type>CBool</Type><Value>True</Value></Property>
          <Property><Name>Caption</Name><Type>Unknown</Type><Value>不用</Value></Property>
          <Property><Name>Caption</Name><Type>String</Type></Property>
          <Property><Name>Caption</Name><Type>String</Type><Value>1</Value><Value>2</Value></Property>
        </ApplyParam>
        <BeforeParam><Property><Name>Caption</Name><Type>String</Type><Value>标题</Value></Property></BeforeParam>
        <ApplyParam><Property><Name>Caption</Name><Type>String</Type><Value>第二个列表不读</Value></Property></ApplyParam>
      </Control>
      <Control id="cmdGo" index="1"><ApplyParam>
        <Property><Name>Caption</Name><Type>String</Type><Value>第二</Value></Property>
        <Property><Name>Enabled</Name><Type>CBool</Type><Value>False</Value></Property>
      </ApplyParam></Control>
      <Control id="cmdGo"><ApplyParam>
        <Property><Name>Caption</Name><Type>String</Type><Value>无下标</Value></Property>
      </ApplyParam></Control>
      <Control id="lblPicture"><ApplyParam>
        <Property><Name>Picture</Name><Type>Picture</Type><Value>pic.png</Value></Property>
      </ApplyParam></Control>
      <Control id="txtA"><ApplyParam>
        <Property><Name>readonly</Name><Type>CBool</Type><Value>True</Value></Property>
        <Property><Name>NoSuchProperty</Name><Type>String</Type><Value>x</Value></Property>
        <Property><Name>Text</Name><Name>placeholderText</Name><Type>Long</Type><Type>String</Type><Value>提示</Value></Property>
      </ApplyParam></Control>
    </Controls>
  </Form>
  <Form id="frmNotLoaded"><FormTheme><ApplyParam>
    <Property><Name>Caption</Name><Type>String</Type><Value>x</Value></Property>
  </ApplyParam></FormTheme></Form>)");
    cTheme t;
    ASSERT_TRUE(t.Initialize(makeTheme(QStringLiteral("t"), themeXml(QStringLiteral("id=\"T\""), body))));
    // LoadTheme only collects entries. ApplyTheme then sets them on the registered windows.
    ASSERT_TRUE(t.LoadTheme());
    EXPECT_EQ(t.entries().size(), 7);
    ASSERT_TRUE(t.ApplyTheme());

    EXPECT_EQ(form.windowTitle(), QStringLiteral("主题窗口"));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(form.width(), 200);
    EXPECT_EQ(form.geometry().topLeft(), QPoint(10, 20));
    // Close in the theme did not hide the window.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("标题"));
    // "&H0000FF" is 255, and as a colour the low byte is the red part, so the label turns red.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(go1->text(), QStringLiteral("第二"));
    EXPECT_TRUE(go1->isEnabled()); // a theme does not switch controls off
    // The entry without an index leaves cmdGo_0 alone, and the entry with index 1 reaches only
    // cmdGo_1.
    EXPECT_EQ(go0->text(), QStringLiteral("0"));
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_FALSE(text->isReadOnly()); // nor make a box read-only
    // That property had two Name and two Type elements, and the value went to the second name.
    EXPECT_EQ(text->placeholderText(), QStringLiteral("提示"));

    // Loading again appends the entries once more: applying replays both copies.
    ASSERT_TRUE(t.LoadTheme());
    // A second load appends the same seven entries again: 7 + 7 = 14.
    EXPECT_EQ(t.entries().size(), 14);

    // An index that is no number ends the reading; what was read stays.
    cTheme bad;
    ASSERT_TRUE(
        bad.Initialize(makeTheme(QStringLiteral("b"), themeXml(QStringLiteral("id=\"B\""), QStringLiteral(R"(
  <Form id="f"><Controls>
    <Control id="a"><ApplyParam/></Control>
    <Control id="b" index="x"><ApplyParam/></Control>
    <Control id="c"><ApplyParam/></Control>
  </Controls></Form>)")))));
    // Control a was read before b's index failed, and c is never reached.
    EXPECT_FALSE(bad.LoadTheme());
    EXPECT_EQ(bad.entries().size(), 1);
}

// On the login window, properties that change behaviour are refused and logged: echo mode, text,
// read-only, enabled, mask, validator, length, flags, modality and style sheet. Colours, font
// size, width, tooltip, visibility and label captions are applied.
TEST_F(ThemeTest, AThemeChangesHowTheLoginLooksNeverWhatItDoes) {
    frmLogin login;
    login.show();
    shell::subRegisterForm(&login);
    // A validator and an empty mask are set so the test can show the theme neither removes the one
    // nor sets the other.
    login.txtName->setValidator(new QIntValidator(0, 9999, login.txtName));
    login.txtName->setInputMask(QString());
    login.txtPwd->setText(QStringLiteral("secret"));
    // The flags are kept to compare after the theme asks for WindowFlags 0.
    const Qt::WindowFlags flags = login.windowFlags();
    const QString body = QStringLiteral(R"(
  <Form id="frmLogin">
    <FormTheme><ApplyParam>
      <Property><Name>Caption</Name><Type>String</Type><Value>蓝色登录</Value></Property>
      <Property><Name>WindowFlags</Name><Type>Long</Type><Value>0</Value></Property>
      <Property><Name>modal</Name><Type>CBool</Type><Value>False</Value></Property>
      <Property><Name>styleSheet</Name><Type>String</Type><Value>QLineEdit { qproperty-echoMode: Normal; }</Value></Property>
    </ApplyParam></FormTheme>
    <Controls>
      <Control id="txtPwd"><ApplyParam>
        <Property><Name>EchoMode</Name><Type>Long</Type><Value>0</Value></Property>
        <Property><Name>echoMode</Name><Type>String</Type><Value>Normal</Value></Property>
        <Property><Name>Caption</Name><Type>String</Type><Value>0000</Value></Property>
        <Property><Name>Text</Name><Type>String</Type><Value>0000</Value></Property>
        <Property><Name>BackColor</Name><Type>RGBColor</Type><Value>255,255,0</Value></Property>
        <Property><Name>FontSize</Name><Type>Long</Type><Value>14</Value></Property>
        <Property><Name>Width</Name><Type>Long</Type><Value>2400</Value></Property>
        <Property><Name>toolTip</Name><Type>String</Type><Value>口令</Value></Property>
      </ApplyParam></Control>
      <Control id="txtName"><ApplyParam>
        <Property><Name>ReadOnly</Name><Type>CBool</Type><Value>True</Value></Property>
        <Property><Name>inputMask</Name><Type>String</Type><Value>9999</Value></Property>
        <Property><Name>validator</Name><Type>String</Type><Value></Value></Property>
        <Property><Name>maxLength</Name><Type>Long</Type><Value>32767</Value></Property>
        <Property><Name>Enabled</Name><Type>CBool</Type><Value>False</Value></Property>
        <Property><Name>Visible</Name><Type>CBool</Type><Value>False</Value></Property>
      </ApplyParam></Control>
      <Control id="lblPwd"><ApplyParam>
        <Property><Name>Caption</Name><Type>String</Type><Value>口令：</Value></Property>
        <Property><Name>ForeColor</Name><Type>RGBColor</Type><Value>255,0,0</Value></Property>
      </ApplyParam></Control>
    </Controls>
  </Form>)");
    cTheme t;
    ASSERT_TRUE(t.Initialize(makeTheme(QStringLiteral("qnui.qorlan.lt4.login.1"),
                                       themeXml(QStringLiteral("id=\"LoginLook\""), body))));
    ASSERT_TRUE(t.LoadTheme());
    ASSERT_TRUE(t.ApplyTheme());

    // What it does stays.
    EXPECT_EQ(login.txtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.txtPwd->text(), QStringLiteral("secret"));
    // The theme's maxLength 32767 was refused, so both boxes keep the lengths they had.
    EXPECT_EQ(login.txtPwd->maxLength(), 10);
    EXPECT_FALSE(login.txtName->isReadOnly());
    EXPECT_TRUE(login.txtName->isEnabled());
    EXPECT_TRUE(login.txtName->inputMask().isEmpty());
    EXPECT_NE(login.txtName->validator(), nullptr);
    EXPECT_EQ(login.txtName->maxLength(), 4);
    EXPECT_EQ(login.windowFlags(), flags);
    EXPECT_TRUE(login.styleSheet().isEmpty());
    // How it looks changes.
    EXPECT_EQ(login.windowTitle(), QStringLiteral("蓝色登录"));
    EXPECT_EQ(login.txtPwd->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(login.txtPwd->font().pointSizeF(), 14.0);
    EXPECT_EQ(login.txtPwd->toolTip(), QStringLiteral("口令"));
    // Unlike Enabled False, Visible False is applied and does not appear among the refusals.
    EXPECT_FALSE(login.txtName->isVisible());
    EXPECT_EQ(login.lblPwd->text(), QStringLiteral("口令："));
    EXPECT_EQ(login.lblPwd->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Each refusal is in the daily log.
    const QString log = dailyLog();
    // Each refusal line names the theme id in brackets, the window, any control, and the property
    // as spelt in the theme.
    for (const char* line : {"frmLogin 的属性 WindowFlags", "frmLogin 的属性 modal", "frmLogin 的属性 styleSheet",
                             "frmLogin.txtPwd 的属性 EchoMode", "frmLogin.txtPwd 的属性 echoMode",
                             "frmLogin.txtPwd 的属性 Caption", "frmLogin.txtPwd 的属性 Text",
                             "frmLogin.txtName 的属性 ReadOnly", "frmLogin.txtName 的属性 inputMask",
                             "frmLogin.txtName 的属性 validator", "frmLogin.txtName 的属性 maxLength",
                             "frmLogin.txtName 的属性 Enabled"})
        EXPECT_TRUE(log.contains(QStringLiteral("界面主题 [LoginLook] 设置 ") + QString::fromUtf8(line) +
                                 QStringLiteral(" 被拒绝")))
            << line;
    // Accepted properties leave no refusal line.
    EXPECT_FALSE(log.contains(QStringLiteral("的属性 BackColor")));
    EXPECT_FALSE(log.contains(QStringLiteral("的属性 toolTip")));
}

TEST_F(ThemeTest, PicturesBeyondTheBoundsShowNowhereAndAreReadOnce) {
    // Labels set to a picture of 5000 x 5000 pixels (73 KB on disk, 100 MB
    // decoded), to an icon whose directory says 256 x 256 but holds that
    // picture, to a pipe and to a device: none shows, and none holds up the
    // theme. The small picture beside them shows.
    const QString folder = QFileInfo(makeTheme(QStringLiteral("t"), {})).path();
    const QByteArray huge = testsupport::blackPng(5000, 5000);
    testsupport::writeBytes(folder + QStringLiteral("/huge.png"), huge);
    testsupport::writeBytes(folder + QStringLiteral("/huge.ico"), testsupport::iconHolding(huge));
    // A plain open of a pipe with no writer would wait for one, and this test returning shows the
    // theme never waits on it.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    // A JPEG of 70,000 scans: each a pass of the decoder over the picture.
    testsupport::writeBytes(folder + QStringLiteral("/slow.jpg"), testsupport::progressiveJpeg(16, 70000));
    QWidget form;
    form.setObjectName(QStringLiteral("frmPictures"));
    const struct {
        const char* label;
        const char* picture;
        bool shown;
    } cases[] = {
        {"lblHuge_0", "huge.png", false}, {"lblHuge_1", "huge.png", false}, {"lblHuge_2", "HUGE.PNG", false},
        {"lblIcon", "huge.ico", false},   {"lblPipe", "pipe.png", false},   {"lblZero", "/dev/zero", false},
        {"lblSlow", "slow.jpg", false},   {"lblSmall", "pic.png", true},
    };
    QString controls;
    // A label with an underscore becomes an id plus an index: "lblHuge_0" gives id "lblHuge" and
    // index="0". "lblIcon" has no '_' (cut is -1), so it gets no index attribute.
    for (const auto& c : cases) {
        (new QLabel(&form))->setObjectName(QString::fromUtf8(c.label));
        const QString label = QString::fromUtf8(c.label);
        const qsizetype cut = label.indexOf(u'_');
        controls += QStringLiteral("<Control id=\"%1\"%2><ApplyParam><Property><Name>Picture</Name>"
                                   "<Type>Picture</Type><Value>%3</Value></Property></ApplyParam></Control>")
                        .arg(label.left(cut),
                             cut < 0 ? QString() : QStringLiteral(" index=\"%1\"").arg(label.mid(cut + 1)),
                             QString::fromUtf8(c.picture));
    }
    form.show();
    shell::subRegisterForm(&form);
    const QString xml =
        themeXml(QStringLiteral("id=\"Pictures\""),
                 QStringLiteral("<Form id=\"frmPictures\"><Controls>%1</Controls></Form>").arg(controls));
    cTheme t;
    ASSERT_TRUE(t.Initialize(makeTheme(QStringLiteral("t"), xml)));
    ASSERT_TRUE(t.LoadTheme());
    ASSERT_TRUE(t.ApplyTheme());
    const auto shown = [&](const char* label) {
        return !form.findChild<QLabel*>(QString::fromUtf8(label))->pixmap().isNull();
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.label), c.shown) << c.label;
    // Each refused picture is written to the daily log once.
    const QString log = dailyLog();
    // Three labels use huge.png, one of them as HUGE.PNG, yet the refusal is logged only once.
    EXPECT_EQ(log.count(QStringLiteral("huge.png 不能显示")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("huge.ico 不能显示")), 1);
    EXPECT_EQ(log.count(QStringLiteral("slow.jpg 不能显示：JPEG 的 70000 次扫描共要处理")), 1);

    // The theme remembers what it refused: a picture that has become small
    // since is not read again while the theme lasts; a theme read afresh
    // shows it.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/huge.png")));
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/pic.png"), folder + QStringLiteral("/huge.png")));
    // The same theme object leaves the label empty even though huge.png is now small.
    ASSERT_TRUE(t.ApplyTheme());
    EXPECT_FALSE(shown("lblHuge_0"));
    // A new cTheme over the same file has no memory of the refusal and shows the picture. The
    // unchanged icon is still refused.
    cTheme again;
    ASSERT_TRUE(again.Initialize(t.ConfigFile));
    ASSERT_TRUE(again.LoadTheme());
    ASSERT_TRUE(again.ApplyTheme());
    EXPECT_TRUE(shown("lblHuge_0"));
    EXPECT_FALSE(shown("lblIcon"));
}

// Only two of the seven folders are expected in the list. A folder without theme.xml or with an
// empty id is not listed.
TEST_F(ThemeTest, TheCollectionListsTheModulesThemeFolders) {
    makeTheme(QStringLiteral("qnui.qorlan.lt4.blue.1"), themeXml(QStringLiteral("id=\"Blue\"")));
    makeTheme(QStringLiteral("QNUI.Qorlan.LT4.Blue.2.x"), themeXml(QStringLiteral("id=\"BLUE\"")));
    makeTheme(QStringLiteral("qnui.qorlan.lt4.green.1"), themeXml(QStringLiteral("id=\"Green\"")));
    makeTheme(QStringLiteral("qnui.qorlan.lt4.blue"), themeXml(QStringLiteral("id=\"Four\"")));
    makeTheme(QStringLiteral("qnui.qorlan.lt3.blue.1"), themeXml(QStringLiteral("id=\"Other\"")));
    makeTheme(QStringLiteral("qnui.qorlan.lt4.noid.1"), themeXml(QStringLiteral("id=\"\"")));
    QDir().mkpath(themes + QStringLiteral("/qnui.qorlan.lt4.empty.1"));

    cThemesCollection c;
    c.setModule(6);
    c.setConfigFile(QStringLiteral("theme.xml"));
    // The path is given with a trailing '/', but Path() returns it without one.
    ASSERT_TRUE(c.LoadThemes(themes + u'/'));
    EXPECT_EQ(c.Path(), themes);
    ASSERT_EQ(c.count(), 2);
    EXPECT_EQ(c.cThemeAt(0)->ID(), QStringLiteral("Blue"));
    EXPECT_EQ(c.cThemeAt(0)->ThemePath, themes + QStringLiteral("/qnui.qorlan.lt4.blue.1/"));
    EXPECT_EQ(c.cThemeAt(1)->ID(), QStringLiteral("Green"));
    // Theme lookup by id ignores case.
    EXPECT_EQ(c.theme(QStringLiteral("GREEN")), c.cThemeAt(1));
    // blnIsModuleTheme is static and judges only the name and the module number.
    EXPECT_TRUE(cThemesCollection::blnIsModuleTheme(QStringLiteral("qnui.qorlan..a.b"), 12));
    EXPECT_FALSE(cThemesCollection::blnIsModuleTheme(QStringLiteral("qnui.qorlan.lt4.a.b"), 12));

    // A folder that does not exist fails and empties the collection, so no earlier theme is kept.
    EXPECT_FALSE(c.LoadThemes(themes + QStringLiteral("/none")));
    EXPECT_EQ(c.count(), 0);
}

// The log-in lists the themes and applies the current one from the same
// reading: its description is read once, and what the theme manager shows
// (the ID, the name) is what is applied, even when the file was rewritten
// meanwhile. Applied again later (the theme manager), it is read anew.
TEST_F(ThemeTest, TheListedThemeAppliesFromTheReadingThatListedIt) {
    // Only the window caption differs between the two versions, so the title shows which reading
    // was applied.
    const auto xml = [this](const char* caption) {
        return themeXml(QStringLiteral("id=\"Blue\""),
                        QStringLiteral("<Form id=\"frmListed\"><FormTheme><ApplyParam><Property><Name>Caption</Name>"
                                       "<Type>String</Type><Value>%1</Value></Property></ApplyParam></FormTheme></Form>")
                            .arg(QString::fromUtf8(caption)));
    };
    const QString file = makeTheme(QStringLiteral("qnui.qorlan.lt4.blue.1"), xml("列出时"));
    cThemesCollection c;
    c.setModule(6);
    c.setConfigFile(QStringLiteral("theme.xml"));
    // Listing reads the description once and keeps that reading in the listed theme.
    ASSERT_TRUE(c.LoadThemes(themes));
    ASSERT_EQ(c.count(), 1);
    // The file is rewritten after listing, so the caption tells the listing's reading from a new
    // one.
    QFile rewritten(file);
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rewritten.write(xml("之后").toUtf8());
    rewritten.close();

    QWidget form;
    form.setObjectName(QStringLiteral("frmListed"));
    shell::subRegisterForm(&form);
    int reads = 0;
    // The hook counts file reads in the text layer and returns 0 each time. The scope guard
    // removes it even when an ASSERT leaves the test early.
    text::faults::setBeforeFileStep([&reads](text::faults::FileStep step) {
        reads += step == text::faults::FileStep::Read;
        return 0;
    });
    const auto unhook = qScopeGuard([] { text::faults::setBeforeFileStep(nullptr); });
    cTheme* theme = c.cThemeAt(0);
    ASSERT_TRUE(theme->LoadListedTheme());
    ASSERT_TRUE(theme->ApplyTheme());
    // No file was read, and the caption read at listing time was applied.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("列出时"));

    ASSERT_TRUE(theme->LoadListedTheme()); // taken once: now as LoadTheme
    ASSERT_TRUE(theme->ApplyTheme());
    // This time the rewritten file was read once.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("之后"));
}

// A theme steers the windows: a description that anyone but this account
// and root could have written is not used, listed or applied (the daily log
// says why).
TEST_F(ThemeTest, ADescriptionAnotherAccountCouldHaveWrittenIsNotUsed) {
    // The same body goes into two themes: one in a folder opened to every account, and one left as
    // created.
    const QString body = QStringLiteral(R"(
  <Form id="frmThemeTrust"><FormTheme><ApplyParam>
    <Property><Name>Caption</Name><Type>String</Type><Value>别人的主题</Value></Property>
  </ApplyParam></FormTheme></Form>)");
    const QString planted = makeTheme(QStringLiteral("qnui.qorlan.lt4.planted.1"),
                                      themeXml(QStringLiteral("id=\"Planted\""), body));
    const QString folder = QFileInfo(planted).path();
    // Mode 0777 on the folder keeps the theme out of the list, and the log names the folder and
    // its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString own = makeTheme(QStringLiteral("qnui.qorlan.lt4.own.1"), themeXml(QStringLiteral("id=\"Own\""), body));

    cThemesCollection c;
    c.setModule(6);
    c.setConfigFile(QStringLiteral("theme.xml"));
    ASSERT_TRUE(c.LoadThemes(themes));
    ASSERT_EQ(c.count(), 1);
    EXPECT_EQ(c.cThemeAt(0)->ID(), QStringLiteral("Own"));
    const QString reason = QStringLiteral("%1 可被本账户以外的账户写入（权限 0777）").arg(folder);
    EXPECT_TRUE(dailyLog().contains(reason)) << dailyLog().toStdString();

    // Listed while it could be trusted, changed hands before it is applied.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0666), 0);
    QWidget form;
    form.setObjectName(QStringLiteral("frmThemeTrust"));
    form.setWindowTitle(QStringLiteral("流通委托"));
    shell::subRegisterForm(&form);
    cTheme* theme = c.cThemeAt(0);
    theme->LoadTheme();
    theme->ApplyTheme();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("流通委托"));
    EXPECT_TRUE(dailyLog().contains(QStringLiteral("%1 可被本账户以外的账户写入（权限 0666）").arg(own)))
        << dailyLog().toStdString();
}

// A theme beyond the bounds of a description (put there by hand, or when
// the bounds were wider) costs nothing at the start: it is not listed,
// loaded or applied, and the daily log says why once.
TEST_F(ThemeTest, ADescriptionBeyondTheBoundsIsNotLoadedAndSaidOnce) {
    const QString many = makeTheme(
        QStringLiteral("qnui.qorlan.lt4.many.1"),
        themeXml(QStringLiteral("id=\"Many\""),
                 QStringLiteral("<Form id=\"frmMain\"><Controls>%1</Controls></Form>")
                     .arg(QStringLiteral("<Control id=\"sbStatusBar\"/>").repeated(extend::kMaxThemeControls + 1))));
    makeTheme(QStringLiteral("qnui.qorlan.lt4.own.1"), themeXml(QStringLiteral("id=\"Own\"")));
    const QString said = QStringLiteral("界面主题 %1 没有使用：第 2 行名为 Control 的元素超过 %2 个")
                             .arg(QFileInfo(many).path() + u'/')
                             .arg(extend::kMaxThemeControls);

    // The stored StyleID names the oversized theme, yet the main window falls back to the only
    // usable one.
    text::saveSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QStringLiteral("StyleID"),
                      QStringLiteral("Many"));
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_strStyleID, QStringLiteral("Own"));
    EXPECT_EQ(g_objThemes->count(), 1);
    closeMain(w);
    // The count is taken after the main window closes, to show the refusal was logged once over
    // the whole start.
    EXPECT_EQ(dailyLog().count(said), 1) << dailyLog().toStdString();
}

// The stored id "blue" matches "Blue" regardless of case, and closing the window writes back the
// theme's own spelling.
TEST_F(ThemeTest, TheMainWindowAppliesTheStoredThemeAndSavesItsId) {
    makeTheme(QStringLiteral("qnui.qorlan.lt4.a.1"), themeXml(QStringLiteral("id=\"First\"")));
    makeTheme(QStringLiteral("qnui.qorlan.lt4.b.1"),
              themeXml(QStringLiteral("id=\"Blue\""), QStringLiteral(R"(
  <Form id="frmMain"><FormTheme><ApplyParam>
    <Property><Name>Caption</Name><Type>String</Type><Value>蓝色主题</Value></Property>
  </ApplyParam></FormTheme></Form>)")));
    const auto styleId = [] {
        return text::getSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"),
                                QStringLiteral("StyleID"));
    };
    text::saveSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QStringLiteral("StyleID"),
                      QStringLiteral("blue"));
    frmMain* w = frmMain::load();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_strStyleID, QStringLiteral("Blue"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("蓝色主题"));
    closeMain(w);
    EXPECT_EQ(styleId(), QStringLiteral("Blue"));

    // A stored ID that names no theme: the first one is applied and saved.
    text::saveSetting(QStringLiteral("流通委托"), QStringLiteral("Settings"), QStringLiteral("StyleID"),
                      QStringLiteral("Gone"));
    // "Gone" names no theme, so the first listed theme, "First", is applied and then saved on
    // close.
    w = frmMain::load();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_strStyleID, QStringLiteral("First"));
    closeMain(w);
    EXPECT_EQ(styleId(), QStringLiteral("First"));
}

} // namespace
