/*
 * Lays a report grid and its labels out on pages measured in twips, then paints or prints them.
 * begin fixes the page body from the margins, the title and the page-number line, flows the upper
 * labels as paragraphs and sets the column positions and the width scale. measureRows measures row
 * heights in batches, and finish cuts the grid into slices across pages, then adds the lower
 * labels. paintPage draws one page from that state, writeText adds texts after the last page
 * number, and printPages lays the document out again for the printer's paper and paints it page by
 * page.
 */
#include "report/ReportDocument.h"

#include "platform/print/PrintJob.h"

#include "report/ReportExport.h"
#include "report/TwipMetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace report {

namespace {
constexpr int kGridSpace = 200;  // before and after the grid
constexpr int kNumberDrop = 300; // page numbers below the top of the bottom margin
constexpr int kHeaderGap = 100;  // between the header and the body
constexpr int kPadX = 60;        // text inset in a cell, each side
constexpr int kPadY = 30;
// A height no text reaches, so boundingRect wraps by width only and never cuts by height.
constexpr int kTall = 10000000;
// Appended to every paragraph before it is measured, so the measured height includes it.
const QString kTail = QStringLiteral("     ");

QRectF textBounds(const QFont& font, const QString& text, int width) {
    // A width of at least one twip keeps a zero or negative width measurable.
    return TwipMetrics::of(font)->metrics().boundingRect(QRectF(0, 0, std::max(1, width), kTall),
                                                         Qt::TextWordWrap | Qt::AlignLeft, text);
}

int lineHeight(const QFont& font) {
    return int(std::ceil(TwipMetrics::of(font)->metrics().lineSpacing()));
}

// Grid line styles: 1 draws both lines, 4 only horizontal ones, 8 only vertical ones; any other
// value draws neither.
bool hasHorizontal(int style) {
    return style == 1 || style == 4;
}
bool hasVertical(int style) {
    return style == 1 || style == 8;
}
} // namespace

int textHeight(const QFont& font, const QString& text, int width) {
    const std::shared_ptr<const TwipMetrics> m = TwipMetrics::of(font);
    bool inFont = false;
    const double w = m->widestLine(text, &inFont);
    // One line in the font's own glyphs is as high as the font.
    if (inFont && w >= 0 && w + 1 < width && !text.contains(u'\n') && !text.contains(u'\r'))
        return int(std::ceil(m->metrics().height()));
    return int(std::ceil(textBounds(font, text, width).height()));
}

QString ReportDocument::pageNumberText(int n, int count) {
    return QStringLiteral("第 %1 页，共 %2 页").arg(n).arg(count);
}

void ReportDocument::newPage(int& y) {
    // Everything laid out after this goes on the new page, from the body top.
    pages_.append(Page());
    y = bodyTop_;
}

void ReportDocument::addParagraph(const ReportLabel& label, int& y) {
    Paragraph p;
    p.text = label.caption + kTail;
    p.font = label.font;
    p.color = label.color;
    p.height = int(std::ceil(textBounds(label.font, p.text, bodyWidth_).height()));
    // A paragraph taller than what is left moves to a new page, unless y is already at the body
    // top, where moving would gain nothing; such a paragraph stays and runs past the body bottom.
    if (y + p.height > bodyBottom_ && y > bodyTop_) newPage(y);
    p.y = y;
    pages_.last().paragraphs.append(p);
    y += p.height;
}

// Example: a column 1200 wide gives a wrap width of 1080; a text two lines of 240 high needs 540
// with padding, which beats a row height of 300.
int ReportDocument::cellHeight(int row) const {
    int h = grid_.rowHeight(row);
    for (int i = 0; i < cols_.size(); ++i) {
        const int c = cols_[i];
        const QString t = grid_.textMatrix(row, c);
        if (t.isEmpty()) continue;
        const int w = grid_.colWidth(c) - 2 * kPadX;
        h = std::max(h, textHeight(grid_.cellFont(row, c), t, w) + 2 * kPadY);
    }
    return h;
}

