/*
 * Holds a report grid's cells, column and row settings and cell styles in memory, and measures
 * text in twips to size them. Column widths are fitted at once by fitColumn. Row heights are
 * fitted lazily: autoSize in row-height mode bumps heightFit_ and clears fitted_, then rowHeight
 * calls fittedHeight for a row only when it is asked for, and keeps the result until refit or
 * refitAll zeroes it. Changes to text, styles, fonts and column order, and to widths inside the
 * fit range, clear the cached heights they affect. Free functions load the grid from a ReportArray
 * and size it, and the cmd functions carry out the pop-up commands through the same members.
 */
#include "report/ReportGrid.h"

#include "platform/ui/Fonts.h"
#include "report/ReportArray.h"
#include "report/TwipMetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace report {

namespace {
// Room around a cell's text: left and right together, top and bottom together.
constexpr int kPadX = 120;
constexpr int kPadY = 60;
// Column data that marks a deleted column, or a hidden unnumbered column 0; subRefit hides every
// column from 1 that carries it.
const QString kHide = QStringLiteral("Hide");

// True when the trimmed text parses whole as a double: " 12.5 " counts, "12a" does not.
bool isNumber(const QString& s) {
    bool ok = false;
    s.trimmed().toDouble(&ok);
    return ok;
}
} // namespace

// The code picks the horizontal part by code / 3 and the vertical part by code % 3. For example, 7
// gives right (7 / 3 = 2) and vertically centred (7 % 3 = 1). Codes outside 0..8, including 9,
// fall back to 1: left and vertically centred.
Qt::Alignment alignmentFlags(int code) {
    static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    if (code < 0 || code > 8) code = 1;
    return h[code / 3] | v[code % 3];
}

