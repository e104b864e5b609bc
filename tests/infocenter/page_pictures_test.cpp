// The pictures of a local page (a news item, a help book) made outside the
// program: bounded by what they really decode to, and decided once a page.
#include "infocenter/LocalBrowser.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Pictures.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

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
    }
    void show(const QString& body) {
        writeBytes(dir.filePath("index.htm"), ("<html><body><p>Page</p>" + body + "</body></html>").toUtf8());
        browser.setSource(QUrl::fromLocalFile(dir.filePath("index.htm")));
        browser.viewport()->grab(); // laid out and painted: the page asks for its pictures
    }
    bool missing(const char* src) {
        const QVariant v = browser.loadResource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(src)));
        return qvariant_cast<QPixmap>(v).cacheKey() == LocalBrowser::missingPicture().cacheKey();
    }
    QTemporaryDir dir;
    LocalBrowser browser;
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

} // namespace