void ReportDocument::layoutGrid(int& y) {
    const QList<int>& rows = layoutRows_;
    // The header row is repeated at the top of each slice unless it is hidden.
    const int head = grid_.rowHidden(0) ? 0 : cellHeight(0);

    y += kGridSpace;
    qsizetype i = 0;
    int offset = 0;
    bool first = true;
    // The loop runs at least once, so a grid with no rows still gets a slice with its header.
    while (first || i < rows.size()) {
        first = false;
        // The page breaks before the slice only when the header and at most 300 twips of the next
        // row do not fit in what is left.
        const int next = i < rows.size() ? std::min(rowHeights_[i] - offset, 300) : 0;
        if (y + (head + next) * scale_ > bodyBottom_ && y > bodyTop_) newPage(y);
        Slice s;
        s.y = y;
        int gy = head;
        // What is left of the body, in grid twips before scaling.
        const int limit = int((bodyBottom_ - y) / scale_);
        while (i < rows.size()) {
            const int full = rowHeights_[i];
            const int rest = full - offset;
            if (gy + rest <= limit) {
                s.rows.append({rows[i], gy, offset, rest, full});
                gy += rest;
                offset = 0;
                ++i;
                continue;
            }
            // A row that does not fit ends a slice that already has rows and starts the next page.
            if (!s.rows.isEmpty()) break;
            // Taller than what is left of an empty page: print what fits.
            const int part = std::max(limit - gy, 300);
            s.rows.append({rows[i], gy, offset, std::min(part, rest), full});
            gy += std::min(part, rest);
            offset += std::min(part, rest);
            if (offset >= full) {
                offset = 0;
                ++i;
            }
            break;
        }
        pages_.last().slices.append(s);
        // Scaled heights round up, so the next item never overlaps the slice.
        y = s.y + int(std::ceil(gy * scale_));
        if (i < rows.size()) newPage(y);
    }
    y += kGridSpace;
}

void ReportDocument::build(const ReportGrid& grid, const LabelSet& labels, const PageSettings& page,
                           const QFont& windowFont, const QColor& windowColor) {
    begin(grid, labels, page, windowFont, windowColor);
    measureRows(rowsToMeasure());
    finish();
}

void ReportDocument::putLabel(int i, QList<int>& into) {
    if (i < labels_.count() && !labels_.at(i).hidden()) {
        addParagraph(labels_.at(i), flowY_);
        into.append(i);
    }
}

