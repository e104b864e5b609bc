// The rule editor window offscreen: its three modes, Enter in the tab order,
// the key filters of the number boxes, leaving a box, help, OK and Cancel.

#include "common/LoginState.h"
#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/frmRuleEditNew.h"
#include "platform/text/AnsiFile.h"
#include "tests/support/BadInput.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Each test runs on the test database with worker 0001 set. The environment is loaded before any
// window is built, and TearDown clears the worker before the database goes.
class RuleEditWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        g_strWkrNo = QStringLiteral("0001");
        ASSERT_EQ(intInitEnvironment(), 0);
    }
    void TearDown() override
    {
        g_strWkrNo.clear();
        DatabaseTest::TearDown();
    }
    static void activate(QWidget* w)
    {
        // Key clicks and focus changes reach an offscreen window only once it is active. The wait
        // asserts that activation comes within the event bound.
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::kEventWaitMs));
    }
    // Types keys into a box as a worker would, the caret where it is.
    static void type(QLineEdit* box, const QString& keys)
    {
        // toLatin1 maps each character to a key code, so only ASCII keys are meant. Each press
        // passes through the box's key filter, as typing would.
        for (QChar c : keys)
            QTest::keyClick(box, c.toLatin1());
    }
    // The window's own text for a message code, so expected dialogs need not repeat the wording.
    static QString msg(const char* code) { return strGetMsg(QString::fromLatin1(code)); }
};

