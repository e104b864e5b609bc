// Reader portraits from the database, and the bill-number count.

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "platform/text/CodePage.h"
#include "tests/support/Pictures.h"
#include "tests/support/RoundTrips.h"
#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

QByteArray imageBytes(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// The smallest GIF: one transparent pixel.
const QByteArray kGif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

class Portrait : public testsupport::DatabaseTest {
protected:
    void TearDown() override {
        db().exec("DELETE FROM reader_portrait WHERE p_cert_id LIKE 'PT-%'");
        testsupport::DatabaseTest::TearDown();
    }
    void store(const QString& cert, const QByteArray& bytes) {
        db().exec(QString("INSERT INTO reader_portrait (p_cert_id, rearder_portrait) VALUES ('%1', %2)")
                      .arg(cert, bytes.isNull() ? QString("NULL")
                                                : QString("decode('%1', 'hex')").arg(QString(bytes.toHex()))));
    }
    // What the label shows, and what `bytes` decode to, in one format.
    QImage shown() const {
        return label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    static QImage decoded(const QByteArray& bytes) {
        return QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QString doc() { return db().programFolder() + "DOC/"; }
    QStringList portraitFiles() { return QDir(doc()).entryList({"portrait.*"}, QDir::Files); }
    static QString dailyLog() {
        QFile f(g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log");
        return f.open(QIODevice::ReadOnly) ? text::fromGb18030(f.readAll()) : QString();
    }
    QLabel label;
    QPixmap defaultPicture{QSize(7, 9)};
};

TEST_F(Portrait, TypeByTheFirstTwoBytes) {
    const QByteArray bmp = imageBytes(80, 80, "BMP"); // several chunks
    ASSERT_GT(bmp.size(), 10240);
    store("PT-BMP", bmp);
    store("PT-GIF", kGif);
    const QByteArray png = imageBytes(5, 4, "PNG");
    store("PT-PNG", png);

    EXPECT_EQ(intShowPortrait("PT-BMP", &label, defaultPicture), 1);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(bmp));
    EXPECT_EQ(label.pixmap().size(), QSize(80, 80));

    EXPECT_EQ(intShowPortrait("PT-GIF", &label, defaultPicture), 2);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(kGif));
    EXPECT_EQ(label.pixmap().size(), QSize(1, 1));

    EXPECT_EQ(intShowPortrait("PT-PNG", &label, defaultPicture), 0);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(png));
    EXPECT_EQ(label.pixmap().size(), QSize(5, 4));
}

TEST_F(Portrait, ExactlyTwoChunksAndAShorterRewrite) {
    QByteArray bmp = imageBytes(40, 40, "BMP");
    ASSERT_LT(bmp.size(), 20480);
    bmp.append(QByteArray(20480 - bmp.size(), '\0'));
    store("PT-TWO", bmp);
    EXPECT_EQ(intShowPortrait("PT-TWO", &label, defaultPicture), 1);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(bmp));

    // A later, shorter picture of the same type leaves no tail of the older one.
    const QByteArray small = imageBytes(3, 3, "BMP");
    store("PT-SMALL", small);
    EXPECT_EQ(intShowPortrait("PT-SMALL", &label, defaultPicture), 1);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(small));
}

// Another program on the same program folder shows another reader's photo
// meanwhile: each program shows its own reader, whole.
TEST_F(Portrait, APhotoIsReadAtOnceAndNeverPassesThroughTheSharedFolder) {
    const QByteArray mine = imageBytes(80, 80, "BMP"); // several chunks of the old reading
    const QByteArray theirs = imageBytes(30, 20, "BMP");
    store("PT-MINE", mine);
    store("PT-THEIRS", theirs);

    const long trips = testsupport::roundTripsOf([&] { intShowPortrait("PT-MINE", &label, defaultPicture); });
    EXPECT_EQ(trips, 1);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(mine));
    EXPECT_EQ(portraitFiles(), QStringList());

    // The other program writes its reader's photo where the program folder's
    // picture files were, over and over.
    QDir().mkpath(doc());
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop) {
            for (const char* name : {"portrait.bmp", "portrait.gif", "portrait.jpg"}) {
                QFile f(doc() + name);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(theirs);
            }
        }
    });
    int wrong = 0;
    for (int i = 0; i < 40; ++i) {
        label.clear();
        if (intShowPortrait("PT-MINE", &label, defaultPicture) != 1 || !testsupport::picturesDecoded() ||
            shown() != decoded(mine))
            ++wrong;
    }
    stop = true;
    other.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Portrait, APhotoBeyondTheBoundsIsNotShown) {
    // A few kilobytes that decode to 100 MB; a JPEG of 70,000 scans (each a
    // pass over the picture); and a stored value over 16 MB, made on the
    // server.
    store("PT-HUGE", testsupport::blackPng(5000, 5000));
    store("PT-SLOW", testsupport::progressiveJpeg(16, 70000));
    db().exec("INSERT INTO reader_portrait (p_cert_id, rearder_portrait) "
              "VALUES ('PT-LONG', '\\x424d'::bytea || decode(repeat('00', 16 * 1024 * 1024), 'hex'))");
    const QPixmap before(QSize(2, 3));
    for (const char* cert : {"PT-HUGE", "PT-SLOW", "PT-LONG"}) {
        label.setPixmap(before);
        EXPECT_EQ(intShowPortrait(cert, &label, defaultPicture), 0) << cert;
        ASSERT_TRUE(testsupport::picturesDecoded());
        EXPECT_EQ(label.pixmap().size(), QSize(2, 3)) << cert;
    }
    EXPECT_TRUE(dailyLog().contains("PT-HUGE")) << dailyLog().toStdString();
    EXPECT_EQ(dailyLog().count(QStringLiteral("读者 PT-SLOW 的照片没有显示：JPEG 的 70000 次扫描共要处理")), 1)
        << dailyLog().toStdString();
    EXPECT_TRUE(dailyLog().contains("16777218")) << dailyLog().toStdString();
    EXPECT_EQ(g_intErrKind, 0);
}

