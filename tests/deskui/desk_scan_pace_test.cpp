// The desk worked at a scanner's pace: codes typed 0-5 ms a key, the next one
// 0-300 ms after the last Enter, while the server's answer is still coming
// (through a relay, locally and 20 ms a round trip away), while a box is
// coming up, and after it was read. The box or window a scan's action opens
// is answered by the worker's own keys only; the codes scanned meanwhile are
// acted on, once each and in order, once it is answered, or said by name.
// The rows of the database show it.

#include "DeskUiFixture.h"

#include "common/basCodeFunc.h"
#include "common/basEnv.h"
#include "platform/oradb/WaitHook.h"
#include "platform/ui/DatabaseWait.h"
#include "reader/frmLendFine.h"
#include "shell/basMainSettings.h"
#include "tests/support/Keyboard.h"
#include "tests/support/LostConnection.h"
#include "tests/support/ScanKeys.h"
#include "tests/support/WireRelay.h"

#include <QApplication>

namespace {

using testsupport::boxText;
using testsupport::modalName;

} // namespace

class DeskScanTest : public DeskUiTest {
protected:
    void SetUp() override {
        DeskUiTest::SetUp();
        if (HasFatalFailure()) return;
        db().recreate();
        ASSERT_EQ(intInitBaseData(), 0);
        ASSERT_EQ(intLoadBaseCode(), 0);
        ASSERT_EQ(intLoadDeskLocation(3), 0);
        logIn(QStringLiteral("0001"));
        g_intFineLend = 0;
        g_intFineReturn = 0;
        g_intReturnClear = 1;
        before_ = oradb::installWaitHook(&wait_);
        openDesk();
        ASSERT_TRUE(testsupport::activate(form));
    }
    void TearDown() override {
        EXPECT_TRUE(ui::ScanGate::instance().idle())
            << ui::ScanGate::instance().heldCodes().join(',').toStdString();
        oradb::installWaitHook(before_);
        delete form.data();
        ASSERT_EQ(db().connectCommon(), 0);
        DeskUiTest::TearDown();
    }
    // The desk's connection through the relay, `ms` a round trip away.
    void throughRelay(int ms) {
        // (made anew: a fresh database has a name of its own)
        LIB_DB_Disconnect();
        relay_ = std::make_unique<testsupport::WireRelay>();
        relay().addLatency(ms);
        g_strDBName = relay().conninfo();
        ASSERT_EQ(LIB_DB_Connect(), 0);
    }
    testsupport::WireRelay& relay() { return *relay_; }
    bool focused(QWidget* w) const { return QApplication::focusWidget() == w; }
    bool settled() const {
        return keys.delivered() && ui::ScanGate::instance().idle() && modalName().isEmpty();
    }
    // The worker's F2 or F3, then the card, and the desk ready for copies.
    void lendTo(testsupport::Steps& steps, const QString& card) {
        keys.press(Qt::Key_F2);
        steps.when(
            "lend mode", [this] { return inMode(desk::ModeLend, form->txtReader); },
            [this, card] { keys.scan(card); });
    }
    bool inMode(int mode, QWidget* field) const {
        return keys.delivered() && form->intMode() == mode && focused(field);
    }
    // The worker's F2 (lending, from the card) or F3 (returns); then `first`
    // scanned, and `next` scanned while the server still answers it.
    // `ready` runs as the mode is up.
    void scanWhileAnswering(testsupport::Steps& steps, int mode, const QString& first, const QString& next,
                            int perKeyMs, int afterMs, std::function<void()> ready = {}) {
        const bool lending = mode == desk::ModeLend;
        keys.press(lending ? Qt::Key_F2 : Qt::Key_F3);
        QWidget* field = lending ? form->txtReader : form->txtReturnBook;
        steps.when(
            lending ? "lend mode" : "return mode", [this, mode, field] { return inMode(mode, field); },
            [=, this] {
                if (ready) ready();
                relay().whenClientSends(first.toLatin1(), [=, this] { keys.scan(next, perKeyMs, afterMs); });
                keys.scan(first);
            });
    }
    bool readyForCopies() const {
        return form->intMode() == desk::ModeLend && focused(form->txtLendBook) && settled();
    }
    // The borrowers of a copy's loans, and its found rows, as the rows say.
    QString borrowers(const QString& propNo) {
        return db().scalar(
            "select coalesce(string_agg(cert_id, ',' order by cert_id), '') from lend_lst where "
            "prop_no = '" +
            propNo + "'");
    }
    QString attachmentOf(const QString& propNo) {
        return db().scalar("select coalesce(attachment, '') from lend_lst where prop_no = '" + propNo + "'");
    }

