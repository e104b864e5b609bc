// Message table, message boxes and system parameters.

#include "common/basMsg.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "platform/text/IniFile.h"
#include "platform/ui/DialogService.h"

#include <QDir>

// Both whole result sets are kept for strGetMsg and rawSysPara to scan.
DBResultSet g_varMsg;
DBResultSet g_varSysPara;

namespace {
const QString kMsgSQL = QStringLiteral("SELECT msg_id, msg_content FROM msg_mst ORDER BY msg_id DESC");
const QString kSysParaSQL =
    QStringLiteral("SELECT sys_para_code,sys_para_value FROM sys_comm_para ORDER BY sys_para_code");
} // namespace

// These are the texts intReadBaseData sends, in the same order.
QStringList strBaseDataSQLs() { return {kMsgSQL, kSysParaSQL}; }

int intReadBaseData(QString* failedRead) {
    const struct {
        const QString& sql;
        DBResultSet& target;
        const char* read;
    } reads[] = {{kMsgSQL, g_varMsg, "读取系统消息（表 msg_mst）"},
                 {kSysParaSQL, g_varSysPara, "读取系统参数（表 sys_comm_para）"}};
    // Reading stops at the first failure, which can leave g_varMsg filled and g_varSysPara not.
    for (const auto& r : reads) {
        g_strSQL = r.sql;
        g_intSQLRet = LIB_DB_Select(g_strSQL, r.target);
        if (g_intSQLRet != 0) {
            if (failedRead) *failedRead = QString::fromUtf8(r.read);
            return -1;
        }
    }
    return 0;
}

int intInitBaseData() {
    // On failure the error is shown here instead of being returned as text.
    if (intReadBaseData() == 0) return 0;
    intShowDBError();
    return -1;
}

QString strGetMsg(const QString& text) {
    // The first six characters are the message id and the rest is its argument. Only the first
    // "%S" takes the argument, and only the first "\N" becomes a carriage return.
    const QString code = text.left(6);
    for (int i = 0; i < g_varMsg.rowCount(); ++i) {
        if (g_varMsg.text(i, 0) != code) continue;
        QString msg = g_varMsg.text(i, 1);
        const int s = msg.indexOf(QLatin1String("%S"), 0, Qt::CaseInsensitive);
        if (s >= 0) msg.replace(s, 2, text.mid(6));
        const int n = msg.indexOf(QLatin1String("\\N"), 0, Qt::CaseInsensitive);
        if (n >= 0) msg.replace(n, 2, QChar(13));
        return msg;
    }
    // An unknown id returns the text unchanged, and intShowMsg checks for that.
    return text;
}

int intShowMsg(const QString& text, int) {
    ui::BoxRequest box;
    // The library's name; before it is read, the program's title.
    box.title = varGetSysPara(1).toString();
    if (box.title.isEmpty()) box.title = strProgramTitle();
    const QChar letter = text.isEmpty() ? QChar() : text[0];
    QString body = strGetMsg(text);
    // With no message found, the leading letter is dropped: "Esome text" shows "some text".
    if (body == text) body = text.mid(1);
    // A lone carriage return (the "\N" of a message) breaks the line on screen.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QChar(13), QChar(10));

    box.buttons = ui::BoxButtons::Ok;
    box.defaultAnswer = ui::BoxAnswer::Ok;
    box.text = body;
    if (letter == QLatin1Char('E')) {
        box.icon = ui::BoxIcon::Error;
        box.beep = true;
    } else if (letter == QLatin1Char('I')) {
        box.icon = ui::BoxIcon::Information;
    } else if (letter == QLatin1Char('W') || letter == QLatin1Char('Q') || letter == QLatin1Char('S')) {
        box.icon = letter == QLatin1Char('W') ? ui::BoxIcon::Warning : ui::BoxIcon::Question;
        box.beep = true;
        box.buttons = ui::BoxButtons::OkCancel;
        box.defaultAnswer = letter == QLatin1Char('S') ? ui::BoxAnswer::Ok : ui::BoxAnswer::Cancel;
    } else {
        box.icon = ui::BoxIcon::Error;
        box.text = text;
    }
    const ui::BoxAnswer answer = ui::DialogService::current().showBox(box);
    // Boxes with only Ok return 1 whatever the answer; OkCancel boxes give 1 for Ok and 2
    // otherwise.
    if (box.buttons == ui::BoxButtons::Ok) return 1;
    return answer == ui::BoxAnswer::Ok ? 1 : 2;
}

namespace {

QString rawSysPara(int number) {
    for (int i = 0; i < g_varSysPara.rowCount(); ++i) {
        bool ok = false;
        // Codes compare numerically, so "001" or "1.0" matches 1; the first matching row wins.
        const double code = g_varSysPara.value(i, 0).toString().trimmed().toDouble(&ok);
        if (ok && code == number) return g_varSysPara.text(i, 1);
    }
    return QString();
}

} // namespace

QVariant varGetSysPara(int code) {
    // Code 142 reads parameter 14. For "A,B", code 14 gives "A" and 142 gives "B"; without a
    // comma, 142 gives "".
    const QString v = rawSysPara(code == 142 ? 14 : code);
    switch (code) {
    case 3:
    case 4:
    case 7:
        // "0" and "1" become booleans; any other value stays a string.
        if (v == QLatin1String("0")) return false;
        if (v == QLatin1String("1")) return true;
        return v;
    case 5: case 6: case 8: case 9: case 10: case 12:
        // A blank gives 0.0, and non-numeric text gives 0.
        return v.trimmed().isEmpty() ? 0.0 : v.trimmed().toDouble();
    case 11:
        return v == QLatin1String("1");
    case 29:
        return v.trimmed() == QLatin1String("1");
    case 14:
        return v.section(QLatin1Char(','), 0, 0);
    case 142: {
        if (!v.contains(QLatin1Char(','))) return QString();
        return v.section(QLatin1Char(','), 1, 1);
    }
    case 20: {
        // An empty value becomes one space, and underscores become spaces.
        QString t = v.isEmpty() ? QStringLiteral(" ") : v;
        t.replace(QLatin1Char('_'), QLatin1Char(' '));
        return t;
    }
    case 22:
        return v.trimmed();
    case 28: {
        const QString t = v.trimmed();
        // A blank gives short -1, otherwise text, so callers must handle both types.
        if (t.isEmpty()) return QVariant::fromValue<short>(-1);
        return t;
    }
    default:
        return v;
    }
}

QString strSettingsSaveError(const QString& file, const QString& reason) {
    return QStringLiteral("设置保存失败：%1\n%2").arg(QDir::toNativeSeparators(file), reason);
}

bool blnSaveUserSettings(const QString& appName, const QString& section,
                         const QList<std::pair<QString, QString>>& values) {
    QString reason;
    if (text::saveSettings(appName, section, values, &reason)) return true;
    const QString message = strSettingsSaveError(text::settingsFile(appName), reason);
    // The newline becomes a space for the one-line log entry. The 'E' prefix makes intShowMsg show
    // an error box with a beep.
    LIB_WriteLogKeepingError(QStringLiteral("设置"),
                             QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    intShowMsg(QLatin1Char('E') + message);
    return false;
}
