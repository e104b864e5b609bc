// The find desk's and the return management's write actions with the
// connection lost at every statement (see tests/support/LostConnection.h),
// meeting a row another desk holds (see tests/support/LockWait.h), with their
// transaction refused (tests/support/RefusedBegin.h) and on a database that
// only reads (tests/support/ReadOnlyDatabase.h): the scan that lends a copy
// to its first requester, the hand-over of the found copies and the
// acceptance of a returned copy at its home group. The desk logs in as the
// desks' role, as at a library.

#include "ConsignFixture.h"
#include "tests/support/LockWait.h"
#include "tests/support/ReadOnlyDatabase.h"
#include "tests/support/RefusedBegin.h"

class ConsignWriteActionsTest : public ConsignTest {
protected:
    void SetUp() override {
        ConsignTest::SetUp();
        db().setCommonRole(QStringLiteral("consign_desk"));
    }
    void TearDown() override {
        ConsignTest::TearDown();
        db().setCommonRole(QString());
    }
    void fresh() {
        db().recreate();
        db().pinClock(day + " 10:00:00");
    }
    void check(const testsupport::WriteAction& action, const QString& lockSql) {
        testsupport::checkEveryStatementLost(db(), dialogs, action, [this] { fresh(); });
        testsupport::checkLockWait(
            db(), dialogs, action, [this] { fresh(); }, lockSql);
        testsupport::checkRefusedBegin(db(), dialogs, action, [this] { fresh(); });
        testsupport::checkReadOnly(db(), dialogs, action, [this] { fresh(); });
    }
};

TEST_F(ConsignWriteActionsTest, ScanningACopyForItsRequester) {
    check({"scan", [] {}, [this] { return find.subFindBook("B500001"); }},
          "select 1 from item where prop_no = 'P500001' for update");
}

TEST_F(ConsignWriteActionsTest, HandingOverTheFoundCopies) {
    check({"hand-over", [this] { ASSERT_EQ(find.subFindBook("B500001"), 0) << shown().toStdString(); },
           [this] { return find.subConnectFind(); }},
          "select 1 from relegate_arri_lst where prop_no = 'P500001' for update");
}

TEST_F(ConsignWriteActionsTest, AcceptingAReturnedCopyAtHome) {
    check({"acceptance", [this] { returnedHome("DR01", "P500002", "D2"); },
           [this] { return home.subCheckBook("B500002"); }},
          "select 1 from relegate_arri_lst where prop_no = 'P500002' for update");
}
