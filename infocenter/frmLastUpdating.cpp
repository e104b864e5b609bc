/*
 * Shows the program's update notes in a read-only grid, grouped by release time or by catalog with
 * collapsible group rows, or as one sortable list. Form_Load loads the notes into m_Updatings and
 * shows them grouped by release time; the popup menu under the first column's header switches
 * views, and each view rebuilds the whole grid through subInitGrid, the row adders, and subLayout.
 * m_DisplayMode (0 by release time, 1 by catalog, 2 list) and the menu check marks must change
 * together. A group row is marked by its row data being Minus (expanded) or Plus (collapsed), and
 * the grid's last column, always hidden, holds each note's file path, which F5 or the menu opens
 * in a separate text window.
 */
#include "infocenter/frmLastUpdating.h"

#include "platform/text/RegularFile.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Units.h"
#include "shell/basShellIni.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString kMinus = QStringLiteral("Minus");
const QString kPlus = QStringLiteral("Plus");
const QColor kGroupText(55, 104, 185);

// Draws 16 by 16 icons: three lines for Popup, and a box holding a minus for Minus, with a
// vertical stroke added for Plus.
QIcon glyph(const QString& key) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    if (key == QLatin1String("Popup")) {
        for (int y : {4, 8, 12})
            p.drawLine(3, y, 12, y);
        return QIcon(pm);
    }
    p.drawRect(3, 3, 9, 9);
    p.drawLine(5, 7, 10, 7);
    if (key == kPlus) p.drawLine(7, 5, 7, 10);
    return QIcon(pm);
}

// Subject on the first line, description on the next after a two-space indent, so wrapped rows
// show both.
QString itemText(const UpdateItem& u) {
    return u.Subject + QStringLiteral("\n  ") + u.Descript;
}

