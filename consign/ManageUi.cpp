/*
 * Builds and fills the controls the consignment management windows share. initCommandBar puts one
 * check item per page on a toolbar, and selectPage moves those items and a stacked widget to the
 * same index, so the pages list must follow the order of the frames. Grids are filled whole and
 * sized to their texts. Lists hold empty rows whose texts a filler writes for a range of rows.
 * intReadUnderProgress points a caller's progress callback at a progress window for one search
 * only, and the small makers create named controls and place them in form layouts.
 */
#include "consign/ManageUi.h"

#include "common/WorkProgress.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/Grid.h"
#include "platform/ui/ListGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>

namespace consign {

ui::CommandBar* initCommandBar(QWidget* parent, const QString& name, const QList<PageItem>& pages,
                               ui::ImageList* images) {
    auto* bar = new ui::CommandBar(ui::CommandBar::Kind::ToolBar, name, parent);
    // Drawing stays off while the menu, its items, the images and the active menu are set, and
    // comes back once they all are.
    bar->setRedraw(false);
    ui::CommandMenu* standard = bar->addMenu(QStringLiteral("Standard"), QStringLiteral("工具栏"));
    standard->append(
        bar->addItem(QStringLiteral("Split1"), QString(), QString(), ui::ItemStyle::Separator, QString()));
    for (const PageItem& p : pages)
        standard->append(bar->addItem(p.key, p.key, p.caption, ui::ItemStyle::Check, p.caption));
    standard->append(
        bar->addItem(QStringLiteral("Split2"), QString(), QString(), ui::ItemStyle::Separator, QString()));
    bar->setImageList(images);
    bar->setActiveMenu(standard);
    bar->setRedraw(true);
    // The bar's buttons are set to show text without images only when the bar has a toolbar.
    if (bar->toolBar()) bar->toolBar()->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

bool selectPage(ui::CommandBar* bar, QStackedWidget* frames, const QList<PageItem>& pages,
                const QString& key) {
    // A key that repeats matches its last page; a key with no page returns false before any item
    // or frame changes.
    int page = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].key == key) page = i;
    if (page < 0) return false;
    // Every item is set, so only the chosen page stays pressed, whatever was pressed before.
    for (int i = 0; i < pages.size(); ++i)
        bar->setItemChecked(pages[i].key, i == page);
    frames->setCurrentIndex(page);
    return true;
}

void CopyBoxes::build(QWidget* parent, QGridLayout* layout, int firstRow) {
    const struct {
        QLineEdit** box;
        const char* name;
        const char* caption;
    } boxes[] = {
        {&txtBookName, "txtBookName", "题名："}, {&txtPropno, "txtPropno", "财产号："},
        {&txtBarCode, "txtBarCode", "条码号："}, {&txtLocation, "txtLocation", "馆藏地："},
        {&txtState, "txtState", "书刊状态："},   {&txtCallno, "txtCallno", "索书号："},
        {&txtAuthor, "txtAuthor", "责任者："},   {&txtPubl, "txtPubl", "出版社："},
        {&txtPrice, "txtPrice", "价格："},       {&txtInDate, "txtInDate", "入藏日期："},
        {&txtAttach, "txtAttach", "附件："},
    };
    int i = 0;
    for (const auto& b : boxes) {
        *b.box = new QLineEdit(parent);
        (*b.box)->setObjectName(QString::fromLatin1(b.name));
        (*b.box)->setReadOnly(true);
        // Two boxes go to a row, each after its caption: box i=3 (txtLocation) lands at row
        // firstRow+1, caption in column 2, box in column 3; the eleventh, txtAttach (i=10), sits
        // alone at row firstRow+5, columns 0 and 1.
        const int row = firstRow + i / 2, col = (i % 2) * 2;
        layout->addWidget(new QLabel(QString::fromUtf8(b.caption), parent), row, col);
        layout->addWidget(*b.box, row, col + 1);
        ++i;
    }
}

// build must have run first, since the eleven boxes are created only there.
void CopyBoxes::show(const CopyDisplay& d) {
    txtPropno->setText(d.propNo);
    txtBarCode->setText(d.barCode);
    txtLocation->setText(d.location);
    txtState->setText(d.state);
    txtCallno->setText(d.callNo);
    txtBookName->setText(d.bookName);
    txtAuthor->setText(d.author);
    txtPubl->setText(d.publ);
    txtPrice->setText(d.price);
    txtInDate->setText(d.inDate);
    txtAttach->setText(d.attach);
}

void subFillCombo(QComboBox* combo, const Chooser& chooser) {
    // The blocker keeps the combo from signalling while it is cleared, refilled and set to the
    // chooser's index, so a refill does not reach the window's change handlers; it lifts when
    // quiet leaves scope.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(chooser.names);
    combo->setCurrentIndex(chooser.index);
}

namespace {
// A read-only grid or list with its column titles.
template <class Grid>
Grid* titled(Grid* grid, const QStringList& titles) {
    // Titles go in row 0, one column per title, counting from 1.
    grid->setOperationMode(1);
    grid->setMaxCols(int(titles.size()));
    for (int c = 0; c < titles.size(); ++c)
        grid->setText(c + 1, 0, titles[c]);
    return grid;
}
} // namespace

ui::SpreadGrid* makeGrid(QWidget* parent, const QString& name, const QStringList& titles) {
    auto* grid = titled(new ui::SpreadGrid(name, parent), titles);
    grid->setMaxRows(0);
    // Columns fit their titles here and their texts after each fill; a row
    // added on top widens them to its own texts only (see subAddOnTop).
    grid->resizeColumnsToContents();
    return grid;
}

