#include "shell/basLogin.h"

#include "common/LoginState.h"
#include "common/basAuth.h"
#include "common/basCodeFunc.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basLTFunc.h"
#include "common/basMarcIdx.h"
#include "common/basMsg.h"
#include "common/basStart.h"
#include "shell/basLT4Add.h"
#include "shell/basShellIni.h"

#include "platform/oradb/SqlText.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/RegularFile.h"
#include "platform/ui/DialogService.h"

#include <QHostInfo>
#include <exception>

bool g_blnDlgOk = false;

namespace {

void say(const StatusFn& status, const QString& text)
{
    if (status)
        status(text);
}

void setFocus(LoginFocus* focus, LoginFocus value)
{
    if (focus)
        *focus = value;
}

} // namespace

namespace {

bool s_computerFromEnvironment = false;

// The administrator's leave for CONSIGN_COMPUTER: COMPUTER_FROM_ENV=1 in
// section LIB-DATA of the connection INI file (or the process's own leave).
bool blnComputerFromEnvironment()
{
    return s_computerFromEnvironment
           || strReadConnectionIni(QStringLiteral("LIB-DATA"), QStringLiteral("COMPUTER_FROM_ENV")).trimmed()
                  == QLatin1String("1");
}

} // namespace

void subAllowComputerFromEnvironment(bool allow)
{
    s_computerFromEnvironment = allow;
}

QString strGetComputerName()
{
    QString name;
    if (blnComputerFromEnvironment())
        name = qEnvironmentVariable("CONSIGN_COMPUTER").trimmed();
    if (name.isEmpty())
        name = strReadConnectionIni(QStringLiteral("LIB-DATA"), QStringLiteral("COMPUTER_NAME")).trimmed();
    if (name.isEmpty()) {
        name = QHostInfo::localHostName();
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
    }
    return name.toUpper();
}

namespace {

// The log-in's reads, named as the start names its reads.
const char* const kReadWorker = "读取工作人员（表 lib_worker）";
const char* const kReadWorkstations = "读取工作人员可用的工作站（表 user_comp_lst 和 loca_comp_lst）";
const char* const kReadRights = "读取工作人员的权限（表 user_auth_lst）";
const char* const kReadLocations = "读取工作人员的馆藏地（表 user_location）";
const char* const kReadDesk = "读取本工作站的流通馆藏地（表 loca_comp_lst 和 location_sort）";

// A table of the worker check that the database lacks or the user name may
// not read, where the program has started already (a re-login) or the worker
// asked for the password change: said with the table, the reason and what to
// check, as the start says it, and written to the daily log; the log-in
// window stays.
void sayTableNotRead(const QString& read) {
    StartFailure failure = startFailureOfRead(read, g_lngErrNo, g_strErrText);
    failure.what = read + QStringLiteral("失败！");
    LIB_DB_LogError(g_strErrText, g_strSQL);
    LIB_ClearDBError();
    intShowMsg(QStringLiteral("E") + strStartFailureText(failure));
}

// One read of the log-in's checks; false once it failed. A table the
// database lacks or the user name may not read is named: handed back in
// `*notRead` with the failure left pending, for the start's box that ends
// the program, when given; else said at once (sayTableNotRead). Any other
// failure is said as every database failure is.
bool loginRead(const char* read, const QString& sql, DBResultSet& rows, QString* notRead) {
    g_strSQL = sql;
    g_intSQLRet = LIB_DB_Select(g_strSQL, rows);
    if (g_intSQLRet == 0) return true;
    if (!blnReadRefusedForItsTable(g_lngErrNo))
        intShowDBError();
    else if (notRead)
        *notRead = QString::fromUtf8(read);
    else
        sayTableNotRead(QString::fromUtf8(read));
    return false;
}

// The worker check (blnCheckWorker); at the program's start a table it
// cannot read is handed back in `*notRead` (loginRead).
int checkWorker(const QString& user, const QString& pwd, LoginFocus* focus, bool superUserExempt,
                QString* notRead) {
    setFocus(focus, LoginFocus::None);
    try {
        // Blanks around the typed number are removed everywhere, so the
        // workstation look-up finds the same worker the password check found;
        // so are NULs, which no statement carries: the number kept is the
        // worker's own.
        const QString wkrNo = oradb::sqltext::sendableText(user).trimmed().toUpper();

        // The four reads of the check travel together.
        const QString workerSQL =
            QStringLiteral("SELECT password, wkr_flag, code2,wkr_email, wkr_tele FROM LIB_WORKER WHERE wkr_no=")
            + strSQLQuote(wkrNo);
        const QString compsSQL =
            QStringLiteral(" SELECT loca_comp_lst.comp_name, loca_comp_lst.location FROM USER_COMP_LST,LOCA_COMP_LST ")
            + QStringLiteral(" WHERE user_comp_lst.wkr_no=") + strSQLQuote(wkrNo)
            + QStringLiteral(" AND user_comp_lst.comp_name=loca_comp_lst.comp_name");
        const QString rightsSQL = QStringLiteral("SELECT user_auth_lst.modu_code") + QStringLiteral(" FROM user_auth_lst")
                                  + QStringLiteral(" WHERE user_auth_lst.wkr_no = ") + strSQLQuote(wkrNo);
        const QString locationsSQL =
            QStringLiteral("SELECT location FROM user_location WHERE wkr_no = ") + strSQLQuote(wkrNo);
        LIB_DB_ReadAhead ahead({workerSQL, compsSQL, rightsSQL, locationsSQL});

        DBResultSet worker;
        if (!loginRead(kReadWorker, workerSQL, worker, notRead)) return -1;
        if (worker.rowCount() < 1) {
            intShowMsg(QStringLiteral("ECM500"));
            setFocus(focus, LoginFocus::User);
            return -1;
        }
        if (worker.text(0, 1) == QLatin1String("0")) {
            intShowMsg(QStringLiteral("ECM501"));
            setFocus(focus, LoginFocus::User);
            return -1;
        }
        const QString stored = worker.text(0, 0);
        // A NUL typed or scanned into the password is no part of it: no
        // statement can carry one, so the stored password never holds it.
        if (stored.toUpper() != oradb::sqltext::sendableText(pwd).toUpper()) {
            intShowMsg(QStringLiteral("ECM502"));
            setFocus(focus, LoginFocus::Password);
            return -1;
        }
        DBResultSet comps;
        if (!loginRead(kReadWorkstations, compsSQL, comps, notRead)) return -1;

        const QString computer = strGetComputerName();
        int matched = -1;
        for (int i = 0; i < comps.rowCount(); ++i) {
            if (comps.text(i, 0).toUpper() == computer.toUpper()) {
                matched = i;
                break;
            }
        }
        if (matched < 0 && (wkrNo != kSuperUser || !superUserExempt)) {
            intShowMsg(QStringLiteral("ECM503"));
            setFocus(focus, LoginFocus::User);
            return -1;
        }
        const QString location = matched >= 0 ? comps.text(matched, 1) : QString();

        DBResultSet rights;
        if (!loginRead(kReadRights, rightsSQL, rights, notRead)) return -1;

        DBResultSet locations;
        if (!loginRead(kReadLocations, locationsSQL, locations, notRead)) return -1;

        // The log-in state changes only as a whole: a refused attempt (say a
        // repeated log-in at a computer the other worker may not use) never
        // leaves one worker's number with another worker's rights.
        g_strWkrNo = wkrNo;
        g_strWkrPwd = stored;
        g_strComputer = computer;
        g_strLocation = location;
        g_varAuthList = rights;
        return 0;
    } catch (const std::exception& e) {
        subShowRunError(QString::fromLocal8Bit(e.what()));
        return -1;
    }
}

} // namespace

