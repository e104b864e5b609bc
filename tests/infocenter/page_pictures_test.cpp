// The pictures of a local page (a news item, a help book) made outside the
// program: bounded by what they really decode to, and decided once a page.
#include "common/basEnv.h"
#include "infocenter/LocalBrowser.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Pictures.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::writeBytes;

namespace {

QByteArray encoded(int size, const char* format) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class PagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        browser.setRoot(dir.path());
        savedLog_ = g_strPath[4];
        g_strPath[4] = dir.filePath("LOG") + "/";
        QDir().mkpath(g_strPath[4]);
    }
    void TearDown() override { g_strPath[4] = savedLog_; }
    // Shows the page: laid out and painted, it asks for its pictures.
    void load(const QString& body) {
        // A page of its own name each time: the browser loads again only another page.
        const QString page = dir.filePath(QStringLiteral("index%1.htm").arg(++pages_));
        writeBytes(page, ("<html><body><p>Page</p>" + body + "</body></html>").toUtf8());
        browser.setSource(QUrl::fromLocalFile(page));
        browser.viewport()->grab();
    }
    // Shows the page once its pictures are decided.
    void show(const QString& body) {
        load(body);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !browser.picturesPending(); }, testsupport::kEventWaitMs));
        browser.viewport()->grab();
    }
    QString dailyLog() const {
        return text::fromGb18030(
            testsupport::readBytes(g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log"));
    }
    // What the page shows for `src` once it is decided.
    bool missing(const char* src) {
        const QUrl url(QString::fromUtf8(src));
        browser.loadResource(QTextDocument::ImageResource, url);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !browser.picturesPending(); }, testsupport::kEventWaitMs));
        const QVariant v = browser.loadResource(QTextDocument::ImageResource, url);
        return qvariant_cast<QPixmap>(v).cacheKey() == LocalBrowser::missingPicture().cacheKey();
    }
    QTemporaryDir dir;
    LocalBrowser browser;

private:
    QString savedLog_;
    int pages_ = 0;
};

TEST_F(PagePictures, AnIconHoldingALargerPictureIsRefusedOnceForThePage) {
    // The icon's directory says 256 x 256; the PNG it holds is 5000 x 5000
    // pixels (100 MB decoded) in 73 KB.
    writeBytes(dir.filePath("big.ico"), testsupport::iconHolding(testsupport::blackPng(5000, 5000)));
    writeBytes(dir.filePath("small.ico"), encoded(16, "ico"));
    QString body = "<img src=\"small.ico\">";
    for (int i = 0; i < 40; ++i)
        body += "<img src=\"big.ico\"><img src=\"./big.ico\">";
    show(body);
    ASSERT_TRUE(browser.toPlainText().contains("Page"));
    EXPECT_TRUE(missing("big.ico"));
    EXPECT_FALSE(missing("small.ico"));
    EXPECT_EQ(browser.pagePictureBytes(), 16 * 16 * 4);

    // The refusal holds for the rest of the page, under any name: the file
    // is not read again, even when it has become a small picture meanwhile.
    writeBytes(dir.filePath("big.ico"), encoded(16, "ico"));
    EXPECT_TRUE(missing("./big.ico"));
    EXPECT_EQ(browser.pagePictureBytes(), 16 * 16 * 4);
    // The next showing decides afresh.
    show("<img src=\"big.ico\">");
    EXPECT_FALSE(missing("big.ico"));
}

