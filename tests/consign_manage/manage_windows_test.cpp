// The thin windows over the management logic, driven offscreen.

#include "ManageFixture.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "consign/ManageService.h"
#include "consign/basEmail.h"
#include "consign/frmApplyManage.h"
#include "consign/frmEmail.h"
#include "consign/frmEmailOption.h"
#include "consign/frmFindManage.h"
#include "consign/frmKeepDaysEdit.h"
#include "shell/basLT4Add.h"
#include "shell/basLogin.h"
#include "tests/support/BadInput.h"
#include "tests/support/Keyboard.h"
#include "tests/support/Waits.h"
#include "tests/support/Windows.h"

#include "platform/oradb/WaitHook.h"
#include "platform/text/AnsiFile.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/NumberBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Drives the real windows, opened through manageService(), against the same database fixture as
// the logic tests; dialogs are answered through the fixture's `dialogs` handler instead of being
// shown.
class ManageWindowsTest : public ManageTest {
protected:
    // One temporary settings directory for the whole suite: being static, it outlives this call
    // and is removed only when the program ends, so every window in every test reads and writes
    // the same empty place.
    static void SetUpTestSuite() {
        static QTemporaryDir settings;
        qputenv("CONSIGN_SETTINGS_DIR", settings.path().toUtf8());
    }
    // The mail sender is put back because one test replaces it with a lambda that captures a local
    // list; left installed, a later send would write through a dangling reference.
    void TearDown() override {
        consign::manageService().unloadAll();
        testsupport::deleteTopLevelWindows();
        consign::g_sendMail = &mail::Session::send;
        ManageTest::TearDown();
    }
    // setCurrentIndex alone emits currentIndexChanged but not activated, which Qt emits only for a
    // user's choice; emitting it here runs whatever is connected to activated as if the entry were
    // picked by hand. A missing name fails the assertion and returns before anything changes.
    static void choose(QComboBox* cmb, const QString& name) {
        const int i = cmb->findText(name);
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
    }
};

TEST_F(ManageWindowsTest, QueueWindowListsEditsAndMoves) {
    consign::manageService().showApplyManage(nullptr);
    frmApplyManage* w = frmApplyManage::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "委托申请管理");
    // Five entries and no selection: nothing is listed until a location is chosen.
    EXPECT_EQ(w->cmbLocation->count(), 5); // the desk locations, no "all" entry
    EXPECT_EQ(w->cmbLocation->currentIndex(), -1);
    EXPECT_EQ(w->spdBook->maxRows(), 0);
    QStringList keys;
    for (ui::CommandItem* it : w->tbFindManage->menu("Standard")->items())
        keys << it->key();
    // The bar's items in order, the separators among them.
    EXPECT_EQ(keys, (QStringList{"Split1", "Search", "Split2", "Modify", "Delete", "Up", "Down", "Split3",
                                 "DeleteOld", "DeleteAllOld", "Split4"}));

    choose(w->cmbLocation, "总馆书库");
    int row = 0;
    // Grid rows and columns count from 1; row stays 0 when the call number is not listed, which
    // the assertion below catches.
    for (int r = 1; r <= w->spdBook->maxRows(); ++r)
        if (w->spdBook->getText(1, r) == "TP393/S91") row = r;
    ASSERT_GT(row, 0);
    // The title of the row is read when it is looked at, as the list shows it.
    EXPECT_EQ(w->spdBook->getText(2, row), w->logic.titles[row - 1].title);
    EXPECT_FALSE(w->spdBook->getText(2, row).isEmpty());
    emit w->spdBook->cellClick(1, row);
    ASSERT_EQ(w->spdReader->maxRows(), 1);
    EXPECT_EQ(w->spdReader->getText(1, 1), "DR15");
    // Red marks a request whose end date has passed.
    EXPECT_EQ(w->spdReader->rowForeColor(1), QColor(255, 0, 0)); // expired

    // Modify: an emptied box brings the old days back; 10 days from the request date.
    const QString begin = w->spdReader->getText(5, 1);
    QStringList seen;
    // The handler stands in for exec(). The first OK with an empty box is refused and puts the old
    // 7 days back, with the end date 7 days from the request date; the second OK with 10 is
    // accepted, and 1 is returned as the dialog's result.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* edit = qobject_cast<frmKeepDaysEdit*>(d);
        edit->txtNewKeepDay->setText("");
        edit->cmdOK->click();
        seen << edit->txtNewKeepDay->text() << edit->lblEndDate->text();
        edit->txtNewKeepDay->setText("10");
        edit->cmdOK->click();
        return 1;
    };
    w->tbFindManage_ButtonClick("Modify");
    EXPECT_EQ(seen, (QStringList{"7", consign::strKeepEndDate(begin, "7")}));
    // After an accepted edit the reader grid is read again, so columns 6 and 7 show the new days
    // and the end date computed from `begin`.
    EXPECT_EQ(w->spdReader->getText(6, 1), "10");
    EXPECT_EQ(w->spdReader->getText(7, 1), consign::strKeepEndDate(begin, "10"));

    // Cancel writes nothing.
    dialogs.dialogHandler = [](QDialog* d) {
        qobject_cast<frmKeepDaysEdit*>(d)->cmdCancel->click();
        return 0;
    };
    w->tbFindManage_ButtonClick("Modify");
    // Still 10: the value written by the first Modify, untouched by the cancelled one.
    EXPECT_EQ(db().scalar("select relegate_keep_days from relegate_lst where cert_id = 'DR15' and call_no = "
                          "'TP393/S91' and relegate_flag = '0'"),
              "10");
}

