/*
 * Lays out a clone of the document at the size of the text rectangle. It paints the clone one
 * page-height band at a time onto the device PrintTarget gives for the printer, and lets the
 * caller decorate each page. Only then does it finish the target with `wait`. Every failure before
 * that returns a run that holds only the reason, so its pages stay at -1.
 */
#include "platform/print/DocumentPrinter.h"

#include "platform/print/PrintJob.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <memory>

namespace print {

DocumentRun printDocument(const QTextDocument& document, QPrinter& printer, const QMargins& marginsTwips,
                          const DecoratePage& decorate, const JobWait& wait)
{
    DocumentRun run;
    if (!hasPrinter(printer)) {
        run.error = strNoPrinter();
        return run;
    }
    printer.setFullPage(true); // coordinates from the paper's corner
    printer.setCopyCount(1);

    PrintTarget out(printer);
    QPagedPaintDevice& device = out.device();
    QPainter painter;
    if (!painter.begin(&device)) {
        run.error = QStringLiteral("打印机无法开始打印。");
        return run;
    }

    PageFrame frame;
    // Twips are 1440 to the inch, so on a 600 dpi printer one twip is 600/1440, about 0.417 device
    // pixels.
    frame.twipsToDevice = printer.resolution() / 1440.0;
    const double k = frame.twipsToDevice;
    frame.paper = printer.paperRect(QPrinter::DevicePixel);
    frame.paper.moveTopLeft(QPointF(0, 0));
    // The printer's unprintable edges are its minimum margins.
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const QMarginsF hw = layout.minimumMargins();
    // The minimum margins were read in points, 72 to the inch, so at 600 dpi one point is about
    // 8.33 device pixels.
    const double pt = printer.resolution() / 72.0;
    frame.printable = frame.paper.adjusted(hw.left() * pt, hw.top() * pt, -hw.right() * pt,
                                           -hw.bottom() * pt);
    frame.text = QRectF(QPointF(marginsTwips.left() * k, marginsTwips.top() * k),
                        QPointF(frame.paper.width() - marginsTwips.right() * k,
                                frame.paper.height() - marginsTwips.bottom() * k));
    // Margins that together reach the paper's width or height leave no text rectangle, so the run
    // fails before any page is drawn.
    if (frame.text.width() <= 0 || frame.text.height() <= 0) {
        painter.end();
        run.error = QStringLiteral("页边距超出了纸张的范围。");
        return run;
    }

    // Only the clone is bound to the printer's device and page size, so the caller's document
    // keeps its own layout.
    std::unique_ptr<QTextDocument> doc(document.clone());
    doc->documentLayout()->setPaintDevice(&device);
    doc->setPageSize(frame.text.size());
    const int pages = qMax(1, doc->pageCount());
    const double h = frame.text.height();

    for (int p = 0; p < pages; ++p) {
        if (p > 0 && !device.newPage()) {
            painter.end();
            run.error = QStringLiteral("打印第 %1 页时打印机出错。").arg(p + 1);
            return run;
        }
        painter.save();
        painter.setClipRect(frame.text);
        // Shifting up by p*h puts the document's band p*h to (p+1)*h inside the text rectangle.
        // With h = 5000, page 2 (p = 1) shows document y 5000 to 10000 at the rectangle's top.
        painter.translate(frame.text.left(), frame.text.top() - p * h);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The clip is in document coordinates, so only that page's band is drawn.
        ctx.clip = QRectF(0, p * h, frame.text.width(), h);
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();
        // The decoration comes after restore, so it draws in paper coordinates without the text
        // clip.
        if (decorate)
            decorate(painter, p + 1, frame);
    }
    if (!painter.end()) {
        run.error = QStringLiteral("打印机出错，文档未能打印完。");
        return run;
    }
    run.job = out.finish(wait);
    run.queue = out.queue();
    run.pages = pages;
    return run;
}

} // namespace print