TEST_F(RuleEditWindowTest, ThreeModes)
{
    // Mode 0, add: the code box is open and empty, and OK starts disabled until the focus moves
    // through the form.
    frmRuleEditNew add(0, QString());
    EXPECT_EQ(add.windowTitle(), "借阅规则管理- 新增");
    EXPECT_TRUE(add.chkEnabled->isChecked());
    EXPECT_FALSE(add.chkRead->isChecked());
    EXPECT_FALSE(add.chkPreg->isChecked());
    EXPECT_TRUE(add.optTimeUnit[1]->isChecked());
    EXPECT_TRUE(add.optRenewDay[0]->isChecked());
    EXPECT_FALSE(add.cmdOk->isEnabled());
    EXPECT_TRUE(add.txtField[0]->isEnabled());
    EXPECT_EQ(add.txtField[3]->text(), "");
    for (int i : {2, 6, 7, 26, 27, 28, 29})
        EXPECT_TRUE(add.txtField[i]->isHidden()) << i;
    EXPECT_EQ(add.fraRule[0]->title(), "基  本");
    EXPECT_EQ(add.lblField[14]->text(), "到期前免催天数： ");

    // Mode 2 copies R2: code and name are blanked, and values such as 4 days and 0.50 come from
    // R2.
    frmRuleEditNew copy(2, "R2");
    EXPECT_EQ(copy.windowTitle(), "借阅规则管理- 复制");
    EXPECT_EQ(copy.txtField[0]->text(), "");
    EXPECT_EQ(copy.txtField[1]->text(), "");
    EXPECT_EQ(copy.txtField[3]->text(), "4");
    EXPECT_EQ(copy.txtField[22]->text(), "0.50");
    EXPECT_TRUE(copy.optTimeUnit[0]->isChecked());
    EXPECT_TRUE(copy.chkEnabled->isChecked());
    EXPECT_TRUE(copy.chkEnabled->isEnabled());
    EXPECT_FALSE(copy.cmdOk->isEnabled());

    // Mode 1 changes R1: the code is locked, and the read flag is off and locked.
    frmRuleEditNew change(1, "R1");
    EXPECT_EQ(change.windowTitle(), "借阅规则管理- 修改");
    EXPECT_EQ(change.txtField[0]->text(), "R1");
    EXPECT_FALSE(change.txtField[0]->isEnabled());
    EXPECT_FALSE(change.chkEnabled->isEnabled()); // assigned and lent
    EXPECT_FALSE(change.chkRead->isChecked());
    EXPECT_FALSE(change.chkRead->isEnabled());
    EXPECT_TRUE(change.optRenewDay[1]->isChecked());
    EXPECT_FALSE(change.cmdOk->isEnabled());

    // A rule saved with chkRead ticked gets the COPY code, as OkRefusesOrSavesAndCloses shows.
    // Opened again, it shows chkRead ticked and locked.
    frmRuleEditNew copyRule(1, "COPY000001");
    EXPECT_TRUE(copyRule.chkRead->isChecked());
    EXPECT_FALSE(copyRule.chkRead->isEnabled());
    EXPECT_TRUE(copyRule.chkEnabled->isEnabled()); // nothing uses it
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(RuleEditWindowTest, EnterMovesInTheTabOrderAndHelpFollowsTheFocus)
{
    frmRuleEditNew w(0, QString());
    activate(&w);
    w.txtField[0]->setFocus();
    QStringList order;
    // The 40-step cap ends the loop if Enter stops moving the focus, so a broken order fails the
    // comparison rather than hanging.
    for (int k = 0; k < 40 && QApplication::focusWidget() != w.cmdOk; ++k) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // The hidden boxes (2, 6, 7, 26 to 29) never take the focus, so Enter passes over them.
    EXPECT_EQ(order, (QStringList{"txtField_0", "txtField_1", "chkEnabled", "txtField_3", "txtField_4",
                                  "txtField_5", "txtField_13", "txtField_30", "optTimeUnit_0", "txtField_19",
                                  "optTimeUnit_1", "chkRenew", "txtField_10", "txtField_11", "txtField_8",
                                  "txtField_9", "optRenewDay_0", "optRenewDay_1", "txtField_17", "txtField_18",
                                  "txtField_14", "txtField_15", "chkPreg", "txtField_12", "txtField_16",
                                  "txtField_20", "txtField_21", "txtField_22", "txtField_23", "txtField_24",
                                  "txtField_25"}));
    // The focus entering 使用标志 enabled OK on the way.
    EXPECT_TRUE(w.cmdOk->isEnabled());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(RuleEditWindowTest, NumberBoxesFilterKeysAndFormatOnLeaving)
{
    frmRuleEditNew w(0, QString());
    activate(&w);
    QLineEdit* days = w.txtField[3];
    days->setFocus();
    // The days box takes digits only: 'a', '.' and '-' are dropped, leaving 123.
    type(days, "1a2.-3");
    EXPECT_EQ(days->text(), "123");

    QLineEdit* fine = w.txtField[23];
    fine->setFocus();
    // Box 23 takes one point and two decimals. In "07" the 0 is kept and the 7 dropped as a third
    // decimal.
    type(fine, "1.5");
    EXPECT_EQ(fine->text(), "1.5");
    type(fine, ".");
    EXPECT_EQ(fine->text(), "1.5"); // a second point
    type(fine, "07");
    EXPECT_EQ(fine->text(), "1.50"); // a third decimal
    // Leaving a box whose amount already has two decimals changes nothing.
    w.txtField[24]->setFocus();
    EXPECT_EQ(fine->text(), "1.50");

    fine->setFocus();
    fine->setText("123.45");
    fine->setCursorPosition(0);
    // 123.45 fills box 23, with three digits before the point and two after, so a digit at the
    // front or the end is refused.
    type(fine, "9");
    fine->setCursorPosition(6);
    type(fine, "9");
    EXPECT_EQ(fine->text(), "123.45");
    fine->setText("15");
    fine->setCursorPosition(1);
    type(fine, ".");
    fine->setCursorPosition(3);
    // The keypad point goes through the same filter. After "1.5" it would be a second point, so it
    // is dropped.
    QTest::keyClick(fine, Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(fine->text(), "1.5");
    fine->setText("1.5");
    fine->setCursorPosition(1);
    QTest::keyClick(fine, Qt::Key_Delete);
    EXPECT_EQ(fine->text(), "1.5"); // the point between digits stays

    QLineEdit* first = w.txtField[22];
    first->setFocus();
    // Box 22 allows five digits before the point, so the sixth is dropped.
    type(first, "123456");
    EXPECT_EQ(first->text(), "12345");
    first->setCursorPosition(2);
    type(first, ".");
    EXPECT_EQ(first->text(), "12345"); // three digits would follow the point
    // At position 3 the point leaves two decimals, which the box accepts.
    first->setCursorPosition(3);
    type(first, ".");
    EXPECT_EQ(first->text(), "123.45");

    QLineEdit* code = w.txtField[0];
    code->setFocus();
    // An all-digit code is padded with zeros to ten characters on leaving: 42 becomes 0000000042.
    // A code with letters, like R5, is kept.
    type(code, "42");
    w.txtField[1]->setFocus();
    EXPECT_EQ(code->text(), "0000000042");
    code->setFocus();
    code->setText("R5");
    w.txtField[1]->setFocus();
    EXPECT_EQ(code->text(), "R5");
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(RuleEditWindowTest, PastedTextTheBoxCannotTakeIsRefused)
{
    frmRuleEditNew w(0, QString());
    activate(&w);
    const struct {
        int box;
        const char* kept;
        const char* pasted;
        QString shown;
    } cases[] = {
        {3, "30", "3O", "正常借期只能输入不超过9位的整数！"},
        {4, "5", "12345678901", "限借册数只能输入不超过9位的整数！"},
        {22, "0.10", "123456.5", "首次罚款单价只能输入金额：小数点前最多5位，小数点后最多2位！"},
        {23, "0.20", "1.234", "其他罚款单价只能输入金额：小数点前最多3位，小数点后最多2位！"},
    };
    // Pasting replaces the whole selection. Text breaking the box's rule leaves the old text in
    // place and shows one message naming the box and its limit. "3O" holds a letter O, and
    // "12345678901" has eleven digits against nine.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        dialogs.clear();
        QLineEdit* box = w.txtField[c.box];
        box->setFocus();
        box->setText(c.kept);
        QApplication::clipboard()->setText(c.pasted);
        box->selectAll();
        box->paste();
        EXPECT_EQ(box->text(), c.kept);
        EXPECT_EQ(shownTexts(), QStringList{c.shown});
    }
}

// Bad input (tests/support/BadInput.h) typed as a new rule's code and name:
// OK refuses it with the code's message and the window stays, or saves the
// rule under a code without NULs, never an empty one, and closes.
TEST_F(RuleEditWindowTest, BadCodesAndNamesAreRefusedOrSaved)
{
    // A fresh database with base codes loaded, so only rules made in this test count as added.
    db().recreate();
    ASSERT_EQ(intLoadBaseCode(), 0);
    testsupport::NewRules rules(db());
    const auto added = [&rules] { return rules.added(); };
    for (const QString& t : testsupport::badTexts()) {
        // The trace shows the first 20 characters as hex, since a bad text may not print.
        SCOPED_TRACE(t.left(20).toUtf8().toHex().toStdString());
        dialogs.clear();
        frmRuleEditNew w(0, QString());
        w.txtField[0]->setText(t);
        w.txtField[1]->setText(t);
        // OK is off until the focus moves through the form, and setText moves no focus, so OK is
        // turned on directly.
        w.cmdOk->setEnabled(true);
        w.cmdOk->click();
        // Whether OK refuses or saves, no database error may be left set.
        EXPECT_EQ(g_intErrKind, 0);
        if (w.result() != QDialog::Accepted) {
            EXPECT_EQ(shownTexts(), QStringList{msg("ELT703")});
            EXPECT_TRUE(added().isEmpty());
            continue;
        }
        EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join('|');
        EXPECT_FALSE(w.strRuleNo.trimmed().isEmpty());
        EXPECT_FALSE(w.strRuleNo.contains(QChar(0)));
        EXPECT_EQ(added(), QStringList{w.strRuleNo});
        rules.forget();
    }
}

TEST_F(RuleEditWindowTest, HelpFromTheFileReadAsGb18030)
{
    // The help file sits in cfg/sys under the program folder. It is written in the ANSI code page,
    // which the raw byte check confirms before the window reads it.
    const QString folder = strProgramFolder() + "cfg/sys";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(text::writeAnsiFile(folder + "/ruleedit.txt", QStringLiteral("03：正常借期：图书可以借阅的期限。\n"
                                                                             "04没有冒号的说明\n")));
    QFile raw(folder + "/ruleedit.txt");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("\xd5\xfd\xb3\xa3")); // 正常 in GBK
    raw.close();

    frmRuleEditNew w(0, QString());
    activate(&w);
    // The first box to take the focus (the code) shows the general text.
    ASSERT_EQ(QApplication::focusWidget(), w.txtField[0]);
    // The text before the colon in entry 03 becomes box 3's title, with a colon, and the rest its
    // body.
    EXPECT_EQ(w.lblHelp[0]->text(), "借阅规则：");
    EXPECT_EQ(w.lblHelp[1]->text(), "用于定义该读者类型，在当前馆藏地，借阅所属图书流通类型书刊的细则。");
    w.txtField[3]->setFocus();
    EXPECT_EQ(w.lblHelp[0]->text(), "正常借期：");
    EXPECT_EQ(w.lblHelp[1]->text(), "图书可以借阅的期限。");
    // A line without a colon is its own entry, shown without a title ...
    w.txtField[4]->setFocus();
    EXPECT_EQ(w.lblHelp[0]->text(), "");
    EXPECT_EQ(w.lblHelp[1]->text(), "04没有冒号的说明");
    // ... so the next box shows the general text again.
    w.txtField[3]->setFocus();
    EXPECT_EQ(w.lblHelp[0]->text(), "借阅规则：");
    w.txtField[5]->setFocus();
    // The file has no entry for box 5, so its title is the bare name with a colon and its body the
    // name alone.
    EXPECT_EQ(w.lblHelp[0]->text(), "本地最大册数：");
    EXPECT_EQ(w.lblHelp[1]->text(), "本地最大册数");
    w.txtField[1]->setFocus();
    EXPECT_EQ(w.lblHelp[1]->text(), "借阅规则名称");
    // Removed so the file does not change the help of windows opened by other tests.
    QFile::remove(folder + "/ruleedit.txt");
}

TEST_F(RuleEditWindowTest, OkRefusesOrSavesAndCloses)
{
    db().recreate();
    ASSERT_EQ(intLoadBaseCode(), 0);
    {
        frmRuleEditNew w(0, QString());
        w.cmdOk->setEnabled(true);
        w.cmdOk->click();
        // An empty code is refused with ELT703 and the window stays open.
        EXPECT_EQ(shownTexts(), QStringList{msg("ELT703")});
        EXPECT_EQ(w.result(), 0);
        w.txtField[0]->setText("R1");
        dialogs.clear();
        // R1 is already in the database, so OK gives ELT700. OK stays enabled for another try.
        w.cmdOk->click();
        EXPECT_EQ(shownTexts(), QStringList{msg("ELT700")});
        EXPECT_TRUE(w.cmdOk->isEnabled());
    }
    {
        dialogs.clear();
        // R1 is in use, so clearing its enabled flag gives ELT702 and the flag is ticked again.
        frmRuleEditNew w(1, "R1");
        QCheckBox* flag = w.chkEnabled;
        flag->setEnabled(true);
        flag->setChecked(false);
        w.cmdOk->setEnabled(true);
        w.cmdOk->click();
        EXPECT_EQ(shownTexts(), QStringList{msg("ELT702")});
        EXPECT_TRUE(flag->isChecked());
    }
    {
        dialogs.clear();
        // With chkRead ticked, the copy is saved as COPY plus the number, zero-padded to ten
        // characters: COPY000088. The row keeps R1's loan term of 30 beside the edited price and
        // name, and OK is disabled again.
        frmRuleEditNew w(2, "R1");
        w.txtField[0]->setText("88");
        w.txtField[1]->setText("复制的规则");
        w.txtField[22]->setText("12.50");
        w.chkRead->click();
        ASSERT_TRUE(w.cmdOk->isEnabled());
        w.cmdOk->click();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join('|');
        EXPECT_EQ(w.result(), int(QDialog::Accepted));
        EXPECT_EQ(w.intDealType, 1);
        EXPECT_EQ(w.strRuleNo, "COPY000088");
        EXPECT_FALSE(w.cmdOk->isEnabled());
        EXPECT_EQ(db().scalar("select fst_fine_price || '/' || norm_term || '/' || rule_name from circ_rule "
                              "where rule_no = 'COPY000088'"),
                  "12.50/30/复制的规则");
    }
    {
        // A failed save is reported and still closes the window.
        dialogs.clear();
        // The check constraint makes the insert fail. It is dropped right after the click, so
        // later blocks and tests see the plain table.
        db().exec("alter table circ_rule add constraint ck_test_rule check (rule_name <> '坏')");
        frmRuleEditNew w(0, QString());
        w.txtField[0]->setText("89");
        w.txtField[1]->setText("坏");
        w.cmdOk->click();
        db().exec("alter table circ_rule drop constraint ck_test_rule");
        EXPECT_EQ(shownTexts(), QStringList{msg("ECM012")});
        EXPECT_EQ(w.result(), int(QDialog::Rejected));
        EXPECT_EQ(w.intDealType, 1);
        EXPECT_EQ(w.strRuleNo, "0000000089");
        EXPECT_EQ(db().scalar("select count(*) from circ_rule where rule_no = '0000000089'"), "0");
    }
    {
        dialogs.clear();
        int dealType = 0;
        QString ruleNo;
        // The handler runs in place of a modal loop: it clicks Cancel and returns the dialog's
        // result. showRuleEdit then returns at once and leaves dealType and ruleNo as they were.
        dialogs.dialogHandler = [](QDialog* d) {
            static_cast<frmRuleEditNew*>(d)->cmdCancel->click();
            return d->result();
        };
        frmRuleEditNew::showRuleEdit(nullptr, dealType, ruleNo);
        EXPECT_EQ(dealType, 0);
        EXPECT_EQ(ruleNo, "");
    }
}

} // namespace