    std::unique_ptr<testsupport::WireRelay> relay_;
    testsupport::RealBoxes boxes;
    testsupport::ScanKeys keys;
    ui::DatabaseWait wait_;
    oradb::WaitHook* before_ = nullptr;
};

// In lending mode a refused copy (no such copy, lent to another reader, no
// circulation rule, a reader's card scanned for a copy) is said in a box; the
// next copy, scanned while the server still answers the first, while the box
// comes up or after it was read, never answers the box: it stays until the
// worker's Enter, and the copy is lent then, once.
TEST_F(DeskScanTest, ACopyScannedAfterARefusedOneIsLentOnceTheRefusalIsAnswered) {
    enum When { WhileAnswering, FirstMoment, BoxRead };
    const struct {
        const char* first;
        QString refusal;
        When when;
        int latencyMs;
        int perKeyMs;
        int afterMs;
    } cases[] = {
        {"B599999", "该书条码不存在。", WhileAnswering, 20, 2, 150},
        {"B599999", "该书条码不存在。", FirstMoment, 0, 0, 0},
        {"B500005", msg("ELT113"), WhileAnswering, 0, 5, 300},
        {"B500031", msg("ELT119"), BoxRead, 20, 2, 300},
        {"DC15", "DC15 是读者证条码，不是书刊条码：请扫描书刊条码。", WhileAnswering, 20, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " when " << c.when << " +" << c.latencyMs << " ms");
        freshDatabase();
        throughRelay(c.latencyMs);
        boxes.shown.clear();
        testsupport::Steps steps;
        lendTo(steps, QStringLiteral("DC02"));
        steps.when(
            "DC02 loaded", [this] { return readyForCopies(); },
            [&] {
                if (c.when == WhileAnswering)
                    relay().whenClientSends(
                        c.first, [&] { keys.scan(QStringLiteral("B500002"), c.perKeyMs, c.afterMs); });
                keys.scan(QString::fromLatin1(c.first));
            });
        steps.when(
            "the refusal", [&] { return boxText() == c.refusal; },
            [&] {
                if (c.when == BoxRead) keys.pause(1000);
                if (c.when != WhileAnswering) keys.scan(QStringLiteral("B500002"), c.perKeyMs, c.afterMs);
            });
        steps.when(
            "the scan in, the box still up", [&] { return keys.delivered() && boxText() == c.refusal; },
            [&] { keys.press(Qt::Key_Return); });
        steps.when("lent", [&] { return readyForCopies() && form->spdLendBook->maxRows() == 1; });
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
        EXPECT_EQ(boxes.shown, QStringList{c.refusal});
        EXPECT_EQ(borrowers("P500002"), "DR02");
        EXPECT_EQ(form->spdLendBook->getText(1, 1), "B500002");
        EXPECT_EQ(keys.dropped(), 0);
    }
}