// While the program waits for the server the windows are painted, and the
// connection is busy with the request waited for: titles that come into
// view then are read once the wait is over, not left blank.
TEST_F(ManageWindowsTest, TitlesComingIntoViewWhileTheServerIsAwaitedAreReadAfterIt) {
    // 150 more call numbers, ZW001 to ZW150 (lpad turns 7 into "007"), so the A1 list grows well
    // past its first rows.
    db().exec("insert into call_no_lst (call_no, marc_rec_no, circ_type_code, lend_grd) "
              "select 'ZW' || lpad(g::text, 3, '0'), '0000000004', '01', '1' from generate_series(1, 150) g");
    // One waiting request of DR15 at A1 for each of them, dated from the server's clock with 7
    // keep days.
    db().exec("insert into relegate_lst (cert_id, call_no, location, relegate_no, relegate_date, relegate_keep_days, "
              "relegate_end_date, relegate_location, wkr_no, relegate_flag) "
              "select 'DR15', 'ZW' || lpad(g::text, 3, '0'), 'A1', 1, to_char(desk_now(), 'YYYY-MM-DD'), 7, "
              "to_char(desk_now()::date + 7, 'YYYY-MM-DD'), 'D2', '0001', '0' from generate_series(1, 150) g");
    consign::manageService().showApplyManage(nullptr);
    frmApplyManage* w = frmApplyManage::instance();
    ASSERT_TRUE(w);
    choose(w->cmbLocation, "总馆书库");
    ASSERT_GT(w->spdBook->maxRows(), 150);
    int row = 0; // below the first rows' block, not looked at yet
    for (int r = 1; r <= w->spdBook->maxRows(); ++r)
        if (w->logic.titles[r - 1].callNo == "ZW140") row = r;
    // The row must lie beyond the first 101 rows, so its title has not yet been read when the wait
    // starts.
    ASSERT_GT(row, 101);

    // waiting() is called while the connection waits for the server; std::exchange empties
    // `during` before calling it, so the grid read happens once even if waiting() is called again.
    struct Painting : oradb::WaitHook {
        std::function<void()> during;
        void waiting() override {
            if (during) std::exchange(during, {})();
        }
        void answered() override {}
    } hook;
    QString duringWait = "-";
    // Reads the cell the way a paint would, while the connection is still busy with the sleep
    // below.
    hook.during = [&] { duringWait = w->spdBook->getText(2, row); }; // as a paint asks
    oradb::WaitHook* before = oradb::installWaitHook(&hook);
    DBResultSet rs;
    // pg_sleep keeps the server busy for 0.3 s, long enough for the hook to fire during the wait.
    const int waited = LIB_DB_Select("SELECT pg_sleep(0.3)", rs);
    // The previous hook is restored before any assertion, so a failing ASSERT cannot leave the
    // local `hook` installed after it goes out of scope.
    oradb::installWaitHook(before);
    ASSERT_EQ(waited, 0) << g_strErrText.toStdString();
    // Blank during the wait, since no title can be read then; read once the answer came, as the
    // next check shows.
    EXPECT_EQ(duringWait, "");
    EXPECT_EQ(w->spdBook->getText(2, row), "计算机网络:原理与实践");
}