void ReportDocument::begin(const ReportGrid& grid, const LabelSet& labels, const PageSettings& page,
                           const QFont& windowFont, const QColor& windowColor) {
    // Everything laid out by an earlier begin is dropped below.
    grid_ = grid;
    labels_ = labels;
    page_ = page;
    windowFont_ = windowFont;
    windowColor_ = windowColor;
    // Label 0 is the title drawn above the body on every page.
    title_ = labels.at(0);
    pages_.clear();
    written_.clear();
    above_.clear();
    below_.clear();
    lower_.clear();

    const int pageW = page.pageWidth(), pageH = page.pageHeight();
    bodyLeft_ = page.leftMargin;
    // The body is at least 360 twips wide, even when the margins leave less.
    bodyWidth_ = std::max(1440 / 4, pageW - page.leftMargin - page.rightMargin);
    bodyTop_ = page.topMargin;
    if (!title_.caption.isEmpty()) {
        const int h = int(std::ceil(textBounds(title_.font, title_.caption, bodyWidth_).height()));
        bodyTop_ = std::max(page.topMargin, h + kHeaderGap);
    }
    const int numberH = lineHeight(windowFont);
    // Example: page height 16838, bottom margin 1440 and a number line of 240 give numberY 15698,
    // which fits, and a body bottom of min(15398, 15398) = 15398.
    int numberY = pageH - page.bottomMargin + kNumberDrop;
    if (numberY + numberH > pageH) numberY = pageH - numberH;
    numberAt_ = QPoint(page.leftMargin, numberY);
    bodyBottom_ = std::min(pageH - page.bottomMargin, numberY - kNumberDrop);
    // The body is kept at least 360 twips tall.
    if (bodyBottom_ <= bodyTop_ + 1440 / 4) bodyBottom_ = bodyTop_ + 1440 / 4;

    flowY_ = bodyTop_;
    pages_.append(Page());
    const QRect l1 = labels.at(1).rect;
    for (int i = 1; i <= 4; ++i)
        putLabel(i, above_);
    // User labels whose top is no lower than label 1's bottom flow above the grid; the others wait
    // in lower_ until after it.
    for (int i = LabelSet::kFirstUser; i <= labels.lastIndex() && i < labels.count(); ++i) {
        if (labels.at(i).rect.top() <= l1.top() + l1.height())
            putLabel(i, above_);
        else
            lower_.append(i);
    }

    cols_ = grid_.visibleCols();
    colX_.clear();
    int x = 0;
    for (int c : cols_) {
        colX_.append(x);
        x += grid_.colWidth(c);
    }
    colX_.append(x);
    // The scale only shrinks: columns 12000 wide in a body of 9000 give 0.75; a narrower grid
    // keeps 1.0.
    scale_ = (x > bodyWidth_ && x > 0) ? double(bodyWidth_) / double(x) : 1.0;
    layoutRows_ = grid_.visibleDataRows();
    rowHeights_.clear();
    rowHeights_.reserve(layoutRows_.size());
}

bool ReportDocument::measureRows(int count) {
    // Rows are measured in order from the first unmeasured one, so calls in batches give the same
    // heights as one call.
    for (int n = 0; n < count && rowHeights_.size() < layoutRows_.size(); ++n)
        rowHeights_.append(cellHeight(layoutRows_[rowHeights_.size()]));
    return rowHeights_.size() >= layoutRows_.size();
}

void ReportDocument::finish() {
    // Rows still unmeasured are measured here, so finish is right after any number of partial
    // calls.
    measureRows(rowsToMeasure());
    layoutGrid(flowY_);
    putLabel(5, below_);
    putLabel(6, below_);
    for (int i : lower_)
        putLabel(i, below_);
}

void ReportDocument::paintCell(QPainter& p, int row, int col, const QRectF& rect, const QRectF& clip) const {
    p.save();
    p.setClipRect(clip);
    // The text is laid out in rect, which for a split row reaches past clip, so only the part on
    // this page shows.
    p.fillRect(clip, grid_.cellBackColor(row, col));
    const QString text = grid_.textMatrix(row, col);
    if (!text.isEmpty()) {
        p.setFont(twipFont(grid_.cellFont(row, col)));
        const QRectF inner = rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
        const int flags = int(alignmentFlags(grid_.cellAlignment(row, col))) | Qt::TextWordWrap;
        const int style = grid_.cellTextStyle(row, col);
        // Styles 1 and 2 draw a white copy 10 twips up-left or down-right under the coloured text.
        if (style == 1 || style == 2) {
            const double d = style == 1 ? -10 : 10;
            p.setPen(Qt::white);
            p.drawText(inner.translated(d, d), flags, text);
        }
        p.setPen(grid_.cellForeColor(row, col));
        p.drawText(inner, flags, text);
    }
    p.restore();
}