// Pictures whose decoding would cost far more work than their pixels: each
// is refused from its bytes, before the image library is given them. At the
// sizes here each of them decodes in moments; the bounds do not depend on
// the size.
TEST_F(PagePictures, APictureThatWouldCostMoreWorkThanItsPixelsShowsAsMissing) {
    using namespace testsupport;
    const QByteArray heavyText = pngWithText(blackPng(4, 4), ui::PictureDecoder::kMaxPngTextBytes + 1);
    const struct {
        const char* file;
        QByteArray bytes;
        const char* why; // "" shown
    } cases[] = {
        {"plain.jpg", progressiveJpeg(16, 10), ""},
        {"scans.jpg", progressiveJpeg(16, 300), ""}, // many scans of a small picture cost little
        // 300 passes over 1024 x 1024: more than 16 over 4096 x 4096.
        {"passes.jpg", progressiveJpeg(1024, 300), "JPEG 的 300 次扫描共要处理"},
        // Each scan counts at least 64 x 64 pixels.
        {"empty.jpg", progressiveJpeg(16, 70000), "JPEG 的 70000 次扫描共要处理"},
        {"text.png", pngWithText(blackPng(4, 4), 1000), ""},
        {"heavy.png", heavyText, "PNG 中压缩的文字和颜色配置展开后超过 4194304 字节"},
        {"heavy.ico", iconHolding(heavyText), "PNG 中压缩的文字和颜色配置展开后超过 4194304 字节"},
        {"one.gif", gifOutgrowingItsFrame(1), ""},
        {"grown.gif", gifOutgrowingItsFrame(5000), "GIF 的图像数据展开后比它的画面大"},
    };
    QString body;
    for (const auto& c : cases) {
        writeBytes(dir.filePath(c.file), c.bytes);
        body += QStringLiteral("<img src=\"%1\">").arg(QString::fromUtf8(c.file));
    }
    // The page shows at once; its pictures are decided off the window's thread.
    load(body);
    EXPECT_TRUE(browser.toPlainText().contains("Page"));
    EXPECT_TRUE(browser.picturesPending());
    EXPECT_EQ(qvariant_cast<QPixmap>(browser.loadResource(QTextDocument::ImageResource, QUrl("plain.jpg"))).cacheKey(),
              LocalBrowser::missingPicture().cacheKey());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !browser.picturesPending(); }, testsupport::kEventWaitMs));
    for (const auto& c : cases)
        EXPECT_EQ(missing(c.file), *c.why != 0) << c.file;
    // The daily log says why, once for each picture, also when the page is
    // shown again.
    show(body);
    const QString log = dailyLog();
    for (const auto& c : cases) {
        if (*c.why == 0) continue;
        const QString line = QStringLiteral("的图片 %1 不能显示：%2")
                                 .arg(QFileInfo(dir.filePath(c.file)).canonicalFilePath(), QString::fromUtf8(c.why));
        EXPECT_EQ(log.count(line), 1) << line.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains("plain.jpg"));
}

// A page's parser costs more than the square of its nesting (20,000 nested
// blocks took 20 s): a page nested deeper than the bound is not given to it,
// and says why. Elements that hold no others, or that the next of their
// kind closes, add no level.
TEST_F(PagePictures, APageNestedBeyondTheBoundIsNotShownAndSaysWhy) {
    const QString refused = QStringLiteral("此页面没有显示：第 1 行元素嵌套超过 256 层");
    const struct {
        QString body;
        bool shown;
    } cases[] = {
        {QStringLiteral("<div>").repeated(256 - 2) + "x", true}, // html and body are two levels
        {QStringLiteral("<div>").repeated(256 - 1) + "x", false},
        {QStringLiteral("<p>a<br><img src=\"none.png\"><li>b").repeated(1000) + "<table><tr><td>x", true},
        {QStringLiteral("a < b <<< c ").repeated(1000), true},
    };
    for (const auto& c : cases) {
        show(c.body);
        EXPECT_EQ(browser.toPlainText().startsWith("Page"), c.shown) << c.body.left(80).toStdString();
        EXPECT_EQ(browser.toPlainText() == refused, !c.shown) << browser.toPlainText().left(80).toStdString();
    }
    EXPECT_EQ(dailyLog().count(QStringLiteral("没有显示：第 1 行元素嵌套超过 256 层")), 1);

    // The page's parser passes over an end tag of no open element: it hides
    // no level from the bound. One of an element further up closes all the
    // elements above it.
    const struct {
        QString body;
        bool shown;
    } ends[] = {
        {QStringLiteral("<div></nothing></ b>").repeated(300) + "x", false},
        {QStringLiteral("<DIV><span><font></div>").repeated(1000) + "x", true},
    };
    for (const auto& c : ends) {
        show(c.body);
        EXPECT_EQ(browser.toPlainText().startsWith("Page"), c.shown) << c.body.left(80).toStdString();
        EXPECT_EQ(browser.toPlainText() == refused, !c.shown) << browser.toPlainText().left(80).toStdString();
    }
}

