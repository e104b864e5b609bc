/*
 * Runs the export save dialog and the steps around it. chooseSaveFile asks for a path,
 * chooseExportFile adds the checks on a file to be replaced, and blnExportFile makes the bytes,
 * writes them and reports the result. At every level an empty path means the export ends with
 * nothing written.
 */
#include "report/SaveFileDialog.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/ui/DialogService.h"
#include "report/ReportExport.h"

#include <QApplication>

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace report {

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                       const QString& folder, bool trim) {
    QFileDialog dlg(parent, title, folder, filter);
    dlg.setObjectName(QStringLiteral("dlgFile"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(suffix);
    // Overwriting is not confirmed here, because chooseExportFile first checks whether the file
    // may be replaced at all and then asks its own question (WCF011).
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // The Qt-drawn dialog has a QLineEdit named fileNameEdit, which the double-quote check below
    // looks up. When that field is not found, the check is skipped.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (ui::DialogService::current().execDialog(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    // The dialog reads a double quote in the typed name as the start of a
    // quoted list of names and so answers another file, in another folder.
    if (const auto* typed = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        typed && typed->text().contains(u'"')) {
        intShowMsg(QStringLiteral("E文件名不能含有双引号（\"）：") + typed->text());
        return QString();
    }
    QString path = dlg.selectedFiles().first();
    if (trim) path = path.trimmed();
    // A suffix is added only to a nonblank name that has none. With suffix "xls", "list" becomes
    // "list.xls", while "list.txt" stays as chosen.
    if (!path.trimmed().isEmpty() && QFileInfo(path).suffix().isEmpty()) path += u'.' + suffix;
    return path;
}

QString chooseExportFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix) {
    const QString path = chooseSaveFile(parent, title, filter, suffix, varGetSysInfo(12).toString());
    if (path.isEmpty()) return QString();
    if (const QString problem = replaceProblem(path); !problem.isEmpty()) {
        const QString what = QStringLiteral("文件导出失败");
        LIB_WriteLogKeepingError(what, path + QStringLiteral("：") + problem);
        intShowMsg(QStringLiteral("E") + what + QStringLiteral("：") + path + QStringLiteral("：") + problem);
        return QString();
    }
    // An existing file is replaced only when the message returns 1. Any other answer ends the
    // export.
    if (QFileInfo::exists(path) && intShowMsg(QStringLiteral("WCF011")) != 1) return QString();
    return path;
}

void tellExportStopped() {
    intShowMsg(QStringLiteral("I导出已停止，文件未写入。"));
}

bool blnExportFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                   const std::function<QByteArray()>& bytes, const std::function<QString()>& note,
                   const bool* stopped) {
    const QString path = chooseExportFile(parent, title, filter, suffix);
    if (path.isEmpty()) return false;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray made = bytes();
    // If the worker stopped while the bytes were being made, the short-circuit skips the write, so
    // any existing file stays as it was.
    const bool ok = (stopped && *stopped) || writeWholeFile(path, made, &error);
    QApplication::restoreOverrideCursor();
    if (stopped && *stopped) {
        tellExportStopped();
        return false;
    }
    if (!ok) {
        const QString what = QStringLiteral("文件导出失败");
        LIB_WriteLogKeepingError(what, path + QStringLiteral("：") + error);
        intShowMsg(QStringLiteral("E") + what + QStringLiteral("：") + path + QStringLiteral("：") + error);
        return false;
    }
    ui::BoxRequest done;
    done.icon = ui::BoxIcon::NoIcon;
    done.title = QStringLiteral("流通委托");
    done.text = QStringLiteral("文件导出完毕！");
    // note is called only after a successful write. No callback, or an empty answer, leaves the
    // box at its fixed text and writes nothing to the log.
    if (const QString said = note ? note() : QString(); !said.isEmpty()) {
        LIB_WriteLogKeepingError(QStringLiteral("文件导出"), path + QStringLiteral("：") + said);
        done.text += u'\n' + said;
    }
    ui::DialogService::current().showBox(done);
    return true;
}

} // namespace report
