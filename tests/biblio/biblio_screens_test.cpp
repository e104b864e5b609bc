// The book information window and its search by call number on each screen a
// desk may have: on the screen's free area, title bar and all, no smaller
// than their contents need.

#include "biblio/BookInfoService.h"
#include "biblio/frmBookInfo.h"
#include "biblio/frmMarcNoSeek.h"
#include "shell/ShellServices.h"
#include "tests/biblio/BiblioFixture.h"
#include "tests/support/Screens.h"

#include <QPointer>
#include <QTemporaryDir>

namespace {

class BiblioScreensTest : public BiblioTest {
protected:
    void SetUp() override
    {
        qputenv("CONSIGN_SETTINGS_DIR", settings.path().toUtf8());
        BiblioTest::SetUp();
        if (HasFatalFailure())
            return;
        shell::Services::install(&biblio::bookInfoService());
    }
    void TearDown() override
    {
        frmBookInfo::unload();
        shell::Services::reset();
        BiblioTest::TearDown();
    }
    QTemporaryDir settings;
};

TEST_F(BiblioScreensTest, BookInformationOpensOnTheScreen)
{
    ASSERT_TRUE(testsupport::onNamedScreen());
    shell::Services::bookInfo().showBookInfo(nullptr);
    frmBookInfo* f = frmBookInfo::instance();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(testsupport::onScreen(f));

    QPointer<frmMarcNoSeek> seek = new frmMarcNoSeek(f);
    seek->show();
    EXPECT_TRUE(testsupport::onScreen(seek));
    delete seek.data();
}

} // namespace