// The parser's work grows faster than the square of a page's tags in ways
// the nesting does not show, and laying out a table costs twice as much for
// each table it is nested in: a page of more start tags (whatever the
// parser takes for one) or of tables nested deeper than the bounds is not
// shown, and says why.
TEST_F(PagePictures, APageOfTooManyTagsOrNestedTablesIsNotShownAndSaysWhy) {
    const QString tags = QStringLiteral("此页面没有显示：第 1 行标签超过 5000 个");
    const QString tables = QStringLiteral("此页面没有显示：第 1 行表格嵌套超过 4 层");
    const QString rules = QStringLiteral("此页面没有显示：第 1 行样式规则超过 500 条");
    const struct {
        QString body;
        QString said; // "" shown
    } cases[] = {
        // The page around the body holds three start tags.
        {QStringLiteral("<b>x</b>").repeated(4997), ""},
        {QStringLiteral("<b>x</b>").repeated(4998), tags},
        {QStringLiteral("<p><li>").repeated(2500), tags},
        {QStringLiteral("a</b>").repeated(6000), ""},
        {QStringLiteral("<option>").repeated(5000), tags},
        {QStringLiteral("< div>").repeated(5000), tags},
        {QStringLiteral("<_a>").repeated(5000), tags},
        {QStringLiteral("<1>").repeated(5000), tags},
        {QStringLiteral("<?x >").repeated(5000), tags},
        {"<!-- " + QStringLiteral("<b>").repeated(5000) + "-->", tags},
        {"<![CDATA[ > " + QStringLiteral("<div>").repeated(5000) + "]]>", tags},
        {QStringLiteral("<table><tr><td>").repeated(4) + "x", ""},
        {QStringLiteral("<table><tbody><tr><td>").repeated(4) + "x", ""},
        {QStringLiteral("<table><tr><td>x</td></tr></table>").repeated(300), ""},
        {QStringLiteral("<table><tr><td>").repeated(5) + "x", tables},
        {QStringLiteral("<tfoot><td>").repeated(5) + "x", tables},
        {QStringLiteral("<THEAD><td>").repeated(5) + "x", tables},
        {"<style>" + QStringLiteral("p{color:red}").repeated(498) + "</style>", ""},
        {"<style>" + QStringLiteral("p{color:red}").repeated(501) + "</style>", rules},
        {"<p style=\"color:red\">" + QStringLiteral("{").repeated(501), rules},
    };
    for (const auto& c : cases) {
        show(c.body);
        const QString text = browser.toPlainText();
        EXPECT_EQ(text.startsWith("Page"), c.said.isEmpty()) << c.body.left(80).toStdString();
        if (!c.said.isEmpty()) {
            EXPECT_EQ(text, c.said) << c.body.left(80).toStdString();
        }
    }
    const QString log = dailyLog();
    EXPECT_EQ(log.count(QStringLiteral("没有显示：第 1 行标签超过 5000 个")), 9);
    EXPECT_EQ(log.count(QStringLiteral("没有显示：第 1 行表格嵌套超过 4 层")), 3);
    EXPECT_EQ(log.count(QStringLiteral("没有显示：第 1 行样式规则超过 500 条")), 2);

    // A style sheet counts with its page: one that brings the rules beyond
    // the bound is not used, and the log names it; the page shows.
    writeBytes(dir.filePath("a.css"), QStringLiteral("p{color:red}").repeated(300).toUtf8());
    const QString sheet = QFileInfo(dir.filePath("a.css")).canonicalFilePath();
    show("<link rel=\"stylesheet\" type=\"text/css\" href=\"a.css\"><style>" +
         QStringLiteral("p{color:red}").repeated(150) + "</style>");
    EXPECT_TRUE(browser.toPlainText().startsWith("Page"));
    EXPECT_FALSE(dailyLog().contains(sheet));
    show("<link rel=\"stylesheet\" type=\"text/css\" href=\"a.css\"><style>" +
         QStringLiteral("p{color:red}").repeated(250) + "</style>");
    EXPECT_TRUE(browser.toPlainText().startsWith("Page"));
    EXPECT_EQ(dailyLog().count(
                  QStringLiteral("样式表 %1 没有使用：页面和它的样式表中样式规则超过 500 条").arg(sheet)),
              1);
}
} // namespace
