// What the start and the log-in cost when the program folder lies on a
// branch's SFTP share, against the same folder on a local disk. The share is
// the one of share_round_trips (SftpRelay.h: sshfs through a relay holding
// each answer a given delay, +20 ms by default), filled with a program folder
// as a library's looks: the folders, the files of resources/ (INI files,
// news, update notes), the demo add-in and theme installed, their packages
// and the connection file naming a clone of the test database. Each round is
// one life of the program as app/main.cpp runs it:
//
//   start-up  Main(): the splash shown, the environment and the connection
//             file, the connect and the start's reads, the share's and the
//             day log's checks, the log-in layout;
//   log-in    登录 pressed for worker 0001 at DESK01: the worker check, the
//             first log-in's loads (INI files of CFG), the main window built
//             (settings, add-ins, themes, menus, location group) and shown
//             maximised, until it is exposed and the events queued by then
//             are handled.
//
// The main window is then deleted (it closes the connection), the day's log
// let go and the program folder unset, so the next round starts as a new
// process would, but over the same mount (its caches warm): the first round,
// on a mount just made, is shown apart.
//
//   cmake --build <build dir> --target share_login
//   scripts/testdb setup /tmp/benchdb
//   TESTDB_ENV=/tmp/benchdb/testdb.env <build dir>/bench/share_login [delay-ms] [rounds]
//   scripts/testdb stop /tmp/benchdb
//
// SHARE_TRACE=1 adds the requests of the last round on the share, grouped by
// file, biggest first.

#include "bench/BenchStats.h"
#include "bench/SftpRelay.h"
#include "app/ReaderWindows.h"
#include "biblio/BookInfoService.h"
#include "common/WorkProgress.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "consign/ManageService.h"
#include "desk/DeskService.h"
#include "extend/ExtendService.h"
#include "infocenter/InfoCenterService.h"
#include "platform/oradb/WaitHook.h"
#include "platform/text/FileServer.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/CommandEnd.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Translations.h"
#include "report/FineSlips.h"
#include "shell/ShellServices.h"
#include "shell/ShellTools.h"
#include "shell/basMain.h"
#include "shell/frmCircLogo.h"
#include "shell/frmMain.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using sftprelay::Relay;
using sftprelay::Request;

// `from`'s files and folders copied below `to`.
bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(it.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The folders below `folder` (itself too) dated an hour back: a library's
// program folder was not made the moment before the log-in, and a folder
// changed in the last seconds is listed again at each look.
bool ageFolders(const QString& folder) {
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    QStringList folders{folder};
    for (QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        folders << it.next();
    for (const QString& f : folders)
        if (::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), times, 0) != 0) return false;
    return true;
}

