#pragma once
// Printing a report a page at a time under the progress window (任务进度):
// the bar counts the pages, and its 取消 button or Esc stops the run before
// the next page. The progress window is modal meanwhile.
// Afterwards the worker is told how a run that did not end complete ended.

#include "report/ReportDocument.h"

#include <memory>

class QPrinter;
class QWidget;

namespace report {

// A window's printer as the worker chose it in the print dialog (of object
// name `name`, over `parent`): the printer made at its first use (the
// default printer is looked up as a printer is made), `page` given to it,
// then the dialog; both once the print server answered, under the note of
// PrintDialogNote (common/PrintDialogNote.h). nullptr when the server did not
// answer (said and logged) or the worker cancelled the dialog.
QPrinter* printerFromDialog(std::unique_ptr<QPrinter>& printer, const PageSettings& page, QWidget* parent,
                            const QString& name);

// Builds `doc` as ReportDocument::build does, a part of the rows at a time,
// under the progress window (排版) once it takes long; its 取消 button or Esc
// stops it there: false, and the document is emptied.
bool buildWithProgress(ReportDocument& doc, const ReportGrid& grid, const LabelSet& labels,
                       const PageSettings& page, const QFont& windowFont, const QColor& windowColor);

// A print to a queue of the print system runs only once the print server
// answered; else the run's error says that it did not. The job is handed
// to the queue under awaitPrintJob's note.
PrintRun printWithProgress(const ReportDocument& doc, QPrinter& printer);

// Nothing for a complete run; else a box: the printer's failure or the print
// system's refusal (logged), what else became of a queue's job as
// blnTellPrintJob says it (common/basPrint.h: held, ended after a give-up
// or the server's silence, not known; logged), or how far a stopped run got
// of its pages (the run's own count, else `pageCount`) and what became of
// them (a PDF file is not written; a printer that cannot drop a begun job
// still gets the pages done).
void tellPrintOutcome(const PrintRun& run, int pageCount);

} // namespace report