void subFillGrid(ui::SpreadGrid* grid, const QVector<QStringList>& rows) {
    grid->setRedraw(false);
    // The grid is emptied before it takes the new row count; cell (c+1, r+1) holds rows[r][c], and
    // row 0 keeps the titles.
    grid->setMaxRows(0);
    grid->setMaxRows(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setText(c + 1, r + 1, rows[r][c]);
    grid->resizeColumnsToContents();
    grid->setRedraw(true);
}

ui::SpreadList* makeList(QWidget* parent, const QString& name, const QStringList& titles) {
    auto* list = titled(new ui::SpreadList(name, parent), titles);
    list->fitColumns();
    return list;
}

void subFillList(ui::SpreadList* list, const QVector<QStringList>& rows,
                 const std::function<void(int first, int last)>& complete) {
    list->setRedraw(false);
    list->setList(rows);
    if (complete) list->listModel()->setFiller(complete);
    list->fitColumns();
    list->setRedraw(true);
}

void subFillList(ui::SpreadList* list, int count, const std::function<QStringList(int row)>& cells) {
    list->setRedraw(false);
    // The rows are cleared, then `count` empty rows are made. The filler works in model rows and
    // columns from 0: rows 20..22 call cells(20), cells(21) and cells(22) and put each one's texts
    // in columns 0 onward.
    list->setList({});
    list->setMaxRows(count);
    ui::ListModel* model = list->listModel();
    // The filler keeps its own copy of `cells`, so it can run after this call returns.
    model->setFiller([model, cells](int first, int last) {
        for (int r = first; r <= last; ++r) {
            const QStringList texts = cells(r);
            for (int c = 0; c < texts.size(); ++c)
                model->setText(r, c, texts[c]);
        }
    });
    list->fitColumns();
    list->setRedraw(true);
}

int intReadUnderProgress(std::function<bool(int rowsRead)>& listProgress, const std::function<int()>& search) {
    WorkProgress progress(QStringLiteral("读取清单"), -1);
    progress.paintUntilShown();
    progress.updateEveryStep();
    // The callback refers to the local progress window. It is reset to null right after the search
    // so that the caller never keeps a callback to a window already destroyed.
    listProgress = [&progress](int read) { return progress.step(read); };
    const int status = search();
    listProgress = nullptr;
    return status;
}

namespace {
// Widens each shown column that the texts of `row` do not fit, measuring
// that row alone: what it costs does not grow with the rows shown.
void widenToRow(ui::SpreadGrid* grid, int row) {
    // Grid row `row` is model row row-1, while grid column c+1 is model column c. Columns only
    // grow: one 200 wide whose cell needs 230 becomes 231 with grid lines shown, and one needing
    // 150 stays at 200.
    QHeaderView* header = grid->horizontalHeader();
    const int line = grid->showGrid() ? 1 : 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int wanted = grid->sizeHintForIndex(grid->model()->index(row - 1, c)).width() + line;
        if (wanted > header->sectionSize(c)) header->resizeSection(c, wanted);
    }
}
} // namespace

void subAddOnTop(ui::SpreadGrid* grid, const QStringList& cells) {
    grid->setRedraw(false);
    grid->setMaxRows(grid->maxRows() + 1);
    // The old top row is set back to the Base colour while it is still row 1, before insertRows
    // moves it down; when the first row is added, maxRows is 1 and there is no row to reset.
    if (grid->maxRows() > 1) grid->setRowBackColor(1, grid->palette().color(QPalette::Base));
    grid->insertRows(1);
    grid->setRowBackColor(1, QColor(192, 255, 255));
    for (int c = 0; c < cells.size(); ++c)
        grid->setText(c + 1, 1, cells[c]);
    widenToRow(grid, 1);
    grid->setRedraw(true);
}

// A caption and its control in a form row.
void labelled(QGridLayout* grid, int row, int col, const QString& caption, QWidget* w) {
    // The caption takes w's parent, so w needs its parent set before this call.
    grid->addWidget(new QLabel(caption, w->parentWidget()), row, col);
    grid->addWidget(w, row, col + 1);
}

QComboBox* combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

ui::DatePicker* picker(QWidget* parent, const char* name, const QDate& date) {
    auto* p = new ui::DatePicker(QString::fromLatin1(name), parent);
    p->setDate(date);
    return p;
}

void makeOptions(QRadioButton* (&options)[3], QWidget* parent, QGridLayout* grid, int row,
                 const QStringList& captions) {
    for (int i = 0; i < 3; ++i) {
        // Missing captions give empty text. Radio buttons that share a parent are exclusive, so
        // checking the first leaves one option chosen.
        options[i] = new QRadioButton(captions.value(i), parent);
        options[i]->setObjectName(QStringLiteral("optType%1").arg(i));
        grid->addWidget(options[i], row, i);
    }
    options[0]->setChecked(true);
}

QStringList foundTitles() {
    return {QStringLiteral("索书号"), QStringLiteral("馆藏地"),     QStringLiteral("财产号"),
            QStringLiteral("题名"),   QStringLiteral("委托馆藏地"), QStringLiteral("证件号"),
            QStringLiteral("姓名"),   QStringLiteral("到书日期"),   QStringLiteral("到书保留截止日期")};
}

} // namespace consign
