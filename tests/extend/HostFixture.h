/*
 * Prepares each main-window add-in test in a fixed order: the computer is allowed from the
 * environment, then named DESK01, and the shell's services are reset and given the extend service,
 * all before the worker check that ends SetUp. TearDown deletes the main window and every
 * remaining top-level window before undoing the handler and services. The helpers list a command
 * menu's item keys, reach the add-in collection, install a package with its file dialog and
 * question answered automatically, and close the main window.
 */
#pragma once
// The add-in tests that run the main window: a worker logged in at DESK01 and
// the add-in service installed.

#include "tests/extend/AddinFixture.h"

#include "common/LoginState.h"
#include "extend/ExtendService.h"
#include "extend/cAddinsCollection.h"
#include "shell/ShellServices.h"
#include "shell/basLogin.h"
#include "shell/basMain.h"
#include "shell/frmMain.h"
#include "tests/support/Windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

using namespace extend;

class HostTest : public AddinTest {
protected:
    void SetUp() override {
        AddinTest::SetUp();
        subAllowComputerFromEnvironment(true);
        qputenv("CONSIGN_COMPUTER", "DESK01");
        // Replaced with a no-op so that ending the program inside a test does not stop the test
        // run.
        setEndProgramHandler([](int) {});
        shell::Services::reset();
        shell::Services::install(&extendService());
        // 0 means worker 0001 logged in with password ABC; any other result stops the test here.
        ASSERT_EQ(blnCheckWorker(QStringLiteral("0001"), QStringLiteral("ABC")), 0);
    }
    void TearDown() override {
        delete frmMain::instance();
        testsupport::deleteTopLevelWindows();
        setEndProgramHandler({});
        shell::Services::reset();
        AddinTest::TearDown();
    }

    static QStringList keys(const ui::CommandMenu* menu) {
        QStringList out;
        for (const ui::CommandItem* it : menu->items())
            out << it->key();
        return out;
    }
    static cAddinsCollection* collection() { return static_cast<cAddinsCollection*>(g_objAddins); }
    // Installs `package` through a manager's Install button: the file dialog
    // chooses it and the question is answered OK.
    void installThrough(ui::CommandBar* bar, const QString& package) {
        // Any dialog other than a file dialog is left to its default handling (0). The file dialog
        // selects the package and is answered with 1.
        dialogs.dialogHandler = [package](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            if (!fd) return 0;
            fd->selectFile(package);
            return 1;
        };
        dialogs.answers = {ui::BoxAnswer::Ok};
        ASSERT_TRUE(bar->clickItem(QStringLiteral("Install")));
    }
    void closeMain(frmMain* w) {
        dialogs.answers = {ui::BoxAnswer::Ok};
        w->close();
        // Processes deferred deletions now, so that widgets closing the window scheduled for
        // deletion are gone before the test goes on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