TEST_F(ManageWindowsTest, KeepDaysDialogTakesOnlyADateAsTheEndDate) {
    const struct {
        const char* begin;
        const char* storedEnd;
        const char* typed; // nullptr: the days are left as they are
        // When OK is refused, `end` keeps the stored value, which the check after edit() relies
        // on.
        const char* end;   // what OK takes; nullptr: OK is refused
    } cases[] = {
        {"2008-03-01", "2008-03-04", "10", "2008-03-11"},
        {"2008-03-01", "2008-03-04", nullptr, "2008-03-04"}, // unchanged: the stored end date
        {"未知", "2008-03-04", "10", nullptr},               // no begin date: no end date
        {"2008-02-30", "2008-03-04", "10", nullptr},         // no such day
        {"2008-03-01", "过期", nullptr, nullptr},            // a stored end that is no date
        {"9999-12-30", "9999-12-31", "5", nullptr},          // past the last year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin + std::string(" ") + c.storedEnd);
        frmFindEdit dialog(nullptr);
        dialogs.clear();
        dialogs.dialogHandler = [&](QDialog* d) {
            auto* edit = qobject_cast<frmKeepDaysEdit*>(d);
            if (c.typed) edit->txtNewKeepDay->setText(c.typed);
            edit->cmdOK->click();
            // A refused OK leaves the dialog open, so Cancel is clicked to end it; its result is
            // then Rejected.
            if (edit->result() != QDialog::Accepted) edit->cmdCancel->click();
            return edit->result();
        };
        // The days start at "3", so the unchanged case takes the stored end rather than computing
        // one from the begin date.
        QString keep = "3", end = c.storedEnd;
        // edit() reports whether the dialog was accepted.
        EXPECT_EQ(dialog.edit(c.begin, keep, end), c.end != nullptr);
        EXPECT_EQ(end, c.end ? QString(c.end) : QString(c.storedEnd));
        if (!c.end) {
            ASSERT_EQ(dialogs.shown.size(), 1);
            // Every refusal in the table shows this one message, and only once.
            EXPECT_EQ(dialogs.lastText(), "无法得出有效的截止日期。");
        }
    }
}

TEST_F(ManageWindowsTest, FoundCopyWindowCancelsAndChecksTheMailSettings) {
    consign::manageService().showFindManage(nullptr);
    frmFindManage* w = frmFindManage::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "委托划到管理");
    // With no found copies listed, Email shows no message and opens no window.
    w->tbFindManage_ButtonClick("Email"); // an empty list: nothing
    EXPECT_TRUE(dialogs.shown.isEmpty());
    choose(w->cmbLocation, "总馆书库");
    int row = 0;
    // In the found grid, column 2 holds the copy's number and column 4 the reader.
    for (int r = 1; r <= w->spdBook->maxRows(); ++r)
        if (w->spdBook->getText(2, r) == "P500003") row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(w->spdBook->getText(4, row), "DR13");

    // An empty server address stops Email with this message before the notice window opens.
    g_strSmtpAddress.clear();
    w->tbFindManage_ButtonClick("Email");
    EXPECT_EQ(shown(), "请设置好SMTP服务器地址。");

    // With the settings, the notice window opens for the location and sends.
    g_strSmtpAddress = "127.0.0.1:25";
    g_strEmailAddress = "desk@library.example";
    g_intEmailBak = 0;
    QStringList sentTo;
    // Records each recipient and reports success, so no mail leaves the test.
    consign::g_sendMail = [&](mail::Session&, const mail::Message& m) {
        sentTo << m.to;
        return mail::SendResult{mail::SendStatus::Sent, {}};
    };
    QString location;
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* mailWindow = qobject_cast<frmEmail*>(d);
        location = mailWindow->m_strLocation;
        // Begin and end on the same day, two days back, so the search covers that single day.
        mailWindow->dtpBeginDate->setDate(QDate::fromString(dayOffset(-2), "yyyy-MM-dd"));
        mailWindow->dtpEndDate->setDate(QDate::fromString(dayOffset(-2), "yyyy-MM-dd"));
        mailWindow->cmdSend->click();
        return mailWindow->result();
    };
    w->tbFindManage_ButtonClick("Email");
    EXPECT_EQ(location, "A1");
    EXPECT_TRUE(sentTo.contains("dr13@library.example")) << sentTo.join(",").toStdString();
    // The summary shown after sending starts with the count of matching readers.
    EXPECT_TRUE(shown().startsWith("共有符合条件的读者")) << shown().toStdString();

    // Delete works on the active cell's row; with OK the found row becomes 4 and the copy leaves
    // the list.
    w->spdBook->setActiveCell(1, row);
    dialogs.answers << ui::BoxAnswer::Ok;
    w->tbFindManage_ButtonClick("Delete");
    EXPECT_EQ(db().scalar("select relegate_end_flag from relegate_arri_lst where prop_no = 'P500003'"), "4");
    for (int r = 1; r <= w->spdBook->maxRows(); ++r)
        EXPECT_NE(w->spdBook->getText(2, r), "P500003");
}