// A refused card (expired), and a copy scanned right after it: the copy is
// not lent (no reader), and it is said by name; nothing is written.
TEST_F(DeskScanTest, ACopyScannedAfterARefusedCardIsSaidByName) {
    throughRelay(20);
    const QString before = testsupport::recordsDigest(db());
    testsupport::Steps steps;
    scanWhileAnswering(steps, desk::ModeLend, QStringLiteral("DC06"), QStringLiteral("B500002"), 2, 150);
    steps.when(
        "the refusal", [this] { return boxText().startsWith(msg("ELT105").left(8)) && keys.delivered(); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when(
        "the copy said", [this] { return boxText().contains(QStringLiteral("B500002")); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when("settled", [this] { return settled() && focused(form->txtReader); });
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1], "B500002 是书刊条码，不是读者证条码：请先扫描读者证。");
    EXPECT_EQ(testsupport::recordsDigest(db()), before);
}

// The pick-up: the reader's list of arrived copies (委托到书列表) opens as the
// card loads; the copy scanned meanwhile never closes it, and is collected
// once the worker has closed it (Esc, or Enter on its 确定).
TEST_F(DeskScanTest, TheCopyScannedWhileTheArrivedListOpensIsCollectedAfterIt) {
    const struct {
        bool whileAnswering;
        Qt::Key close;
    } cases[] = {{true, Qt::Key_Escape}, {false, Qt::Key_Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whileAnswering ? "while the card loads" : "while the list shows");
        freshDatabase();
        throughRelay(20);
        testsupport::Steps steps;
        keys.press(Qt::Key_F2);
        steps.when(
            "lend mode", [this] { return inMode(desk::ModeLend, form->txtReader); },
            [&] {
                if (c.whileAnswering)
                    relay().whenClientSends("DC13", [this] { keys.scan(QStringLiteral("B500003"), 2, 300); });
                keys.scan(QStringLiteral("DC13"));
            });
        steps.when(
            "the list", [] { return modalName() == QStringLiteral("frmFindList"); },
            [&] {
                if (!c.whileAnswering) keys.scan(QStringLiteral("B500003"), 5, 150);
            });
        steps.when(
            "the scan in, the list still up",
            [this] { return keys.delivered() && modalName() == QStringLiteral("frmFindList"); },
            [&] { keys.press(c.close); });
        steps.when("collected", [this] { return readyForCopies() && !form->logic().loans().isEmpty(); });
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
        EXPECT_EQ(
            db().scalar("select cert_id || ':' || relegate_end_flag from relegate_arri_lst where prop_no = "
                        "'P500003'"),
            "DR13:3");
        EXPECT_EQ(db().scalar("select book_lend_flag from item where prop_no = 'P500003'"), "1");
    }
}

// The return's question about an attachment (取消 its default): the next copy
// scanned never answers it. The worker confirms it (Shift+Tab, Enter) or
// keeps the copy on loan (Enter); the next copy is returned after, once.
TEST_F(DeskScanTest, TheReturnsQuestionIsAnsweredByTheWorkerAndTheNextCopyReturnedAfter) {
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "kept on loan");
        boxes.shown.clear();
        freshDatabase();
        db().exec("update lend_lst set attachment = '光盘1张' where prop_no in ('P500101', 'P500102')");
        throughRelay(20);
        const QString question = msg("QLT102", QStringLiteral("光盘1张")).replace(QChar(13), QChar(10));
        testsupport::Steps steps;
        int listed = 0; // the returns listed before
        scanWhileAnswering(steps, desk::ModeReturn, QStringLiteral("B500101"), QStringLiteral("B500102"), 2,
                           300, [&] { listed = form->spdReturnBook->maxRows(); });
        steps.when(
            "the question, the next scan in", [&] { return boxText() == question && keys.delivered(); },
            [&] {
                if (confirmed) keys.press(Qt::Key_Tab, Qt::ShiftModifier);
                keys.press(Qt::Key_Return);
            });
        steps.when(
            "the next copy's question",
            [&] {
                return boxText() == question && keys.delivered() &&
                       form->spdReturnBook->maxRows() == listed + (confirmed ? 1 : 0);
            },
            [this] {
                keys.press(Qt::Key_Tab, Qt::ShiftModifier);
                keys.press(Qt::Key_Return);
            });
        steps.when("returned", [&] {
            return settled() && form->spdReturnBook->maxRows() == listed + (confirmed ? 2 : 1);
        });
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
        EXPECT_EQ(boxes.shown, (QStringList{question, question}));
        EXPECT_EQ(borrowers("P500101"), confirmed ? "" : "DR12");
        EXPECT_EQ(borrowers("P500102"), "");
        EXPECT_EQ(db().scalar("select count(*) from lend_hist where prop_no_f = 'P500102'"), "1");
        EXPECT_EQ(form->spdReturnBook->getText(1, 1), "B500102");
    }
}

