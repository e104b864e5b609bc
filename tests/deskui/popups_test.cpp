// The reader pop-ups of the desk's command bar, opened on the loaded reader.

#include "DeskUiFixture.h"

#include "common/basLTFunc.h"
#include "reader/frmRedrAuth.h"
#include "reader/frmRedrDetail.h"
#include "reader/frmRedrRule.h"

#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>

// Adds to the desk fixture a helper that clicks one command-bar item and checks the dialog it
// opens, typed as the dialog class the item is expected to open.
class PopupsTest : public DeskUiTest {
protected:
    // Runs a bar item and hands the dialog it opens to `check`.
    template <class Dialog>
    void open(const QString& key, const std::function<void(Dialog*)>& check)
    {
        // Captured by reference in the handler below, so the handler must not outlive this call;
        // that is why onDialog is cleared before returning.
        bool seen = false;
        // Called with each dialog the click opens; a dialog of another class fails the test,
        // naming its object, and is not handed to `check`.
        onDialog = [&](QDialog* d) {
            auto* dlg = qobject_cast<Dialog*>(d);
            EXPECT_NE(dlg, nullptr) << d->objectName();
            if (dlg) {
                seen = true;
                check(dlg);
            }
            return 0;
        };
        // The handler runs while this click is handled, so `seen` can be read right after it
        // returns.
        form->tbConsign->clickItem(key);
        // Fails when the item opened no dialog at all, or only dialogs of another class.
        EXPECT_TRUE(seen) << key;
        // Cleared so that a later dialog never reaches a handler whose captured locals are gone.
        onDialog = nullptr;
    }
};

TEST_F(PopupsTest, DetailShowsTheReaderOfTheCard)
{
    openDesk();
    // Typing card DC01 loads its reader, DR01; the values below are that reader's rows in the test
    // database.
    type(form->txtReader, "DC01");
    open<frmRedrDetail>("Detail", [&](frmRedrDetail* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("读者详细信息"));
        EXPECT_EQ(d->txtRedrCertField[0]->text(), "DC01");
        EXPECT_EQ(d->txtRedrField[0]->text(), "DR01");
        EXPECT_EQ(d->txtRedrField[4]->text(), QStringLiteral("王小明"));
        EXPECT_EQ(d->txtRedrField[1]->text(), QStringLiteral("学生"));
        EXPECT_EQ(d->txtSex->text(), QStringLiteral("男"));
        EXPECT_EQ(d->txtRedrField[7]->text(), QStringLiteral("计算机学院"));
        EXPECT_EQ(d->txtRedrField[15]->text(), "12");
        // The operator box shows the worker's name as strWorkerName gives it, not the stored code
        // 0001.
        EXPECT_EQ(d->txtRedrCertField[7]->text(), strWorkerName("0001"));
        EXPECT_NE(d->txtRedrCertField[7]->text(), "0001");
        // Each value fits its box: nothing is cut off, the 18-character identity card number included.
        EXPECT_EQ(d->txtRedrField[3]->text().size(), 18);
        // Lays the dialog out at its preferred size first, so the widths measured below are the
        // ones it shows with rather than its initial ones.
        d->adjustSize();
        d->layout()->activate();
        // Each visible box must be wider than its text's pixel advance plus 8. The password box is
        // skipped because it is masked and does not show its text.
        for (QLineEdit* box : d->findChildren<QLineEdit*>()) {
            if (box->isHidden() || box == d->txtRedrField[20])
                continue;
            EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 8)
                << box->objectName().toStdString() << " " << box->text().toStdString();
        }
        // The password masks until a double-click, and again after a second.
        EXPECT_EQ(d->txtRedrField[20]->echoMode(), QLineEdit::Password);
        // Each double-click toggles the echo mode, so a second one masks the password again.
        QTest::mouseDClick(d->txtRedrField[20], Qt::LeftButton);
        EXPECT_EQ(d->txtRedrField[20]->echoMode(), QLineEdit::Normal);
        QTest::mouseDClick(d->txtRedrField[20], Qt::LeftButton);
        EXPECT_EQ(d->txtRedrField[20]->echoMode(), QLineEdit::Password);
        // Any key closes it; nothing typed is kept.
        d->show();
        // The key lands in the name box, yet the dialog hides and the box keeps the loaded name.
        QTest::keyClick(d->txtRedrField[4], Qt::Key_A);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->txtRedrField[4]->text(), QStringLiteral("王小明"));
    });
}