// Opened from the keyboard, the lists take the location first, and the mail
// options the server's address, not the page tabs.
TEST_F(ManageWindowsTest, TheKeyboardAloneChoosesTheLocationAndTypesTheServer) {
    consign::manageService().showFindManage(nullptr);
    frmFindManage* found = frmFindManage::instance();
    ASSERT_TRUE(found);
    found->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(found, testsupport::kEventWaitMs));
    ASSERT_EQ(QApplication::focusWidget(), found->cmbLocation);
    // Down arrow moves the selection one entry at a time; stopping at the last entry keeps the
    // loop from running forever if the name is missing.
    while (found->cmbLocation->currentText() != "总馆书库" &&
           found->cmbLocation->currentIndex() < found->cmbLocation->count() - 1)
        QTest::keyClick(found->cmbLocation, Qt::Key_Down);
    ASSERT_EQ(found->cmbLocation->currentText(), "总馆书库");
    // Changing the entry from the keyboard loads the list, without an activated signal from
    // choose().
    EXPECT_GT(found->spdBook->maxRows(), 0); // the list follows the arrow keys

    consign::manageService().showApplyManage(nullptr);
    frmApplyManage* queue = frmApplyManage::instance();
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->focusWidget(), queue->cmbLocation);

    consign::manageService().showEmailOption(nullptr);
    frmEmailOption* options = frmEmailOption::instance();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->focusWidget(), options->txtSmtpAddress);
    options->close();
}

TEST_F(ManageWindowsTest, MailOptionsWindowStoresWhatWasTyped) {
    // The directory under varGetSysInfo(14) is created before the options window reads or writes
    // its files there.
    QDir().mkpath(varGetSysInfo(14).toString() + "Lt");
    g_strSmtpAddress = "old.example";
    g_intSmtpAuth = 0;
    g_strEmailBody = "登录时的正文";
    // The file's text, not the body set at login, is what the window shows.
    text::writeAnsiFile(consign::strMailFile("LT4_Email_Body.ini"), "旧正文\r\n"); // shown: the file now
    consign::manageService().showEmailOption(nullptr);
    frmEmailOption* w = frmEmailOption::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->txtSmtpAddress->text(), "old.example");
    EXPECT_EQ(w->txtBody->toPlainText(), "旧正文");
    // The user box is enabled only while SMTP authentication is checked.
    EXPECT_FALSE(w->txtUser->isEnabled());
    w->chkSmtp->click();
    EXPECT_TRUE(w->txtUser->isEnabled());

    w->cmdNew->click();
    EXPECT_EQ(w->spdName->getText(2, 1), "默认签名");
    w->txtName->setPlainText("*");
    w->cmdOk->click();
    // A "*" signature name is refused with one message, and the window stays open.
    EXPECT_TRUE(w->isVisible()); // refused: the window stays
    EXPECT_EQ(dialogs.shown.size(), 1);

    w->txtName->setPlainText("流通部");
    w->txtSmtpAddress->setText(" smtp.library.example ");
    w->txtBody->setPlainText("新正文");
    w->cmdOk->click();
    // Stored trimmed; authentication is 1 because chkSmtp was clicked.
    EXPECT_EQ(g_strSmtpAddress, "smtp.library.example");
    EXPECT_EQ(g_intSmtpAuth, 1);
    EXPECT_EQ(g_strEmailSign, "流通部");
    EXPECT_EQ(g_strEmailBody, "新正文");
}