// A program folder at `folder` as a library's looks, its connection file
// naming `conninfo`; `built` is the build folder (the demo add-in and theme).
bool fillProgramFolder(const QString& folder, const QString& built, const QString& conninfo) {
    QDir dir(folder);
    for (const char* sub : {"BIN", "DOC", "CFG", "LOG", "TMP", "DAT", "addins", "themes"})
        if (!dir.mkpath(QLatin1String(sub))) return false;
    if (!copyTree(QStringLiteral(BENCH_SOURCE_DIR "/resources"), folder) ||
        !copyTree(built + QStringLiteral("/addins/demo"), folder + QStringLiteral("/addins/demo")) ||
        !copyTree(built + QStringLiteral("/demo-theme"), folder + QStringLiteral("/themes")))
        return false;
    for (const QString& pkg : QDir(built + QStringLiteral("/packages")).entryList({QStringLiteral("*.q?z")}))
        if (!QFile::copy(built + QStringLiteral("/packages/") + pkg, folder + u'/' + pkg)) return false;
    QFile ini(folder + QStringLiteral("/qorlan.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write("[LIB-DATA]\r\nLIB_SERVER=LOCALDEMO\r\nCOMPUTER_FROM_ENV=1\r\n[LOCALDEMO]\r\nDRIVER=PostgreSQL\r\nDSN=" +
              conninfo.toUtf8() + "\r\nUID=\r\nPWD=\r\n");
    ini.close();
    return ageFolders(folder);
}

// The subsystems' windows, as the program installs them.
void installServices() {
    shell::Services::install(&desk::deskService());
    shell::Services::install(&consign::manageService());
    shell::Services::install(&extend::extendService());
    shell::Services::install(&shell::shellToolsService());
    shell::Services::install(&infocenter::infoCenterService());
    shell::Services::install(&biblio::bookInfoService());
    shell::Services::install(&app::readerWindows());
    subInstallFineSlips();
    installListProgress();
}

// One round: the time and requests of each phase, and what they asked of
// the share when traced.
struct Round {
    double ms[2] = {0, 0};
    long requests[2] = {0, 0};
    std::vector<Request> trace[2];
};

class Bench {
public:
    Bench(const QString& scratchLog, ui::ScriptedDialogService* dialogs) : scratchLog_(scratchLog), dialogs_(dialogs) {
        setEndProgramHandler([this](int status) { ended_ = status; });
    }
    ~Bench() { setEndProgramHandler({}); }

    // One life of the program on `folder` up to its main window; false after
    // a failure, said on stderr.
    bool run(const QString& folder, Relay* relay, bool trace, Round* out) {
        LIB_SetProgramFolder(folder);
        ended_ = -1;
        dialogs_->clear();
        if (relay) relay->setTracing(trace);
        long before = relay ? relay->requests() : 0;
        QElapsedTimer t;
        t.start();
        QPointer<frmCircLogo> logo = Main();
        out->ms[0] = double(t.nsecsElapsed()) / 1e6;
        if (relay) {
            out->requests[0] = relay->requests() - before;
            out->trace[0] = relay->takeTrace();
            before = relay->requests();
        }
        if (!logo) return failed("the start");
        logo->findChild<QComboBox*>(QStringLiteral("cboUser"))->setEditText(QStringLiteral("0001"));
        logo->findChild<QLineEdit*>(QStringLiteral("txtPwd"))->setText(QStringLiteral("ABC"));
        t.restart();
        logo->cmdLogin_Click();
        const bool shown = mainWindowOnScreen();
        out->ms[1] = double(t.nsecsElapsed()) / 1e6;
        if (relay) {
            relay->setTracing(false);
            out->requests[1] = relay->requests() - before;
            out->trace[1] = relay->takeTrace();
        }
        const bool quiet = dialogs_->shown.isEmpty();
        delete frmMain::instance();
        delete logo.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        letGo();
        if (!shown) return failed("the log-in");
        return quiet || failed("a box");
    }

private:
    // Waits until the main window is shown and exposed, then handles what
    // was queued by then (its layout and first paint).
    static bool mainWindowOnScreen() {
        const QDeadlineTimer deadline(30000);
        for (;;) {
            frmMain* main = frmMain::instance();
            if (!main) return false;
            if (main->isVisible() && main->windowHandle() && main->windowHandle()->isExposed()) break;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        return true;
    }
    // The day's log kept open on the folder goes with a line written
    // elsewhere, and the program folder's descriptor with it: the next
    // round opens them as a new process does.
    void letGo() {
        g_strPath[4] = scratchLog_;
        LIB_WriteLogFile(QStringLiteral("基准"), QStringLiteral("一轮完"));
        text::setProgramFolder(QString());
        subForgetFolderListings();
    }
    bool failed(const char* what) const {
        std::fprintf(stderr, "%s failed (end %d): %s\n", what, ended_,
                     qPrintable(dialogs_->lastText().isEmpty() ? g_strErrText : dialogs_->lastText()));
        return false;
    }

    QString scratchLog_;
    ui::ScriptedDialogService* dialogs_;
    int ended_ = -1;
};

// `path` as the part below the program folder `root`.
QString below(const QString& root, const QString& path) {
    if (path == root) return QStringLiteral("(the program folder)");
    return path.startsWith(root + u'/') ? path.mid(root.size() + 1) : path;
}

// The requests of `trace` grouped by file (the part below `root`), the most
// waited on first: "| file | requests | ms waited | of which |" rows. A
// request is charged the time until the next one went out (its answer's
// wait, and the little work done on it), the last one none.
void printByFile(const char* phase, const std::vector<Request>& trace, const QString& root) {
    struct File {
        std::map<QString, int> kinds;
        int requests = 0;
        double ms = 0;
    };
    std::map<QString, File> files;
    for (size_t i = 0; i < trace.size(); ++i) {
        File& f = files[below(root, trace[i].path)];
        ++f.kinds[trace[i].kind];
        ++f.requests;
        if (i + 1 < trace.size())
            f.ms += std::chrono::duration<double, std::milli>(trace[i + 1].sent - trace[i].sent).count();
    }
    std::vector<std::pair<double, QString>> order;
    for (const auto& [path, f] : files)
        order.emplace_back(f.ms, path);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("\n%s, last round on the share: %d requests\n\n"
                "| file | requests | ms waited | of which |\n|---|---|---|---|\n",
                phase, int(trace.size()));
    for (const auto& [ms, path] : order) {
        const File& f = files[path];
        QStringList kinds;
        for (const auto& [kind, count] : f.kinds)
            kinds << QStringLiteral("%1 %2").arg(kind).arg(count);
        std::printf("| %s | %d | %.0f | %s |\n", qPrintable(path), f.requests, ms,
                    qPrintable(kinds.join(QStringLiteral(", "))));
    }
}

// The files of `folder` this process still holds open (an add-in's library
// loaded stays open for the run).
QStringList heldBelow(const QString& folder) {
    QStringList held;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(folder + u'/')) held << below(folder, fd.symLinkTarget());
    return held;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) qputenv("PGCONNECT_TIMEOUT", "10");
    QTemporaryDir dir;
    // The worker's own settings stay out of the account's.
    qputenv("CONSIGN_SETTINGS_DIR", QFile::encodeName(dir.filePath(QStringLiteral("settings"))));
    ui::preferChineseSystemLocale();
    ui::Application app(argc, argv);
    const int delayMs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QApplication::setApplicationName(QStringLiteral("consign"));
    ui::useProgramLook();
    installServices();
    ui::DatabaseWait databaseWait(strProgramTitle());
    oradb::installWaitHook(&databaseWait);
    text::installFileWaitHook(&databaseWait);
    ui::ScriptedDialogService dialogs;
    subAllowComputerFromEnvironment(true);
    qputenv("CONSIGN_COMPUTER", "DESK01");

    auto& db = testsupport::TestDatabase::instance();
    const QString shared = dir.filePath(QStringLiteral("share")), mount = dir.filePath(QStringLiteral("mount")),
                  local = dir.filePath(QStringLiteral("local")), scratch = dir.filePath(QStringLiteral("scratch/"));
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QDir().mkpath(scratch);
    if (!fillProgramFolder(shared, built, db.conninfo()) || !fillProgramFolder(local, built, db.conninfo())) {
        std::fprintf(stderr, "cannot fill the program folders (is the demo add-in built in %s?)\n", qPrintable(built));
        return 1;
    }
    const std::unique_ptr<sftprelay::Share> share =
        sftprelay::Share::mountOrSay(shared, mount, std::chrono::milliseconds(delayMs));
    if (!share) return 1;
    Relay& relay = share->relay();

    Bench bench(scratch, &dialogs);
    Round firstLocal, firstShare;
    if (!bench.run(local, nullptr, false, &firstLocal) || !bench.run(mount, &relay, false, &firstShare)) return 1;
    QVector<double> ms[2][2];
    QVector<double> requests[2];
    Round last;
    const bool trace = qEnvironmentVariableIsSet("SHARE_TRACE");
    for (int i = 0; i < rounds; ++i) {
        Round l, s;
        if (!bench.run(local, nullptr, false, &l) || !bench.run(mount, &relay, trace && i == rounds - 1, &s)) return 1;
        for (int p = 0; p < 2; ++p) {
            ms[p][0] << l.ms[p];
            ms[p][1] << s.ms[p];
            requests[p] << double(s.requests[p]);
        }
        last = s;
    }

    const char* phases[] = {"start-up (splash to log-in window)", "log-in (登录 to main window shown)"};
    std::printf("| phase | local ms | share ms (+%d ms a round trip) | SFTP requests | round trips |\n"
                "|---|---|---|---|---|\n",
                delayMs);
    for (int p = 0; p < 2; ++p) {
        std::printf("| %s, first round on a new mount | %.0f | %.0f | %ld | %.0f |\n", phases[p], firstLocal.ms[p],
                    firstShare.ms[p], firstShare.requests[p], (firstShare.ms[p] - firstLocal.ms[p]) / delayMs);
        const double l = benchstats::percentile(ms[p][0], 0.5), s = benchstats::percentile(ms[p][1], 0.5);
        std::printf("| %s, median of %d rounds | %.0f | %.0f | %.0f | %.0f |\n", phases[p], rounds, l, s,
                    benchstats::percentile(requests[p], 0.5), (s - l) / delayMs);
    }
    if (trace) {
        for (int p = 0; p < 2; ++p) {
            std::fprintf(stderr, "%s, last round on the share, in order:\n", phases[p]);
            for (const Request& r : last.trace[p])
                std::fprintf(stderr, "  %6.1f ms  %s %s%s\n",
                             std::chrono::duration<double, std::milli>(r.sent - last.trace[p].front().sent).count(),
                             qPrintable(r.kind), qPrintable(below(shared, r.path)),
                             qPrintable(r.other.isEmpty() ? QString() : u' ' + below(shared, r.other)));
        }
        printByFile(phases[0], last.trace[0], shared);
        printByFile(phases[1], last.trace[1], shared);
    }
    const QStringList held = heldBelow(mount);
    if (!held.isEmpty())
        std::printf("\nopen on the share after the last main window was closed: %s\n",
                    qPrintable(held.join(QStringLiteral(", "))));
    text::installFileWaitHook(nullptr);
    oradb::installWaitHook(nullptr);
    return 0;
}