// The card the desk loaded is deleted at another workstation before the
// detail opens: the detail says so instead of opening empty.
TEST_F(PopupsTest, DetailOfACardDeletedElsewhereSaysSo)
{
    openDesk();
    type(form->txtReader, "DC02");
    ASSERT_EQ(form->txtReader->text(), "DC02");
    // A second connection stands for the other workstation. The desk still shows DC02, because it
    // loaded the card before the delete.
    testsupport::RawConnection other;
    QString error;
    ASSERT_TRUE(other.exec("delete from reader_cert where redr_cert_id = 'DC02'", &error)) << error.toStdString();
    // Cleared so that only what the Detail click records is checked.
    dialogs.clear();
    opened.clear();
    form->tbConsign->clickItem("Detail");
    // No dialog opened, and the single message box shown carries the ELT101 text.
    EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
    EXPECT_EQ(shownTexts(), QStringList{msg("ELT101")});
    // The desk is destroyed before freshDatabase rebuilds the data with DC02 back in it.
    delete form.data();
    freshDatabase(); // the card back for the other tests
}

TEST_F(PopupsTest, RefusedReaderGivesAnEmptyDetailButItsTypeAndRules)
{
    openDesk();
    type(form->txtReader, "DC03"); // cancelled reader: refused, card box emptied
    ASSERT_EQ(form->txtReader->text(), "");
    // Detail stays enabled even though the refusal emptied the card box.
    ASSERT_TRUE(form->tbConsign->isItemEnabled("Detail"));
    open<frmRedrDetail>("Detail", [](frmRedrDetail* d) {
        // With no barcode left, the detail has no name, no sex and no photo.
        EXPECT_EQ(g_strRedrBarcode, "");
        EXPECT_EQ(d->strBarcode, "");
        EXPECT_EQ(d->txtRedrField[4]->text(), "");
        EXPECT_EQ(d->txtSex->text(), "");
        EXPECT_TRUE(d->imgRedr->pixmap().isNull());
    });
    // Auth still finds reader DR03 and its type limits: the refusal cleared the barcode but left
    // the cert id.
    open<frmRedrAuth>("Auth", [](frmRedrAuth* d) {
        EXPECT_EQ(d->strCertId, "DR03");
        EXPECT_EQ(d->txtRedrTypeName->text(), QStringLiteral("学生"));
        EXPECT_EQ(d->txtMaxLendQty->text(), "10");
        EXPECT_EQ(d->txtMaxPregQty->text(), "5");
    });
}

TEST_F(PopupsTest, AuthShowsTheTypeLimits)
{
    openDesk();
    type(form->txtReader, "DC14");
    open<frmRedrAuth>("Auth", [](frmRedrAuth* d) {
        EXPECT_EQ(d->txtRedrTypeName->text(), QStringLiteral("教师"));
        EXPECT_EQ(d->txtMaxLendQty->text(), "20");
        EXPECT_EQ(d->txtMaxDebtAmt->text(), "50");
        EXPECT_EQ(d->txtMaxPregQty->text(), "10");
    });
    // A reader no longer on file: every box empty.
    g_strCertID = "NOBODY";
    // Auth reads the global cert id when it opens, so changing g_strCertID between openings
    // changes what it shows.
    open<frmRedrAuth>("Auth", [](frmRedrAuth* d) { EXPECT_EQ(d->txtRedrTypeName->text(), ""); });
}

TEST_F(PopupsTest, RuleOfTheChosenCombination)
{
    openDesk();
    type(form->txtReader, "DC02");
    // The names of circulation types 01 to 03 are read from the database, so the cases follow
    // whatever names the fixture data gives those codes.
    const QString refName = db().scalar("select circ_type_name from circ_type_code where circ_type_code = '03'");
    const QString shortName = db().scalar("select circ_type_name from circ_type_code where circ_type_code = '02'");
    const QString ordName = db().scalar("select circ_type_name from circ_type_code where circ_type_code = '01'");
    open<frmRedrRule>("Rule", [&](frmRedrRule* d) {
        // Opens with the reader's cert id, reader type and the desk's location preselected, and
        // shows no rule until Search is pressed.
        EXPECT_EQ(d->strCertId, "DR02");
        EXPECT_EQ(d->cmbRedrType->currentText(), QStringLiteral("学生"));
        EXPECT_EQ(d->cmbLocation->currentText(), QStringLiteral("分馆借还台"));
        EXPECT_EQ(d->txtField[0]->text(), ""); // nothing before the search
        // If the type name is not in the list, findItems(...).value(0) is null and the list is
        // left with no current item.
        auto choose = [&](const QString& location, const QString& type) {
            d->cmbLocation->setCurrentText(location);
            d->lstBookType->setCurrentItem(d->lstBookType->findItems(type, Qt::MatchExactly).value(0));
            dialogs.clear();
            d->cmdSearch->click();
        };
        struct Case {
            QString location, type, rule, unit, firstPrice;
        };
        const QList<Case> cases = {
            {QStringLiteral("总馆书库"), ordName, "R1", QStringLiteral("天"), "0.10"},
            {QStringLiteral("总馆书库"), shortName, "R2", QStringLiteral("小时"), "0.50"},
            {QStringLiteral("分馆书库"), ordName, "R3", QStringLiteral("天"), "0.10"},
            // The list pattern "01,02" takes whole codes only: "03" has no rule.
            {QStringLiteral("分馆借还台"), refName, "", "", ""},
        };
        // A case with a rule fills the rule number, unit (field 2) and first price (field 22) and
        // shows no message. A case without one shows exactly one error box and leaves renew
        // unchecked.
        for (const Case& c : cases) {
            SCOPED_TRACE((c.location + "/" + c.type).toStdString());
            choose(c.location, c.type);
            EXPECT_EQ(d->txtField[0]->text(), c.rule);
            EXPECT_EQ(d->txtField[2]->text(), c.unit);
            EXPECT_EQ(d->txtField[22]->text(), c.firstPrice);
            EXPECT_EQ(dialogs.shown.isEmpty(), !c.rule.isEmpty());
            if (c.rule.isEmpty()) {
                ASSERT_EQ(dialogs.shown.size(), 1);
                EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
                EXPECT_FALSE(d->chkRenew->isChecked());
            }
        }
        // Searching R1's combination again after the failing case checks renew again and fills
        // fields 31 and 23.
        choose(QStringLiteral("总馆书库"), ordName);
        EXPECT_TRUE(d->chkRenew->isChecked());
        EXPECT_EQ(d->txtField[31]->text(), QStringLiteral("期满日"));
        EXPECT_EQ(d->txtField[23]->text(), "0.20");
    });
}