void ReportDocument::paintSlice(QPainter& p, const Slice& s) const {
    p.save();
    p.translate(bodyLeft_, s.y);
    p.scale(scale_, scale_);
    // Rows are placed from the header's height, so the first row's y is that height; an empty
    // slice measures it again.
    const int head = s.rows.isEmpty() ? (grid_.rowHidden(0) ? 0 : cellHeight(0)) : s.rows.first().y;
    const int bottom = s.rows.isEmpty() ? head : s.rows.last().y + s.rows.last().height;
    const auto line = [&](bool fixed, double x1, double y1, double x2, double y2) {
        QPen pen(fixed ? grid_.gridColorFixed : grid_.gridColor);
        // Lines are 15 twips per unit of gridLineWidth, at least one unit.
        pen.setWidthF(std::max(1, grid_.gridLineWidth) * 15.0);
        p.setPen(pen);
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    };
    const auto edges = [&](bool fixed, const QRectF& r) {
        const int style = fixed ? grid_.gridLinesFixed : grid_.gridLines;
        if (grid_.gridLineWidth <= 0) return;
        // Each cell draws only its bottom and right edges; the outer top and left edges are drawn
        // after the loop.
        if (hasHorizontal(style)) line(fixed, r.left(), r.bottom(), r.right(), r.bottom());
        if (hasVertical(style)) line(fixed, r.right(), r.top(), r.right(), r.bottom());
    };

    for (qsizetype k = 0; k < cols_.size(); ++k) {
        const int c = cols_[k];
        const double x = colX_[k], w = colX_[k + 1] - colX_[k];
        const QRectF hr(x, 0, w, head);
        if (head > 0) {
            paintCell(p, 0, c, hr, hr);
            edges(true, hr);
        }
        const bool fixedCol = c < grid_.fixedCols();
        for (qsizetype i = 0; i < s.rows.size();) {
            const RowPiece& a = s.rows[i];
            qsizetype j = i + 1;
            // In a merge column, whole rows in a row with equal texts become one cell; a split row
            // ends the run.
            if (grid_.mergeCol(c) && a.offset == 0)
                while (j < s.rows.size() && s.rows[j].offset == 0 &&
                       grid_.textMatrix(s.rows[j].row, c) == grid_.textMatrix(a.row, c) &&
                       s.rows[j - 1].height == s.rows[j - 1].full)
                    ++j;
            const RowPiece& z = s.rows[j - 1];
            const QRectF clip(x, a.y, w, z.y + z.height - a.y);
            // A lone piece is laid out at the row's full height, moved up by its offset and
            // clipped, so a row split over pages continues its text.
            const QRectF rect = j - i > 1 ? clip : QRectF(x, a.y - a.offset, w, a.full);
            paintCell(p, a.row, c, rect, clip);
            edges(fixedCol, clip);
            i = j;
        }
    }
    // The outer edges: top and left.
    QPen border(grid_.borderColor);
    border.setWidthF(std::max(1, grid_.gridLineWidth) * 15.0);
    p.setPen(border);
    if (grid_.gridLines != 0 && !cols_.isEmpty()) {
        p.drawLine(QPointF(0, 0), QPointF(colX_.last(), 0));
        p.drawLine(QPointF(0, 0), QPointF(0, bottom));
    }
    p.restore();
}

