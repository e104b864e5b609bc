// The find desk and the acceptance at home (验收) at a scanner's pace: the next
// copy, scanned while the server answers or while a box or the attachment
// dialog shows, never answers or fills it, and is acted on once the worker's
// own key answered it; the rows show each copy acted on once.

#include "common/basEnv.h"
#include "consign/frmFind.h"
#include "consign/frmReturnManage.h"
#include "platform/oradb/WaitHook.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Grid.h"
#include "tests/consign/ConsignFixture.h"
#include "tests/support/Keyboard.h"
#include "tests/support/ScanKeys.h"
#include "tests/support/WireRelay.h"

#include <QLineEdit>

namespace {

using testsupport::boxText;
using testsupport::modalName;

class ScanPaceTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        if (HasFatalFailure()) return;
        before_ = oradb::installWaitHook(&wait_);
        relay_ = std::make_unique<testsupport::WireRelay>();
        relay_->addLatency(20);
        g_strDBName = relay_->conninfo();
        ASSERT_EQ(LIB_DB_Connect(), 0);
    }
    void TearDown() override {
        EXPECT_TRUE(ui::ScanGate::instance().idle())
            << ui::ScanGate::instance().heldCodes().join(',').toStdString();
        oradb::installWaitHook(before_);
        ASSERT_EQ(db().connectCommon(), 0);
        ConsignTest::TearDown();
    }
    bool settled(QWidget* field) const {
        return keys.delivered() && ui::ScanGate::instance().idle() && modalName().isEmpty() &&
               QApplication::focusWidget() == field;
    }
    QString borrowers(const QString& propNo) {
        return db().scalar("select coalesce(string_agg(cert_id || ':' || coalesce(attachment, ''), ','), '') "
                           "from lend_lst where prop_no = '" +
                           propNo + "'");
    }

    std::unique_ptr<testsupport::WireRelay> relay_;
    testsupport::RealBoxes boxes;
    testsupport::ScanKeys keys;
    ui::DatabaseWait wait_;
    oradb::WaitHook* before_ = nullptr;
};

} // namespace

// The find desk: a copy nobody waits for is said; a copy with an attachment
// opens its dialog (its text selected, 包含 the default). The copy scanned
// next, while the server answers or while the box or dialog shows, is lent
// once the worker's Enter answered it, and never becomes the attachment.
TEST_F(ScanPaceTest, TheFindDeskLendsTheNextCopyOnceTheBoxIsAnswered) {
    db().exec("update item set attachment = '光盘1张' where bar_code = 'B500001'");
    request("DR02", "TP311.12/W23", "A1", 3);
    frmFind w;
    w.show();
    ASSERT_TRUE(testsupport::activate(&w));
    w.txtFindBook->setFocus();
    testsupport::Steps steps;
    relay_->whenClientSends("B500011", [this] { keys.scan(QStringLiteral("B500001"), 2, 150); });
    keys.scan(QStringLiteral("B500011"));
    steps.when("nobody waits for it", [] { return boxText() == QStringLiteral("没有任何读者委托该书。"); });
    steps.when(
        "the next scan in, the box still up",
        [&] { return keys.delivered() && boxText() == QStringLiteral("没有任何读者委托该书。"); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when(
        "the attachment dialog", [] { return modalName() == QStringLiteral("frmAttachment"); },
        [this] { keys.scan(QStringLiteral("B500002"), 5, 300); });
    steps.when(
        "the scan in, the dialog still up",
        [this] { return keys.delivered() && modalName() == QStringLiteral("frmAttachment"); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when("both lent", [&] { return settled(w.txtFindBook) && w.spdFind->maxRows() == 2; });
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    EXPECT_EQ(boxes.shown, QStringList{"没有任何读者委托该书。"});
    EXPECT_EQ(borrowers("P500001"), "DR15:光盘1张");
    EXPECT_EQ(borrowers("P500002"), "DR02:");
    EXPECT_EQ(w.spdFind->getText(3, 1), "P500002");
    EXPECT_EQ(w.spdFind->getText(3, 2), "P500001");
}

// The acceptance at home: a reader's card scanned for a copy is said as such;
// the copy scanned while that is said is accepted once it is answered.
TEST_F(ScanPaceTest, TheAcceptanceTakesTheNextCopyOnceTheBoxIsAnswered) {
    returnedHome("DR01", "P500002", "D2");
    frmReturnManage w;
    w.show();
    ASSERT_TRUE(testsupport::activate(&w));
    w.txtCheckBook->setFocus();
    const QString said = QStringLiteral("DC02 是读者证条码，不是书刊条码：请扫描书刊条码。");
    testsupport::Steps steps;
    relay_->whenClientSends("DC02", [this] { keys.scan(QStringLiteral("B500002"), 0, 0); });
    keys.scan(QStringLiteral("DC02"));
    steps.when(
        "the card said, the next scan in", [&] { return boxText() == said && keys.delivered(); },
        [this] { keys.press(Qt::Key_Return); });
    steps.when("accepted", [&] { return settled(w.txtCheckBook) && w.spdCheck->maxRows() == 1; });
    ASSERT_TRUE(steps.run()) << steps.stuck().toStdString() << " " << boxes.shown.join('|').toStdString();
    EXPECT_EQ(boxes.shown, QStringList{said});
    EXPECT_EQ(foundRows("P500002"), QStringList({"DR01:5"}));
}
