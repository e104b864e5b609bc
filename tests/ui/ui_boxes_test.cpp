// Number box, date boxes, code boxes, units and fonts.
#include "platform/ui/CodeBox.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/NumberBox.h"
#include "platform/ui/Units.h"
#include "tests/support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QFontInfo>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace ui;

// Each case pairs a text with whether parseCents accepts it and the cents it should yield. Padding
// spaces are trimmed, and zero decimals past the second are accepted ("1.500" gives 150), while
// "1.005" is refused rather than rounded. Full-width digits, exponent form and a second point are
// refused. Sixteen integer digits plus two decimals still fit in qint64 as 999999999999999999,
// while a seventeenth integer digit is refused.
TEST(NumberBox, MoneyTextsConvertExactlyToCents) {
    struct Case {
        const char* text;
        bool ok;
        qint64 cents;
    } cases[] = {
        {"12.5", true, 1250},   {"0.05", true, 5},      {"3", true, 300},
        {"-12.34", true, -1234}, {" 7.10 ", true, 710},  {"1.500", true, 150},
        {".5", true, 50},       {"0.1", true, 10},      {"1.005", false, 0},
        {"", false, 0},         {"-", false, 0},        {"1.2.3", false, 0},
        {"1e3", false, 0},      {"１２", false, 0},     {"9999999999999999.99", true, 999999999999999999LL},
        {"99999999999999999.99", false, 0},
    };
    for (const Case& c : cases) {
        // v starts at -1, a value no accepted case expects, so a parse that reports success
        // without writing the value fails the comparison.
        qint64 v = -1;
        EXPECT_EQ(NumberBox::parseCents(QString::fromUtf8(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            // Only accepted texts check the value; for refused ones the test makes no claim about
            // what v holds.
            EXPECT_EQ(v, c.cents) << c.text;
        }
    }
    // formatCents always writes two decimals and puts the sign before a leading zero, as -5 gives
    // "-0.05".
    EXPECT_EQ(NumberBox::formatCents(1250), "12.50");
    EXPECT_EQ(NumberBox::formatCents(-5), "-0.05");
    EXPECT_EQ(NumberBox::formatCents(0), "0.00");
    // 0.1 + 0.2 summed as cents is exact.
    qint64 a = 0, b = 0;
    // The results are not checked here; the table above already expects both parses to succeed,
    // giving 10 and 20.
    NumberBox::parseCents("0.1", &a);
    NumberBox::parseCents("0.2", &b);
    EXPECT_EQ(NumberBox::formatCents(a + b), "0.30");
}

// keyClicks sends one key at a time, so each character is judged against the mask as it is typed;
// six '#' places take only digits and cap the length at six.
TEST(NumberBox, DigitMaskAndRangeRefuseTypedInput) {
    NumberBox box("txtNewKeepDay");
    box.setMask("######");
    box.show();
    box.setFocus();
    QTest::keyClicks(&box, "12a-3.4567890");
    EXPECT_EQ(box.text(), "123456");   // letters, sign, point and a 7th digit refused
    qint64 v = 0;
    // intValue returns false on an empty box, as checked after clear(), so its flag must be tested
    // before v is trusted.
    ASSERT_TRUE(box.intValue(&v));
    EXPECT_EQ(v, 123456);
    box.clear();
    EXPECT_FALSE(box.intValue(&v));

    // Typing resumes on the empty box left by clear(); "4" and "40" stay within 1..365 and are
    // kept.
    box.setRange(1, 365);
    QTest::keyClicks(&box, "400");
    EXPECT_EQ(box.text(), "40");       // 400 would pass the maximum
    box.setText("0");                  // set by the program: reported, not refused
    EXPECT_FALSE(box.inRange());
    // 365 is the maximum itself, so the bound counts as in range.
    box.setIntValue(365);
    EXPECT_TRUE(box.inRange());

    NumberBox money;
    money.setKind(NumberBox::Kind::Decimal);
    money.setDecimals(2);
    money.setRange(0, 50000);          // 0.00 .. 500.00
    money.show();
    money.setFocus();
    // Traced: '-' is dropped, "6" and "60" are kept, the next '0' is dropped, then ".", "1" and
    // "2" are kept, and '9' would be a third decimal, giving "60.12".
    QTest::keyClicks(&money, "-600.129");
    EXPECT_EQ(money.text(), "60.12");  // no sign, at most two decimals; 600 would pass 500
    // cents reads the decimal text as whole cents, so 60.12 gives 6012, the same integer form
    // parseCents produces.
    ASSERT_TRUE(money.cents(&v));
    EXPECT_EQ(v, 6012);
    // 50000 cents is exactly the maximum set above, which is still in range.
    money.setCents(50000);
    EXPECT_TRUE(money.inRange());
}

// The sibling line edit holds the focus first, so the click moves focus into the box, which must
// select its whole text so the next key replaces it.
TEST(NumberBox, SelectsItsWholeTextOnFocusAndReportsChanges) {
    QWidget w;
    auto* other = new QLineEdit(&w);
    auto* box = new NumberBox("txtNum", &w);
    QSignalSpy changed(box, &NumberBox::changed);
    // A value set by the program emits changed once; the spy is not read again after typing.
    box->setText("365");
    EXPECT_EQ(changed.count(), 1);
    w.show();
    w.activateWindow();
    // Focus changes and clicks need an active window; the wait bounds how long the test blocks if
    // activation never comes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testsupport::kEventWaitMs));
    other->setFocus();
    // The click lands near the left edge at mid height, where a plain QLineEdit would only place
    // the cursor; here the whole "365" must end up selected.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, box->height() / 2));
    EXPECT_EQ(box->selectedText(), "365");
    QTest::keyClicks(box, "7");
    EXPECT_EQ(box->text(), "7");       // typing replaced the selection
}

// A mask mixing '#' with literal dashes acts as an input mask, so eight digits set by setText flow
// around the literals.
TEST(NumberBox, MixedMaskIsAnInputMask) {
    NumberBox box;
    box.setMask("####-##-##");
    box.setText("20261210");
    EXPECT_EQ(box.text(), "2026-12-10");
}

// value() gives the date text or an empty string; an impossible date such as February 30 leaves
// isValidDate false.
TEST(DateBox, ValueIsTheDateTextOrEmpty) {
    DateBox box("txtBgnDay");
    EXPECT_EQ(box.value(), "");
    EXPECT_FALSE(box.isValidDate());
    box.setValue("2026-12-10");
    EXPECT_EQ(box.value(), "2026-12-10");
    EXPECT_EQ(box.date(), QDate(2026, 12, 10));
    box.setValue("2026-02-30");
    EXPECT_FALSE(box.isValidDate());
    box.setDate(QDate(2025, 1, 5));
    EXPECT_EQ(box.value(), "2025-01-05");
    // An empty QString clears the box, and value() returns "" again.
    box.setValue({});
    EXPECT_EQ(box.value(), "");

    // colorFromNumber and colorToNumber round-trip the number; its three equal bytes make byte
    // order irrelevant here.
    box.setBackColor(units::colorFromNumber(0xD4D4D4));
    EXPECT_EQ(units::colorToNumber(box.backColor()), 0xD4D4D4);
    // A single click on the box emits activated once.
    QSignalSpy activated(&box, &DateBox::activated);
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(activated.count(), 1);

    // dateText maps an invalid QDate to "", and dateFromText wants two-digit month and day, so
    // "2026-1-5" is invalid.
    EXPECT_EQ(dateText(QDate()), "");
    EXPECT_FALSE(dateFromText("2026-1-5").isValid());

    // A new picker starts at today's date; setValue returns false for 2023-02-29, which does not
    // exist, and keeps 2024-02-29.
    DatePicker picker("dtpApplyBegin");
    EXPECT_EQ(picker.value(), dateText(QDate::currentDate()));
    EXPECT_TRUE(picker.setValue("2024-02-29"));
    EXPECT_FALSE(picker.setValue("2023-02-29"));
    EXPECT_EQ(picker.value(), "2024-02-29");
    // The drop-down calendar speaks Chinese; the box keeps its digits.
    picker.setValue("2024-12-01");
    EXPECT_EQ(picker.calendarWidget()->locale().monthName(12), "十二月");
    EXPECT_EQ(picker.text(), "2024-12-01");
}

TEST(CodeBox, InputMethodsStayOff) {
    // With a nullptr parent the box is a top-level widget owned by this stack variable.
    CodeBox box("txtReader", nullptr);
    EXPECT_FALSE(box.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(box.inputMethodHints() & Qt::ImhLatinOnly);
    box.setReadOnly(true);
    box.setReadOnly(false);   // a plain line edit turns input methods back on here
    EXPECT_FALSE(box.testAttribute(Qt::WA_InputMethodEnabled));

    // disableInputMethod applies the same switch to any QLineEdit, not only a CodeBox.
    QLineEdit plain;
    disableInputMethod(&plain);
    EXPECT_FALSE(plain.testAttribute(Qt::WA_InputMethodEnabled));
}

// 1440 twips map to 96 pixels, 15 twips per pixel, rounded to the nearest pixel symmetrically
// about zero: 7/15 gives 0, 8/15 gives 1 and -8/15 gives -1.
TEST(Units, TwipsPixelsPointsAndColourNumbers) {
    struct Case {
        int twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {270, 18}, {7, 0}, {8, 1}, {-8, -1}, {1440, 96}};
    for (const Case& c : cases) EXPECT_EQ(units::twipsToPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(units::pixelsToTwips(18), 270);
    // Points are 20 twips each: 180 gives 9.0 and 10.5 gives 210; 25.4 mm is one inch, 1440 twips.
    EXPECT_DOUBLE_EQ(units::twipsToPoints(180), 9.0);
    EXPECT_EQ(units::pointsToTwips(10.5), 210);
    EXPECT_EQ(units::millimetresToTwips(25.4), 1440);
    // Colour numbers hold red in the low byte and blue in the third: 8388608 is 0x800000, blue
    // 128, and (192,255,255) packs as 192 + 255*256 + 255*65536 = 16777152.
    EXPECT_EQ(units::colorFromNumber(255), QColor(255, 0, 0));
    EXPECT_EQ(units::colorFromNumber(8388608), QColor(0, 0, 128));
    EXPECT_EQ(units::colorToNumber(QColor(192, 255, 255)), 16777152);
}

// Padding spaces and letter case are ignored when a listed name is mapped to cjkFamily; other
// names pass through unchanged.
TEST(Fonts, ChineseNamesMapToTheInstalledCjkFont) {
    for (const char* name : {"宋体", "黑体", "SimSun", "simhei", " 新宋体 "})
        EXPECT_EQ(mapFontFamily(QString::fromUtf8(name)), cjkFamily()) << name;
    EXPECT_EQ(mapFontFamily("DejaVu Sans"), "DejaVu Sans");
    // makeFont maps its family the same way and keeps the size in points and the bold flag.
    const QFont f = makeFont("宋体", 9, true);
    EXPECT_EQ(f.family(), cjkFamily());
    EXPECT_EQ(f.pointSizeF(), 9.0);
    EXPECT_TRUE(f.bold());
    // The second call must not add a duplicate: the substitutes list still holds one entry.
    installFontSubstitutions();
    installFontSubstitutions();
    const QStringList subs = QFont::substitutes("宋体");
    EXPECT_EQ(subs.size(), 1);
    EXPECT_TRUE(subs.contains(cjkFamily(), Qt::CaseInsensitive));
}

// Each case gives the buttons asked for, the default answer, the standard buttons expected, their
// captions in the same order, and the button that must be the default.
TEST(MessageBox, ButtonsCarryChineseCaptionsAndTheDefault) {
    struct Case { BoxButtons buttons; BoxAnswer def; QList<QMessageBox::StandardButton> shown;
                  QStringList captions; QMessageBox::StandardButton defaultButton; };
    const Case cases[] = {
        {BoxButtons::Ok, BoxAnswer::Ok, {QMessageBox::Ok}, {"确定"}, QMessageBox::Ok},
        {BoxButtons::OkCancel, BoxAnswer::Cancel, {QMessageBox::Ok, QMessageBox::Cancel}, {"确定", "取消"},
         QMessageBox::Cancel},
        {BoxButtons::YesNoCancel, BoxAnswer::No, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
         {"是(&Y)", "否(&N)", "取消"}, QMessageBox::No},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        BoxRequest r;
        r.icon = BoxIcon::Question;
        r.buttons = c.buttons;
        r.defaultAnswer = c.def;
        r.title = "示范图书馆";
        r.text = "确定要退出系统吗？";
        // The box is never shown or run here; only what subPrepareBox set on it is read.
        subPrepareBox(box, r);
        EXPECT_EQ(box.windowTitle(), r.title);
        EXPECT_EQ(box.text(), r.text);
        // Comparing counts rules out any extra button beyond the listed ones.
        EXPECT_EQ(box.buttons().size(), c.shown.size());
        for (int i = 0; i < c.shown.size(); ++i) {
            ASSERT_NE(box.button(c.shown[i]), nullptr);
            EXPECT_EQ(box.button(c.shown[i])->text(), c.captions[i]);
        }
        // defaultButton returns a QPushButton*, cast so it compares with the QAbstractButton* that
        // button() returns.
        EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(c.defaultButton));
        // The frame offers the close button only: the window system adds
        // minimise and maximise unless the hints are set one by one.
        const Qt::WindowFlags frame = box.windowFlags();
        EXPECT_TRUE(frame.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(frame.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(frame & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    }
}

// A box with a short text is wide enough for its title beside the frame's
// icon and buttons: the window system does not cut the title ("示范…馆").
TEST(MessageBox, AShortBoxIsAsWideAsItsTitle) {
    BoxRequest r;
    r.icon = BoxIcon::Information;
    r.buttons = BoxButtons::Ok;
    r.title = QStringLiteral("示范图书馆流通委托管理系统");
    r.text = QStringLiteral("已保存。");
    QMessageBox box;
    subPrepareBox(box, r);
    box.show();
    // processEvents lets the show and its layout settle so width() reflects the final geometry.
    QCoreApplication::processEvents();
    // The width for the title must exceed the title's bare text advance, leaving room for the
    // frame's icon and buttons.
    EXPECT_GT(intBoxWidthForTitle(box, r.title), box.fontMetrics().horizontalAdvance(r.title));
    EXPECT_GE(box.width(), intBoxWidthForTitle(box, r.title));
}

// A long list goes into the folded details: the box stays as high as its
// short text, its OK button on the screen; the details button unfolds the
// whole list in a scrolling part.
TEST(MessageBox, ALongListFoldedInTheDetailsLeavesTheBoxOnTheScreen) {
    // 20000 tab-separated lines make the details far taller than any screen, so a box sized to
    // them would push OK off the screen.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("GP%1\tGR%2").arg(600000 + i).arg(120000 + i);
    BoxRequest r;
    r.title = QStringLiteral("流通委托");
    r.text = QStringLiteral("批次交接正常结束。\n本批交接0册。\n20000册已不是待交接的划到书刊。");
    r.details = lines.join('\n');
    QMessageBox box;
    subPrepareBox(box, r);
    box.show();
    QCoreApplication::processEvents();
    // availableGeometry leaves out areas reserved by the desktop, so the OK button is checked
    // against space the user can reach.
    const QRect screen = box.screen()->availableGeometry();
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    // The details toggle is found by its ActionRole; the loop keeps the last such button.
    QAbstractButton* toggle = nullptr;
    for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::ActionRole) toggle = b;
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "显示详细信息(&D)");
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box, testsupport::kEventWaitMs));
    // The details text edit exists before it is unfolded and is only hidden until the toggle is
    // pressed.
    auto* part = box.findChild<QTextEdit*>();
    ASSERT_NE(part, nullptr);
    // The access key presses the toggle as a click does, a moment later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    // The toggle reacts a moment after the key; the extra processEvents lets the resize that
    // follows land before geometry is checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return part->isVisible(); }, testsupport::kEventWaitMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(part->isVisible());
    EXPECT_EQ(toggle->text(), "隐藏详细信息(&D)");
    EXPECT_EQ(part->toPlainText(), r.details);
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    // frameGeometry includes the title bar, so the whole unfolded window stays shorter than the
    // screen.
    EXPECT_LT(box.frameGeometry().height(), screen.height());
}
