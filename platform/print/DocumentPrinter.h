#pragma once
// Printing a rich-text document page by page.
//
// printDocument lays the document out on the printer into a text rectangle
// given by margins from the paper's edges (in twips, 1440 to the inch), prints
// it page by page (an empty document still gives one page) and lets the
// caller draw the decorations of every page (header, footer, page number)
// through a callback. The frame handed to the callback is in the printer's
// device pixels, measured from the paper's top-left corner: the paper, the
// part of it the printer can reach, and the text rectangle.

#include <QMargins>
#include <QRectF>
#include <QString>

#include "platform/print/PrintJob.h"

#include <functional>

class QPainter;
class QPrinter;
class QTextDocument;

namespace print {

struct PageFrame {
    QRectF paper;
    QRectF printable;
    QRectF text;
    double twipsToDevice = 1.0; // device pixels per twip
};

using DecoratePage = std::function<void(QPainter& painter, int pageNumber, const PageFrame& frame)>;

// What a document's print did.
struct DocumentRun {
    int pages = -1; // the pages printed; -1 when the print did not run
    QString error;  // why not (the printer could not start or failed, no room for the text)
    JobOutcome job; // for a queue: what the print system answered (a PDF that could not be made
                    // is Refused)
    QString queue;  // the queue's name ("" for a file)
};

// Prints `document` on `printer`, the document itself not changed. For a
// printer queue the pages are handed over as PrintTarget does, waited for
// with `wait`.
DocumentRun printDocument(const QTextDocument& document, QPrinter& printer, const QMargins& marginsTwips,
                          const DecoratePage& decorate, const JobWait& wait = {});

} // namespace print