// A point is 20 twips, so setting the pixel size to points × 20 makes one pixel one twip; a 9 pt
// font gets pixel size 180. A font sized in pixels is first converted at 0.75 point per pixel, and
// the result is never below 1.
QFont twipFont(const QFont& font) {
    QFont f(font);
    const double pt = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    f.setPixelSize(std::max(1, int(std::lround(pt * 20))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {
// The width of one paragraph (no line break) and its lines wrapped at
// `wrapWidth` (0: not wrapped).
void measureParagraph(const TwipMetrics& m, const QString& para, int wrapWidth, double& width, int& lines) {
    // A paragraph whose characters' advances pass the width by far wraps:
    // it is laid out at once.
    const double estimate = wrapWidth > 0 ? m.widestLine(para) : -1;
    // With a negative estimate, or one no more than 25% over the wrap width, the single-line
    // advance is tried first, and a paragraph that fits is one line. With wrap 1000, an estimate
    // of 1100 is checked this way, while 1300 goes straight to the layout.
    if (estimate < 0 || estimate <= wrapWidth * 1.25) {
        const double advance = m.metrics().horizontalAdvance(para);
        if (wrapWidth <= 0 || advance <= wrapWidth) {
            width = std::max(width, advance);
            ++lines;
            return;
        }
    }
    // Otherwise the paragraph is broken by QTextLayout in the twip font, at word boundaries, or
    // anywhere for a word wider than the line. Each line adds one to the count and offers its
    // natural width for the widest.
    QTextLayout layout(para, m.twips());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        width = std::max(width, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
}
} // namespace

// The width is the widest line over all paragraphs, and the height is the line count times the
// font's line spacing, rounded up. Two paragraphs, one wrapping into 3 lines, at a spacing of 240
// give 4 × 240 = 960.
QSize measureText(const QFont& font, const QString& text, int wrapWidth) {
    const std::shared_ptr<const TwipMetrics> m = TwipMetrics::of(font);
    double width = 0;
    int lines = 0;
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        measureParagraph(*m, text, wrapWidth, width, lines);
    } else {
        QString plain = text;
        // CRLF and lone CR become LF so each break counts once; an empty paragraph between two
        // breaks still adds a line.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        for (const QString& para : plain.split(u'\n'))
            measureParagraph(*m, para, wrapWidth, width, lines);
    }
    return QSize(int(std::ceil(width)), int(std::ceil(lines * m->metrics().lineSpacing())));
}

// measure_ starts as measureText, which matches measureText_'s default of true.
ReportGrid::ReportGrid()
    : backColor(Qt::white), foreColor(Qt::black), backColorFixed(224, 224, 224), foreColorFixed(Qt::black),
      gridColor(192, 192, 192), gridColorFixed(128, 128, 128), borderColor(Qt::black),
      font_(ui::makeFont(QStringLiteral("宋体"), 9)), measure_(measureText) {}

// A custom measure turns off the TwipMetrics estimates in fitColumn, widestText and fittedHeight,
// since those come from the font's metrics and not from m. The cached default height and all
// fitted heights are dropped so they are measured again with m.
void ReportGrid::setMeasure(TextMeasure m) {
    measure_ = std::move(m);
    measureText_ = false;
    defaultHeight_ = -1;
    refitAll();
}

// Shrinking drops rows from the end, and new rows get one empty text per column and no styles.
// fitted_ follows the new count and keeps the cached heights of kept rows. Going to zero also ends
// any row-height fit, so later rows read their set or default height.
void ReportGrid::setRows(int n) {
    n = std::max(0, n);
    if (n < rows_.size()) rows_.resize(n);
    if (n == 0) heightFit_ = 0; // the fit of earlier content goes with it
    while (rows_.size() < n) {
        GridRow r;
        r.text.resize(cols_.size());
        rows_.append(r);
    }
    fitted_.resize(size_t(n), 0);
}

// Each row's text list follows the new column count. A style list is resized only when the row
// already has one, so an empty list still means the row has no styles of its own.
void ReportGrid::setCols(int n) {
    n = std::max(0, n);
    cols_.resize(n);
    for (GridRow& r : rows_) {
        r.text.resize(n);
        if (!r.style.isEmpty()) r.style.resize(n);
    }
    refitAll();
}

// Rows outside fitted_ are ignored; fittedHeight grows fitted_ when it needs to.
void ReportGrid::refit(int r) const {
    if (r >= 0 && size_t(r) < fitted_.size()) fitted_[size_t(r)] = 0;
}

void ReportGrid::refitAll() const {
    std::fill(fitted_.begin(), fitted_.end(), 0);
}

bool ReportGrid::valid(int r, int c) const {
    return r >= 0 && r < rows_.size() && c >= 0 && c < cols_.size();
}

QString ReportGrid::textMatrix(int r, int c) const {
    return valid(r, c) ? rows_[r].text[c] : QString();
}

void ReportGrid::setTextMatrix(int r, int c, const QString& text) {
    if (!valid(r, c)) return;
    rows_[r].text[c] = text;
    refit(r);
}

QVariant ReportGrid::rowData(int r) const {
    return r >= 0 && r < rows_.size() ? rows_[r].data : QVariant();
}
void ReportGrid::setRowData(int r, const QVariant& d) {
    if (r >= 0 && r < rows_.size()) rows_[r].data = d;
}
QString ReportGrid::colData(int c) const {
    return c >= 0 && c < cols_.size() ? cols_[c].data : QString();
}
void ReportGrid::setColData(int c, const QString& d) {
    if (c >= 0 && c < cols_.size()) cols_[c].data = d;
}
bool ReportGrid::colHidden(int c) const {
    return c >= 0 && c < cols_.size() && cols_[c].hidden;
}
void ReportGrid::setColHidden(int c, bool h) {
    if (c < 0 || c >= cols_.size() || cols_[c].hidden == h) return;
    cols_[c].hidden = h;
    refitAll();
}
bool ReportGrid::rowHidden(int r) const {
    return r >= 0 && r < rows_.size() && rows_[r].hidden;
}
void ReportGrid::setRowHidden(int r, bool h) {
    if (r >= 0 && r < rows_.size()) rows_[r].hidden = h;
}
int ReportGrid::colWidth(int c) const {
    return c >= 0 && c < cols_.size() ? cols_[c].width : 0;
}
void ReportGrid::setColWidth(int c, int w) {
    // Widths are clamped at 0, and an unchanged width returns early. Only a column inside the
    // current fit range clears the fitted heights; with no fit (fitCol2_ = -1) nothing is cleared.
    if (c < 0 || c >= cols_.size() || cols_[c].width == std::max(0, w)) return;
    cols_[c].width = std::max(0, w);
    if (c >= fitCol1_ && c <= fitCol2_) refitAll();
}
// A row set by setRowHeight during the current fit has heightFit equal to heightFit_ and keeps its
// set height. Every other row takes its fitted height while a fit is in force. With fit 3 in
// force, a row set under fit 2 is fitted again.
int ReportGrid::rowHeight(int r) const {
    if (r < 0 || r >= rows_.size()) return 0;
    const GridRow& row = rows_[r];
    if (heightFit_ > 0 && row.heightFit != heightFit_) return fittedHeight(r);
    return row.height > 0 ? row.height : defaultRowHeight();
}
void ReportGrid::setRowHeight(int r, int h) {
    if (r < 0 || r >= rows_.size()) return;
    rows_[r].height = std::max(0, h);
    // Stamps the row with the fit in force, so the set height wins over that fit until autoSize
    // starts a new one.
    rows_[r].heightFit = heightFit_;
}
int ReportGrid::colSort(int c) const {
    return c >= 0 && c < cols_.size() ? cols_[c].sort : 0;
}
void ReportGrid::setColSort(int c, int o) {
    if (c >= 0 && c < cols_.size()) cols_[c].sort = o;
}
bool ReportGrid::mergeCol(int c) const {
    return c >= 0 && c < cols_.size() && cols_[c].merge;
}
void ReportGrid::setMergeCol(int c, bool on) {
    if (c >= 0 && c < cols_.size()) cols_[c].merge = on;
}

// Invalid cells, and rows without styles of their own, all get one shared default-constructed
// style.
const CellStyle& ReportGrid::cellStyle(int r, int c) const {
    static const CellStyle none;
    return valid(r, c) && !rows_[r].style.isEmpty() ? rows_[r].style[c] : none;
}

// For an invalid cell the static scratch style is reset on each call, so writes through it leave
// the grid unchanged. For a valid cell the row gets its style list on first use. Its fitted height
// is cleared before the caller edits the style, because a new font can change it.
CellStyle& ReportGrid::cellStyleRef(int r, int c) {
    static CellStyle scratch;
    if (!valid(r, c)) {
        scratch = CellStyle();
        return scratch;
    }
    GridRow& row = rows_[r];
    if (row.style.isEmpty()) row.style.resize(cols_.size());
    refit(r);
    return row.style[c];
}

// A colour of the cell's own wins; otherwise rows 0 and 1 and column 0 take the fixed colours.
QColor ReportGrid::cellBackColor(int r, int c) const {
    const CellStyle& s = cellStyle(r, c);
    if (s.back) return *s.back;
    return (r < fixedRows() || c < fixedCols()) ? backColorFixed : backColor;
}

QColor ReportGrid::cellForeColor(int r, int c) const {
    const CellStyle& s = cellStyle(r, c);
    if (s.fore) return *s.fore;
    return (r < fixedRows() || c < fixedCols()) ? foreColorFixed : foreColor;
}

QFont ReportGrid::cellFont(int r, int c) const {
    const CellStyle& s = cellStyle(r, c);
    return s.font ? *s.font : font_;
}

// 9 is general alignment: 7 (right) for text that parses as a number, else 1 (left).
int ReportGrid::cellAlignment(int r, int c) const {
    const int a = cellStyle(r, c).alignment;
    if (a != 9) return a;
    return isNumber(textMatrix(r, c)) ? 7 : 1;
}

int ReportGrid::cellTextStyle(int r, int c) const {
    return cellStyle(r, c).textStyle;
}

// Corners are ordered and clamped into the grid, so a range that runs past an edge still covers
// the cells inside it: rows 5 and -3 on a 4-row grid become 0..3. Nothing happens on a grid
// without rows or columns.
void ReportGrid::forRange(int r1, int c1, int r2, int c2, const std::function<void(CellStyle&)>& fn) {
    if (rows_.isEmpty() || cols_.isEmpty()) return;
    const int top = std::clamp(std::min(r1, r2), 0, rows() - 1);
    const int bottom = std::clamp(std::max(r1, r2), 0, rows() - 1);
    const int left = std::clamp(std::min(c1, c2), 0, cols() - 1);
    const int right = std::clamp(std::max(c1, c2), 0, cols() - 1);
    for (int r = top; r <= bottom; ++r) {
        GridRow& row = rows_[r];
        if (row.style.isEmpty()) row.style.resize(cols_.size());
        for (int c = left; c <= right; ++c)
            fn(row.style[c]);
        refit(r);
    }
}

// Dropping every cell's own font makes the new font apply to the whole grid. The default height is
// then measured again on its next use.
void ReportGrid::setFont(const QFont& f) {
    font_ = f;
    defaultHeight_ = -1;
    for (GridRow& r : rows_)
        for (CellStyle& s : r.style)
            s.font.reset();
    refitAll();
}

void ReportGrid::select(int r1, int c1, int r2, int c2) {
    row = r1;
    col = c1;
    rowSel = r2;
    colSel = c2;
}

// Measured once from a one-character sample in the grid font plus kPadY, and cached until setFont
// or setMeasure resets it.
int ReportGrid::defaultRowHeight() const {
    if (defaultHeight_ < 0) defaultHeight_ = measure_(font_, QStringLiteral("国"), 0).height() + kPadY;
    return defaultHeight_;
}

// The width is the widest visible, non-empty text plus kPadX, so a column without such text
// becomes kPadX wide. The texts are measured unwrapped (0), so only line breaks split them. c must
// be a valid column; autoSize clamps it.
void ReportGrid::fitColumn(int c) {
    int w = 0;
    if (measureText_) {
        w = widestText(c);
    } else {
        for (int r = 0; r < rows(); ++r) {
            if (rows_[r].hidden) continue;
            const QString& t = rows_[r].text[c];
            if (t.isEmpty()) continue;
            w = std::max(w, measure_(cellFont(r, c), t, 0).width());
        }
    }
    cols_[c].width = w + kPadX;
    if (c >= fitCol1_ && c <= fitCol2_) refitAll();
}

int ReportGrid::widestText(int c) const {
    // Every text of the column is estimated by its characters' advances (at
    // least its width); the widest estimates are measured whole, until no
    // estimate left can pass the widest measured. A few candidates only: when
    // they run out, the next estimate stands for the rest.
    constexpr size_t kCandidates = 64;
    // At most this many distinct texts are measured whole; the first kCandidates estimates are the
    // only ones sorted.
    constexpr int kMeasured = 16;
    struct Estimate {
        double width;
        int row;
    };
    std::vector<Estimate> estimates;
    estimates.reserve(size_t(rows()));
    double widest = 0;
    const std::shared_ptr<const TwipMetrics> gridMetrics = TwipMetrics::of(font_);
    for (int r = 0; r < rows(); ++r) {
        const GridRow& row = rows_[r];
        const QString& t = row.text[c];
        if (row.hidden || t.isEmpty()) continue;
        const bool ownFont = !row.style.isEmpty() && row.style[c].font;
        const double e = ownFont ? TwipMetrics::of(*row.style[c].font)->widestLine(t) : gridMetrics->widestLine(t);
        // A negative estimate gives nothing to compare, so that text is measured whole at once.
        if (e >= 0)
            estimates.push_back({e, r});
        else
            widest = std::max(widest, double(measure_(cellFont(r, c), t, 0).width()));
    }
    const size_t head = std::min(estimates.size(), kCandidates);
    // Only the first head estimates end up sorted from widest down; every estimate after them is
    // no wider than the last of them.
    std::partial_sort(estimates.begin(), estimates.begin() + qsizetype(head), estimates.end(),
                      [](const Estimate& a, const Estimate& b) { return a.width > b.width; });
    QList<std::pair<QString, double>> measured; // text and estimate: a repeat is measured once
    size_t i = 0;
    // The loop stops at the first estimate not above the widest width measured so far, since no
    // later one can beat it. After a measured 900, an estimate of 850 ends it.
    for (; i < head && estimates[i].width > widest && measured.size() < kMeasured; ++i) {
        const QString& t = rows_[estimates[i].row].text[c];
        // A repeated text with the same estimate would measure the same, so it is skipped and does
        // not count toward kMeasured.
        if (measured.contains(std::pair(t, estimates[i].width))) continue;
        measured.append({t, estimates[i].width});
        widest = std::max(widest, double(measure_(cellFont(estimates[i].row, c), t, 0).width()));
    }
    // When estimates remain unmeasured, the next sorted one stands in for them as a bound. When
    // all head candidates were used, the last sorted one serves instead, since it is at least any
    // unsorted estimate.
    if (i < estimates.size()) widest = std::max(widest, estimates[std::min(i, head - 1)].width);
    return int(std::ceil(widest));
}

// Returns the cached height when it is non-zero. Otherwise it starts from the default height and
// takes the tallest non-empty text in the visible columns of the fit range, each wrapped at its
// column width less kPadX.
int ReportGrid::fittedHeight(int r) const {
    // fitted_ can be shorter than rows_ after a fit ended with setRows(0), so it is grown to the
    // row count here.
    if (size_t(r) >= fitted_.size()) fitted_.resize(size_t(rows()), 0);
    int& h = fitted_[size_t(r)];
    if (h > 0) return h;
    h = defaultRowHeight();
    const int last = std::min(fitCol2_, cols() - 1);
    for (int c = std::max(0, fitCol1_); c <= last; ++c) {
        const QString& t = rows_[r].text[c];
        if (t.isEmpty() || cols_[c].hidden) continue;
        // The wrap width is never below 1 twip; a column of 1000 wraps at 880.
        const int wrap = std::max(1, cols_[c].width - kPadX);
        const QFont font = cellFont(r, c);
        if (measureText_) {
            // A text whose characters fit the width takes one line.
            const std::shared_ptr<const TwipMetrics> m = TwipMetrics::of(font);
            const double e = m->widestLine(t);
            // With the built-in measure, a text whose estimate fits and that holds no line break
            // is one line high. Its height is the rounded-up line spacing plus kPadY, with no
            // layout.
            if (e >= 0 && e <= wrap && !t.contains(u'\n') && !t.contains(u'\r')) {
                h = std::max(h, int(std::ceil(m->metrics().lineSpacing())) + kPadY);
                continue;
            }
        }
        h = std::max(h, measure_(font, t, wrap).height() + kPadY);
    }
    return h;
}

// The column range is clamped first, and an empty range does nothing. In row-height mode a new fit
// number makes every row set under an earlier fit take its fitted height again, and clears all
// cached heights.
void ReportGrid::autoSize(int col1, int col2) {
    col1 = std::max(0, col1);
    col2 = std::min(cols() - 1, col2);
    if (col1 > col2) return;
    if (autoSizeMode == AutoSizeMode::ColWidths) {
        for (int c = col1; c <= col2; ++c)
            fitColumn(c);
    } else {
        ++heightFit_;
        fitCol1_ = col1;
        fitCol2_ = col2;
        fitted_.assign(size_t(rows()), 0);
    }
}

// Texts and styles move in step with the column settings; a row without styles has nothing to
// move.
void ReportGrid::moveColumn(int from, int to) {
    if (from < 0 || from >= cols() || to < 0 || to >= cols() || from == to) return;
    cols_.move(from, to);
    for (GridRow& r : rows_) {
        r.text.move(from, to);
        if (!r.style.isEmpty()) r.style.move(from, to);
    }
    refitAll();
}

void ReportGrid::removeLastColumn() {
    if (!cols_.isEmpty()) setCols(cols() - 1);
}

// Rows 0 and 1 stay in place, and nothing is sorted with fewer than two data rows. Key columns
// outside the grid are dropped.
void ReportGrid::sortRows(const QList<int>& keyCols) {
    const int first = fixedRows();
    if (rows() <= first + 1) return;
    QList<int> keys;
    for (int c : keyCols)
        if (c >= 0 && c < cols()) keys.append(c);
    if (keys.isEmpty()) return;
    std::stable_sort(rows_.begin() + first, rows_.end(), [&](const GridRow& a, const GridRow& b) {
        for (int c : keys) {
            const int cmp = a.text[c].compare(b.text[c]);
            // The first differing key decides: a column with sort 2 puts the greater text first,
            // and any other value puts the smaller first.
            if (cmp != 0) return cols_[c].sort == 2 ? cmp > 0 : cmp < 0;
        }
        return false;
    });
    // Whole rows move, taking their set heights and styles, but fitted_ is indexed by position, so
    // every cached height is cleared.
    refitAll();
}

// Grows the run up and down while the neighbouring text is equal, within first..last. With texts
// A, A, B in rows 2..4, row 3 gives {2, 2}. Empty texts merge with empty neighbours too.
std::pair<int, int> ReportGrid::mergeRun(int r, int c, int first, int last) const {
    if (!mergeCol(c) || r < first || r > last) return {r, 1};
    const QString& t = textMatrix(r, c);
    int top = r;
    while (top > first && textMatrix(top - 1, c) == t)
        --top;
    int bottom = r;
    while (bottom < last && textMatrix(bottom + 1, c) == t)
        ++bottom;
    return {top, bottom - top + 1};
}

QList<int> ReportGrid::visibleCols() const {
    QList<int> out;
    for (int c = 0; c < cols(); ++c)
        if (!cols_[c].hidden) out.append(c);
    return out;
}

QList<int> ReportGrid::visibleDataRows() const {
    QList<int> out;
    for (int r = fixedRows(); r < rows(); ++r)
        if (!rows_[r].hidden) out.append(r);
    return out;
}

// setRows(0) drops the rows and ends any height fit, and setCols(0) drops every column setting.
// The new shape adds column 0 and two fixed rows around the array's columns 1..cols and rows
// 0..rows.
void initRawGrid(ReportGrid& grd, const ReportArray& data, int rows, int cols, int addOrder) {
    rows = std::max(0, rows);
    cols = std::max(0, cols);
    // Start from one empty column, dropping the settings of earlier content.
    grd.setRows(0);
    grd.setCols(0);
    grd.setCols(cols + 1);
    grd.setRows(rows + 2);
    grd.autoSizeMode = AutoSizeMode::ColWidths;
    // Shades the title row across every column.
    grd.forRange(0, 0, 0, cols, [](CellStyle& s) { s.back = QColor(224, 224, 224); });
    // Array row i goes to grid row i + 1, so array row 0 fills the definition row; each row's key
    // comes from array column 0.
    for (int i = 0; i <= rows; ++i) {
        for (int j = 1; j <= cols; ++j)
            grd.setTextMatrix(i + 1, j, data.cell(i, j));
        grd.setRowData(i + 1, data.cell(i, 0));
    }
    for (int j = 1; j <= cols; ++j) {
        // Titles are copied from the definition row and centred (4).
        grd.setTextMatrix(0, j, grd.textMatrix(1, j));
        grd.cellStyleRef(0, j).alignment = 4;
    }
    if (addOrder == 1) {
        subRenumber(grd, addOrder);
    } else {
        grd.setColHidden(0, true);
        grd.setColData(0, kHide);
    }
    grd.setRowHidden(1, true);
    grd.highLight = 0;
    // Selects the first data cell of column 1 when the grid has one, else cell 0, 0.
    grd.select(grd.rows() > 2 ? 2 : 0, grd.cols() > 1 ? 1 : 0, grd.rows() > 2 ? 2 : 0,
               grd.cols() > 1 ? 1 : 0);
    // With more than 12 columns they only get fitted widths, because the mode is ColWidths.
    // Otherwise ProperSize also scales them to the grid's width.
    if (grd.cols() > 12)
        grd.autoSize(1, grd.cols() - 1);
    else
        ProperSize(grd);
}

// Columns are scaled by the grid width over their total. Widths 2000 and 3000 in a 10545-wide grid
// are scaled by 2.109 to 4218 and 6327. A total of zero leaves them as they are. A row-height fit
// over columns 1..last then uses the new widths.
void ProperSize(ReportGrid& grd) {
    grd.autoSizeMode = AutoSizeMode::ColWidths;
    grd.autoSize(0, grd.cols() - 1);
    long long sum = 0;
    for (int c = 0; c < grd.cols(); ++c)
        sum += grd.colWidth(c);
    if (sum > 0) {
        const double k = double(grd.width) / double(sum);
        for (int c = 0; c < grd.cols(); ++c)
            grd.setColWidth(c, int(std::lround(grd.colWidth(c) * k)));
    }
    grd.autoSizeMode = AutoSizeMode::RowHeights;
    grd.autoSize(1, grd.cols() - 1);
}

// Row r reads r - 1, so row 2 reads 1; hidden rows are numbered too.
void subRenumber(ReportGrid& grd, int addOrder) {
    if (addOrder != 1) return;
    for (int r = grd.fixedRows(); r < grd.rows(); ++r)
        grd.setTextMatrix(r, 0, QString::number(r - 1));
}

// The auto-size uses whatever mode is in force.
void subRefit(ReportGrid& grd) {
    grd.autoSize(1, grd.cols() - 1);
    grd.setRowHidden(1, true);
    for (int c = 1; c < grd.cols(); ++c)
        if (grd.colData(c) == kHide) grd.setColHidden(c, true);
}

namespace cmd {

// Column 0 cannot be sorted, and any order other than 2 becomes ascending (1).
void sortColumn(ReportGrid& grd, int col, int order, int addOrder) {
    if (col < 1 || col >= grd.cols()) return;
    grd.setColSort(col, order == 2 ? 2 : 1);
    grd.col = col;
    grd.sortRows({col});
    subRenumber(grd, addOrder);
}

// A column counts as from the array when its definition row is non-empty and does not start with
// '$'. Every deleted column is hidden, marked and moved last. Any other column is then removed
// outright.
QString deleteColumn(ReportGrid& grd, int col) {
    if (col < 1 || col >= grd.cols()) return QString();
    const QString def = grd.textMatrix(1, col);
    const bool fromArray = !def.isEmpty() && !def.startsWith(u'$');
    grd.setColHidden(col, true);
    grd.setColData(col, kHide);
    grd.moveColumn(col, grd.cols() - 1);
    if (!fromArray) {
        grd.removeLastColumn();
        return QString();
    }
    return def;
}

// The first column from 1 whose trimmed definition matches is shown, unmarked, and moved to at,
// clamped to 1..last. The grid is then re-fitted and the title row's shading is applied across
// every column.
bool restoreColumn(ReportGrid& grd, const QString& definition, int at) {
    for (int c = 1; c < grd.cols(); ++c) {
        if (grd.textMatrix(1, c).trimmed() != definition) continue;
        grd.setColHidden(c, false);
        grd.setColData(c, QString());
        grd.moveColumn(c, std::clamp(at, 1, grd.cols() - 1));
        grd.autoSize(1, grd.cols() - 1);
        grd.forRange(0, 0, 0, grd.cols() - 1, [](CellStyle& s) { s.back = QColor(224, 224, 224); });
        return true;
    }
    return false;
}

// The title row is always editable; in other rows, only columns whose definition row is empty.
bool canEdit(const ReportGrid& grd, int row, int col) {
    return row == 0 || grd.textMatrix(1, col).isEmpty();
}

bool editCell(ReportGrid& grd, int row, int col, const QString& text) {
    if (row < 0 || row >= grd.rows() || col < 0 || col >= grd.cols() || !canEdit(grd, row, col)) return false;
    grd.setTextMatrix(row, col, text);
    return true;
}

// Range mode, from the first data row to the last.
void selectColumn(ReportGrid& grd, int col) {
    grd.highLight = 1;
    grd.select(grd.fixedRows(), col, grd.rows() - 1, col);
}

namespace {
// Range mode applies fn to the selection; free mode applies it to every cell.
void onTarget(ReportGrid& grd, const std::function<void(CellStyle&)>& fn) {
    if (grd.highLight == 1)
        grd.forRange(grd.row, grd.col, grd.rowSel, grd.colSel, fn);
    else
        grd.forRange(0, 0, grd.rows() - 1, grd.cols() - 1, fn);
}
} // namespace

void align(ReportGrid& grd, int alignment) {
    onTarget(grd, [alignment](CellStyle& s) { s.alignment = alignment; });
}

void textStyle(ReportGrid& grd, int style) {
    onTarget(grd, [style](CellStyle& s) { s.textStyle = style; });
}

// Underline and strike-out are stripped before the font is applied. subRefit then re-fits in the
// current mode and hides row 1 and the marked columns again.
void font(ReportGrid& grd, const QFont& f) {
    QFont plain(f);
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    if (grd.highLight == 1)
        grd.forRange(grd.row, grd.col, grd.rowSel, grd.colSel, [&](CellStyle& s) { s.font = plain; });
    else
        grd.setFont(plain);
    subRefit(grd);
}

} // namespace cmd

} // namespace report
