#pragma once
// Printing from the windows: the print server asked before the toolkit's
// print calls, a rich-text box printed, and what became of a print said.
//
// strPrintServerWait  asks the print server with the program's own bounded
//                     question (platform/print/PrintServer.h) on a thread of
//                     its own; the windows keep painting, input waits; from
//                     a second on the progress window (打印) says what the
//                     program waits for, and its 取消 button or Esc gives the
//                     wait up. "" when the toolkit's print calls may run (the
//                     server answered, or no print server listens at all and
//                     the print is not `toQueue`), else why not ("打印服务器
//                     没有回答（server…）", for a server nobody answers at
//                     "打印服务器没有回答（server：连接被拒绝…）").
// blnPrintServerReady strPrintServerWait, a failure said ("打印失败：…") and
//                     written to the daily log; true when the print goes on.
//                     Before the printer is made, before the print dialog,
//                     and before the pages for a queue are painted (a PDF
//                     file needs none: `toQueue` then).
// blnHasPrinter       whether a printer has somewhere to print (a queue, or a
//                     file); "打印失败：没有设置打印机。" said and logged when
//                     not, or, where the print server was found down, that
//                     it does not answer. At every print, after the print
//                     dialog.
// awaitPrintJob       waits for a job handed to a queue by the program
//                     (print::JobSubmission) as strPrintServerWait waits, the
//                     note saying "正在把文档交给打印服务器“server”……"; when
//                     the server did not answer in time the outcome is
//                     Unsure: whether the queue got the document is not
//                     known (the job's number said where it had come). The
//                     job the queue took is looked at once (the note saying
//                     "正在等待打印机“queue”接收打印任务 N……" meanwhile) and
//                     the window let go; what becomes of the job later is
//                     said by PrintNews.h. Where an earlier
//                     job of the window still waits on the queue, the worker
//                     is asked before the job goes ("…仍要打印吗？", 取消
//                     the default: nothing sent, the outcome Withheld). A
//                     hand-over the server went silent on ends the
//                     job on a fresh connection by itself, and the outcome
//                     says what became of the job. A wait the worker gave up
//                     stops the job where it still can be, and waits for word
//                     of what became of it at most print::kStopBoundMs of
//                     the server's silence (the note "正在停止…", Esc there
//                     too): said as the worker's ("您在等了 n 秒后取消了打
//                     印"), the server's silence only where it did not answer.
// subPrintRichText    prints a rich-text box page by page with margins (twips,
//                     from the paper's edges), a header, a footer and page
//                     numbers "- n -", the job named by the box's window's
//                     title; returns 0 when printed, -1 when no printer is
//                     set up, the print server did not answer, the printer
//                     failed or the print system did not take the job, the
//                     job was cancelled (given up, or the server silent on
//                     it), or it is not known whether the print system took
//                     it (said and logged, as a job it holds or printed
//                     after all is).
// subTellPrintFailure, subTellPrintWaiting, subTellPrintUnsure
//                     say a print that failed ("打印失败：…"), a job the print
//                     system holds, printed, or given up and ended (the
//                     information icon), or a hand-over the print server went
//                     silent on ("…不能确定文档是否已经交给…", or its job
//                     ended: "…请重新打印"; the error icon), and write it to
//                     the daily log.
// blnPrintIntoFile    runs a print; one into a PDF file (the print dialog's
//                     print to a file) is made aside and then put in place
//                     as the saves are (a temporary file beside the chosen
//                     name, renamed over it): a link or a pipe there is
//                     refused naming the file, never written through.

#include <QString>

#include <functional>

class QPrinter;
class QTextEdit;
namespace print {
struct JobOutcome;
class JobSubmission;
}

QString strPrintServerWait(bool toQueue = false);
bool blnPrintServerReady(bool toQueue = false);
bool blnHasPrinter(const QPrinter& printer);
print::JobOutcome awaitPrintJob(print::JobSubmission& job);

void subTellPrintFailure(const QString& why);
void subTellPrintWaiting(const QString& why);
void subTellPrintUnsure(const QString& why);
// Whether the print system took the job (said and logged when it did not,
// holds it, or may not have got it, or the hand-over ended short): false for
// a refused job, one it is not known to have got, and one cancelled; true
// for one printed before it could be cancelled.
bool blnTellPrintJob(const print::JobOutcome& job, const QString& queue);

// Runs `print` on `printer` (see above); false when it failed or the file
// could not be put in place, which `why` then says ("PDF文件“…”未能写入：…").
bool blnPrintIntoFile(QPrinter& printer, const std::function<bool()>& print, QString* why);

// Prints on `printer`, or on the default printer when none is given.
int subPrintRichText(QTextEdit* richText, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin, const QString& headerText, const QString& footerText,
                     QPrinter* printer = nullptr);
