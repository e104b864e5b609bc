// Environment file, folder table, run-time values and the daily log.

#include "common/basEnv.h"
#include "common/LoginState.h"
#include "common/basDB.h"
#include "common/basFile.h"
#include "platform/text/AnsiFile.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/IniFile.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

QString g_strDBName;
QString g_strDBUser;
QString g_strDBPwd;

namespace {

QString s_programFolder;
ConnectionFile s_connectionFile;

QString withSlash(QString folder) {
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Password scrambling: "QX" and the hexadecimal digits of the UTF-8 bytes,
// each mixed with a running key byte.
constexpr const char* kScrambleMark = "QX";
unsigned char keyByte(int i) { return static_cast<unsigned char>((0xA5 + 37 * i) & 0xFF); }

void logFileFault(const QString& message);

} // namespace

void LIB_SetProgramFolder(const QString& folder) { s_programFolder = folder; }

namespace {
// The program folder and where it was taken from.
std::pair<QString, QString> programFolderChoice() {
    if (!s_programFolder.isEmpty()) return {s_programFolder, QStringLiteral("启动参数 --home")};
    const QString env = qEnvironmentVariable("CONSIGN_HOME");
    if (!env.isEmpty()) return {env, QStringLiteral("环境变量 CONSIGN_HOME")};
    if (QCoreApplication::instance())
        return {QCoreApplication::applicationDirPath(), QStringLiteral("程序所在的文件夹")};
    return {QDir::currentPath(), QStringLiteral("当前文件夹")};
}
} // namespace

QString strProgramFolder() { return withSlash(programFolderChoice().first); }

QString strProgramTitle() { return QStringLiteral("流通委托"); }

const ConnectionFile& connectionFile() { return s_connectionFile; }

QString strScramblePwd(const QString& plain) {
    const QByteArray bytes = plain.toUtf8();
    QByteArray mixed(bytes.size(), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        mixed[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ keyByte(i));
    return QLatin1String(kScrambleMark) + QString::fromLatin1(mixed.toHex().toUpper());
}

QString strUnscramblePwd(const QString& stored) {
    if (!stored.startsWith(QLatin1String(kScrambleMark))) return stored;
    const QString hex = stored.mid(2);
    if (hex.size() % 2 != 0) return stored;
    for (QChar c : hex)
        if (!isxdigit(c.toLatin1())) return stored;
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ keyByte(i));
    return QString::fromUtf8(bytes);
}

int intInitEnvironment() {
    s_connectionFile = ConnectionFile();
    try {
        const auto [folder, source] = programFolderChoice();
        const QString p = withSlash(folder);
        g_strPath[0] = p;
        g_strPath[1] = p + QStringLiteral("BIN/");
        g_strPath[2] = p + QStringLiteral("DOC/");
        g_strPath[3] = p + QStringLiteral("CFG/");
        g_strPath[4] = p + QStringLiteral("LOG/");
        g_strPath[5] = p + QStringLiteral("TMP/");
        g_strPath[6] = p + QStringLiteral("DAT/");
        g_strPath[7] = g_strPath[3] + QStringLiteral("BM/BaseParam/");
        g_strPath[8] = g_strPath[3] + QStringLiteral("BM/CardParam/");
        g_strPath[9] = g_strPath[3] + QStringLiteral("BM/Template/");
        g_strPath[10] = g_strPath[3] + QStringLiteral("BM/Z3950/");
        // Every folder below it is reached from its descriptor from now on.
        text::setProgramFolder(p);
        text::setFileFaultReporter(&logFileFault);

        // The connection file, read once; what was found of it is kept for
        // the start to say.
        ConnectionFile file;
        file.folder = p;
        file.folderSource = source;
        file.path = strResolvePath(p, QStringLiteral("qorlan.ini"));
        QByteArray bytes;
        const text::FileFault fault = text::readRegularFile(file.path, text::kMaxTextFileBytes, &bytes);
        if (!fault.ok() && !fault.missing()) {
            text::reportUnread(file.path, fault);
            file.unread = fault.text();
        }
        file.found = fault.ok();
        const text::IniDocument ini(text::decodeAnsi(bytes));
        // Each value whole: the end of a connection string may be its
        // sslmode, a cut path names a file nobody wrote.
        auto read = [&ini](const QString& section, const QString& key) {
            return ini.value(section, key).value_or(QString());
        };
        file.server = read(QStringLiteral("LIB-DATA"), QStringLiteral("LIB_SERVER"));
        file.dsnKey = ini.value(file.server, QStringLiteral("DSN")).has_value();
        g_strDBName = read(file.server, QStringLiteral("DSN"));
        g_strDBUser = read(file.server, QStringLiteral("UID"));
        g_strDBPwd = strUnscramblePwd(read(file.server, QStringLiteral("PWD")));
        s_connectionFile = file;
        return 0;
    } catch (...) {
        ui::DialogService::current().beep();
        LIB_WriteLogKeepingError(
            QStringLiteral("系统初始化"),
            QStringLiteral("初始化文件[qorlan.ini]出错，请与系统管理员联系，恢复正常的文件。"));
        return -1;
    }
}

QVariant varGetSysInfo(int code) {
    try {
        switch (code) {
        case 0:
            return strGetServerDate();
        case 1:
            return strGetServerDate().left(10);
        case 2:
            return strGetServerDate().right(8);
        case 7:
            return strGetServerDate().left(4);
        case 3:
            return g_strLocation;
        case 4:
            return g_strWkrNo;
        case 5:
            return g_strWkrPwd;
        case 8:
            return true;
        case 10: return g_strPath[0];
        case 11: return g_strPath[1];
        case 12: return g_strPath[2];
        case 13: return g_strPath[5];
        case 14: return g_strPath[3];
        case 15: return g_strPath[4];
        case 16: return g_strPath[6];
        case 17: return g_strPath[7];
        case 18: return g_strPath[8];
        case 19: return g_strPath[9];
        case 20: return g_strPath[10];
        default:
            return QString();
        }
    } catch (...) {
        return QString();
    }
}

QDate datServerToday() {
    // Never the workstation's date: a server that cannot be read has said so
    // (varGetSysInfo reports it), and no date comes back.
    return QDate::fromString(varGetSysInfo(1).toString(), QStringLiteral("yyyy-MM-dd"));
}

namespace {
// Why the day's log was not written at its last try, "" when it was (or no
// line was tried yet): said at the start and in a failed start's box.
QMutex s_dayLogMutex;
QString s_dayLogFault;
std::function<void()> s_dayLogFaultChanged;

// Keeps why the log was not written ("" when it was); a change is told to
// whoever listens, outside the lock.
void keepDayLogFault(const QString& fault) {
    std::function<void()> tell;
    {
        const QMutexLocker lock(&s_dayLogMutex);
        if (s_dayLogFault == fault) return;
        s_dayLogFault = fault;
        tell = s_dayLogFaultChanged;
    }
    if (tell) tell();
}

// Whether the file system of the open log `fd` has room for a line: a full
// disk lets the log be opened and then takes nothing. 0 when it has room
// (or gives no counts, as some shares do), else ENOSPC, or the errno the
// write step fails with (a test's fault).
int roomForLines(int fd) {
    if (const int error = text::faults::beforeFileStep(text::faults::FileStep::Write)) return error;
    return text::steps::noRoomOn(fd) ? ENOSPC : 0;
}

// The name of the day's log of `now`'s day.
QString dayLogName(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_Log.log");
}

// The day's log `name` opened for writing in its folder, which is walked to
// from the program folder (a link on the way refuses it) and made there when
// it is missing (a program folder that is not there is not made); only a
// regular file with no other name is the log: a link planted at its name is
// not written through, a pipe is not waited on, a hard link to another file
// is not appended to. (Such a fault is not reported to the log: it is the
// log.) With `appends`, opened with O_APPEND where its file system adds each
// write at the end the server holds (`*appends` says whether it was). The
// descriptor in `folder`, or -1 with the error's number and why, in words
// that name the folder or the file.
int openDayLog(const QString& folderPath, const QString& name, int flags, text::Folder* folder, long* number,
               QString* why, bool* appends = nullptr) {
    const QString path = folderPath + name;
    *number = 76;
    *folder = folderPath.isEmpty() ? text::Folder() : text::Folder::make(folderPath);
    if (!folder->ok()) {
        // No program folder set: the folder table was never filled.
        *why = folderPath.isEmpty() ? QStringLiteral("没有设定程序文件夹") : folder->why();
        return -1;
    }
    *number = 75;
    if (appends) {
        *appends = text::appendsAtServersEnd(folder->descriptor());
        if (*appends) flags |= O_APPEND;
    }
    text::FileFault fault;
    const int fd = folder->openFile(name, flags, &fault);
    if (fd < 0) *why = text::fileFaultMessage(path, fault);
    return fd;
}

// The day's log kept open from one line to the next where its file system
// adds each write at the end the server holds: a line is then one write and
// its answer. Elsewhere (a share of Windows' kind) it is opened for each
// line and written at the end the server reports. Let go when the day or
// the program folder changes, when it was removed (as this computer knows),
// after a write that failed, and on a share that numbers its files by name
// (where another computer's removal or replacement is not seen) once it
// was kept open for the bound of that (FileServerBounds::keptOpenMs).
struct KeptDayLog {
    QString path;
    text::Folder folder;
    text::Handed file;
    QDeadlineTimer letGoBy{QDeadlineTimer::Forever};
    bool open = false;
};
QMutex s_keptLogMutex;
KeptDayLog s_keptLog;

// Whether `a` and `b` name one file.
bool sameFile(const struct statx& a, const struct statx& b) {
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

// Whether the kept log still stands at its name, in its folder at the log
// folder's path: not removed, nor renamed away, nor its folder moved or
// exchanged for a link (as this computer knows them, asking no server).
bool stillAtItsName(const KeptDayLog& kept, const QString& name) {
    constexpr int quick = AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW;
    constexpr unsigned what = STATX_NLINK | STATX_INO;
    struct statx held {}, atName{}, folder{}, atPath{};
    QString folderPath = g_strPath[4];
    if (folderPath.endsWith(u'/')) folderPath.chop(1);
    const int at = kept.folder.descriptor();
    if (::statx(kept.file[0], "", AT_EMPTY_PATH | quick, what, &held) != 0 || held.stx_nlink == 0) return false;
    if (::statx(at, QFile::encodeName(name).constData(), quick, what, &atName) != 0 || !sameFile(held, atName))
        return false;
    return ::statx(at, "", AT_EMPTY_PATH | quick, what, &folder) == 0 &&
           ::statx(AT_FDCWD, QFile::encodeName(folderPath).constData(), quick, what, &atPath) == 0 &&
           sameFile(folder, atPath);
}

// The kept log of `name` in the folder `path` is in, taken out (none when
// another's, or no longer at its name).
KeptDayLog takeKeptLog(const QString& path, const QString& name) {
    KeptDayLog kept;
    {
        const QMutexLocker lock(&s_keptLogMutex);
        std::swap(kept, s_keptLog);
    }
    if (kept.open && kept.path == path && !kept.letGoBy.hasExpired() && stillAtItsName(kept, name)) return kept;
    return KeptDayLog();
}

// Keeps `log` for the next line, unless another line kept one meanwhile.
void keepLog(KeptDayLog log) {
    const QMutexLocker lock(&s_keptLogMutex);
    if (!s_keptLog.open) std::swap(s_keptLog, log);
}

// How a write of the day's log came back: 0, the errno of its failure, or
// the errno it was given up with (`answered` false: it may still land).
struct LogWrite {
    int error = 0;
    bool answered = true;
};

// Writes `bytes` on the log open on `file` (cut first when `anew`) as one
// call of its server, lines given up before their write went out never
// written later, lines on their way going out whole. With `appends` (opened
// with O_APPEND) they are one write whose answer is waited for: the server
// answers the writes on a file before a descriptor of it is closed. Else
// they go at the end the server holds now.
LogWrite writeLogBytes(const text::Folder& folder, const text::Handed& file, bool anew, bool appends,
                       const QByteArray& bytes) {
    const auto written = text::onServer<int>(folder.shared(), [file, anew, appends, bytes] {
        const int fd = file[0];
        int error = text::faults::beforeFileStep(text::faults::FileStep::Write);
        if (error == 0 && text::aside::givenUp()) error = ETIMEDOUT;
        if (error == 0 && anew && ::ftruncate(fd, 0) != 0) error = errno;
        if (error == 0 && !appends && !text::writeAtEnd(fd, bytes)) error = errno;
        if (error == 0 && appends && !text::steps::writeAll(fd, bytes.constData(), bytes.size()))
            error = errno;
        if (error == 0 && appends) {
            const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (second < 0 || (::close(second) != 0 && errno != EINTR)) error = errno;
        }
        // A full share that says only EIO is said full.
        return error == ETIMEDOUT ? error : text::steps::writeError(fd, error);
    });
    if (written.givenUp) return {written.givenUp, false};
    return {written.value, true};
}

// Appends (mode 0) or writes anew (mode 1) one line per text, each stamped
// with the same time.
int writeDayLogLines(const QStringList& texts, int mode) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString stamp =
        day + QLatin1Char(' ') + now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(';');
    QString lines;
    for (const QString& text : texts)
        lines += stamp + text + QStringLiteral("\r\n");
    auto pending = [](long number, const QString& description) {
        ui::DialogService::current().beep();
        g_intErrKind = 1007;
        g_lngErrNo = number;
        g_strErrText = description;
        g_strErrProc = QStringLiteral("LIB_WriteLogFile");
        return -1;
    };
    // A log not written is kept for the start to say; the pending error says
    // it with the file or folder that refused it.
    auto fail = [&pending](long number, const QString& why) {
        keepDayLogFault(why);
        return pending(number, why + QStringLiteral("，日志没有写入"));
    };
    if (mode != 0 && mode != 1) return pending(5, QStringLiteral("Invalid procedure call or argument"));
    const QString name = dayLogName(now);
    const QString path = g_strPath[4] + name;
    // A write that failed, or a file server that did not answer within its
    // bound (FileServer.h), is said with the file, as a refused log is.
    const auto notWritten = [&fail, &path](int error) {
        return fail(75, text::fileFaultMessage(path, text::FileFault::of(text::FileFault::Failed, error)));
    };
    const QByteArray bytes = text::toGb18030(lines);
    KeptDayLog log = takeKeptLog(path, name);
    if (log.open && mode == 0) {
        const LogWrite w = writeLogBytes(log.folder, log.file, false, true, bytes);
        if (w.error == 0) {
            keepLog(std::move(log));
            keepDayLogFault(QString());
            return 0;
        }
        // Given up, it may still land: said, not written twice. Refused
        // (a share that came back knows the descriptor no more), the log
        // is opened again for it.
        if (!w.answered) return notWritten(w.error);
    }
    log = KeptDayLog();
    long number = 0;
    QString why;
    bool appends = false;
    const int fd = openDayLog(g_strPath[4], name, O_WRONLY | O_CREAT, &log.folder, &number, &why, &appends);
    if (fd < 0) return fail(number, why);
    log.file = text::Handed{fd};
    const LogWrite w = writeLogBytes(log.folder, log.file, mode == 1, appends, bytes);
    if (w.error != 0) return notWritten(w.error);
    if (appends) {
        log.path = path;
        log.open = true;
        if (text::steps::inodesByName(fd)) log.letGoBy = QDeadlineTimer(text::fileServerBounds().keptOpenMs);
        keepLog(std::move(log));
    }
    keepDayLogFault(QString());
    return 0;
}

// Writes lines to the day's log with the pending error left as it stood.
int writeKeepingError(const QStringList& texts) {
    const int kind = g_intErrKind;
    const long number = g_lngErrNo;
    const QString code = g_strErrMsgCode, errText = g_strErrText, proc = g_strErrProc;
    const int written = writeDayLogLines(texts, 0);
    g_intErrKind = kind;
    g_lngErrNo = number;
    g_strErrMsgCode = code;
    g_strErrText = errText;
    g_strErrProc = proc;
    return written;
}

// A file the program would not read or write, said in the day's log. From
// another thread the line is written on the program's own.
void logFileFault(const QString& message) {
    auto write = [message] { LIB_WriteLogKeepingError(QStringLiteral("文件"), message); };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, write, Qt::QueuedConnection);
    else
        write();
}
} // namespace

