#include "shell/mCommonPlus3.h"

#include "common/FileTrust.h"
#include "common/LoginState.h"
#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/basMsg.h"
#include "platform/sys/Process.h"
#include "platform/text/IniFile.h"
#include "platform/ui/DialogService.h"
#include "shell/basShellIni.h"
#include "shell/basVersion.h"
#include "shell/frmFindText.h"

#include <QFileInfo>

QString strEditionsField(const QString& module, int major, int minor, int revision) {
    return QStringLiteral("editions=%1:%2.%3.%4")
        .arg(module)
        .arg(major)
        .arg(minor)
        .arg(revision, 4, 10, QLatin1Char('0'));
}

void subRunLiveUpdate(const QString& module, QWidget* owner) {
    const QString section = QStringLiteral("Settings");
    const QString key = QStringLiteral("UpdateExcute");
    QString path =
        text::getSetting(strProgramTitle(), section, key, g_strPath[0] + QStringLiteral("LiveUpdate"));
    if (!QFileInfo(path).isFile()) {
        ui::BoxRequest box;
        box.icon = ui::BoxIcon::Question;
        box.buttons = ui::BoxButtons::YesNoCancel;
        box.defaultAnswer = ui::BoxAnswer::Yes;
        box.title = QStringLiteral("提示");
        box.text = QStringLiteral("没有找到默认的智能升级程序，是否选择新的升级程序文件？");
        if (ui::DialogService::current().showBox(box) == ui::BoxAnswer::Yes) {
            const QString chosen = strShowOpenDialog(owner, QStringLiteral("选择升级执行程序"),
                                                     QStringLiteral("执行程序(*)|*||"), g_strPath[0]);
            if (chosen.isEmpty()) return;
            // A refused save is told; the chosen program still runs this time.
            blnSaveUserSettings(strProgramTitle(), section, {{key, chosen}});
            path = chosen;
        }
    }
    // The updater gets the worker's password: only a program nobody but this
    // account and root could have put there is started, the file judged.
    if (!QFileInfo(path).isFile()) return; // nothing to start, as before
    const TrustedFile updater = openTrusted(path);
    const QString untrusted = updater.ok() ? updater.strReplaced() : updater.why();
    if (!untrusted.isEmpty()) {
        const QString said = QStringLiteral("升级程序 %1 没有启动：%2").arg(path, untrusted);
        LIB_WriteLogKeepingError(QStringLiteral("智能升级"), said);
        intShowMsg(QLatin1Char('E') + said);
        return;
    }
    const QStringList args = {g_strWkrNo, QString(),
                              strEditionsField(module, kVersionMajor, kVersionMinor, kVersionRevision)};
    // A program that cannot be started is passed over without a message.
    sys::startProgram(updater.folderPath(), updater.folderDescriptor(), path, args,
                      {QLatin1String(kUpdaterPasswordVariable) + QLatin1Char('=') + g_strWkrPwd}, true);
}

void subShowFindText(QWidget* window) {
    frmFindText* form = frmFindText::instance(window);
    form->show();
    form->raise();
    form->initFindForm(window);
}