// A body another program saved while the window was open: OK says so, writes
// nothing and shows the options as they are now; the window stays open.
TEST_F(ManageWindowsTest, MailOptionsWindowShowsAnotherProgramsSave) {
    QDir().mkpath(varGetSysInfo(14).toString() + "Lt");
    const QString bodyFile = consign::strMailFile("LT4_Email_Body.ini");
    // The body another program has stored when the window opens; it is replaced on disk before OK.
    text::writeAnsiFile(bodyFile, "甲的正文\r\n");
    consign::manageService().showEmailOption(nullptr);
    frmEmailOption* w = frmEmailOption::instance();
    ASSERT_TRUE(w);
    w->show();
    EXPECT_EQ(w->txtBody->toPlainText(), "甲的正文");
    text::writeAnsiFile(bodyFile, "乙的正文\r\n");
    w->txtBody->setPlainText("我的正文");
    w->cmdOk->click();
    EXPECT_TRUE(w->isVisible());
    // OK finds the file differs from what it loaded, so it writes nothing, shows the message and
    // reloads the file's text over what was typed.
    EXPECT_EQ(shownTexts(), QStringList{strGetMsg("ECM013邮件选项的签名或正文")});
    EXPECT_EQ(w->txtBody->toPlainText(), "乙的正文");
    QString stored;
    text::readAnsiFile(bodyFile, &stored);
    EXPECT_EQ(stored, "乙的正文\r\n");
}

// Bad input (tests/support/BadInput.h) typed into every box of the mail
// options window: OK stores it as typed (trimmed), no message.
TEST_F(ManageWindowsTest, MailOptionsWindowStoresBadTextsAsTyped) {
    QDir().mkpath(varGetSysInfo(14).toString() + "Lt");
    const auto line = [](QLineEdit* box) { return [box](const QString& t) { box->setText(t); }; };
    const auto plain = [](QPlainTextEdit* box) { return [box](const QString& t) { box->setPlainText(t); }; };
    // k picks which of the six boxes below takes the bad text; the window is opened again for each
    // text.
    for (int k = 0; k < 6; ++k) {
        for (const QString& t : testsupport::badTexts()) {
            // The trace shows the first 20 characters as hex, so control and odd characters stay
            // readable.
            SCOPED_TRACE(std::to_string(k) + " " + t.left(20).toUtf8().toHex().toStdString());
            dialogs.clear();
            consign::manageService().showEmailOption(nullptr);
            frmEmailOption* w = frmEmailOption::instance();
            ASSERT_TRUE(w);
            // A signature row is added when none exists, and authentication is switched on, so the
            // name, user and password boxes take input.
            if (w->spdName->maxRows() == 0) w->cmdNew->click();
            if (!w->chkSmtp->isChecked()) w->chkSmtp->click();
            const struct {
                std::function<void(const QString&)> type;
                // A reference to the global that OK writes, read after the click.
                const QString& stored;
            } boxes[] = {
                {line(w->txtSmtpAddress), g_strSmtpAddress}, {line(w->txtEmailAddress), g_strEmailAddress},
                {line(w->txtUser), g_strSmtpUser},           {line(w->txtPassword), g_strSmtpPassword},
                {plain(w->txtName), g_strEmailSign},         {plain(w->txtBody), g_strEmailBody},
            };
            boxes[k].type(t);
            w->cmdOk->click();
            EXPECT_TRUE(dialogs.shown.isEmpty()) << shownTexts().join('|').toStdString();
            EXPECT_EQ(boxes[k].stored, t.trimmed());
            // Unloaded so the next round opens a new window that reads the stored values again.
            consign::manageService().unloadAll();
        }
    }
}