TEST_F(PopupsTest, RulePopUpReadsTheRulesAsTheyStandNow)
{
    openDesk();
    type(form->txtReader, "DC02");
    // Changed since the log-in: R1's first fine and the rule of a mapping row.
    db().exec("update circ_rule set fst_fine_price = 0.30 where rule_no = 'R1'");
    const QString ordName = db().scalar("select circ_type_name from circ_type_code where circ_type_code = '01'");
    open<frmRedrRule>("Rule", [&](frmRedrRule* d) {
        d->cmbLocation->setCurrentText(QStringLiteral("总馆书库"));
        d->lstBookType->setCurrentItem(d->lstBookType->findItems(ordName, Qt::MatchExactly).value(0));
        d->cmdSearch->click();
        EXPECT_EQ(d->txtField[0]->text(), "R1");
        EXPECT_EQ(d->txtField[22]->text(), "0.30");
    });
    // The reload keeps 5 fields per rule_comp row.
    EXPECT_EQ(g_varRuleComp.fieldCount(), 5);

    // A failed reload says so and keeps both caches as they were.
    const int rules = g_varCircRule.rowCount(), rows = g_varRuleComp.rowCount();
    // With rule_comp renamed away, the next reload cannot read that table and fails.
    db().exec("alter table rule_comp rename to rule_comp_away");
    dialogs.clear();
    // The reload returns -1 and shows one message. The row counts and R1's cached first price of
    // 0.3, read by the earlier reload, stay as they were.
    EXPECT_EQ(frmRedrRule::subLoadCircRule(), -1);
    db().exec("alter table rule_comp_away rename to rule_comp");
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(g_varCircRule.rowCount(), rules);
    EXPECT_EQ(g_varRuleComp.rowCount(), rows);
    // Column 22 of the cached rule row that intFindRuleIndex finds for this combination.
    EXPECT_DOUBLE_EQ(g_varCircRule.number(intFindRuleIndex("A1", "01", "T1"), 22), 0.3);
    // Restores R1's fine and reloads, so the cache matches the database for the tests that follow.
    db().exec("update circ_rule set fst_fine_price = 0.10 where rule_no = 'R1'");
    EXPECT_EQ(frmRedrRule::subLoadCircRule(), 0);
}

// Keep days outside 1 .. the most: a message names the most, then the box
// offers it; days within close the dialog without a word.
TEST_F(PopupsTest, KeepDaysBeyondTheMostAreToldWithTheMost)
{
    // The most is 7. "30" and "8" are over it, "0" is under 1 and "" is no number; "7" and "3" lie
    // within.
    const struct {
        const char* typed;
        bool told;
    } cases[] = {{"30", true}, {"8", true}, {"0", true}, {"", true}, {"7", false}, {"3", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        // A fresh dialog for each case, so no text or result carries over from an earlier case.
        frmReleKeepDay k;
        k.setValues(QStringLiteral("2026-03-01"), 7);
        k.txtKeepDay->setText(QString::fromLatin1(c.typed));
        k.cmdOk->click();
        // A refused OK never accepts the dialog, so result() keeps QDialog's initial value,
        // Rejected.
        EXPECT_EQ(k.result(), c.told ? QDialog::Rejected : QDialog::Accepted);
        if (c.told) {
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("委托保留天数应在1到7天之间！"));
            // After the message the box is reset to the most, 7.
            EXPECT_EQ(k.txtKeepDay->text(), "7");
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty());
        }
    }
}