namespace {

// Whether the day's log `name` in `logFolder` can be written now (strDayLogFault).
QString dayLogFaultOf(const QString& logFolder, const QString& name) {
    text::Folder folder;
    long number = 0;
    QString why;
    const int fd = openDayLog(logFolder, name, O_WRONLY | O_CREAT, &folder, &number, &why);
    if (fd >= 0) {
        // Asked of the log's own file system, as one call of its server.
        const text::Handed logFile{fd};
        const auto room = text::onServer<int>(folder.shared(), [logFile] { return roomForLines(logFile[0]); });
        const int error = room.givenUp ? room.givenUp : room.value;
        if (error != 0)
            why = text::fileFaultMessage(logFolder + name, text::FileFault::of(text::FileFault::Failed, error));
    }
    return why;
}

thread_local DayLogCheckAhead* t_dayLogAhead = nullptr;

} // namespace

// The check of the log `name` in `logFolder`, made on a thread of its own.
struct DayLogCheckAhead::Check {
    Check(const QString& folder, const QString& log)
        : logFolder(folder), name(log), why([folder, log] { return dayLogFaultOf(folder, log); }) {}
    const QString logFolder, name;
    text::StepAhead<QString> why;
};

DayLogCheckAhead::DayLogCheckAhead()
    : check_(std::make_unique<Check>(g_strPath[4], dayLogName(QDateTime::currentDateTime()))),
      before_(std::exchange(t_dayLogAhead, this)) {}