// Bad input (tests/support/BadInput.h) typed or pasted into the keep-days box
// of both edit dialogs: the box takes digits only, so OK finds it empty, puts
// the old days back and stays open; cancelled, nothing is written.
TEST_F(ManageWindowsTest, KeepDaysBoxesTakeNoBadInput) {
    consign::manageService().showApplyManage(nullptr);
    frmApplyManage* queue = frmApplyManage::instance();
    consign::manageService().showFindManage(nullptr);
    frmFindManage* found = frmFindManage::instance();
    ASSERT_TRUE(queue && found);
    choose(queue->cmbLocation, "总馆书库");
    ASSERT_GT(queue->spdBook->maxRows(), 0);
    emit queue->spdBook->cellClick(1, 1);
    ASSERT_GT(queue->spdReader->maxRows(), 0);
    choose(found->cmbLocation, "总馆书库");
    ASSERT_GT(found->spdBook->maxRows(), 0);

    // Builds, for each bad text, the action handed to expectOrdinaryAnswers. insert() goes through
    // the box's input checks as typing or pasting does, unlike setText on a validator-free path.
    // It returns 1 when OK was refused and the box shows the old days again.
    const auto modify = [&](const std::function<void()>& open) {
        return [&, open](const QString& t) {
            bool kept = false;
            dialogs.dialogHandler = [&](QDialog* d) {
                auto* edit = qobject_cast<frmKeepDaysEdit*>(d);
                const QString old = edit->lblOldKeepDay->text();
                edit->txtNewKeepDay->clear();
                edit->txtNewKeepDay->insert(t);
                edit->cmdOK->click();
                // g_blnDlgOk stays false when OK is refused.
                kept = !g_blnDlgOk && edit->txtNewKeepDay->text() == old;
                if (!g_blnDlgOk) edit->cmdCancel->click();
                return int(g_blnDlgOk);
            };
            open();
            // The handler is cleared so later dialogs in the same round are not caught by it.
            dialogs.dialogHandler = {};
            return kept ? 1 : 0;
        };
    };
    testsupport::expectOrdinaryAnswers(db(), dialogs, "request keep days",
                                       modify([&] { queue->tbFindManage_ButtonClick("Modify"); }), {});
    testsupport::expectOrdinaryAnswers(db(), dialogs, "found keep days",
                                       modify([&] { found->tbFindManage_ButtonClick("Modify"); }), {});
    EXPECT_TRUE(invariants().isEmpty());
}

// The management windows and the mail options without the mouse: every bar
// item and the signature buttons answer a mnemonic of their own.
TEST_F(ManageWindowsTest, BarsAndSignatureButtonsByKeyboard) {
    consign::manageService().showApplyManage(nullptr);
    frmApplyManage* queue = frmApplyManage::instance();
    ASSERT_TRUE(queue);
    ASSERT_TRUE(testsupport::activate(queue));
    testsupport::expectBarKeyed(queue, queue->tbFindManage);
    // With focus on the combo box, each mnemonic is handled by the bar; pressMnemonic returns the
    // key of the item it triggered.
    queue->cmbLocation->setFocus();
    EXPECT_EQ(testsupport::pressMnemonic(queue->tbFindManage, Qt::Key_U), "Up");
    EXPECT_EQ(testsupport::pressMnemonic(queue->tbFindManage, Qt::Key_N), "Down");

    consign::manageService().showFindManage(nullptr);
    frmFindManage* found = frmFindManage::instance();
    ASSERT_TRUE(found);
    ASSERT_TRUE(testsupport::activate(found));
    testsupport::expectBarKeyed(found, found->tbFindManage);
    found->cmbLocation->setFocus();
    // Email on an empty list, reached by its mnemonic, shows nothing.
    EXPECT_EQ(testsupport::pressMnemonic(found->tbFindManage, Qt::Key_E), "Email"); // an empty list: nothing
    EXPECT_TRUE(dialogs.shown.isEmpty());

    QDir().mkpath(varGetSysInfo(14).toString() + "Lt");
    consign::manageService().showEmailOption(nullptr);
    frmEmailOption* mail = frmEmailOption::instance();
    ASSERT_TRUE(mail);
    // The second page is shown before the window is activated.
    mail->stEmailOption->setCurrentIndex(1);
    ASSERT_TRUE(testsupport::activate(mail));
    const int rows = mail->spdName->maxRows();
    // Each signature button's text must carry a mnemonic of its own.
    for (QPushButton* b : {mail->cmdNew, mail->cmdDelete, mail->cmdDefault})
        EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
    mail->txtName->setFocus();
    QTest::keyClick(mail->txtName, Qt::Key_N, Qt::AltModifier);
    (void)QTest::qWaitFor([&] { return mail->spdName->maxRows() != rows; }, testsupport::kEventWaitMs);
    EXPECT_EQ(mail->spdName->maxRows(), rows + 1);
}
