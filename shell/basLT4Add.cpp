#include "shell/basLT4Add.h"

#include "common/basEnv.h"
#include "common/basFile.h"
#include "shell/basShellIni.h"

#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"

#include <optional>
#include <stdexcept>

QString g_strSmtpAddress;
QString g_strEmailAddress;
short g_intSmtpAuth = 0;
QString g_strSmtpUser;
QString g_strSmtpPassword;
short g_intEmailBak = 0;
QString g_strEmailSign;
QString g_strEmailBody;

namespace {

QString option(const char* key)
{
    return text::getSetting(strProgramTitle(), QStringLiteral("EmailOption"), QString::fromLatin1(key), QString());
}

short flag(const char* key)
{
    const QString value = text::getSetting(strProgramTitle(), QStringLiteral("EmailOption"), QString::fromLatin1(key),
                                           QStringLiteral("0"));
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n < -32768 || n > 32767)
        throw std::runtime_error("mail option " + std::string(key) + " is not a number");
    return short(n);
}

} // namespace

QString strEmailBodyOfFile(const QString& fileText)
{
    // Only a final line end is dropped; a file saved without one keeps all its text.
    QString body = fileText;
    if (body.endsWith(QLatin1String("\r\n")))
        body.chop(2);
    else if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    return body;
}

namespace {

const QString kEmailSignFile = QStringLiteral("Lt/LT4_Email_Name.ini");
const QString kEmailBodyFile = QStringLiteral("Lt/LT4_Email_Body.ini");

} // namespace

QStringList strEmailOptionFiles(const QString& cfg)
{
    return {strResolvePath(cfg, kEmailSignFile), strResolvePath(cfg, kEmailBodyFile)};
}

QString strEmailOptionLock()
{
    return text::lockFileFor(strResolvePath(varGetSysInfo(14).toString(), kEmailSignFile));
}

namespace {

// One reading of the mail options: the settings, the default signature (none
// when the signature file has none) and the body (none without its file).
struct MailOptionsRead {
    QString smtpAddress, emailAddress, user, password;
    short smtpAuth = 0, bak = 0;
    std::optional<QString> sign, body;
};

// The text of a mail file of the configuration folder; none when there is no
// file, or when its folder does not lead to it (a link, or not reached). A
// file there that cannot be read ends the loading, its reason in the day's
// log.
std::optional<QString> mailFileText(const QString& file, const char* what) {
    QByteArray bytes;
    const text::FileFault fault = text::readRegularFile(file, text::kMaxTextFileBytes, &bytes);
    if (fault.ok()) return text::decodeTextFile(bytes);
    if (fault.missing() || text::entryKind(file) == text::EntryKind::None) return std::nullopt;
    QString fileText;
    if (!text::readTextFile(file, &fileText)) throw std::runtime_error(std::string("cannot read the ") + what);
    return fileText;
}

// The signature marked as the default ("[name]*"), up to its closing "*".
std::optional<QString> defaultSignatureOf(const QString& signText) {
    QString current;
    bool isDefault = false;
    for (const QString& line : text::splitAnsiLines(signText)) {
        if (line.startsWith(QLatin1Char('['))) {
            current.clear();
            if (line.endsWith(QLatin1Char('*')))
                isDefault = true;
        } else if (line == QLatin1String("*") && isDefault) {
            if (current.endsWith(QLatin1String("\r\n")))
                current.chop(2);
            return current;
        } else {
            current += line + QStringLiteral("\r\n");
        }
    }
    return std::nullopt;
}

MailOptionsRead readMailOptions() {
    MailOptionsRead read;
    read.smtpAddress = option("LT4_strSmtpAddress");
    read.emailAddress = option("LT4_strEmailAddress");
    read.smtpAuth = flag("LT4_strSmtp");
    read.user = option("LT4_strUser");
    read.password = option("LT4_strPassWord");
    read.bak = flag("LT4_strBak");
    const QStringList files = strEmailOptionFiles(varGetSysInfo(14).toString());
    if (const std::optional<QString> signText = mailFileText(files.at(0), "signature file"))
        read.sign = defaultSignatureOf(*signText);
    if (const std::optional<QString> body = mailFileText(files.at(1), "body file"))
        read.body = strEmailBodyOfFile(*body);
    return read;
}

} // namespace

void subLoadEmailOption()
{
    // The settings and the two files of one save: read without the save's
    // lock, and again under it when a save stood as the reading ended.
    MailOptionsRead read = readMailOptions();
    if (text::saveUnderWay(strEmailOptionLock())) {
        const text::FileLock lock(strEmailOptionLock());
        if (lock.busy())
            throw std::runtime_error("the mail options stay locked by another program");
        read = readMailOptions();
    }
    g_strSmtpAddress = read.smtpAddress;
    g_strEmailAddress = read.emailAddress;
    g_intSmtpAuth = read.smtpAuth;
    g_strSmtpUser = read.user;
    g_strSmtpPassword = read.password;
    g_intEmailBak = read.bak;
    if (read.sign) g_strEmailSign = *read.sign;
    if (read.body) g_strEmailBody = *read.body;
}