void ReportDocument::paintPage(QPainter& p, int index) const {
    if (index < 0 || index >= pages_.size()) return;
    const Page& page = pages_[index];
    p.save();
    if (!title_.caption.isEmpty()) {
        p.setFont(twipFont(title_.font));
        p.setPen(title_.color);
        const QRectF r = textBounds(title_.font, title_.caption, bodyWidth_);
        // The title ends kHeaderGap above the body, but never starts above the sheet's top.
        const double top = std::max(0.0, bodyTop_ - kHeaderGap - r.height());
        p.drawText(QRectF(bodyLeft_, top, bodyWidth_, r.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                   title_.caption);
    }
    for (const Paragraph& para : page.paragraphs) {
        p.setFont(twipFont(para.font));
        p.setPen(para.color);
        p.drawText(QRectF(bodyLeft_, para.y, bodyWidth_, para.height), Qt::AlignLeft | Qt::TextWordWrap,
                   para.text);
    }
    for (const Slice& s : page.slices)
        paintSlice(p, s);
    p.setFont(twipFont(windowFont_));
    p.setPen(windowColor_);
    // A point gives drawText the baseline, so the ascent is added to draw from the top of the
    // number line.
    p.drawText(QPointF(numberAt_.x(), numberAt_.y() + QFontMetricsF(twipFont(windowFont_)).ascent()),
               pageNumberText(index + 1, pageCount()));
    // Written texts go on the last page only.
    if (index == pageCount() - 1) {
        for (const Written& w : written_) {
            p.setFont(twipFont(w.font));
            p.setPen(w.color);
            p.drawText(w.at, w.text);
        }
    }
    p.restore();
}

namespace {
// The longest start of `text` no wider than `room` (a character pair is
// never split).
QString fittingStart(const QString& text, const QFontMetricsF& fm, double room) {
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        // lo always fits and mid rounds up, so the search ends; example: with 2 of 4 characters
        // fitting, it ends at lo 2.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Stepping back before a high surrogate keeps the pair together.
    if (lo > 0 && lo < text.size() && text[lo - 1].isHighSurrogate()) --lo;
    return text.left(lo);
}
} // namespace

bool ReportDocument::writeText(const QString& text, const QFont& font, const QColor& color) {
    if (pages_.isEmpty()) return false;
    if (written_.isEmpty()) {
        // The page numbers were written last: the position stands after the last one.
        const QFontMetricsF fm(twipFont(windowFont_));
        // The last page shows this text, so the cursor starts right after it.
        cursor_ = QPointF(numberAt_.x() + fm.horizontalAdvance(pageNumberText(pageCount(), pageCount())),
                          numberAt_.y() + fm.ascent());
        cursorLine_ = lineHeight(windowFont_);
    }
    const QFontMetricsF fm(twipFont(font));
    const int right = page_.pageWidth() - page_.rightMargin;
    QPointF at = cursor_;
    int line = cursorLine_;
    if (at.x() > page_.leftMargin && at.x() + fm.horizontalAdvance(text) > right) {
        at = QPointF(page_.leftMargin, at.y() + cursorLine_);
        line = 0;
    }
    // Nothing goes below the sheet's edge; a text wider than the whole line
    // keeps what fits in it.
    if (at.y() + fm.descent() > page_.pageHeight()) return false;
    // At the left margin, a text wider than the line keeps only the start that fits.
    const QString shown = fittingStart(text, fm, right - at.x());
    if (shown.isEmpty() && !text.isEmpty()) return false;
    // The asked text is kept beside the shown part, so laidOutOn can wrap it again for another
    // page.
    written_.append({text, shown, font, color, at});
    cursor_ = QPointF(at.x() + fm.horizontalAdvance(shown), at.y());
    cursorLine_ = std::max(line, lineHeight(font));
    return true;
}

ReportDocument ReportDocument::laidOutOn(const PageSettings& page) const {
    ReportDocument doc;
    doc.build(grid_, labels_, page, windowFont_, windowColor_);
    for (const Written& w : written_)
        doc.writeText(w.asked, w.font, w.color);
    return doc;
}

namespace {

// Paints the pages one by one, telling `progress` after each; the run ends
// early when it answers false. `target` names the output in messages.
PrintRun paintPages(const ReportDocument& doc, QPrinter& printer, const QString& target,
                    const PageProgress& progress, const print::JobWait& wait) {
    PrintRun run;
    run.total = doc.pageCount();
    print::PrintTarget out(printer);
    QPagedPaintDevice& device = out.device();
    QPainter painter;
    if (!painter.begin(&device)) {
        run.error = QStringLiteral("打印机“%1”无法开始打印。").arg(target);
        return run;
    }
    // The painter works in twips; example: 600 dpi gives a scale of 600/1440 ≈ 0.417.
    const double k = printer.resolution() / 1440.0;
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0 && !device.newPage()) {
            painter.end();
            run.error = QStringLiteral("打印第 %1 页时打印机出错。").arg(i + 1);
            return run;
        }
        painter.save();
        painter.scale(k, k);
        doc.paintPage(painter, i);
        painter.restore();
        run.pages = i + 1;
        // A false from progress stops the run only before the last page; after the last page it is
        // ignored.
        if (progress && !progress(run.pages, doc.pageCount()) && run.pages < doc.pageCount()) {
            run.stopped = true;
            // A queue's pages are the program's own PDF, never handed over.
            run.sent = !out.toQueue() && !printer.abort();
            painter.end();
            return run;
        }
    }
    if (!painter.end() || (!out.toQueue() && printer.printerState() == QPrinter::Error)) {
        run.error = QStringLiteral("打印机出错，文档未能打印完。");
        return run;
    }
    // The job went to the print system: whether the queue took it.
    run.job = out.finish(wait);
    run.queue = out.queue();
    if (run.job.kind == print::JobOutcome::Kind::Refused)
        run.error = print::strOutcomeText(run.job, run.queue);
    return run;
}