// The attachment dialog (附件判断) of a lending, its text selected in a
// focused field and 包含 its default: the next copy scanned neither replaces
// the text nor presses 包含; the worker's Enter keeps the attachment, then the
// next copy is lent, without one.
TEST_F(DeskScanTest, ACopyScannedAtTheAttachmentDialogNeverBecomesTheAttachment) {
    db().exec("update item set attachment = '光盘1张' where bar_code = 'B500002'");
    throughRelay(0);
    testsupport::Steps steps;
    lendTo(steps, QStringLiteral("DC02"));
    steps.when(
        "DC02 loaded", [this] { return readyForCopies(); }, [this] { keys.scan(QStringLiteral("B500002")); });
    steps.when(
        "the dialog", [] { return modalName() == QStringLiteral("frmAttachment"); },
        [this] { keys.scan(QStringLiteral("B500011"), 2, 150); });
    steps.when(
        "the scan in, the dialog still up",
        [this] { return keys.delivered() && modalName() == QStringLiteral("frmAttachment"); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when("both lent", [this] { return readyForCopies() && form->spdLendBook->maxRows() == 2; });
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    EXPECT_EQ(attachmentOf("P500002"), "光盘1张");
    EXPECT_EQ(attachmentOf("P500011"), "");
    EXPECT_EQ(borrowers("P500011"), "DR02");
    EXPECT_EQ(form->spdLendBook->getText(1, 1), "B500011");
}

// The fine window: opened as a reader owing fines loads (FineLend=1), its
// focus in 票据号; a copy scanned meanwhile never becomes the bill number. Put
// aside (Esc), the reader is refused for the fines, and the copy is said by
// name: nothing is paid, nothing lent. Opened after a return (FineReturn=1),
// the next copy scanned is returned once it is closed.
TEST_F(DeskScanTest, ACopyScannedAtTheFineWindowIsNeverABillNumber) {
    g_intFineLend = 1;
    throughRelay(20);
    const QString before = testsupport::recordsDigest(db());
    testsupport::Steps steps;
    lendTo(steps, QStringLiteral("DC09"));
    steps.when(
        "the fine window", [] { return modalName() == QStringLiteral("frmLendFine"); },
        [this] { keys.scan(QStringLiteral("B500002"), 5, 300); });
    steps.when(
        "the scan in, the window still up",
        [this] { return keys.delivered() && modalName() == QStringLiteral("frmLendFine"); },
        [this] {
            EXPECT_EQ(frmLendFine::form()->txtBillNo->text(), "");
            keys.press(Qt::Key_Escape);
        });
    steps.when(
        "refused for the fines", [this] { return boxText() == msg("ELT107", "10.00") && keys.delivered(); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when(
        "the copy said", [] { return boxText().contains(QStringLiteral("B500002")); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when("settled", [this] { return settled() && focused(form->txtReader); });
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    EXPECT_EQ(testsupport::recordsDigest(db()), before);

    g_intFineLend = 0;
    g_intFineReturn = 1;
    db().exec(
        "update lend_lst set norm_ret_date = to_char(desk_now()::date - 10, 'YYYY-MM-DD') where prop_no = "
        "'P500101'");
    testsupport::Steps back;
    scanWhileAnswering(back, desk::ModeReturn, QStringLiteral("B500101"), QStringLiteral("B500102"), 0, 0);
    back.when(
        "the fine window, the next scan in",
        [this] { return keys.delivered() && modalName() == QStringLiteral("frmLendFine"); },
        [this] { keys.press(Qt::Key_Escape); });
    // The reader still owes: the next return opens the window again.
    back.when(
        "the fine window again",
        [this] {
            return keys.delivered() && modalName() == QStringLiteral("frmLendFine") &&
                   form->spdReturnBook->maxRows() == 2;
        },
        [this] { keys.press(Qt::Key_Escape); });
    back.when("both returned", [this] { return settled() && form->spdReturnBook->maxRows() == 2; });
    ASSERT_TRUE(back.run()) << back.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    EXPECT_EQ(borrowers("P500101"), "");
    EXPECT_EQ(borrowers("P500102"), "");
    EXPECT_EQ(db().scalar(
                  "select count(*) from exceed_fine_lst where prop_no = 'P500101' and coalesce(bill_no, '') "
                  "<> ''"),
              "0");
}

// Refused returns (a copy not on loan, no such copy, a reader's card) are
// said; the copy scanned after each is returned once the worker's Enter
// answered the box.
TEST_F(DeskScanTest, ACopyScannedAfterARefusedReturnIsReturnedAfterTheBox) {
    const struct {
        const char* first;
        QString refusal;
    } cases[] = {
        {"B500002", msg("ELT132")},
        {"B599999", msg("ELT130")},
        {"DC02", "DC02 是读者证条码，不是书刊条码：请扫描书刊条码。"},
    };
    throughRelay(20);
    int returned = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const QString next = QStringLiteral("B5001%1").arg(returned + 1, 2, 10, QLatin1Char('0'));
        boxes.shown.clear();
        testsupport::Steps steps;
        scanWhileAnswering(steps, desk::ModeReturn, QString::fromLatin1(c.first), next, 2, 150);
        steps.when(
            "the refusal, the next scan in", [&] { return boxText() == c.refusal && keys.delivered(); },
            [this] { keys.press(Qt::Key_Return); });
        steps.when("returned", [&] { return settled() && form->spdReturnBook->maxRows() == returned + 1; });
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
        ++returned;
        EXPECT_EQ(boxes.shown, QStringList{c.refusal});
        EXPECT_EQ(form->spdReturnBook->getText(1, 1), next);
        EXPECT_EQ(borrowers("P5" + next.mid(2)), "");
    }
}

// A pile of 100 copies scanned back to back in returns mode, 0-5 ms a key and
// 0-300 ms apart, typed faster than the desk answers (locally, and 20 ms a
// round trip away): each is returned once, in order, and the list matches
// the rows.
TEST_F(DeskScanTest, AHundredCopiesScannedBackToBackAreEachReturnedOnce) {
    for (const int latency : {0, 20}) {
        SCOPED_TRACE(latency);
        freshDatabase();
        db().exec("insert into item (prop_no, bar_code, call_no, marc_rec_no, location, book_stat_code, "
                  "book_lend_flag, price, in_date) select 'P59' || lpad(n::text, 3, '0'), 'B59' || "
                  "lpad(n::text, 3, "
                  "'0'), 'TP393/S91B', '0000000004', 'B1', '41', '1', '20.00', '2025-10-01' from "
                  "generate_series(1, "
                  "100) as n");
        db().exec(
            "insert into lend_lst (cert_id, prop_no, lend_date, norm_ret_date, renew_times, asback_times, "
            "rule_no_f, location_f, resp_wkr) select 'DR02', 'P59' || lpad(n::text, 3, '0'), "
            "to_char(desk_now()::date - 3, 'YYYY-MM-DD') || ' 09:00:00', to_char(desk_now()::date + 11, "
            "'YYYY-MM-DD'), 0, 0, 'R3', 'B1', '0001' from generate_series(1, 100) as n");
        throughRelay(latency);
        QStringList pile;
        for (int n = 1; n <= 100; ++n)
            pile << QStringLiteral("B59%1").arg(n, 3, 10, QLatin1Char('0'));
        testsupport::Steps steps;
        keys.press(Qt::Key_F3);
        int listed = 0; // the returns listed before
        steps.when(
            "return mode", [this] { return inMode(desk::ModeReturn, form->txtReturnBook); },
            [&] {
                listed = form->spdReturnBook->maxRows();
                for (int i = 0; i < pile.size(); ++i)
                    keys.scan(pile[i], i % 6, (i % 3) * 150);
            });
        steps.when("all returned",
                   [&] { return settled() && form->spdReturnBook->maxRows() == listed + 100; });
        ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
        EXPECT_EQ(db().scalar("select count(*) from lend_lst where prop_no like 'P59%'"), "0");
        EXPECT_EQ(
            db().scalar(
                "select count(distinct prop_no_f) || '/' || count(*) from lend_hist where prop_no_f like "
                "'P59%'"),
            "100/100");
        QStringList inList;
        for (int r = 100; r >= 1; --r)
            inList << form->spdReturnBook->getText(1, r);
        EXPECT_EQ(inList, pile);
    }
}
