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
//                     server answered, or no print server listens at all),
//                     else why not ("打印服务器没有回答（server…）").
// blnPrintServerReady strPrintServerWait, a failure said ("打印失败：…") and
//                     written to the daily log; true when the print goes on.
//                     Before the printer is made, before the print dialog,
//                     and before a job goes to a queue (a PDF file needs
//                     none).
// subPrintRichText    prints a rich-text box page by page with margins (twips,
//                     from the paper's edges), a header, a footer and page
//                     numbers "- n -"; returns 0 when printed, -1 when the
//                     print server did not answer, the printer failed or the
//                     print system did not take the job (said and logged, as a
//                     job it holds is).
// subTellPrintFailure, subTellPrintWaiting
//                     say a print that failed ("打印失败：…") or a job the print
//                     system holds, and write it to the daily log.

#include <QString>

class QPrinter;
class QTextEdit;
namespace print {
struct JobOutcome;
}

QString strPrintServerWait();
bool blnPrintServerReady();

void subTellPrintFailure(const QString& why);
void subTellPrintWaiting(const QString& why);
// Whether the print system took the job (said and logged when it did not,
// or holds it): false for a refused job.
bool blnTellPrintJob(const print::JobOutcome& job, const QString& queue);

// Prints on `printer`, or on the default printer when none is given.
int subPrintRichText(QTextEdit* richText, int leftMargin, int topMargin, int rightMargin,
                     int bottomMargin, const QString& headerText, const QString& footerText,
                     QPrinter* printer = nullptr);
