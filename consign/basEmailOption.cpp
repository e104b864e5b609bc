#include "consign/basEmailOption.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "common/basMsg.h"
#include "consign/basManage.h"
#include "shell/basLT4Add.h"
#include "shell/basShellIni.h"

#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFileInfo>

namespace consign {

namespace {

const QString kSignFile = QStringLiteral("LT4_Email_Name.ini");
const QString kBodyFile = QStringLiteral("LT4_Email_Body.ini");

void errorBox(const QString& text) {
    subManageBox(text, true);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A file as loading read it: its text, in the encoding its bytes tell
// (another program may have saved it as UTF-8), which a save writes it back in.
QString fileText(const text::FileBackup& read) {
    return read.bytes() ? text::decodeTextFile(*read.bytes()) : QString();
}

QByteArray fileBytes(const QString& content, const text::FileBackup& read) {
    // No file read: a new one is GB18030.
    return text::encodeTextFile(text::toCrlf(content),
                                text::textFileEncoding(read.bytes().value_or(QByteArray())));
}

// The signature the notices carry: the default row's text with CRLF line
// ends ("" without a default row).
QString strDefaultSignature(const QVector<SignatureRow>& rows) {
    for (const SignatureRow& r : rows) {
        if (r.isDefault)
            return QString(r.text)
                .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                .replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return QString();
}

} // namespace

QString strMailFile(const QString& name) {
    return strResolvePath(varGetSysInfo(14).toString(), QStringLiteral("Lt/") + name);
}

QVector<SignatureRow> signatureRowsOf(const QString& fileText) {
    QVector<SignatureRow> rows;
    QString acc;
    for (const QString& line : text::splitAnsiLines(fileText)) {
        if (line.startsWith(QLatin1Char('['))) {
            acc.clear();
            SignatureRow r;
            r.isDefault = line.endsWith(QLatin1Char('*'));
            r.name = r.isDefault ? line.mid(1, line.size() - 3) : line.mid(1, line.size() - 2);
            rows << r;
        } else if (line == QLatin1String("*")) {
            if (!rows.isEmpty()) {
                if (acc.endsWith(QLatin1String("\r\n"))) acc.chop(2);
                rows.last().text = acc;
            }
        } else {
            acc += line + QStringLiteral("\r\n");
        }
    }
    return rows;
}

QString strSignatureFileText(const QVector<SignatureRow>& rows) {
    QString out;
    for (const SignatureRow& r : rows) {
        QString t = r.text;
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        out +=
            QLatin1Char('[') + r.name + (r.isDefault ? QStringLiteral("]*") : QStringLiteral("]")) + "\r\n";
        out += t + "\r\n*\r\n";
    }
    return out;
}

int EmailOption::subShowEmailOption() {
    rows.clear();
    activeRow = editedRow = -1;
    editText.clear();
    body.clear();
    smtpAddress = g_strSmtpAddress;
    emailAddress = g_strEmailAddress;
    user = g_strSmtpUser;
    password = g_strSmtpPassword;
    smtpAuth = g_intSmtpAuth == 1;
    bak = g_intEmailBak == 1;
    const QString failure = strReadFiles();
    if (!failure.isEmpty()) {
        errorBox(failure);
        return -1;
    }
    rows = signatureRowsOf(fileText(*readSign_));
    if (!rows.isEmpty()) spdName_Click(0);
    body = strEmailBodyOfFile(fileText(*readBody_));
    // The files are every desk's on the folder, and another program may have
    // saved them since this desk's log-in: the notices of this desk go out
    // with the signature and body the window shows.
    g_strEmailBody = body;
    g_strEmailSign = strDefaultSignature(rows);
    return 0;
}

// Both files under the options' lock, so that they come from one save: ""
// when read, else what to say.
QString EmailOption::strReadFiles() {
    readSign_.reset();
    readBody_.reset();
    const QString signFile = strMailFile(kSignFile), bodyFile = strMailFile(kBodyFile);
    const text::FileLock lock(strEmailOptionLock());
    if (lock.busy())
        return QStringLiteral(
            "邮件选项正被另一程序使用，未能读出签名和正文，这次不能保存邮件选项。请稍后重新打开。");
    const text::FileBackup sign(signFile), bodyRead(bodyFile);
    for (const auto* read : {&sign, &bodyRead})
        if (!read->readable()) return QStringLiteral("不能读取%1\n这次不能保存邮件选项。").arg(read->why());
    // A file whose text would not be written back as its bytes (UTF-16,
    // broken bytes) is not taken: saving would change what nobody changed.
    for (const auto& [read, path] : {std::pair{&sign, signFile}, std::pair{&bodyRead, bodyFile}}) {
        const QString stray = read->bytes() ? text::strayTextFileEncoding(*read->bytes()) : QString();
        if (!stray.isEmpty())
            return QStringLiteral("文件 %1 是%2的文本，写回会改变其中的文字，这次不能保存邮件选项。")
                .arg(native(path), stray);
    }
    readSign_ = sign;
    readBody_ = bodyRead;
    return QString();
}

void EmailOption::spdName_Click(int row) {
    if (editedRow >= 0 && editedRow < rows.size()) rows[editedRow].text = editText.trimmed();
    if (row < 0 || row >= rows.size()) return;
    activeRow = row;
    editText = rows.at(row).text;
    editedRow = row;
}

void EmailOption::cmdNew() {
    if (activeRow >= 0 && activeRow < rows.size()) rows[activeRow].text = editText.trimmed();
    SignatureRow r;
    r.name = QStringLiteral("新增签名");
    r.isDefault = rows.isEmpty();
    rows << r;
    activeRow = editedRow = int(rows.size()) - 1;
    editText.clear();
}

void EmailOption::cmdDelete() {
    if (rows.isEmpty() || activeRow < 0) return;
    const bool wasDefault = rows.at(activeRow).isDefault;
    rows.remove(activeRow);
    if (activeRow >= rows.size()) activeRow = int(rows.size()) - 1;
    if (wasDefault && !rows.isEmpty()) rows[activeRow].isDefault = true;
    editedRow = -1;
    if (!rows.isEmpty())
        spdName_Click(activeRow);
    else
        editText.clear();
}

void EmailOption::cmdDefault() {
    if (rows.isEmpty() || activeRow < 0) return;
    for (SignatureRow& r : rows)
        r.isDefault = false;
    rows[activeRow].isDefault = true;
}

int EmailOption::cmdOk() {
    if (!readSign_ || !readBody_) {
        errorBox(QStringLiteral("邮件选项的签名和正文未能读出，不能保存。请关闭本窗口后重新打开。"));
        return -1;
    }
    QVector<SignatureRow> out = rows;
    if (activeRow >= 0 && activeRow < out.size()) out[activeRow].text = editText.trimmed();
    for (const SignatureRow& r : out) {
        const QStringList lines =
            QString(r.text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n');
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char('[')) || line == QLatin1String("*")) {
                errorBox(
                    QStringLiteral(
                        "签名“%1”中有以“[”开头的行或只有“*”的行，签名文件不能保存这样的行，请修改后再确定。")
                        .arg(r.name));
                return -1;
            }
        }
    }
    const QString bodyText = body.trimmed();
    const QString smtp = smtpAddress.trimmed(), from = emailAddress.trimmed(), name = user.trimmed(),
                  pass = password.trimmed();
    const short auth = smtpAuth ? 1 : 0, copy = bak ? 1 : 0;
    bool changed = false;
    const QString failure = strSaveAll(out, bodyText,
                                       {{QStringLiteral("LT4_strSmtpAddress"), smtp},
                                        {QStringLiteral("LT4_strEmailAddress"), from},
                                        {QStringLiteral("LT4_strSmtp"), QString::number(auth)},
                                        {QStringLiteral("LT4_strUser"), name},
                                        {QStringLiteral("LT4_strPassWord"), pass},
                                        {QStringLiteral("LT4_strBak"), QString::number(copy)}},
                                       &changed);
    if (changed) {
        intShowMsg(QStringLiteral("ECM013邮件选项的签名或正文"));
        subShowEmailOption();
        return -2;
    }
    if (!failure.isEmpty()) {
        errorBox(failure);
        return -1;
    }
    g_strSmtpAddress = smtp;
    g_strEmailAddress = from;
    g_intSmtpAuth = auth;
    g_strSmtpUser = name;
    g_strSmtpPassword = pass;
    g_intEmailBak = copy;
    // What was saved is what the notices use from now on, and what the
    // window shows when it opens again.
    rows = out;
    g_strEmailBody = bodyText;
    g_strEmailSign = strDefaultSignature(out);
    return 0;
}

// The save under the options' lock (its messages come after the lock is
// released): the two files only while they hold what loading read, then the
// settings; the files go back as they were when the settings cannot be
// written. "" when saved, else what to say; `changed` when a file no longer
// holds what was read (nothing written then).
QString EmailOption::strSaveAll(const QVector<SignatureRow>& out, const QString& bodyText,
                                const QList<std::pair<QString, QString>>& settings, bool* changed) {
    const QString signFile = strMailFile(kSignFile), bodyFile = strMailFile(kBodyFile);
    text::makeFolders(QFileInfo(signFile).absolutePath()); // a refusal is said by the save below
    const QString app = strProgramTitle();
    const text::FileLock lock(strEmailOptionLock());
    // A lock refused for its folder (a link or no folder) says which.
    if (!lock.locked())
        return QStringLiteral("不能写入文件：%1").arg(native(signFile)) +
               (lock.busy() || lock.failure().isEmpty() ? QString() : u'\n' + lock.failure());
    const text::FileBackup oldSign(signFile), oldBody(bodyFile);
    // A file that cannot be read now is not "changed": its save below says so.
    *changed = (oldSign.readable() && !oldSign.sameContent(*readSign_)) ||
               (oldBody.readable() && !oldBody.sameContent(*readBody_));
    if (*changed) return QString();
    QString failed, why;
    if (!text::saveFileSet({{signFile, fileBytes(strSignatureFileText(out), *readSign_)},
                            {bodyFile, fileBytes(bodyText + QStringLiteral("\r\n"), *readBody_)}},
                           &failed, &why))
        return QStringLiteral("不能写入文件：%1").arg(native(failed)) + (why.isEmpty() ? QString() : u'\n' + why);
    if (!text::saveSettings(app, QStringLiteral("EmailOption"), settings)) {
        QString text = QStringLiteral("不能保存邮件选项的设置：%1").arg(native(text::settingsFile(app)));
        for (const auto& [old, path] : {std::pair{&oldSign, signFile}, std::pair{&oldBody, bodyFile}})
            if (!old->restore()) text += QStringLiteral("\n文件未能恢复原样：%1").arg(native(path));
        return text;
    }
    readSign_ = text::FileBackup(signFile);
    readBody_ = text::FileBackup(bodyFile);
    return QString();
}

} // namespace consign
