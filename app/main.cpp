// The program's entry: the application object, the subsystems' services,
// then the start-up sequence and the window message loop.

#include "app/ReaderWindows.h"
#include "common/WorkProgress.h"
#include "common/basEnv.h"
#include "common/basStart.h"
#include "shell/ShellServices.h"
#include "shell/ShellTools.h"
#include "shell/basMain.h"
#if HAVE_MODULE_DESK
#include "desk/DeskService.h"
#endif
#if HAVE_MODULE_CONSIGN
#include "consign/ManageService.h"
#endif
#if HAVE_MODULE_EXTEND
#include "extend/ExtendService.h"
#endif
#if HAVE_MODULE_INFOCENTER
#include "infocenter/InfoCenterService.h"
#endif
#if HAVE_MODULE_BIBLIO
#include "biblio/BookInfoService.h"
#endif
#if HAVE_MODULE_REPORT
#include "report/FineSlips.h"
#endif

#include "platform/sys/Process.h"
#include "platform/text/FileSet.h"
#include "platform/ui/CommandEnd.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ScanGate.h"
#include "platform/ui/Translations.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // A save beyond the file-size limit fails and says so; it does not end the program.
    sys::ignoreFileSizeSignal();

    // A server that does not answer must not hang the start.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT"))
        qputenv("PGCONNECT_TIMEOUT", "10");

#if defined(Q_OS_LINUX)
    // Without a display the window system would abort the program.
    bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        platformGiven = platformGiven || std::strcmp(argv[i], "-platform") == 0;
    if (!platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("consign: no display found: the window needs a desktop session (DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        return 1;
    }
#endif

    // Qt's system locale (the file dialog's dates) is Chinese where the system's is C.
    ui::preferChineseSystemLocale();
    // Its commands end by the reconnect their actions' reports asked for.
    ui::Application app(argc, argv);
    // --home <folder>: the program folder (else CONSIGN_HOME, else the program's own folder).
    const QStringList args = QApplication::arguments();
    const qsizetype home = args.indexOf(QStringLiteral("--home"));
    if (home > 0 && home + 1 < args.size())
        LIB_SetProgramFolder(args.at(home + 1));

    QApplication::setApplicationName(QStringLiteral("consign"));
    ui::useProgramLook();

    // The windows of the subsystems built so far; the others stay disabled in the menus.
#if HAVE_MODULE_DESK
    shell::Services::install(&desk::deskService());
#endif
#if HAVE_MODULE_CONSIGN
    shell::Services::install(&consign::manageService());
#endif
#if HAVE_MODULE_EXTEND
    shell::Services::install(&extend::extendService());
#endif
    shell::Services::install(&shell::shellToolsService());
#if HAVE_MODULE_INFOCENTER
    shell::Services::install(&infocenter::infoCenterService());
#endif
#if HAVE_MODULE_BIBLIO
    shell::Services::install(&biblio::bookInfoService());
#endif
    shell::Services::install(&app::readerWindows());
#if HAVE_MODULE_REPORT
    subInstallFineSlips(); // the fine settlement's slips (their switch stays 0)
#endif
    installListProgress(); // a list's rows read in many parts, under the progress window

    // A statement waiting on a row another desk holds, or a call of the
    // program folder waiting on its file server, keeps the windows painted
    // and shows the wait cursor.
    ui::DatabaseWait databaseWait(strProgramTitle());
    // The scanner's gate says a code it could not give back in the program's name.
    ui::ScanGate::instance().setTitle(strProgramTitle());
    oradb::installWaitHook(&databaseWait);
    text::installFileWaitHook(&databaseWait);

    const int code = Main() ? QApplication::exec() : kStartFailedStatus;
    // The lock files kept a moment after a save go before the program does.
    text::letKeptLocksGo();
    text::installFileWaitHook(nullptr);
    oradb::installWaitHook(nullptr);
    return code;
}
