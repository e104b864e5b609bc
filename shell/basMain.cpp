#include "shell/basMain.h"

#include "common/basAuth.h"
#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basDBVersion.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "common/basStart.h"
#include "platform/text/SharedFolder.h"
#include "reader/basLTMore.h"
#include "shell/ProgramIcon.h"
#include "shell/basForms.h"
#include "shell/frmCircLogo.h"

#include <QApplication>
#include <exception>
#include <optional>

namespace {
std::function<void(int)> g_endProgram;
}

void setEndProgramHandler(std::function<void(int)> handler)
{
    g_endProgram = std::move(handler);
}

void subEndProgram(int status)
{
    if (g_endProgram) {
        g_endProgram(status);
        return;
    }
    subExitSystem(status);
}

int intStartUp(const StatusFn& status)
{
    auto say = [&](const QString& text) {
        if (status)
            status(text);
    };
    // Every failure here comes before the messages are read: each is said in
    // the start's own words (basStart.h).
    say(QStringLiteral("取系统环境变量..."));
    if (intInitEnvironment() < 0)
        return intShowStartFailure({QStringLiteral("系统环境出错，启动失败！"), {}, {},
                                    QStringLiteral("程序文件夹和其中的 qorlan.ini（当天的日志写有原因）")});
    // Nothing is connected to that the connection file does not name.
    if (const std::optional<StartFailure> failure = startFailureOfConnectionFile())
        return intShowStartFailure(*failure);
    // The start-up's reads travel together, sent with the connect's first.
    LIB_DB_ReadAhead ahead(strMarcSchemaProbeSQLs() + QStringList{strSchemaVersionSQL()} + strBaseDataSQLs() +
                           strItemListSQLs());
    say(QStringLiteral("连接数据库..."));
    if (LIB_DB_Connect() < 0) {
        // A session that opened and then failed the MARC tables' checks is a
        // database whose tables are not this system's, or not the role's to read.
        const QString probe = LIB_DB_Connected() ? strFailedMarcProbe() : QString();
        return intShowStartFailure(probe.isEmpty() ? startFailureOfConnect(g_strErrText)
                                                   : startFailureOfRead(probe, g_lngErrNo, g_strErrText));
    }
    // A database of another schema version is neither read on nor written to.
    if (intCheckSchemaVersion() < 0)
        return -1;
    say(QStringLiteral("初始化系统使用的基本数据..."));
    QString read;
    if (intReadBaseData(&read) < 0)
        return intShowStartFailure(startFailureOfRead(read, g_lngErrNo, g_strErrText));
    if (intReadItemList() < 0)
        return intShowStartFailure(
            startFailureOfRead(QStringLiteral("读取选择项（表 tmp_itemlist）"), g_lngErrNo, g_strErrText));
    return 0;
}

frmCircLogo* Main()
{
    frmCircLogo* logo = nullptr;
    shell::subRegisterForm(nullptr); // windows are listed from the first one on
    QApplication::setWindowIcon(shell::programIcon()); // every window's, from the splash on
    try {
        logo = frmCircLogo::create();
        logo->show();
        logo->setCursor(Qt::WaitCursor);
        QApplication::processEvents();

        const int rc = intStartUp([logo](const QString& text) { logo->subShowStatus(text); });
        if (rc < 0) {
            subEndProgram(kStartFailedStatus);
            return nullptr;
        }
        // A share that cannot do what a lock file needs is said here and in
        // the day's log; a day's log that cannot be written, once, with why.
        const QString share = text::programFolderShortcoming();
        if (!share.isEmpty()) LIB_WriteLogKeepingError(QStringLiteral("启动"), share);
        const QString logFault = strDayLogFault();
        logo->subShowStatus(logFault.isEmpty() && !share.isEmpty() ? share : frmCircLogo::strLoginStatus(logFault));
        logo->subSetLogoMode(QStringLiteral("登录"));
        logo->unsetCursor();
        return logo;
    } catch (const std::exception& e) {
        intShowStartFailure({QStringLiteral("程序运行出错，启动失败！"), {}, QString::fromLocal8Bit(e.what()),
                             QStringLiteral("详细信息中的说明（当天的日志也写有它）")});
        subCloseWaitMsg();
        subEndProgram(kStartFailedStatus);
        return nullptr;
    }
}