TEST_F(Portrait, NoPictureShowsTheDefault) {
    store("PT-NULL", QByteArray());
    store("PT-EMPTY", QByteArray(""));
    for (const char* cert : {"PT-NULL", "PT-EMPTY", "PT-NONE"}) {
        label.clear();
        EXPECT_EQ(intShowPortrait(cert, &label, defaultPicture), -1) << cert;
        EXPECT_EQ(label.pixmap().size(), QSize(7, 9)) << cert;
    }
    EXPECT_EQ(g_intErrKind, 0);
}

TEST_F(Portrait, BytesThatAreNoPictureLeaveTheControlAlone) {
    store("PT-JUNK", QByteArray("not a picture at all"));
    const QPixmap before(QSize(2, 3));
    label.setPixmap(before);
    EXPECT_EQ(intShowPortrait("PT-JUNK", &label, defaultPicture), 0);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(label.pixmap().size(), QSize(2, 3));
}

// A photo is decoded off the window's thread: the call returns before it is
// shown, and only the photo asked for last shows, never one the window has
// cleared the control of meanwhile.
TEST_F(Portrait, OnlyThePhotoAskedForLastIsShown) {
    const QByteArray first = imageBytes(30, 30, "BMP"), second = imageBytes(20, 10, "BMP");
    store("PT-FIRST", first);
    store("PT-SECOND", second);
    label.setPixmap(defaultPicture);
    EXPECT_EQ(intShowPortrait("PT-FIRST", &label, defaultPicture), 1);
    EXPECT_EQ(label.pixmap().size(), QSize(7, 9)); // not yet
    EXPECT_EQ(intShowPortrait("PT-SECOND", &label, defaultPicture), 1);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(shown(), decoded(second));

    // The window clears the control while the photo is decoded.
    EXPECT_EQ(intShowPortrait("PT-FIRST", &label, defaultPicture), 1);
    subForgetPortrait(&label);
    label.setPixmap(defaultPicture);
    ASSERT_TRUE(testsupport::picturesDecoded());
    EXPECT_EQ(label.pixmap().size(), QSize(7, 9));
}

class BillNo : public testsupport::DatabaseTest {
protected:
    void TearDown() override {
        db().exec("DELETE FROM deposit_account_lst WHERE cert_id = 'BILL-R'");
        db().exec("DELETE FROM reader WHERE cert_id = 'BILL-R'");
        testsupport::DatabaseTest::TearDown();
    }
};

TEST_F(BillNo, CountsReceiptsAndReportsFailures) {
    db().exec("INSERT INTO reader (cert_id, name) VALUES ('BILL-R', '测试')");
    for (const char* bill : {"'B-0001'", "'B-0002'", "NULL", "NULL"})
        db().exec(QString("INSERT INTO deposit_account_lst (cert_id, rec_type, oper_date, bill_no, amount) "
                          "VALUES ('BILL-R', '1', '2026-01-05 10:00:00', %1, 1.00)")
                      .arg(bill));
    EXPECT_EQ(intBillNoCount("B-0001"), 1);
    EXPECT_EQ(intBillNoCount("B-0002"), 1);
    EXPECT_EQ(intBillNoCount("B-9999"), 0);
    EXPECT_EQ(intBillNoCount(""), 0); // receipts without a number are not counted
    EXPECT_EQ(intBillNoCount("O'Neil"), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A failing count is reported and is never "unused".
    db().exec("ALTER TABLE deposit_account_lst RENAME TO deposit_account_gone");
    const int count = intBillNoCount("B-0001");
    db().exec("ALTER TABLE deposit_account_gone RENAME TO deposit_account_lst");
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(dialogs.shown.isEmpty());
}

} // namespace
