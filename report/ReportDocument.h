#pragma once
// The print document of a report page: a flow laid out on pages.
//
//   - the title as page header on every page, centred between the margins in
//     the title label's font and colour;
//   - labels 1..4, then the user labels whose top is not below label 1's
//     bottom, as paragraphs (caption and five blanks, wrapped);
//   - the grid as it shows: its visible columns, the title row (unless
//     hidden) at the top of every page, the visible data rows split between pages (a row taller
//     than a page goes on over the next), wrapped cell texts, fonts, colours,
//     alignment, text styles, merged runs and grid lines; a grid wider than
//     the printable width is scaled down to it;
//   - labels 5 and 6, then every other visible user label;
//   - "第 n 页，共 N 页" in the window's font at the left margin, 300 twips
//     below the top of the bottom margin -- or, on a bottom margin too narrow
//     for it, on the last line the sheet holds, the body ending above it.
//
// Hidden labels (tag "Hide") print nothing. Lengths are in twips from the
// paper's top-left corner. The document holds a copy of what it prints, so it
// can be painted again (a preview) while the grid changes.

#include "platform/print/PrintJob.h"
#include "report/PageSettings.h"
#include "report/ReportGrid.h"
#include "report/ReportLabels.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;

namespace report {

class ReportDocument {
public:
    void build(const ReportGrid& grid, const LabelSet& labels, const PageSettings& page,
               const QFont& windowFont, const QColor& windowColor = Qt::black);
    // The same a part at a time, for a window that answers between two parts:
    // begin (the labels above the grid), measureRows until it answers true
    // (the heights of the grid's rows, `count` more each time; measuring the
    // texts is the costly part), finish (the grid's pages, the labels below).
    void begin(const ReportGrid& grid, const LabelSet& labels, const PageSettings& page,
               const QFont& windowFont, const QColor& windowColor = Qt::black);
    bool measureRows(int count);
    void finish();
    int rowsMeasured() const { return int(rowHeights_.size()); }
    int rowsToMeasure() const { return int(layoutRows_.size()); }

    int pageCount() const { return int(pages_.size()); }
    const PageSettings& page() const { return page_; }
    // "|" followed by the title.
    QString headerText() const { return QStringLiteral("|") + title_.caption; }
    // The labels printed, above and below the grid, in print order.
    const QList<int>& labelsAbove() const { return above_; }
    const QList<int>& labelsBelow() const { return below_; }
    // Where the page numbers stand, and where the body ends.
    QPoint pageNumberAt() const { return numberAt_; }
    int bodyBottom() const { return bodyBottom_; }
    // The scale the grid prints at (1 when it fits the printable width).
    double gridScale() const { return scale_; }

    static QString pageNumberText(int n, int count);

    // Writes `text` through the text output that wrote the page numbers: on
    // the last page, at the current position (after the last page number, or
    // after the text written before, on their base line), in the given font
    // and colour; a text that would pass the right margin starts a new line
    // at the left margin, and one wider than that whole line is cut to it.
    // False (nothing written) when the document has no pages, or when the
    // line would fall below the sheet's lower edge or holds no room.
    bool writeText(const QString& text, const QFont& font, const QColor& color);

    // Paints page `index` (0-based); the painter draws in twips from the
    // paper's corner.
    void paintPage(QPainter& painter, int index) const;

    // The same report laid out anew on `page`: what it was built from, and
    // the texts written after its page numbers, in their order.
    ReportDocument laidOutOn(const PageSettings& page) const;

    // Drops the pages (and what a build kept).
    void clear() {
        pages_.clear();
        written_.clear();
        layoutRows_.clear();
        rowHeights_.clear();
        grid_ = ReportGrid();
    }

private:
    struct Paragraph {
        QString text;
        QFont font;
        QColor color;
        int y = 0, height = 0;
    };
    struct RowPiece {
        int row = 0;
        int y = 0;      // top on the page, in grid units below the slice top
        int offset = 0; // part of the row already printed on an earlier page
        int height = 0; // height printed here
        int full = 0;   // whole height of the row
    };
    struct Written {
        QString asked; // the text as it was given
        QString text;  // what of it fitted
        QFont font;
        QColor color;
        QPointF at; // on the base line
    };
    struct Slice {
        int y = 0; // top of the title row on the page
        QList<RowPiece> rows;
    };
    struct Page {
        QList<Paragraph> paragraphs;
        QList<Slice> slices;
    };

    void addParagraph(const ReportLabel& label, int& y);
    void putLabel(int i, QList<int>& into);
    void layoutGrid(int& y);
    int cellHeight(int row) const;
    void paintSlice(QPainter& p, const Slice& s) const;
    void paintCell(QPainter& p, int row, int col, const QRectF& rect, const QRectF& clip) const;
    void newPage(int& y);

    ReportGrid grid_;
    ReportLabel title_;
    QFont windowFont_;
    QColor windowColor_;
    PageSettings page_;
    QList<Page> pages_;
    QList<Written> written_;
    QPointF cursor_;
    int cursorLine_ = 0; // height of the line the cursor is on
    QList<int> above_, below_;
    QList<int> cols_;
    QList<int> colX_;
    QList<int> layoutRows_; // the grid rows printed
    QList<int> rowHeights_; // their heights, as far as measured
    // While a build goes on: the labels, the user labels below the grid, and
    // where the flow stands.
    LabelSet labels_;
    QList<int> lower_;
    int flowY_ = 0;
    int bodyTop_ = 0, bodyBottom_ = 0, bodyLeft_ = 0, bodyWidth_ = 0;
    QPoint numberAt_;
    double scale_ = 1.0;
};

// The height, in twips, of a text in a font wrapped at `width` twips, as the
// print lays a cell out (a text of one line the font itself shows whole is
// not laid out).
int textHeight(const QFont& font, const QString& text, int width);

// Told after each page printed (pages done, page count); answers false to
// stop the run before the next page.
using PageProgress = std::function<bool(int done, int total)>;

// What a print run did.
struct PrintRun {
    int pages = 0;        // pages painted
    int total = 0;        // the pages of the document printed (laid out on the printer's page)
    bool stopped = false; // stopped before its last page
    bool sent = false;    // a stopped run's pages still went to the printer
    QString file;         // the PDF file printed to ("" for a printer)
    QString error;        // why the printer failed or refused the job ("" when it did not)
    print::JobOutcome job; // for a queue: what became of the job (said as blnTellPrintJob says it)
    QString queue;         // the queue ("" for a file)
};

// Prints the pages one by one on the printer: on its paper and in its
// orientation (as the print dialog left them; the document is laid out
// anew on them when they are not its own), with the document's margins. A
// printer with neither a queue nor a file is said as none set up. A PDF
// file is written aside and put in place whole after its last page, so a run
// that stops or fails leaves the file as it was. A printer queue of the
// print system gets the pages as a PDF the program hands over itself
// (print::PrintTarget), waited for with `wait`, and nothing when the run
// stops before its end; whether the queue took the job is its answer: a job
// it refused (or cancelled at once) is a failure (the run's error), and
// whatever else became of it is the run's job.
PrintRun printPages(const ReportDocument& doc, QPrinter& printer, const PageProgress& progress = {},
                    const print::JobWait& wait = {});

// Prints every page on the document's own page settings. Returns the pages
// printed, or -1 when the printer failed, with the reason in *error.
int printReport(const ReportDocument& doc, QPrinter& printer, QString* error = nullptr);

} // namespace report
