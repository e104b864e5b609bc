#include "platform/print/PrintStates.h"

#include <QHash>

#include <iterator>

namespace print {

namespace {

// A keyword and its words.
struct Words {
    const char* keyword;
    const char16_t* words;
};

// job-state-reasons that say why a job waits or ended. Keywords of a job
// that goes its way (job-queued, job-printing, ...) say nothing here.
constexpr Words kJobReasons[] = {
    {"cups-held-for-authentication", u"打印机要求输入用户名和密码，打印任务被保留，等待身份验证"},
    {"job-password-wait", u"打印任务在等待输入密码"},
    {"resources-are-not-ready", u"打印机没有准备好，打印任务被保留，稍后重试"},
    {"job-hold-until-specified", u"打印任务被设为暂缓打印"},
    {"job-held-for-review", u"打印任务被保留，等待管理员审核"},
    {"job-incoming", u"打印任务的文档还没有交齐"},
    {"job-data-insufficient", u"打印任务的文档还没有交齐"},
    {"printer-stopped", u"打印机已停止"},
    {"printer-stopped-partly", u"打印机部分停止"},
    {"job-stopped", u"打印任务已暂停"},
    {"document-format-error", u"文档的格式有误，打印机无法处理"},
    {"unsupported-document-format", u"打印机不支持这种文档格式"},
    {"document-unprintable-error", u"文档无法打印"},
    {"document-access-error", u"打印服务器读不到文档"},
    {"cups-missing-filter", u"打印服务器缺少处理这种文档的程序"},
    {"job-canceled-by-user", u"打印任务已被用户取消"},
    {"job-canceled-by-operator", u"打印任务已被管理员取消"},
    {"job-canceled-at-device", u"打印任务已在打印机上被取消"},
    {"aborted-by-system", u"打印任务已被打印系统中止"},
    {"job-aborted-by-system", u"打印任务已被打印系统中止"},
    {"job-completed-with-errors", u"打印时出了错"},
    {"job-completed-with-warnings", u"打印时有警告"},
};

// printer-state-reasons (their -error, -warning and -report endings taken
// off) that say what keeps a printer from printing.
constexpr Words kPrinterReasons[] = {
    {"media-empty", u"缺纸"},
    {"media-needed", u"缺纸"},
    {"media-jam", u"卡纸"},
    {"media-low", u"纸快用完了"},
    {"toner-empty", u"墨粉用完了"},
    {"toner-low", u"墨粉不足"},
    {"marker-supply-empty", u"墨粉（墨水）用完了"},
    {"marker-supply-low", u"墨粉（墨水）不足"},
    {"marker-waste-full", u"废粉盒满了"},
    {"cover-open", u"打印机的盖子开着"},
    {"door-open", u"打印机的门开着"},
    {"interlock-open", u"打印机的盖子开着"},
    {"input-tray-missing", u"纸盒不在位"},
    {"output-tray-missing", u"出纸盒不在位"},
    {"output-area-full", u"出纸盒满了"},
    {"offline", u"打印机脱机"},
    {"shutdown", u"打印机已关闭"},
    {"timed-out", u"打印机没有回应"},
    {"connecting-to-device", u"正在连接打印机"},
    {"stopping", u"打印机正在停止"},
    {"moving-to-paused", u"打印机正在停止"},
    {"spool-area-full", u"打印服务器的存储空间满了"},
    {"hold-new-jobs", u"打印机暂不处理新的打印任务"},
    {"cups-missing-filter", u"打印服务器缺少处理这种文档的程序"},
    {"cups-insecure-filter", u"打印服务器上处理文档的程序不安全，没有运行"},
    {"fuser-over-temp", u"定影器过热"},
    {"fuser-under-temp", u"定影器温度不够"},
    {"other", u"打印机出了问题"},
};

QString lookUp(const Words* table, qsizetype size, const QString& keyword) {
    for (qsizetype i = 0; i < size; ++i)
        if (keyword == QLatin1String(table[i].keyword)) return QString::fromUtf16(table[i].words);
    return QString();
}

// The reasons' words, each once, in their order; keywords without words
// are named as they are when `unknownToo`.
QStringList reasonWords(const QStringList& keywords, QString (*words)(const QString&), bool unknownToo) {
    QStringList said;
    for (const QString& k : keywords) {
        QString w = words(k);
        if (w.isEmpty() && unknownToo && k != QLatin1String("none") && !k.isEmpty())
            w = QStringLiteral("打印系统的原因：%1").arg(k);
        if (!w.isEmpty() && !said.contains(w)) said << w;
    }
    return said;
}

// A printer's trouble: its reasons of an error (not the -warning or -report
// ones) in words, but for those named in `passing`.
QStringList printerTrouble(const PrinterFacts& printer, const QStringList& passing = {}) {
    QStringList errors;
    for (const QString& k : printer.reasons)
        if (!k.endsWith(QLatin1String("-warning")) && !k.endsWith(QLatin1String("-report")) &&
            !passing.contains(QString(k).remove(QLatin1String("-error"))))
            errors << k;
    return reasonWords(errors, strPrinterReason, false);
}

// "（打印机的消息：…）" when the printer said something.
QString messageOf(const QString& message, const QString& what = QStringLiteral("打印机的消息")) {
    const QString m = message.trimmed();
    return m.isEmpty() ? QString() : QStringLiteral("（%1：%2）").arg(what, m);
}

// A stopped printer: "打印机已停止", what it lacks, and the reason given
// with its stop (the administrator's or the printer's message).
QString stoppedWords(const PrinterFacts& printer) {
    QStringList said{QStringLiteral("打印机已停止")};
    said << printerTrouble(printer);
    return said.join(QStringLiteral("，")) + messageOf(printer.message, QStringLiteral("停止的原因"));
}

// A class whose members are all stopped: each member and why.
QString stoppedClassWords(const PrinterFacts& printer) {
    QStringList members;
    for (const PrinterFacts& m : printer.members) {
        QString one = m.name;
        const QStringList trouble = printerTrouble(m);
        const QString message = m.message.trimmed();
        QStringList why = trouble;
        if (!message.isEmpty()) why << message;
        if (!why.isEmpty()) one += QStringLiteral("：") + why.join(QStringLiteral("，"));
        members << one;
    }
    return QStringLiteral("打印机组“%1”中的打印机都已停止（%2）")
        .arg(printer.name, members.join(QStringLiteral("；")));
}

bool allStopped(const QList<PrinterFacts>& members) {
    if (members.isEmpty()) return false;
    for (const PrinterFacts& m : members)
        if (!m.answered || !m.found || m.state != kPrinterStopped) return false;
    return true;
}

// A held job: why, in the order the print system gives, and the printer's
// message after that. The pages the print system counts as done are not
// said: it counts them as its programs pass them on, printed or not.
QString heldWords(const JobFacts& job) {
    QStringList said = reasonWords(job.reasons, strJobReason, true);
    if (said.isEmpty()) said << QStringLiteral("打印任务被保留");
    return said.join(QStringLiteral("，")) + messageOf(job.printerMessage);
}

// What the printer says while it prints a job: the job's own message (the
// most serious one of its printing), else the printer's.
QString printingMessage(const JobFacts& job, const PrinterFacts& printer) {
    const QString own = job.printerMessage.trimmed();
    return own.isEmpty() ? printer.message : own;
}

} // namespace

QString strJobReason(const QString& keyword) {
    return lookUp(kJobReasons, std::size(kJobReasons), keyword);
}

QString strPrinterReason(const QString& keyword) {
    QString k = keyword;
    for (const char* end : {"-error", "-warning", "-report"})
        if (k.endsWith(QLatin1String(end))) k.chop(qsizetype(qstrlen(end)));
    return lookUp(kPrinterReasons, std::size(kPrinterReasons), k);
}

QString strJobWaits(const JobFacts& job, const PrinterFacts& printer) {
    switch (job.state) {
    case kJobHeld:
        return heldWords(job);
    case kJobStopped:
        return printer.state == kPrinterStopped
                   ? stoppedWords(printer)
                   : QStringLiteral("打印任务已暂停") + messageOf(job.printerMessage);
    case kJobPending:
        if (!printer.answered || !printer.found) return QString();
        if (printer.state == kPrinterStopped) return stoppedWords(printer);
        if (printer.isClass && allStopped(printer.members)) return stoppedClassWords(printer);
        if (printer.reasons.contains(QLatin1String("hold-new-jobs")))
            return strPrinterReason(QStringLiteral("hold-new-jobs")) + messageOf(printer.message);
        return QString();
    default:
        return QString();
    }
}

QString strJobEnded(const JobFacts& job) {
    // A cancelled job's last message is what its programs said as they were
    // stopped (a stray line), no reason of its end: left out.
    const QString message = job.state == kJobCanceled ? QString() : messageOf(job.printerMessage);
    const QStringList said = reasonWords(job.reasons, strJobReason, false);
    if (!said.isEmpty()) return said.join(QStringLiteral("，")) + message;
    return (job.state == kJobCanceled ? QStringLiteral("打印任务已被取消")
                                      : QStringLiteral("打印任务已被打印系统中止")) +
           message;
}

QString strPrintingTrouble(const JobFacts& job, const PrinterFacts& printer) {
    if (job.state != kJobProcessing) return QString();
    // Reasons a printer shows for a moment on its way are no trouble.
    static const QStringList passing{QStringLiteral("connecting-to-device"), QStringLiteral("stopping"),
                                     QStringLiteral("moving-to-paused"), QStringLiteral("hold-new-jobs")};
    const QStringList trouble = printerTrouble(printer, passing);
    if (trouble.isEmpty()) return QString();
    return trouble.join(QStringLiteral("，")) + messageOf(printingMessage(job, printer));
}

QString strPrintingStalled(const JobFacts& job, const PrinterFacts& printer, qint64 seconds) {
    return QStringLiteral("打印机处理了 %1 秒，没有进展").arg(seconds) +
           messageOf(printingMessage(job, printer));
}

QString strJobNotPrinted(const JobFacts& job, const PrinterFacts& printer) {
    const QString waits = strJobWaits(job, printer);
    if (!waits.isEmpty()) return waits;
    if (job.state != kJobProcessing) return QStringLiteral("还没有打印，在排队等待");
    const QString trouble = strPrintingTrouble(job, printer);
    return QStringLiteral("还没有打印完，打印机正在处理") +
           (trouble.isEmpty() ? messageOf(printingMessage(job, printer)) : QStringLiteral("：") + trouble);
}

QString strRefusal(int status, const QString& serverText, const PrinterFacts& printer) {
    // What the server said of the queue comes first: it is the cause.
    if (printer.answered && !printer.found)
        return QStringLiteral("打印服务器上已经没有这台打印机（可能已被删除），请重新选择打印机");
    if (printer.answered && !printer.accepting)
        return QStringLiteral("打印机设为拒绝接受打印任务") +
               messageOf(printer.message, QStringLiteral("原因"));
    static const QHash<int, QString> words{
        {0x0401, QStringLiteral("打印服务器不允许这个用户打印")},
        {0x0402, QStringLiteral("打印服务器要求输入用户名和密码")},
        {0x0403, QStringLiteral("这个用户没有在这台打印机上打印的权限")},
        {0x0406, QStringLiteral("打印服务器上已经没有这台打印机（可能已被删除），请重新选择打印机")},
        {0x0407, QStringLiteral("打印服务器上已经没有这台打印机（可能已被删除），请重新选择打印机")},
        {0x0408, QStringLiteral("文档太大，打印服务器不接受")},
        {0x040A, QStringLiteral("打印机不接受 PDF 文档")},
        {0x040B, QStringLiteral("打印机不支持所选的打印设置")},
        {0x0410, QStringLiteral("文档的格式有误，打印服务器无法处理")},
        {0x0500, QStringLiteral("打印服务器内部出错")},
        {0x0502, QStringLiteral("打印服务器暂时不能服务，请稍后重试")},
        {0x0504, QStringLiteral("打印机出错")},
        {0x0505, QStringLiteral("打印服务器暂时出错，请稍后重试")},
        {0x0506, QStringLiteral("打印机设为拒绝接受打印任务")},
        {0x0507, QStringLiteral("打印服务器正忙，请稍后重试")},
        {0x0508, QStringLiteral("打印任务已被取消")},
        {0x050A, QStringLiteral("打印机已停用")},
        {0x050B, QStringLiteral("打印服务器上的打印任务太多，请稍后重试")},
    };
    // The server's own text (English) only where no words say its status.
    const QString known = words.value(status);
    if (!known.isEmpty()) return known;
    return QStringLiteral("打印服务器拒绝了打印任务") +
           messageOf(serverText, QStringLiteral("打印服务器的说明"));
}

} // namespace print