DayLogCheckAhead::~DayLogCheckAhead() {
    t_dayLogAhead = before_;
}

bool DayLogCheckAhead::take(const QString& name, QString* why) {
    if (!t_dayLogAhead) return false;
    Check& check = *t_dayLogAhead->check_;
    // A check of the day before (past midnight), or of a log folder set anew
    // since, is made again.
    if (check.name != name || check.logFolder != g_strPath[4]) return false;
    int givenUp = 0;
    const std::optional<QString> found = check.why.take(&givenUp); // taken once
    if (givenUp) {
        *why = text::fileFaultMessage(check.logFolder + name, text::FileFault::of(text::FileFault::Failed, givenUp));
        return true;
    }
    if (!found) return false;
    *why = *found;
    return true;
}

QString strDayLogFault() {
    const QString name = dayLogName(QDateTime::currentDateTime());
    QString why;
    if (!DayLogCheckAhead::take(name, &why)) why = dayLogFaultOf(g_strPath[4], name);
    keepDayLogFault(why);
    return why;
}

void LIB_OnDayLogFaultChange(std::function<void()> changed) {
    const QMutexLocker lock(&s_dayLogMutex);
    s_dayLogFaultChanged = std::move(changed);
}

QString strLastDayLogFault() {
    const QMutexLocker lock(&s_dayLogMutex);
    return s_dayLogFault;
}

QString strDayLogFaultLine(const QString& fault) {
    return fault.isEmpty() ? QString() : QStringLiteral("日志没有写入：") + fault;
}

int LIB_WriteLogFile(const QString&, const QString& text, int mode) {
    return writeDayLogLines({text}, mode);
}

int LIB_WriteLogKeepingError(const QString&, const QString& text) {
    return writeKeepingError({text});
}

int LIB_WriteLogLines(const QStringList& texts) {
    return texts.isEmpty() ? 0 : writeKeepingError(texts);
}
