/*
 * A dialog where the worker builds the list of export columns. Each row has a name, a content
 * chosen from the source columns or MARC information, a MARC item, and CN and US MARC subfield
 * codes. The state lives in chooser_ and the table is only a view of it: every command first pulls
 * typed text back (pullRows), then changes chooser_, then rebuilds all rows (showRows). OK asks
 * chooser_ to check the rows against g_arrExpSrcCols, and on success writes the resulting columns
 * and their count to the globals.
 */
#include "report/frmExportField.h"

#include "common/basMsg.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/FocusMark.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace report;

frmExportField::frmExportField(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmExportField"));
    setWindowTitle(QStringLiteral("导出"));
    tbStandard = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, QStringLiteral("tbStandard"), this);
    ui::CommandMenu* menu = tbStandard->addMenu(QStringLiteral("Standard"), QString());
    const QStringList keys = {QStringLiteral("New"), QStringLiteral("Delete"), QStringLiteral("Up"),
                              QStringLiteral("Down")};
    const QStringList captions = {QStringLiteral("新增"), QStringLiteral("删除"), QStringLiteral("上移"),
                                  QStringLiteral("下移")};
    for (int i = 0; i < keys.size(); ++i)
        menu->append(tbStandard->addItem(keys[i], QString(), captions[i]));
    tbStandard->setActiveMenu(menu);
    connect(tbStandard, &ui::CommandBar::itemClicked, this,
            [this](ui::CommandItem* it) { tbStandard_ButtonClick(it->key()); });
    spdExp = new QTableWidget(0, 5, this);
    spdExp->setObjectName(QStringLiteral("spdExp"));
    ui::markCurrentCell(spdExp);
    spdExp->setHorizontalHeaderLabels({QStringLiteral("列名"), QStringLiteral("内容"),
                                       QStringLiteral("MARC信息"), QStringLiteral("CN_MARC字段"),
                                       QStringLiteral("US_MARC字段")});
    // Tracks the current row so that New, Delete, Up and Down act on it and showRows can restore
    // it.
    connect(spdExp, &QTableWidget::currentCellChanged, this, [this](int r) {
        if (r >= 0) chooser_.active = r;
    });
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(cmdOK, &QPushButton::clicked, this, &frmExportField::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(tbStandard);
    lay->addWidget(spdExp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    lay->addLayout(buttons);
    resize(620, 360);

    items_ = namedMarcItems();
    // Only the first g_lngExpSrcCount source columns, and never a negative count.
    chooser_.load(g_arrExpSrcCols.mid(0, std::max(0, g_lngExpSrcCount)));
    showRows();
}

void frmExportField::showRows() {
    // Blocks currentCellChanged while rebuilding, so that setRowCount and setCurrentCell cannot
    // overwrite chooser_.active midway.
    const QSignalBlocker block(spdExp);
    // Content index 0 is MARC information, and index k+1 is the k-th source column.
    QStringList contents{QStringLiteral("MARC信息")};
    for (int k = 0; k < g_lngExpSrcCount && k < g_arrExpSrcCols.size(); ++k)
        contents << g_arrExpSrcCols[k].strName;
    // Item index 0 is the custom item, and the named MARC items follow from index 1.
    const QStringList items = QStringList{QStringLiteral("自定义")} + items_;
    spdExp->setRowCount(int(chooser_.rows.size()));
    for (int r = 0; r < chooser_.rows.size(); ++r) {
        const ChooserRow& row = chooser_.rows[r];
        spdExp->setItem(r, 0, new QTableWidgetItem(row.name));
        const auto combo = [&](int col, const QStringList& list, int index, bool open) {
            auto* c = new QComboBox(spdExp);
            c->addItems(list);
            c->setCurrentIndex(index);
            c->setEnabled(open);
            // Row and column are captured by value. activated fires on a user's choice, not on the
            // setCurrentIndex made while rebuilding.
            connect(c, &QComboBox::activated, this, [this, r, col](int i) { choose(r, col, i); });
            spdExp->setCellWidget(r, col, c);
            ui::adoptCellCombo(spdExp, c);
        };
        combo(1, contents, row.content, true);
        combo(2, items, row.marcItem, row.marcItemOpen());
        const auto code = [&](int col, const QString& text) {
            auto* it = new QTableWidgetItem(text);
            // When the row's subfields are closed, the code cells become read-only and their text
            // is drawn in white.
            if (!row.subfieldsOpen()) {
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
                it->setForeground(Qt::white);
            }
            spdExp->setItem(r, col, it);
        };
        code(3, row.cn);
        code(4, row.us);
    }
    // Restores the remembered row, keeping the current column, or column 0 when there is none.
    if (!chooser_.rows.isEmpty())
        spdExp->setCurrentCell(chooser_.active, spdExp->currentColumn() < 0 ? 0 : spdExp->currentColumn());
}

void frmExportField::pullRows() {
    for (int r = 0; r < chooser_.rows.size() && r < spdExp->rowCount(); ++r) {
        ChooserRow& row = chooser_.rows[r];
        // Reads only the text cells. Combo choices have already reached chooser_ through choose().
        row.name = spdExp->item(r, 0)->text();
        row.cn = spdExp->item(r, 3)->text();
        row.us = spdExp->item(r, 4)->text();
    }
}

void frmExportField::tbStandard_ButtonClick(const QString& key) {
    // Pulled first so that text typed into the name and code cells survives the rebuild.
    pullRows();
    if (key == QLatin1String("New")) {
        chooser_.newRow();
    } else if (key == QLatin1String("Delete")) {
        chooser_.deleteRow();
    } else if (key == QLatin1String("Up")) {
        chooser_.moveUp();
    } else if (key == QLatin1String("Down")) {
        chooser_.moveDown();
    }
    showRows();
}

void frmExportField::choose(int row, int col, int index) {
    pullRows();
    // The content goes through chooser_ while the MARC item is stored directly. The rebuild then
    // recomputes which combos and code cells are open.
    if (col == 1) chooser_.setContent(row, index);
    if (col == 2 && row >= 0 && row < chooser_.rows.size()) chooser_.rows[row].marcItem = index;
    showRows();
}

bool frmExportField::cmdOK_Click() {
    pullRows();
    QList<ExportColumn> cols;
    QString message;
    // A failed check shows its message and keeps the dialog open, leaving the globals unchanged.
    if (!chooser_.ok(g_arrExpSrcCols, &cols, &message)) {
        intShowMsg(QStringLiteral("E") + message);
        return false;
    }
    g_arrExpCols = cols;
    g_lngExpColCount = qint32(cols.size());
    accept();
    return true;
}