int blnCheckWorker(const QString& user, const QString& pwd, LoginFocus* focus, bool superUserExempt) {
    return checkWorker(user, pwd, focus, superUserExempt, nullptr);
}

namespace {

// A table of the first log-in's checks, a code table or the cataloguing
// parameters not read end the program. A read the server refused is said as
// the start says its reads: the table, the reason, the connection file and
// what to check.
LoginOutcome initFailed(const QString& read) {
    if (read.isEmpty())
        intShowMsg(QStringLiteral("系统初始化出错，启动失败！"));
    else
        intShowStartFailure(startFailureOfRead(read, g_lngErrNo, g_strErrText));
    return LoginOutcome::ExitProgram;
}

} // namespace

LoginOutcome intFirstLoginSteps(const StatusFn& status)
{
    try {
        // The desk's files the steps below read in turn, read side by side
        // meanwhile: on a branch's share each costs round trips.
        const QString cfg = varGetSysInfo(14).toString();
        const text::ReadAhead files(strDeskFilesOfLogin(cfg, strMarcIdxIniFile()) + strEmailOptionFiles(cfg),
                                    text::kMaxTextFileBytes);
        if (!blnCheckAuth(QStringLiteral("4025"), true))
            return LoginOutcome::Refused;

        // The desk check, the code tables, the desk's locations and the
        // cataloguing parameters travel together.
        const QString deskSQL = QStringLiteral(" SELECT loca_comp_lst.comp_name FROM loca_comp_lst,location_sort ")
                                + QStringLiteral("  WHERE loca_comp_lst.comp_name= ") + strSQLQuote(g_strComputer.toUpper())
                                + QStringLiteral("    AND location_sort.oper_type= ") + strSQLQuote(QStringLiteral("3"))
                                + QStringLiteral("    AND loca_comp_lst.location=location_sort.location ");
        LIB_DB_ReadAhead ahead(QStringList{deskSQL} + strBaseCodeSQLs() + QStringList{strDeskLocationSQL(3)}
                               + strMarcIdxSQLs());

        DBResultSet desk;
        QString notRead;
        if (!loginRead(kReadDesk, deskSQL, desk, &notRead)) {
            if (!notRead.isEmpty()) return initFailed(notRead);
            intShowMsg(QStringLiteral("ILT003"));
            return LoginOutcome::Refused;
        }
        if (g_strWkrNo != kSuperUser && desk.rowCount() < 1) {
            intShowMsg(QStringLiteral("ILT003"));
            return LoginOutcome::ExitProgram;
        }

        say(status, QStringLiteral("用户成功登录，初始化代码数据..."));
        QString read;
        if (intLoadBaseCode(&read) < 0) return initFailed(read);
        intLoadDeskLocation(3);
        if (intInitMarcIdx(&read) < 0) return initFailed(read);
        intLoadBookIni();
        intLoadRedrIni();
        // The saved card-reading rule, so the desk reads cards as configured
        // from the first reader on.
        subLoadBarReadRule();
        subLoadEmailOption();
        return LoginOutcome::Passed;
    } catch (const std::exception& e) {
        subShowRunError(QString::fromLocal8Bit(e.what()));
        return LoginOutcome::ExitProgram;
    }
}

