// The progress window and the rule editor on each screen a desk may have: on
// the screen's free area, title bar and all, no smaller than their contents
// need.

#include "common/LoginState.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/clsProgressBar.h"
#include "common/frmRuleEditNew.h"
#include "common/frmShowRate.h"
#include "tests/support/Screens.h"
#include "tests/support/TestDatabase.h"

namespace {

class CommonScreensTest : public testsupport::DatabaseTest {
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
};

TEST_F(CommonScreensTest, ProgressAndRuleWindowsOpenOnTheScreen)
{
    ASSERT_TRUE(testsupport::onNamedScreen());
    clsProgressBar bar;
    bar.window()->show();
    EXPECT_TRUE(testsupport::onScreen(bar.window()));

    for (int mode : {0, 1}) {
        frmRuleEditNew rule(mode, mode ? QStringLiteral("R1") : QString());
        rule.show();
        EXPECT_TRUE(testsupport::onScreen(&rule)) << mode;
    }
}

} // namespace
