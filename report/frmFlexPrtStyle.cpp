/*
 * A dialog for a report grid's look in one of two modes picked by iMode before it is shown: 0
 * edits the background, foreground, grid-line and border colours, and any other value edits the
 * grid-line style and width. Each time it is shown, Form_Activate reloads values_ from the grid,
 * so choices left by an earlier cancel are discarded. The colour buttons and the two editors write
 * only into values_. OK alone writes values_ into the grid through applyGridStyle; Cancel leaves
 * the grid unchanged. The grid passed in is used on every showing and must outlive the dialog.
 */
#include "report/frmFlexPrtStyle.h"

#include "platform/ui/DialogService.h"
#include "platform/ui/FocusMark.h"
#include "platform/ui/Fonts.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

frmFlexPrtStyle::frmFlexPrtStyle(report::ReportGrid* grid, QWidget* parent) : QDialog(parent), grid_(grid) {
    setObjectName(QStringLiteral("frmFlexPrtStyle"));
    lblHelp = new QLabel(this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setFont(ui::makeFont(QStringLiteral("楷体_GB2312"), 10.5));
    grdColor = new QTableWidget(6, 2, this);
    grdColor->setObjectName(QStringLiteral("grdColor"));
    grdColor->horizontalHeader()->hide();
    grdColor->verticalHeader()->hide();
    grdColor->setColumnWidth(0, 80);
    grdColor->horizontalHeader()->setStretchLastSection(true);
    grdColor->setSelectionMode(QAbstractItemView::NoSelection);
    ui::markCurrentCell(grdColor);
    grdColor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows 0 to 3 are the colours in colorOfRow's order, row 4 is the line style and row 5 the
    // line width.
    const char16_t* captions[] = {u"背景颜色",   u"前景颜色",   u"网格线颜色",
                                  u"外边框颜色", u"网格线样式", u"网格线宽度"};
    for (int r = 0; r < 6; ++r) {
        grdColor->setItem(r, 0, new QTableWidgetItem(QString::fromUtf16(captions[r])));
        grdColor->setItem(r, 1, new QTableWidgetItem());
    }
    // Each colour cell is covered by a button; showValues paints both the item and the button, so
    // the colour shows either way.
    for (int r = 0; r < 4; ++r) {
        auto* b = new QPushButton(QStringLiteral("…"));
        b->setObjectName(QStringLiteral("cmdColor%1").arg(r));
        b->setFlat(true);
        b->setAutoFillBackground(true);
        connect(b, &QPushButton::clicked, this, [this, r] { chooseColor(r); });
        grdColor->setCellWidget(r, 1, b);
    }
    cboLineStyle = new QComboBox;
    cboLineStyle->setObjectName(QStringLiteral("cboLineStyle"));
    cboLineStyle->addItems(report::lineStyleTexts());
    // activated fires only on the worker's choice, not when showValues sets the index.
    connect(cboLineStyle, &QComboBox::activated, this,
            [this](int) { values_.lineStyle = cboLineStyle->currentText(); });
    grdColor->setCellWidget(4, 1, cboLineStyle);
    ui::adoptCellCombo(grdColor, cboLineStyle);
    txtLineWidth = new QLineEdit;
    txtLineWidth->setObjectName(QStringLiteral("txtLineWidth"));
    // The pattern allows one digit or nothing, so the width stays between 0 and 9 or empty.
    txtLineWidth->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), txtLineWidth));
    // textEdited ignores the setText in showValues, so only typing changes the value.
    connect(txtLineWidth, &QLineEdit::textEdited, this, [this](const QString& t) { values_.lineWidth = t; });
    grdColor->setCellWidget(5, 1, txtLineWidth);

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, &frmFlexPrtStyle::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFlexPrtStyle::cmdCancel_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblHelp);
    lay->addWidget(grdColor);
    lay->addLayout(buttons);
}

void frmFlexPrtStyle::showEvent(QShowEvent* event) {
    // The values are read before the window appears, so it never shows stale values.
    Form_Activate();
    QDialog::showEvent(event);
}

void frmFlexPrtStyle::Form_Activate() {
    const bool lines = iMode != 0;
    // Titled as the menu item that opens it: an empty title shows the program's name.
    setWindowTitle(lines ? QStringLiteral("网格线") : QStringLiteral("颜色"));
    lblHelp->setText(lines ? QStringLiteral("设定网格线风格：") : QStringLiteral("点击颜色方块重新设定："));
    // In line mode the four colour rows are hidden, leaving the style and width rows.
    for (int r = 0; r < 4; ++r)
        grdColor->setRowHidden(r, lines);
    const int rowH = grdColor->rowHeight(4);
    // The height gives room for two rows in line mode and four in colour mode, each row's height
    // plus 6 pixels.
    grdColor->setFixedHeight((rowH + 6) * (lines ? 2 : 4));
    report::readGridStyle(*grid_, values_);
    showValues();
}

// A reference is returned, so chooseColor writes straight into values_. Any row above 2 maps to
// the border colour.
QColor& frmFlexPrtStyle::colorOfRow(int row) {
    switch (row) {
    case 0:
        return values_.back;
    case 1:
        return values_.fore;
    case 2:
        return values_.gridLine;
    default:
        return values_.border;
    }
}

void frmFlexPrtStyle::showValues() {
    for (int r = 0; r < 4; ++r) {
        const QColor c = colorOfRow(r);
        grdColor->item(r, 1)->setBackground(c);
        if (QWidget* w = grdColor->cellWidget(r, 1))
            w->setStyleSheet(QStringLiteral("background: %1;").arg(c.name()));
    }
    // A style text the list does not hold gives -1, which leaves the combo with no selection.
    const int i = cboLineStyle->findText(values_.lineStyle);
    cboLineStyle->setCurrentIndex(i);
    txtLineWidth->setText(values_.lineWidth);
}

void frmFlexPrtStyle::chooseColor(int row) {
    if (row < 0 || row > 3) return;
    QColorDialog dlg(colorOfRow(row), this);
    dlg.setObjectName(QStringLiteral("dlgColor"));
    if (ui::DialogService::current().execDialog(&dlg) != QDialog::Accepted) return;
    // When the dialog has no valid selected colour, the colour it was last showing is used.
    colorOfRow(row) = dlg.selectedColor().isValid() ? dlg.selectedColor() : dlg.currentColor();
    showValues();
}

void frmFlexPrtStyle::cmdOK_Click() {
    // With no selection in the combo, the style read from the grid is kept rather than an empty
    // text.
    values_.lineStyle = cboLineStyle->currentIndex() >= 0 ? cboLineStyle->currentText() : values_.lineStyle;
    values_.lineWidth = txtLineWidth->text();
    report::applyGridStyle(*grid_, values_);
    accept();
}

void frmFlexPrtStyle::cmdCancel_Click() {
    reject();
}