int intLoadLocaProperty()
{
    DBResultSet group;
    if (!blnSelectShown(QStringLiteral("SELECT location_property FROM location_lst WHERE location=")
                            + strSQLQuote(varGetSysInfo(3)),
                        group))
        return -1;
    g_varLocaProperty = group.rowCount() > 0 ? QVariant(group.text(0, 0)) : QVariant(QString());
    return 0;
}

LoginOutcome intLoginAction(const QString& user, const QString& pwd, bool reLogin, const StatusFn& status,
                            LoginFocus* focus, const std::function<void()>& workerKnown)
{
    say(status, QStringLiteral("正在登录..."));
    g_blnDlgOk = false;
    // At the program's start a table the check cannot read ends it.
    QString notRead;
    if (checkWorker(user, pwd, focus, true, reLogin ? nullptr : &notRead) != 0)
        return notRead.isEmpty() ? LoginOutcome::Refused : initFailed(notRead);
    g_blnDlgOk = true;
    if (reLogin)
        return LoginOutcome::Passed;
    if (workerKnown)
        workerKnown();
    return intFirstLoginSteps(status);
}

int intCheckPasswordChange(const QString& user, const QString& pwd, LoginFocus* focus)
{
    if (user.isEmpty() && pwd.isEmpty()) {
        ui::BoxRequest box;
        box.icon = ui::BoxIcon::Warning;
        box.buttons = ui::BoxButtons::Ok;
        box.title = QStringLiteral("提示");
        box.text = QStringLiteral("请输入正确的名称以及口令！");
        ui::DialogService::current().showBox(box);
        setFocus(focus, LoginFocus::None);
        return -1;
    }
    return blnCheckWorker(user, pwd, focus);
}

namespace {

// The update found no row to write (its transaction has ended): the worker's
// row went away after the check, the worker was taken out of service, or the
// password is no longer the one checked (changed at another computer).
// Nothing is stored, and the worker is told which. False.
bool blnPasswordNotSaved(const QString& wkrNo)
{
    DBResultSet worker;
    g_strSQL = QStringLiteral("SELECT wkr_flag FROM lib_worker WHERE wkr_no=") + strSQLQuote(wkrNo);
    const int read = LIB_DB_Select(g_strSQL, worker);
    if (read != 0)
        intShowDBError();
    else if (worker.rowCount() < 1)
        intShowMsg(QStringLiteral("E该工作人员已不存在，新口令没有保存！"));
    else if (worker.text(0, 0) == QLatin1String("0"))
        intShowMsg(QStringLiteral("E该工作人员已被注销，新口令没有保存！"));
    else
        intShowMsg(QStringLiteral("ECM013该工作人员的登录口令"));
    return false;
}

} // namespace

bool blnSaveNewPassword(const QString& user, const QString& newPwd, const QString& confirm)
{
    if (newPwd != confirm) {
        intShowMsg(QStringLiteral("ECM510"));
        return false;
    }
    // Stored as the statement carries it (without NULs): a text of NULs alone
    // is no password either.
    const QString stored = oradb::sqltext::sendableText(newPwd).trimmed().toUpper();
    if (stored.isEmpty()) {
        // An empty password would let anyone who knows the number log in.
        intShowMsg(QStringLiteral("E新口令不能为空，请重新输入！"));
        return false;
    }
    // Written only over the password the worker check read (g_strWkrPwd, as
    // stored), and only for a worker still in service. Both passwords travel
    // as values, never in the statement's text, so a failure logs neither.
    const QString wkrNo = user.trimmed().toUpper();
    LIB_DB_Trans trans;
    LIB_DB_Batch write;
    trans.begin(write);
    const LIB_DB_Stmt update = write.secretWrite(
        QStringLiteral("UPDATE lib_worker SET password = $1 WHERE wkr_no = ") + strSQLQuote(wkrNo)
            + QStringLiteral(" AND wkr_flag <> '0' AND rtrim(password) IS NOT DISTINCT FROM $2"),
        {stored, g_strWkrPwd});
    trans.commit(write);
    g_strSQL = update.text();
    g_intSQLRet = write.run();
    if (g_intSQLRet < 0) {
        trans.abort();
        return false;
    }
    if (update.affected() == 0)
        return blnPasswordNotSaved(wkrNo);
    intShowMsg(QStringLiteral("I成功修改登录口令！"));
    return true;
}