// An update-note file's text: a byte-order mark or the XML declaration names
// the encoding; UTF-8 otherwise.
QString decodeNoteFile(const QByteArray& bytes) {
    // A byte-order mark decides first; otherwise only the first 200 bytes, read as Latin-1, are
    // searched for an encoding declaration.
    if (auto bom = QStringConverter::encodingForData(bytes)) return QStringDecoder(*bom).decode(bytes);
    static const QRegularExpression declared(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = declared.match(QString::fromLatin1(bytes.left(200)));
    if (m.hasMatch()) {
        // A declared name the decoder does not know falls through to UTF-8.
        QStringDecoder dec(m.captured(1).toLatin1().constData());
        if (dec.isValid()) return dec.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

frmLastUpdating::frmLastUpdating(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmLastUpdating"));
    resize(ui::units::twipsToPixels(7680), ui::units::twipsToPixels(4560));

    vsUpdating = new ui::FlexGrid(QStringLiteral("vsUpdating"), this);
    vsUpdating->setEditable(false);
    vsUpdating->setMouseTracking(true);
    vsUpdating->setShowGrid(true);
    // Word wrap lets the two-line item text show in full once subLayout fits the rows.
    vsUpdating->setSelectionMode(1);
    vsUpdating->setWordWrap(true);
    vsUpdating->setStyleSheet(
        QStringLiteral("QTableWidget { background: white; }"
                       "QTableWidget::item:selected:active { background: rgb(49,106,197);"
                       " color: white; }"));
    // The grid is filtered for key presses and its viewport for resizes and mouse presses; see
    // eventFilter.
    vsUpdating->installEventFilter(this);
    vsUpdating->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 4, 3, 4);
    layout->addWidget(vsUpdating);

    mnuPop = new QMenu(this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    auto add = [this](const char* name, const QString& caption, bool checkable) {
        QAction* a = mnuPop->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        return a;
    };
    mnuDisplayByGroup = add("mnuDisplayByGroup", QStringLiteral("分组显示"), true);
    mnuPop->addSeparator()->setObjectName(QStringLiteral("mnuPopLine1"));
    mnuDisplayByIssueID = add("mnuDisplayByIssueID", QStringLiteral("发布时间分组"), true);
    mnuDisplayByCatalog = add("mnuDisplayByCatalog", QStringLiteral("更新分类分组"), true);
    mnuPop->addSeparator()->setObjectName(QStringLiteral("mnuPopLine2"));
    mnuFontZoomIn = add("mnuFontZoomIn", QStringLiteral("放大文本                ＋"), false);
    mnuFontZoomOut = add("mnuFontZoomOut", QStringLiteral("缩小文本                －"), false);
    mnuPop->addSeparator()->setObjectName(QStringLiteral("mnuPopLine3"));
    mnnViewInExplorer = add("mnnViewInExplorer", QStringLiteral("在浏览器中查看    F5"), false);
    // A click flips a check mark before the handler runs; the handlers set
    // the marks themselves.
    connect(mnuDisplayByGroup, &QAction::triggered, this, [this] {
        mnuDisplayByGroup->setChecked(!mnuDisplayByGroup->isChecked());
        mnuDisplayByGroup_Click();
    });
    connect(mnuDisplayByIssueID, &QAction::triggered, this, [this] {
        mnuDisplayByIssueID->setChecked(!mnuDisplayByIssueID->isChecked());
        mnuDisplayByIssueID_Click();
    });
    connect(mnuDisplayByCatalog, &QAction::triggered, this, [this] {
        mnuDisplayByCatalog->setChecked(!mnuDisplayByCatalog->isChecked());
        mnuDisplayByCatalog_Click();
    });
    connect(mnuFontZoomIn, &QAction::triggered, this, &frmLastUpdating::mnuFontZoomIn_Click);
    connect(mnuFontZoomOut, &QAction::triggered, this, &frmLastUpdating::mnuFontZoomOut_Click);
    connect(mnnViewInExplorer, &QAction::triggered, this, &frmLastUpdating::mnnViewInExplorer_Click);

    QHeaderView* heading = vsUpdating->horizontalHeader();
    heading->setSectionsClickable(true);
    heading->setSectionsMovable(true);
    connect(heading, &QHeaderView::sectionClicked, this, &frmLastUpdating::vsUpdating_HeadingClick);
    connect(heading, &QHeaderView::sectionMoved, this,
            [this, heading](int logical, int oldVisual, int newVisual) {
                // The picture column stays first.
                if (movingBack_ || (logical != 0 && newVisual != 0)) return;
                movingBack_ = true;
                heading->moveSection(newVisual, oldVisual);
                movingBack_ = false;
            });
    connect(vsUpdating, &QTableWidget::cellClicked, this,
            [this](int row, int) { mnnViewInExplorer->setEnabled(!blnIsGroupRow(row)); });
    connect(vsUpdating, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (col != 0 && blnIsGroupRow(row)) toggleGroup(row);
    });
    connect(vsUpdating, &QTableWidget::cellPressed, this, [this](int row, int col) {
        // pressedButton_ is recorded by eventFilter on the viewport before the grid handles the
        // press, so only a left press on the picture cell toggles.
        if (col == 0 && pressedButton_ == Qt::LeftButton && blnIsGroupRow(row)) toggleGroup(row);
    });
    connect(vsUpdating, &QTableWidget::cellEntered, this, [this](int row, int) {
        // cellEntered fires only because mouse tracking is on; the cursor is set only when its
        // shape changes.
        const Qt::CursorShape shape = blnIsGroupRow(row) ? Qt::PointingHandCursor : Qt::ArrowCursor;
        if (vsUpdating->viewport()->cursor().shape() != shape) vsUpdating->viewport()->setCursor(shape);
    });
}

void frmLastUpdating::Form_Load() {
    setWindowTitle(strProgramTitle() + QStringLiteral(" - 最新更新"));
    m_Updatings.clear();
    LoadUpdatings(m_LoadPath, m_Signature);
    // Every load starts grouped by release time with both grouping choices enabled, whatever the
    // menu showed before.
    m_DisplayMode = 0;
    mnuDisplayByIssueID->setChecked(true);
    mnuDisplayByCatalog->setChecked(false);
    mnuDisplayByGroup->setChecked(true);
    mnuDisplayByIssueID->setEnabled(true);
    mnuDisplayByCatalog->setEnabled(true);
    subShowByIssueTime();
}

bool frmLastUpdating::LoadUpdatings(QString& folder, const QString& strSignature) {
    UpdatingReader reader;
    const bool ok = reader.LoadUpdatings(folder, strSignature, m_Updatings);
    // The signature is kept even when the load fails.
    m_Signature = strSignature;
    return ok;
}

// ---------------------------------------------------------------- views

void frmLastUpdating::subInitGrid(const QStringList& headings) {
    // Redraw stays off while columns and rows are rebuilt and is turned back on at the end.
    vsUpdating->setRedraw(false);
    // Each rebuild returns the text to 9 points, so a zoom lasts only until the view changes.
    fontSize_ = 9.0;
    subApplyFont();
    vsUpdating->clearSpans();
    vsUpdating->setRows(0);
    // Two more columns than headings: column 0 for the picture and a last, hidden column for the
    // file path; four headings give six columns, path in column 5.
    vsUpdating->setCols(headings.size() + 2);
    vsUpdating->setFixedRows(1);
    vsUpdating->setFixedCols(0);
    vsUpdating->setRows(1);
    for (int c = 0; c < headings.size(); ++c)
        vsUpdating->setTextMatrix(0, c + 1, headings.at(c));
    QHeaderView* heading = vsUpdating->horizontalHeader();
    for (int v = 0; v < heading->count(); ++v) // undo columns dragged in an earlier view
        if (heading->logicalIndex(v) != v) heading->moveSection(heading->visualIndex(v), v);
    heading->setSortIndicatorShown(false);
    if (QTableWidgetItem* h = vsUpdating->horizontalHeaderItem(0)) h->setIcon(glyph(QStringLiteral("Popup")));
    for (int c = 0; c < vsUpdating->cols(); ++c)
        vsUpdating->setColHidden(c, c == vsUpdating->cols() - 1);
    vsUpdating->setColWidth(0, m_DisplayMode == 2 ? 300 : 270);
    heading->setFixedHeight(ui::units::twipsToPixels(350));
    // No column is sorted after a rebuild, so the next heading click sorts ascending.
    sortCol_ = -1;
    vsUpdating->setRedraw(true);
}

void frmLastUpdating::subShowByIssueTime() {
    subShowGroups(false);
}

void frmLastUpdating::subShowByCatalog() {
    subShowGroups(true);
}

void frmLastUpdating::subShowGroups(bool byCatalog) {
    subInitGrid(
        {QStringLiteral("内容"), QStringLiteral("分类"), QStringLiteral("时间"), QStringLiteral("级别")});
    // Each group's Items are positions in m_Updatings.
    for (const UpdateGroup& g : groupUpdatings(m_Updatings, byCatalog)) {
        const int header = lngAddGroupRow(g.Key);
        // Each item goes directly below its header: the one read last ends on top.
        for (auto it = g.Items.crbegin(); it != g.Items.crend(); ++it)
            lngAddGroupItemRow(m_Updatings.at(*it), header);
    }
    subLayout();
}

void frmLastUpdating::subShowList() {
    subInitGrid({QStringLiteral("发布"), QStringLiteral("内容"), QStringLiteral("分类"),
                 QStringLiteral("时间"), QStringLiteral("级别")});
    for (const UpdateItem& u : std::as_const(m_Updatings))
        lngAddListRow(u);
    subLayout();
}

int frmLastUpdating::lngAddGroupRow(const QString& key) {
    // Group rows are appended at the grid's end and start expanded with the Minus mark.
    const int row = vsUpdating->rows();
    vsUpdating->setRows(row + 1);
    vsUpdating->setRowData(row, kMinus);
    vsUpdating->item(row, 0)->setIcon(glyph(kMinus));
    // The key fills columns 1 to 4, which are then spanned into one cell so it reads across the
    // row.
    for (int c = 1; c <= 4; ++c)
        vsUpdating->setTextMatrix(row, c, key);
    vsUpdating->setSpan(row, 1, 1, 4);
    QTableWidgetItem* text = vsUpdating->item(row, 1);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setForeground(kGroupText);
    text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This height is replaced when subLayout fits the rows and resets group rows to 350.
    vsUpdating->setRowHeight(row, 450);
    return row;
}

void frmLastUpdating::lngAddGroupItemRow(const UpdateItem& u, int headerRow) {
    // Items are only placed under a real group row; any other row index adds nothing.
    if (!blnIsGroupRow(headerRow)) return;
    const int row = headerRow + 1;
    vsUpdating->insertRow(row);
    // The sixth value is the file path, in the hidden last column that mnnViewInExplorer_Click
    // reads.
    const QString cells[] = {QString(), itemText(u), u.Catalog, u.Date, u.Level, u.FilePath};
    for (int c = 0; c < 6; ++c)
        vsUpdating->setTextMatrix(row, c, cells[c]);
    for (int c = 1; c <= 4; ++c)
        vsUpdating->item(row, c)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A new item follows its group's state, so it stays hidden only under a collapsed header.
    vsUpdating->setRowHidden(row, !blnIsGroupExpanded(headerRow));
}

void frmLastUpdating::lngAddListRow(const UpdateItem& u) {
    const int row = vsUpdating->rows();
    vsUpdating->setRows(row + 1);
    // Seven values for the list's five headings plus picture and path; the release time gets its
    // own column here.
    const QString cells[] = {QString(), u.ReleaseTime, itemText(u), u.Catalog, u.Date, u.Level, u.FilePath};
    for (int c = 0; c < 7; ++c)
        vsUpdating->setTextMatrix(row, c, cells[c]);
    for (int c = 1; c <= 5; ++c)
        vsUpdating->item(row, c)->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void frmLastUpdating::subLayout() {
    // The content column is 1 in the grouped views and 2 in the list, where the release time comes
    // first.
    const bool list = m_DisplayMode == 2;
    const int wide = list ? 2 : 1;
    const QList<int> fitted = list ? QList<int>{1, 3, 4, 5} : QList<int>{2, 3, 4};
    for (int c : fitted)
        vsUpdating->resizeColumnToContents(c);
    // Sums the picture column and the fitted columns; the content column gets the rest of the
    // viewport.
    int used = vsUpdating->colWidth(0);
    for (int c : fitted)
        used += vsUpdating->colWidth(c);
    const int grid = ui::units::pixelsToTwips(vsUpdating->viewport()->width());
    // With a 7000-twip viewport and 3000 used, the content column gets 3920; it never drops below
    // 600.
    vsUpdating->setColWidth(wide, qMax(600, grid - used - 80));
    vsUpdating->resizeRowsToContents();
    vsUpdating->horizontalHeader()->setFixedHeight(ui::units::twipsToPixels(350));
    // Fitting rows to contents resizes group rows too, so they are set back to 350.
    if (!list)
        for (int r = 1; r < vsUpdating->rows(); ++r)
            if (blnIsGroupRow(r)) vsUpdating->setRowHeight(r, 350);
}

void frmLastUpdating::subApplyFont() {
    QFont f = vsUpdating->font();
    f.setPointSizeF(fontSize_);
    vsUpdating->setFont(f);
}

void frmLastUpdating::closeEvent(QCloseEvent* event) {
    m_Updatings.clear();
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- groups

bool frmLastUpdating::blnIsGroupRow(int row) const {
    // Row 0 is the heading, and rows outside the grid are never group rows; list rows carry no
    // mark, so none of them count.
    if (row < 1 || row >= vsUpdating->rows()) return false;
    const QString mark = vsUpdating->rowData(row).toString();
    return mark == kMinus || mark == kPlus;
}

bool frmLastUpdating::blnIsGroupExpanded(int row) const {
    return blnIsGroupRow(row) && vsUpdating->rowData(row).toString() == kMinus;
}

void frmLastUpdating::subSetGroupExpanded(int row, bool expanded) {
    if (!blnIsGroupRow(row)) return;
    vsUpdating->setRowData(row, expanded ? kMinus : kPlus);
    vsUpdating->item(row, 0)->setIcon(glyph(expanded ? kMinus : kPlus));
    // A group's items run from the row after it to the next group row or the end of the grid.
    for (int r = row + 1; r < vsUpdating->rows() && !blnIsGroupRow(r); ++r)
        vsUpdating->setRowHidden(r, !expanded);
}

void frmLastUpdating::toggleGroup(int row) {
    subSetGroupExpanded(row, !blnIsGroupExpanded(row));
}

void frmLastUpdating::vsUpdating_HeadingClick(int col) {
    if (col == 0) {
        mnuPop->popup(QCursor::pos());
        return;
    }
    // Sorting applies to the list only; sorting grouped rows would separate items from their
    // headers.
    if (m_DisplayMode != 2) return;
    // Clicking the sorted column again reverses the order; clicking another starts ascending.
    sortAscending_ = sortCol_ == col ? !sortAscending_ : true;
    sortCol_ = col;
    vsUpdating->sort(col, sortAscending_);
    vsUpdating->horizontalHeader()->setSortIndicator(col, sortAscending_ ? Qt::AscendingOrder
                                                                         : Qt::DescendingOrder);
    vsUpdating->horizontalHeader()->setSortIndicatorShown(true);
}

// ---------------------------------------------------------------- menu

void frmLastUpdating::mnuDisplayByIssueID_Click() {
    // Because of the flip undone in the constructor, a click on the already chosen grouping
    // changes nothing.
    if (mnuDisplayByIssueID->isChecked()) return;
    mnuDisplayByCatalog->setChecked(false);
    mnuDisplayByIssueID->setChecked(true);
    m_DisplayMode = 0;
    subShowByIssueTime();
}

void frmLastUpdating::mnuDisplayByCatalog_Click() {
    if (mnuDisplayByCatalog->isChecked()) return;
    mnuDisplayByIssueID->setChecked(false);
    mnuDisplayByCatalog->setChecked(true);
    m_DisplayMode = 1;
    subShowByCatalog();
}

void frmLastUpdating::mnuDisplayByGroup_Click() {
    // Here the check reflects the state before the click, so a checked item means the click turns
    // grouping off.
    const bool grouped = !mnuDisplayByGroup->isChecked();
    mnuDisplayByGroup->setChecked(grouped);
    // The two grouping choices only apply to grouped views, so they are disabled for the list.
    mnuDisplayByIssueID->setEnabled(grouped);
    mnuDisplayByCatalog->setEnabled(grouped);
    if (!grouped) {
        m_DisplayMode = 2;
        subShowList();
    } else if (mnuDisplayByIssueID->isChecked()) {
        m_DisplayMode = 0;
        subShowByIssueTime();
    } else {
        m_DisplayMode = 1;
        subShowByCatalog();
    }
}

void frmLastUpdating::mnuFontZoomIn_Click() {
    // Text changes in half-point steps between 8 and 15 points: from the starting 9 points, twelve
    // steps reach 15.
    if (fontSize_ >= 15) return;
    fontSize_ += 0.5;
    subApplyFont();
    subLayout();
}

void frmLastUpdating::mnuFontZoomOut_Click() {
    if (fontSize_ <= 8) return;
    fontSize_ -= 0.5;
    subApplyFont();
    subLayout();
}

void frmLastUpdating::mnnViewInExplorer_Click() {
    // Nothing opens for the heading, a group row, or a row without a readable file.
    const int row = vsUpdating->row();
    if (row < 1 || row >= vsUpdating->rows() || blnIsGroupRow(row)) return;
    const int last = vsUpdating->cols() - 1;
    // Makes the hidden path column the grid's current column.
    vsUpdating->setCol(last);
    const QString path = vsUpdating->textMatrix(row, last);
    QByteArray bytes;
    // The file is read only up to kMaxTextFileBytes; a failed read opens nothing and says nothing.
    if (path.isEmpty() || !text::readRegularFile(path, text::kMaxTextFileBytes, &bytes).ok()) return;
    // Each note opens in a separate read-only window owned by the dialog and deleted when closed;
    // viewer_ holds the latest one.
    auto* view = new QTextBrowser(this);
    view->setWindowFlag(Qt::Window, true);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(QStringLiteral("txtUpdateFile"));
    view->setWindowTitle(path);
    view->setReadOnly(true);
    // Links in the note are not followed, so the view stays on the note's text.
    view->setOpenLinks(false);
    view->setPlainText(decodeNoteFile(bytes));
    view->resize(600, 420);
    view->show();
    viewer_ = view;
}

bool frmLastUpdating::eventFilter(QObject* watched, QEvent* event) {
    // The columns share the grid's own width, known only once it is laid out.
    if (watched == vsUpdating->viewport() && event->type() == QEvent::Resize && vsUpdating->rows() > 0)
        subLayout();
    // Records which button pressed the viewport, for the cellPressed handler in the constructor.
    if (watched == vsUpdating->viewport() && event->type() == QEvent::MouseButtonPress)
        pressedButton_ = static_cast<QMouseEvent*>(event)->button();
    if (watched == vsUpdating && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            mnnViewInExplorer_Click();
            return true;
        }
        // Matching the key's text rather than its code catches plus and minus from any key that
        // types them; these keys are consumed, not passed to the grid.
        if (key->text() == QLatin1String("+")) {
            mnuFontZoomIn_Click();
            return true;
        }
        if (key->text() == QLatin1String("-")) {
            mnuFontZoomOut_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