// The page a print goes on: the printer's paper and orientation, the
// document's margins (its own page when the margins do not fit that paper).
PageSettings printedPage(const ReportDocument& doc, const QPrinter& printer) {
    PageSettings page = PageSettings::fromPrinter(printer);
    page.leftMargin = doc.page().leftMargin;
    page.rightMargin = doc.page().rightMargin;
    page.topMargin = doc.page().topMargin;
    page.bottomMargin = doc.page().bottomMargin;
    // When the document's margins do not fit the printer's paper, the document's own page is used.
    return page.fits() ? page : doc.page();
}

} // namespace

PrintRun printPages(const ReportDocument& doc, QPrinter& printer, const PageProgress& progress,
                    const print::JobWait& wait) {
    PrintRun run;
    // A PDF target's name is kept, because the painting goes to a temporary file first.
    if (printer.outputFormat() == QPrinter::PdfFormat) run.file = printer.outputFileName();
    if (!print::hasPrinter(printer)) {
        run.error = print::strNoPrinter();
        return run;
    }
    const PageSettings page = printedPage(doc, printer);
    std::optional<ReportDocument> turned;
    // The document is laid out again only when the paper size differs; the margins are always the
    // document's.
    if (page.pageWidth() != doc.page().pageWidth() || page.pageHeight() != doc.page().pageHeight())
        turned.emplace(doc.laidOutOn(page));
    const ReportDocument& printed = turned ? *turned : doc;
    printed.page().applyTo(printer);
    printer.setFullPage(true);
    if (run.file.isEmpty()) return paintPages(printed, printer, printer.printerName(), progress, wait);
    // The PDF is painted aside and goes to putInPlace only after a complete run, so a stopped or
    // failed run leaves run.file alone.
    QTemporaryFile aside;
    if (!aside.open()) {
        run.error = QStringLiteral("临时文件无法建立：") + aside.errorString();
        return run;
    }
    printer.setOutputFileName(aside.fileName());
    const PrintRun painted = paintPages(printed, printer, run.file, progress, wait);
    // The printer gets back the chosen file name after painting, whatever the outcome.
    printer.setOutputFileName(run.file);
    run.pages = painted.pages;
    run.total = painted.total;
    run.stopped = painted.stopped;
    run.error = painted.error;
    if (run.stopped || !run.error.isEmpty()) return run;
    QString why;
    if (!putInPlace(aside, run.file, &why))
        run.error = QStringLiteral("PDF文件“%1”未能写入：%2").arg(run.file, why);
    return run;
}

// A print without progress: the page count on success, else -1 with the run's error in error when
// given.
int printReport(const ReportDocument& doc, QPrinter& printer, QString* error) {
    doc.page().applyTo(printer);
    const PrintRun run = printPages(doc, printer, {});
    if (run.error.isEmpty()) return run.pages;
    if (error) *error = run.error;
    return -1;
}

} // namespace report
