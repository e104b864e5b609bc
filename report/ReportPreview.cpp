/*
 * Lays a document's pages out one under another in a vertical scroll range and paints only the
 * pages that cross the viewport. scale() gives the pixels per twip that fit one page inside the
 * viewport less its gaps. pageStride(), pageRect() and layoutPages() all derive from that scale,
 * so a resize changes all of them at once. resizeEvent keeps the top page in place across that
 * change, and each paint records the pages it drew in painted_.
 */
#include "report/ReportPreview.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace report {

namespace {
constexpr int kPreviewGap = 12; // pixels around and between pages
const QColor kPreviewGround(128, 128, 128);
} // namespace

ReportPreview::ReportPreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void ReportPreview::showDocument(const ReportDocument& doc) {
    doc_ = doc;
    layoutPages();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

double ReportPreview::scale() const {
    const PageSettings& page = doc_.page();
    // The smaller ratio wins so the whole page fits; with room 576×776 and a 12240×15840 page, sx
    // is about 0.0471 and sy about 0.0490, so k is about 0.0471. The max(1, …) guards stop a tiny
    // viewport or an empty page size from going negative or dividing by zero.
    const QSize room = viewport()->size() - QSize(2 * kPreviewGap, 2 * kPreviewGap);
    const double sx = double(std::max(1, room.width())) / std::max(1, page.pageWidth());
    const double sy = double(std::max(1, room.height())) / std::max(1, page.pageHeight());
    return std::min(sx, sy);
}

int ReportPreview::pageStride() const {
    return int(std::lround(doc_.page().pageHeight() * scale())) + kPreviewGap;
}

QRect ReportPreview::pageRect(int index) const {
    const double k = scale();
    const int w = int(std::lround(doc_.page().pageWidth() * k));
    const int h = int(std::lround(doc_.page().pageHeight() * k));
    // x centres the page; y subtracts the scroll offset, so the rectangle is in viewport
    // coordinates.
    const int x = (viewport()->width() - w) / 2;
    const int y = kPreviewGap + index * pageStride() - verticalScrollBar()->value();
    return QRect(x, y, w, h);
}

void ReportPreview::layoutPages() {
    QScrollBar* bar = verticalScrollBar();
    const int stride = pageStride();
    const int whole = kPreviewGap + pageCount() * stride;
    // The total height is the top gap plus one stride for each page; a document shorter than the
    // view gets range 0 and does not scroll.
    bar->setRange(0, std::max(0, whole - viewport()->height()));
    bar->setPageStep(stride);
    bar->setSingleStep(std::max(1, stride / 20));
}

int ReportPreview::currentPage() const {
    if (pageCount() == 0) return 0;
    // The offset divided by the stride gives the 0-based page at the top; with stride 757 and
    // offset 1600 that is 2, so page 3. The cap at pageCount() covers the end of the range, where
    // the last page may never reach the top.
    return std::min(pageCount(), verticalScrollBar()->value() / std::max(1, pageStride()) + 1);
}

void ReportPreview::setCurrentPage(int page) {
    if (pageCount() == 0) return;
    // Page p begins (p-1) strides down; the scroll bar clamps the value to its range.
    verticalScrollBar()->setValue((std::clamp(page, 1, pageCount()) - 1) * pageStride());
}

void ReportPreview::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), kPreviewGround);
    // Cleared before the early return, so pagesPainted() is empty when there are no pages.
    painted_.clear();
    if (pageCount() == 0) return;
    const int stride = std::max(1, pageStride());
    const int top = verticalScrollBar()->value();
    // The index range comes from the offset alone and may include a page just outside the view;
    // the intersects test below skips it.
    const int first = std::max(0, (top - kPreviewGap) / stride);
    const int last = std::min(pageCount() - 1, (top + viewport()->height()) / stride);
    const double k = scale();
    for (int i = first; i <= last; ++i) {
        const QRect r = pageRect(i);
        if (!r.intersects(viewport()->rect())) continue;
        p.fillRect(r.translated(3, 3), Qt::darkGray);
        p.fillRect(r, Qt::white);
        p.save();
        // Clipping, translating and scaling let the document paint in twips from the page's
        // top-left corner; restore() undoes this for the next page.
        p.setClipRect(r);
        p.translate(r.topLeft());
        p.scale(k, k);
        doc_.paintPage(p, i);
        p.restore();
        painted_.append(i);
    }
}

void ReportPreview::resizeEvent(QResizeEvent* event) {
    // Read before the base resize and layoutPages(), because the new size changes the scale and
    // with it the stride; the page is then restored at the new stride.
    const int page = currentPage();
    QAbstractScrollArea::resizeEvent(event);
    layoutPages();
    setCurrentPage(page);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Home) return setCurrentPage(1);
        if (event->key() == Qt::Key_End) return setCurrentPage(pageCount());
    }
    // The scroll area handles the other keys, such as Page Up/Down and the arrows, through the
    // scroll bar's page and single steps.
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace report
