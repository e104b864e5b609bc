/*
 * The print preview window for a report grid handed over in global data: g_varPrtData with its row
 * and column counts. One instance lives in instance_, made by form(). Form_Load runs lazily, on
 * first show or first label access, fills grid_ from the data and sets the page's starting
 * geometry. The design view shows the grid and seven information labels on a page frame that
 * layoutPage places in twips; the preview builds doc_ and shows it in vpOrder. The menus sort,
 * cut, insert and restyle columns, edit labels, set the printer and page, save or apply user
 * templates, and export to text, SQLite, xlsx, html and xml. Closing runs Form_Unload once, which
 * clears the shared data and deletes the window.
 */
#include "report/frmFlexPrint.h"

#include "common/WorkProgress.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/text/SharedFolder.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/ContextKey.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/FocusMark.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Units.h"
#include "report/ExportFieldChooser.h"
#include "report/PageSetupDialog.h"
#include "report/PageWidgets.h"
#include "report/PrintProgress.h"
#include "report/ReportArray.h"
#include "report/ReportExport.h"
#include "report/ReportGridView.h"
#include "report/ReportLayout.h"
#include "report/ReportPreview.h"
#include "report/ReportTemplate.h"
#include "report/SaveFileDialog.h"
#include "report/frmExp2Table.h"
#include "report/frmFlexPrtCustom.h"
#include "report/frmFlexPrtNode.h"
#include "report/frmFlexPrtStyle.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace report;

// A guarded pointer that becomes null when the window is deleted, so form() and exists() never see
// a dangling one.
QPointer<frmFlexPrint> frmFlexPrint::instance_;

namespace {
const QString kCaption = QStringLiteral("打印预览");
// The scroll bar thickness handed to layoutPage.
constexpr int kBar = 255;

using pageui::px;
using pageui::pxRect;
using pageui::tw;

// Grid rows named as the report numbers them (the first data row is row 1),
// joined for a message; kTitleRow, kInfoRow and 0 name the title, the
// information line and the column titles.
QString rowNames(const ReportGrid& grd, const QList<int>& rows) {
    QStringList where;
    for (int r : rows)
        where << (r == kTitleRow  ? QStringLiteral("标题")
                  : r == kInfoRow ? QStringLiteral("信息行")
                  : r == 0        ? QStringLiteral("列标题")
                                  : QStringLiteral("第%1行").arg(r - grd.fixedRows() + 1));
    return where.join(QStringLiteral("、"));
}
} // namespace

frmFlexPrint* frmFlexPrint::form() {
    // Made on the first call, with no parent. Form_Unload clears instance_, so the next call after
    // a close makes a fresh window.
    if (!instance_) instance_ = new frmFlexPrint;
    return instance_;
}

bool frmFlexPrint::exists() {
    return !instance_.isNull();
}

frmFlexPrint::frmFlexPrint(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFlexPrint"));
    setWindowTitle(kCaption);
    setFont(ui::makeFont(QStringLiteral("宋体"), 9));
    resize(900, 650);

    menuBar = new QMenuBar(this);
    buildMenus();

    pageui::adoptPagePanel(this, pageui::buildPagePanel(this, menuBar));
    pageui::openOverOwner(this);
    txtAdd->setText(QStringLiteral("在这里插入文本"));

    // Lowered so that the labels on frame1 stay above the grid.
    grdOrder = new ReportGridView(&grid_, frame1);
    grdOrder->lower();
    connect(grdOrder, &ReportGridView::gridPressed, this,
            [this](int r, int c, Qt::MouseButton b, const QPoint& g) { grdOrder_MouseDown(r, c, b, g); });
    connect(grdOrder, &ReportGridView::titleClicked, this, [this](int c) {
        // A title click sorts descending (2) when the column is ascending (1), and ascending
        // otherwise. Column 0 does not sort.
        if (c >= 1) grdOrder_AfterSort(c, grid_.colSort(c) == 1 ? 2 : 1);
    });
    connect(grdOrder, &ReportGridView::titleDoubleClicked, this, &frmFlexPrint::grdOrder_DblClick);
    connect(grdOrder, &ReportGridView::columnResized, this, [this] {
        // A resized column makes subRefit fit the grid again before the view redraws.
        subRefit(grid_);
        grdOrder->refresh();
    });

    // Seven labels, 0 to 6. Label 0 is the title and 1 to 5 are the information lines that
    // reportTexts gathers.
    for (int i = 0; i <= 6; ++i)
        lblInfo_.append(makeLabel(i));

    connect(vsb, &QScrollBar::valueChanged, this, [this](int v) {
        // Both the twip rectangle and the widget move, so frameRect_ stays in step with frame1 for
        // the next layout.
        frameRect_.moveTop(-v);
        frame1->move(frame1->x(), px(-v));
    });
    connect(hsb, &QScrollBar::valueChanged, this, [this](int v) {
        frameRect_.moveLeft(-v);
        frame1->move(px(-v), frame1->y());
    });
}

frmFlexPrint::~frmFlexPrint() = default;

QLabel* frmFlexPrint::makeLabel(int i) {
    auto* l = new QLabel(frame1);
    l->setObjectName(QStringLiteral("lblInfo_%1").arg(i));
    l->setTextFormat(Qt::PlainText);
    l->installEventFilter(this);
    // labels_ must already hold an entry i. The captions are shown again by Form_Load.
    l->setText(labels_.at(i).caption);
    // A label takes the focus (Tab, a click), shows it, and opens its menu by key.
    l->setFocusPolicy(Qt::StrongFocus);
    ui::markFocus(l);
    ui::onContextKey(l, [this, l](const QPoint& at) {
        const int index = int(lblInfo_.indexOf(l));
        if (index >= 0) lblInfo_MouseDown(index, Qt::RightButton, at);
    });
    return l;
}

QAction* frmFlexPrint::addAction(QMenu* menu, const QString& name, const QString& caption,
                                 void (frmFlexPrint::*slot)()) {
    // A null menu puts the action straight on the menu bar.
    QAction* a = menu ? menu->addAction(caption) : menuBar->addAction(caption);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    // Every action is kept by object name, so later code can reach it, such as menuCustom, menuDel
    // and menuHide.
    actions_.insert(name, a);
    return a;
}

void frmFlexPrint::buildMenus() {
    addAction(nullptr, QStringLiteral("menuSetup"), QStringLiteral("打印机设置(&S)"),
              &frmFlexPrint::menuSetup_Click);
    addAction(nullptr, QStringLiteral("menuChan"), QStringLiteral("输出项设置(&C)"),
              &frmFlexPrint::menuChan_Click);
    addAction(nullptr, QStringLiteral("menuPage"), QStringLiteral("页面设置(&A)"),
              &frmFlexPrint::menuPage_Click);
    addAction(nullptr, QStringLiteral("menuPrint"), QStringLiteral("打印(&P)"),
              &frmFlexPrint::menuPrint_Click);
    addAction(nullptr, QStringLiteral("menuPreview"), QStringLiteral("打印预览(&V)"),
              &frmFlexPrint::menuPreview_Click);

    auto* exp = new QMenu(QStringLiteral("导出(&E)"), this);
    exp->setObjectName(QStringLiteral("menuExport"));
    actions_.insert(QStringLiteral("menuExport"), menuBar->addMenu(exp));
    const char16_t* exports[] = {u"导出文本文件", u"导出Access文件", u"导出Excel文件", u"导出html文件",
                                 u"导出xml文件"};
    // The handlers are in the same order as the captions, and the i-th pair becomes action
    // menuExp0{i+1}.
    void (frmFlexPrint::*handlers[])() = {&frmFlexPrint::menuExp01_Click, &frmFlexPrint::menuExp02_Click,
                                          &frmFlexPrint::menuExp03_Click, &frmFlexPrint::menuExp04_Click,
                                          &frmFlexPrint::menuExp05_Click};
    for (int i = 0; i < 5; ++i)
        addAction(exp, QStringLiteral("menuExp0%1").arg(i + 1), QString::fromUtf16(exports[i]), handlers[i]);

    auto* custom = new QMenu(QStringLiteral("模板(&M)"), this);
    custom->setObjectName(QStringLiteral("menuCustom"));
    actions_.insert(QStringLiteral("menuCustom"), menuBar->addMenu(custom));
    addAction(custom, QStringLiteral("menuCustom1"), QStringLiteral("保存用户设定"),
              &frmFlexPrint::menuCustom1_Click);
    addAction(custom, QStringLiteral("menuCustom2"), QStringLiteral("按用户模板打印"),
              &frmFlexPrint::menuCustom2_Click);

    menuLabel = new QMenu(QStringLiteral("文本操作"), this);
    menuLabel->setObjectName(QStringLiteral("menuLabel"));
    addAction(menuLabel, QStringLiteral("menuFont"), QStringLiteral("字体"), &frmFlexPrint::menuFont_Click);
    addAction(menuLabel, QStringLiteral("menuHide"), QStringLiteral("隐藏"), &frmFlexPrint::menuHide_Click)
        ->setCheckable(true);
    addAction(menuLabel, QStringLiteral("menuColor"), QStringLiteral("颜色"), &frmFlexPrint::menuColor_Click);
    addAction(menuLabel, QStringLiteral("menuDel"), QStringLiteral("删除"), &frmFlexPrint::menuDel_Click);

    menuGrid = new QMenu(QStringLiteral("表格操作"), this);
    menuGrid->setObjectName(QStringLiteral("menuGrid"));
    addAction(menuGrid, QStringLiteral("menuAsc"), QStringLiteral("升序"), &frmFlexPrint::menuAsc_Click);
    addAction(menuGrid, QStringLiteral("menuDesc"), QStringLiteral("降序"), &frmFlexPrint::menuDesc_Click);
    menuGrid->addSeparator();
    menuInsert = menuGrid->addMenu(QStringLiteral("插入列"));
    menuInsert->setObjectName(QStringLiteral("menuInsert"));
    addAction(menuGrid, QStringLiteral("menuCut"), QStringLiteral("删除列"), &frmFlexPrint::menuCut_Click);
    addAction(menuGrid, QStringLiteral("menuRename"), QStringLiteral("重命名"),
              &frmFlexPrint::menuRename_Click);
    addAction(menuGrid, QStringLiteral("menuSelect"), QStringLiteral("选中列"),
              &frmFlexPrint::menuSelect_Click);
    menuGrid->addSeparator();
    addAction(menuGrid, QStringLiteral("menuUnion"), QStringLiteral("合并相同项"),
              &frmFlexPrint::menuUnion_Click);
    addAction(menuGrid, QStringLiteral("menuDisUnion"), QStringLiteral("取消合并相同项"),
              &frmFlexPrint::menuDisUnion_Click);
    rebuildInsertMenu();

    menuDisplay = new QMenu(QStringLiteral("展现样式"), this);
    menuDisplay->setObjectName(QStringLiteral("menuDisplay"));
    QMenu* align = menuDisplay->addMenu(QStringLiteral("对齐方式"));
    align->setObjectName(QStringLiteral("menuAlign"));
    addAction(align, QStringLiteral("menuLeftAlign"), QStringLiteral("左对齐"),
              &frmFlexPrint::menuLeftAlign_Click);
    addAction(align, QStringLiteral("menuCenterAlign"), QStringLiteral("居中对齐"),
              &frmFlexPrint::menuCenterAlign_Click);
    addAction(align, QStringLiteral("menuRightAlign"), QStringLiteral("右对齐"),
              &frmFlexPrint::menuRightAlign_Click);
    QMenu* style = menuDisplay->addMenu(QStringLiteral("文本样式"));
    style->setObjectName(QStringLiteral("menuTextStyle"));
    addAction(style, QStringLiteral("menuTextFlat"), QStringLiteral("平面"),
              &frmFlexPrint::menuTextFlat_Click);
    addAction(style, QStringLiteral("menuTextRaised"), QStringLiteral("凸出"),
              &frmFlexPrint::menuTextRaised_Click);
    addAction(style, QStringLiteral("menuTextInset"), QStringLiteral("凹进"),
              &frmFlexPrint::menuTextInset_Click);
    addAction(menuDisplay, QStringLiteral("menuDataFont"), QStringLiteral("字体"),
              &frmFlexPrint::menuDataFont_Click);
    addAction(menuDisplay, QStringLiteral("menuGridColor"), QStringLiteral("颜色"),
              &frmFlexPrint::menuGridColor_Click);
    addAction(menuDisplay, QStringLiteral("menuGridLine"), QStringLiteral("网格线"),
              &frmFlexPrint::menuGridLine_Click);
}

void frmFlexPrint::rebuildInsertMenu() {
    menuInsert->clear();
    QAction* marc = menuInsert->addAction(QStringLiteral("新增Marc子字段"));
    marc->setObjectName(QStringLiteral("menuNewCol_0"));
    // The MARC column entry is hidden when m_iSimplePrint is 1.
    marc->setVisible(m_iSimplePrint != 1);
    connect(marc, &QAction::triggered, this, [this] { menuNewCol_Click(0); });
    QAction* custom = menuInsert->addAction(QStringLiteral("自定义列"));
    custom->setObjectName(QStringLiteral("menuNewCol_1"));
    connect(custom, &QAction::triggered, this, [this] { menuNewCol_Click(1); });
    // Each deleted column is offered again, and its index plus 2 selects it in menuNewCol_Click.
    // For example, the first one cut is entry 2.
    for (int i = 0; i < deleted_.size(); ++i) {
        QAction* a = menuInsert->addAction(deleted_[i]);
        a->setObjectName(QStringLiteral("menuNewCol_%1").arg(i + 2));
        connect(a, &QAction::triggered, this, [this, i] { menuNewCol_Click(i + 2); });
    }
}

QLabel* frmFlexPrint::lblInfo(int i) {
    // Any access to a label first forces the lazy load, so callers can set captions before the
    // window is shown.
    if (!loaded_) Form_Load();
    return i >= 0 && i < lblInfo_.size() ? lblInfo_[i] : nullptr;
}

void frmFlexPrint::Form_Load() {
    loaded_ = true;
    // Loading resets the labels and forgets the deleted columns, so each load starts from the
    // handed-over data.
    labels_.reset();
    for (int i = 0; i < lblInfo_.size(); ++i)
        showLabel(i);
    deleted_.clear();
    lastFont_ = font();
    blnDesignView = true;
    QPalette pal = frame1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame1->setPalette(pal);
    rebuildInsertMenu();
    // Without an application name there is no template to save or load, so the template menu is
    // hidden.
    if (!m_strApp.isEmpty())
        setWindowTitle(kCaption + QStringLiteral("－") + m_strApp);
    else
        actions_.value(QStringLiteral("menuCustom"))->setVisible(false);
    vsb->hide();
    hsb->hide();
    {
        ui::BusyCursor wait;
        // The busy cursor covers only the grid fill.
        initRawGrid(grid_);
    }
    grid_.setColWidth(0, col0Width(grid_.rows()));
    // The starting geometry, in twips. The first Form_Resize, from showEvent, passes it through
    // layoutPage.
    page_.leftMargin = 680;
    page_.rightMargin = 680;
    frameRect_ = QRect(0, 0, page_.pageWidth(), tw(480));
    gridRect_ = QRect(page_.leftMargin, 1300, grid_.width, 4000);
    showGrid();
}

void frmFlexPrint::initRawGrid(ReportGrid& grd) {
    // Updates are off during the fill so the view is not repainted while the grid changes.
    grdOrder->setUpdatesEnabled(false);
    report::initRawGrid(grd, g_varPrtData, g_lngPrtRows, g_lngPrtCols, m_iAddOrder);
    grdOrder->setUpdatesEnabled(true);
}

void frmFlexPrint::ProperSize() {
    report::ProperSize(grid_);
    showGrid();
}

void frmFlexPrint::showGrid() {
    grdOrder->setUpdatesEnabled(false);
    grdOrder->gridModel()->reload();
    grdOrder->refresh();
    grdOrder->setUpdatesEnabled(true);
}

void frmFlexPrint::showLabel(int i) {
    if (i < 0 || i >= labels_.count()) return;
    while (lblInfo_.size() <= i)
        lblInfo_.append(makeLabel(int(lblInfo_.size())));
    pageui::showLabel(lblInfo_[i], labels_.at(i));
}

void frmFlexPrint::pullCaptions() {
    for (int i = 0; i < lblInfo_.size() && i < labels_.count(); ++i)
        if (lblInfo_[i]->text() != labels_.at(i).caption) {
            labels_.setCaption(i, lblInfo_[i]->text());
            showLabel(i);
        }
}

void frmFlexPrint::showEvent(QShowEvent* event) {
    if (!loaded_) Form_Load();
    QDialog::showEvent(event);
    Form_Resize();
}

void frmFlexPrint::Form_Resize() {
    // Resize events before the load are ignored; showEvent calls this again once loading has run.
    if (!loaded_) return;
    // Captions edited in place are pulled first, so the layout works on the current text.
    pullCaptions();
    LayoutInput in;
    in.width = tw(pageArea->width());
    in.height = tw(pageArea->height());
    in.pageWidth = page_.pageWidth();
    in.leftMargin = page_.leftMargin;
    in.rightMargin = page_.rightMargin;
    in.gridRows = grid_.rows();
    in.designView = blnDesignView;
    in.frame = frameRect_;
    in.grid = gridRect_;
    in.barThickness = kBar;
    for (int i = 0; i < 7; ++i)
        in.labels[i] = labels_.at(i).rect;
    const LayoutResult out = layoutPage(in);

    // layoutPage returns the frame, grid and label rectangles in twips. They are stored back so
    // the next layout starts from them, and converted to pixels for the widgets.
    frameRect_ = out.frame;
    gridRect_ = out.grid;
    frame1->setGeometry(pxRect(out.frame));
    if (!out.preview.isEmpty()) vpOrder->setGeometry(pxRect(out.preview));
    pageui::showScrollBar(vsb, out.vsb);
    pageui::showScrollBar(hsb, out.hsb);
    grdOrder->setGeometry(pxRect(out.grid));
    // Row 1 is kept hidden, and columns whose data is "Hide" are hidden again after each layout.
    grid_.setRowHidden(1, true);
    for (int c = 1; c < grid_.cols(); ++c)
        if (grid_.colData(c) == QStringLiteral("Hide")) grid_.setColHidden(c, true);
    grid_.setColWidth(0, out.col0Width);
    grdOrder->refresh();
    for (int i = 0; i < 7; ++i) {
        labels_.at(i).rect = out.labels[i];
        lblInfo_[i]->setGeometry(pxRect(out.labels[i]));
    }
    subRedLine(lineScope);
}

void frmFlexPrint::subRedLine(QFrame* lin) {
    if (!lin) return;
    // The red line is recomputed from the grid's left edge and the page margins, then placed
    // within the frame.
    redLineX_ = report::redLineX(gridRect_.left(), page_.pageWidth(), page_.leftMargin, page_.rightMargin);
    pageui::placeRedLine(lin, redLineX_, frameRect_);
}

bool frmFlexPrint::subBuildDoc() {
    pullCaptions();
    // False when the worker stopped the layout, as printToPdf's message says.
    return buildWithProgress(doc_, grid_, labels_, page_, font(), palette().color(QPalette::WindowText));
}

int frmFlexPrint::printToPdf(const QString& file, QString* error) {
    if (!subBuildDoc()) {
        if (error) *error = QStringLiteral("排版已停止。");
        // -1 when the layout stopped; otherwise printReport's own result.
        return -1;
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file);
    return printReport(doc_, pdf, error);
}

// ---- printer, page and preview ------------------------------------------

bool frmFlexPrint::acceptPage() {
    // Paper and orientation come from the printer; a printer chosen anew
    // brings its own margins, but the page keeps the ones set here.
    PageSettings chosen = printer_ ? PageSettings::fromPrinter(*printer_) : page_;
    chosen.leftMargin = page_.leftMargin;
    chosen.rightMargin = page_.rightMargin;
    chosen.topMargin = page_.topMargin;
    chosen.bottomMargin = page_.bottomMargin;
    // Margins that do not fit the paper put page_ back on the printer, and nothing else changes.
    if (!chosen.fits()) {
        intShowMsg(QStringLiteral("E页边距超出了纸张的范围，页面设置未被采用。"));
        if (printer_) page_.applyTo(*printer_);
        return false;
    }
    // The page is taken even when the build below stops; the design view still follows it.
    page_ = chosen;
    const bool built = subBuildDoc();
    Form_Resize();
    subRedLine(lineScope);
    if (!blnDesignView) {
        // A preview that could not follow the page is left.
        if (built)
            vpOrder->showDocument(doc_);
        else
            showDesignView();
    }
    return true;
}

void frmFlexPrint::menuSetup_Click() {
    // Only a printer accepted in the dialog takes the page again through acceptPage.
    if (printerFromDialog(printer_, page_, this, QStringLiteral("dlgPrinter"))) acceptPage();
}

void frmFlexPrint::menuPage_Click() {
    PageSetupDialog dlg(page_, this);
    // A rejected dialog or settings that do not fit leave page_ and the printer untouched.
    if (ui::DialogService::current().execDialog(&dlg) != QDialog::Accepted || !dlg.settings().fits()) return;
    page_ = dlg.settings();
    if (printer_) page_.applyTo(*printer_);
    acceptPage();
}

void frmFlexPrint::menuPrint_Click() {
    // Prints only when the build finished with at least one page. doc_ is cleared afterwards in
    // every case.
    if (subBuildDoc() && doc_.pageCount() >= 1) {
        if (QPrinter* printer = printerFromDialog(printer_, page_, this, QStringLiteral("dlgPrint"))) {
            printer->setDocName(windowTitle()); // the job's name in the print queue
            tellPrintOutcome(printWithProgress(doc_, *printer), doc_.pageCount());
        }
    }
    doc_.clear();
}

void frmFlexPrint::menuPreview_Click() {
    if (!blnDesignView) {
        showDesignView();
        return;
    }
    // A layout the worker stopped leaves the design view.
    if (!subBuildDoc()) return;
    // Switching to the preview hides the frame and the horizontal bar; the vertical bar is left as
    // laid out.
    blnDesignView = false;
    frame1->hide();
    vpOrder->showDocument(doc_);
    vpOrder->show();
    vpOrder->setFocus();
    hsb->hide();
}

void frmFlexPrint::showDesignView() {
    blnDesignView = true;
    frame1->show();
    vpOrder->hide();
    // Back in the design view, the horizontal bar shows only when the frame is wider than the page
    // area.
    hsb->setVisible(frameRect_.width() > tw(pageArea->width()));
}

// ---- the grid's commands ------------------------------------------------

void frmFlexPrint::grdOrder_MouseDown(int row, int col, Qt::MouseButton button, const QPoint& globalPos) {
    // The pressed row and column are kept for the menu commands that follow: sort, cut, insert,
    // rename, select and merge.
    varMouseRow = row;
    iMouseCol = col;
    if (button == Qt::RightButton) {
        // A right click on a column title past the fixed columns opens the column menu; anywhere
        // else it opens the display menu.
        if (row == 0 && col >= grid_.fixedCols())
            popup(menuGrid, globalPos);
        else
            popup(menuDisplay, globalPos);
        return;
    }
    // A left click in column 0 sets highLight to 1, elsewhere to 0, and the viewport repaints to
    // show it.
    grid_.highLight = col == 0 ? 1 : 0;
    grdOrder->viewport()->update();
}

void frmFlexPrint::grdOrder_AfterSort(int col, int order) {
    cmd::sortColumn(grid_, col, order, m_iAddOrder);
    showGrid();
}

void frmFlexPrint::popup(QMenu* menu, const QPoint& globalPos) {
    // The insert menu is rebuilt before showing, so that it lists the columns cut so far.
    if (menu == menuGrid) rebuildInsertMenu();
    // execPopup, when set, replaces the menu's own exec, and the chosen action is then triggered
    // here. menu->exec triggers the action by itself.
    QAction* chosen = execPopup ? execPopup(menu) : menu->exec(globalPos);
    if (chosen && execPopup) chosen->trigger();
}

void frmFlexPrint::menuAsc_Click() {
    grdOrder_AfterSort(iMouseCol, 1);
}
void frmFlexPrint::menuDesc_Click() {
    grdOrder_AfterSort(iMouseCol, 2);
}

void frmFlexPrint::menuCut_Click() {
    // The cut column's entry is kept so the insert menu can restore it. An empty entry is not
    // kept.
    const QString entry = cmd::deleteColumn(grid_, iMouseCol);
    if (!entry.isEmpty()) deleted_.append(entry);
    rebuildInsertMenu();
    showGrid();
}

void frmFlexPrint::menuNewCol_Click(int index) {
    // The insert position is at least 1. For example, a press on column 0 inserts at column 1.
    const int at = std::clamp(iMouseCol, 1, std::max(1, grid_.cols()));
    if (index == 0 || index == 1) {
        // A new column is added at the end, titled, given a width of 900, and then moved to the
        // pressed position.
        grid_.setCols(grid_.cols() + 1);
        const int last = grid_.cols() - 1;
        grid_.setTextMatrix(0, last,
                            index == 0 ? QStringLiteral("新增Marc子字段") : QStringLiteral("自定义列"));
        grid_.setColWidth(last, 900);
        grid_.moveColumn(last, at);
        if (index == 0) {
            showGrid();
            // A MARC column cancelled in the editor, or left with no definition in row 1, is moved
            // back to the end and removed.
            if (!runMarcEditor(at, QString(), QString()) || grid_.textMatrix(1, at).isEmpty()) {
                grid_.moveColumn(at, grid_.cols() - 1);
                grid_.removeLastColumn();
            }
        }
    } else {
        // Indices from 2 on restore deleted columns; the entry leaves the list and the menu is
        // rebuilt.
        const int k = index - 2;
        if (k < 0 || k >= deleted_.size()) return;
        cmd::restoreColumn(grid_, deleted_[k], at);
        deleted_.removeAt(k);
        rebuildInsertMenu();
    }
    grid_.autoSizeMode = AutoSizeMode::ColWidths;
    grid_.autoSize(1, grid_.cols() - 1);
    // After any insert the title row is painted grey across every column.
    grid_.forRange(0, 0, 0, grid_.cols() - 1, [](CellStyle& s) { s.back = QColor(224, 224, 224); });
    showGrid();
}

void frmFlexPrint::grdOrder_DblClick(int col) {
    // Only columns whose row 1 text starts with $, the form runMarcEditor writes, open the editor.
    if (col < 1 || col >= grid_.cols() || !grid_.textMatrix(1, col).trimmed().startsWith(u'$')) return;
    const MarcSubfields subfields = subfieldsFromGrid(grid_.textMatrix(1, col));
    runMarcEditor(col, subfields.cn, subfields.us);
}

bool frmFlexPrint::runMarcEditor(int col, const QString& cn, const QString& us) {
    frmFlexPrtNode node(this);
    node.txtCN->setText(cn);
    node.txtUS->setText(us);
    // The editor is placed at the column's left edge on screen. A cancel leaves the grid unchanged
    // and returns false.
    if (!node.ShowNote(grdOrder->viewport()->mapToGlobal(QPoint(grdOrder->columnViewportPosition(col), 0))))
        return false;
    // Row 1 stores $ followed by the definition, the form grdOrder_DblClick recognises.
    grid_.setTextMatrix(1, col, QStringLiteral("$") + marcDefinition(node.cn(), node.us()));
    subShowMarc(col);
    return true;
}

void frmFlexPrint::subShowMarc(int col) {
    {
        ui::BusyCursor wait;
        report::subShowMarc(grid_, col, marcFill);
    }
    showGrid();
}

// ---- output columns and templates ---------------------------------------

RebuildInput frmFlexPrint::rebuildInput() const {
    RebuildInput in;
    in.data = &g_varPrtData;
    in.rows = g_lngPrtRows;
    in.cols = g_lngPrtCols;
    in.fill = marcFill;
    return in;
}

frmFlexPrtCustom* frmFlexPrint::customDialog() {
    // Made on first need and kept until unload, so the order and simple mode it was made with stay
    // fixed.
    if (!custom_) custom_ = new frmFlexPrtCustom(m_iAddOrder, m_iSimplePrint == 1, this);
    return custom_;
}

void frmFlexPrint::menuChan_Click() {
    frmFlexPrtCustom* dlg = customDialog();
    dlg->subReadGrid(grid_, rebuildInput());
    if (ui::DialogService::current().execDialog(dlg) != QDialog::Accepted) return;
    dlg->subApplyGrid(grid_, rebuildInput());
    // The dialog's order becomes the window's, for later rebuilds and template saves.
    m_iAddOrder = qint16(dlg->addOrder());
    showGrid();
    Form_Resize();
    // A preview on show follows the columns at once (or is left).
    if (!blnDesignView) {
        if (subBuildDoc())
            vpOrder->showDocument(doc_);
        else
            showDesignView();
    }
}

void frmFlexPrint::menuCustom1_Click() {
    // Without an application name there is nothing to save under.
    if (m_strApp.isEmpty()) return;
    pullCaptions();
    SetupGrid setup;
    setup.rows = readGrid(grid_, g_varPrtData, g_lngPrtCols);
    setup.addOrder = m_iAddOrder;
    setup.pageText = pageSettingText(page_);
    setup.labels = labelStyles(labels_);
    QString error;
    // The store's location comes from varGetSysInfo(14).
    const TemplateStore store(varGetSysInfo(14).toString());
    if (!store.save(m_strApp, GridLook::of(grid_), setup, &error))
        reportFailure(QStringLiteral("保存用户设定失败"), error);
}

bool frmFlexPrint::CustomPrint() {
    if (m_strApp.isEmpty()) return false;
    pullCaptions();
    GridLook look;
    SetupGrid setup;
    {
        ui::BusyCursor wait;
        if (TemplateStore(varGetSysInfo(14).toString()).load(m_strApp, &look, &setup)) {
            // The closing auto-size runs in the mode the load left.
            const AutoSizeMode mode = grid_.autoSizeMode;
            look.applyTo(grid_);
            customDialog()->subDrawGrid(grid_, setup.rows, setup.addOrder, rebuildInput());
            // Any stored order other than 1 becomes 0.
            m_iAddOrder = qint16(setup.addOrder == 1 ? 1 : 0);
            applyLabelStyles(setup.labels, labels_);
            readPageSettingText(setup.pageText, &page_);
            // The printer follows the template's page when one is set.
            if (printer_) page_.applyTo(*printer_);
            for (int i = 0; i < 7; ++i)
                showLabel(i);
            Form_Resize();
            grid_.autoSizeMode = mode;
            grid_.autoSize(1, grid_.cols() - 1);
            showGrid();
            return true;
        }
    }
    // Reached only when the template could not be loaded.
    intShowMsg(QStringLiteral("E配置文件不存在或被破坏"));
    return false;
}

// ---- exports ------------------------------------------------------------

void frmFlexPrint::reportFailure(const QString& what, const QString& reason) {
    LIB_WriteLogKeepingError(what, reason);
    intShowMsg(QStringLiteral("E") + what + QStringLiteral("：") + reason);
}

ReportTexts frmFlexPrint::reportTexts() {
    pullCaptions();
    ReportTexts t;
    t.title = labels_.at(0).caption;
    for (int i = 1; i <= 5; ++i)
        t.info << labels_.at(i).caption;
    return t;
}

bool frmFlexPrint::writeExport(const QString& path, const QString& failure,
                               const std::function<bool(QString*, const RowProgress&)>& write) {
    QString error;
    bool ok;
    bool stopped;
    {
        ui::BusyCursor wait;
        // The progress runs over the data rows only: the rows after the fixed rows, never a
        // negative count.
        WorkProgress progress(QStringLiteral("导出"), std::max(0, grid_.rows() - grid_.fixedRows()));
        ok = write(&error, [&](int done, int) { return progress.step(done); });
        stopped = progress.stopped();
    }
    // A stop takes precedence over a failure. The result is true only when the file was written
    // and not stopped.
    if (stopped)
        tellExportStopped();
    else if (!ok)
        reportFailure(failure, path + QStringLiteral("：") + error);
    return ok && !stopped;
}

void frmFlexPrint::exportFile(const QString& title, const QString& filter, const QString& suffix,
                              const std::function<QByteArray(const RowProgress&)>& make,
                              const std::function<QString()>& note) {
    bool stopped = false;
    // Handed to blnExportFile as a function; after it runs, stopped carries the progress dialog's
    // stop to blnExportFile.
    const auto bytes = [&] {
        WorkProgress progress(QStringLiteral("导出"), std::max(0, grid_.rows() - grid_.fixedRows()));
        QByteArray made = make([&](int done, int) { return progress.step(done); });
        stopped = progress.stopped();
        return made;
    };
    blnExportFile(this, title, filter, suffix, bytes, note, &stopped);
}

void frmFlexPrint::menuExp01_Click() {
    exportFile(QStringLiteral("保存到文本文件"), QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"),
               [this](const RowProgress& p) { return textExport(grid_, reportTexts(), p); });
}

void frmFlexPrint::menuExp04_Click() {
    exportFile(QStringLiteral("保存到html文件"), QStringLiteral("html文件 (*.html)"), QStringLiteral("html"),
               [this](const RowProgress& p) { return htmlExport(grid_, reportTexts(), p); });
}

void frmFlexPrint::menuExp05_Click() {
    // xmlExport fills replaced, and the note lambda reads it as xmlExport left it.
    QList<int> replaced;
    exportFile(
        QStringLiteral("保存到xml文件"), QStringLiteral("xml文件 (*.xml)"), QStringLiteral("xml"),
        [&](const RowProgress& p) { return xmlExport(grid_, &replaced, p); },
        [&] {
            return replaced.isEmpty() ? QString()
                                      : QStringLiteral("XML文件不能容纳的控制字符已替换为“\uFFFD”：") +
                                            rowNames(grid_, replaced);
        });
}

void frmFlexPrint::menuExp02_Click() {
    QList<ExportColumn> cols;
    // Fails when the visible columns exceed kMaxExportColumns; nothing is asked or written then.
    if (!gatherExportColumns(grid_, &cols)) {
        const QString why = QStringLiteral("可见的列超过%1列").arg(kMaxExportColumns);
        LIB_WriteLogKeepingError(QStringLiteral("导出数据库文件"), why);
        intShowMsg(QStringLiteral("ECM206") + why);
        return;
    }
    const QString path = chooseSaveFile(this, QStringLiteral("保存到Access文件"),
                                        QStringLiteral("SQLite数据库文件 (*.sqlite)"),
                                        QStringLiteral("sqlite"), varGetSysInfo(12).toString());
    if (path.isEmpty()) return;
    // A non-empty problem stops the export before any global is set.
    if (const QString problem = replaceProblem(path); !problem.isEmpty()) {
        LIB_WriteLogKeepingError(QStringLiteral("导出数据库文件"), path + QStringLiteral("：") + problem);
        intShowMsg(QStringLiteral("ECM206") + problem + QStringLiteral("：") + path);
        return;
    }
    g_arrExpCols = cols;
    g_lngExpColCount = qint32(cols.size());
    g_strExpFile = path;
    // The table name is cleared, so a dialog closed without a table leaves none.
    g_strExpTable.clear();
    // Opening a file outside the program folder makes a missing one; one that
    // gets no table is taken away again. In the program folder a file is
    // made only when a table is saved into it.
    const bool existed = QFileInfo::exists(path) || blnInProgramFolder(path);
    {
        // Rows are written from grid row 2 on. The dialog is scoped so that it is destroyed before
        // the file is checked for being empty.
        frmExp2Table dlg(path, cols, &grid_, 2, this);
        QString error;
        if (dlg.openFile(&error)) {
            ui::DialogService::current().execDialog(&dlg);
        } else {
            LIB_WriteLogKeepingError(QStringLiteral("导出数据库文件"), path + QStringLiteral("：") + error);
            intShowMsg(QStringLiteral("ECM206") + error);
        }
    }
    if (!existed && QFileInfo::exists(path)) {
        SqliteFile file;
        QString error;
        // The file is removed only when it opened, was read without error, and holds no table;
        // otherwise it is kept.
        const bool empty = file.open(path, &error) && file.tables(&error).isEmpty() && error.isEmpty();
        file.close();
        // Removed as every file the program removes: in the program folder
        // through its walk, never through a link on the way.
        if (empty) text::removeFile(path);
    }
}

void frmFlexPrint::menuExp03_Click() {
    const QString path = chooseExportFile(this, QStringLiteral("保存到Excel文件"),
                                          QStringLiteral("Microsoft Excel文件 (*.xlsx)"), QStringLiteral("xlsx"));
    if (path.isEmpty()) return;
    // writeXlsx fills cut and replaced with the grid rows whose text was truncated or had
    // characters replaced.
    QList<int> cut, replaced;
    if (!writeExport(path, QStringLiteral("导出到Excel错误！"), [&](QString* error, const RowProgress& p) {
            return writeXlsx(path, grid_, reportTexts(), error, &cut, &replaced, p);
        }))
        return;
    QStringList notes;
    if (!cut.isEmpty())
        notes << QStringLiteral("超过%1个字符的单元格已截断：%2").arg(kMaxCellText).arg(rowNames(grid_, cut));
    if (!replaced.isEmpty())
        notes << QStringLiteral("Excel文件不能容纳的字符已替换为“\uFFFD”：") + rowNames(grid_, replaced);
    // With no notes, a plain success message. Otherwise the notes are logged and shown after the
    // success text.
    if (notes.isEmpty()) {
        intShowMsg(QStringLiteral("I导出到Excel完成！"));
        return;
    }
    const QString note = notes.join(u'\n');
    LIB_WriteLogKeepingError(QStringLiteral("导出到Excel"), path + QStringLiteral("：") + note);
    intShowMsg(QStringLiteral("I导出到Excel完成！\n") + note);
}

void frmFlexPrint::menuRename_Click() {
    // Selects the title cell, then lets the view edit it in place.
    grid_.select(0, iMouseCol, 0, iMouseCol);
    grdOrder->editTitle(iMouseCol);
}

void frmFlexPrint::menuSelect_Click() {
    cmd::selectColumn(grid_, iMouseCol);
    grdOrder->viewport()->update();
}

void frmFlexPrint::subMerge(bool on) {
    grid_.setMergeCol(iMouseCol, on);
    showGrid();
}

void frmFlexPrint::subAlign(int alignment) {
    cmd::align(grid_, alignment);
    showGrid();
}

void frmFlexPrint::subTextStyle(int style) {
    cmd::textStyle(grid_, style);
    showGrid();
}

bool frmFlexPrint::chooseFont(QFont& chosen) {
    // The dialog starts from the last font chosen in this window, which the data font and the
    // label font share.
    QFontDialog dlg(lastFont_, this);
    dlg.setObjectName(QStringLiteral("dlgSetupFont"));
    if (ui::DialogService::current().execDialog(&dlg) != QDialog::Accepted) return false;
    const QFont f = dlg.currentFont();
    lastFont_ = f;
    // Rebuilt through makeFont from family, size and weight, with italic copied separately.
    chosen = ui::makeFont(f.family(), f.pointSizeF(), f.bold());
    chosen.setItalic(f.italic());
    return true;
}

void frmFlexPrint::menuDataFont_Click() {
    QFont f;
    if (!chooseFont(f)) return;
    cmd::font(grid_, f);
    showGrid();
}

void frmFlexPrint::subShowStyle(int mode) {
    // The style dialog is made once and reused, with iMode set before each show; the grid is
    // redrawn afterwards whatever the result.
    if (!style_) style_ = new frmFlexPrtStyle(&grid_, this);
    style_->iMode = mode;
    ui::DialogService::current().execDialog(style_);
    showGrid();
}

// ---- labels -------------------------------------------------------------

void frmFlexPrint::showBox() {
    pageui::showBox(txtAdd, labels_.box);
}

void frmFlexPrint::lblInfo_MouseDown(int index, Qt::MouseButton button, const QPoint& globalPos) {
    pullCaptions();
    if (button == Qt::LeftButton) {
        // Labels 1 to 5 only become current; a box already open stays as typed.
        if (labels_.pressLeft(index)) showBox();
        return;
    }
    if (button != Qt::RightButton) return;
    // pressRight makes the label current and says which menu items apply to it.
    const LabelMenuState s = labels_.pressRight(index);
    QAction* del = actions_.value(QStringLiteral("menuDel"));
    QAction* hide = actions_.value(QStringLiteral("menuHide"));
    del->setEnabled(s.deleteEnabled);
    hide->setChecked(s.hideChecked);
    hide->setEnabled(s.hideEnabled);
    popup(menuLabel, globalPos);
    // Called once the menu has closed, whether or not an item was chosen.
    labels_.popupClosed();
}

void frmFlexPrint::frame1_MouseDown(const QPoint& twips) {
    // Kept in twips as the place where a following double-click adds a label.
    framePress_ = twips;
}

void frmFlexPrint::frame1_DblClick() {
    labels_.beginAdd(framePress_, font());
    showBox();
}

void frmFlexPrint::txtAdd_Enter() {
    labels_.box.text = txtAdd->text();
    // The box's size is converted back to twips. commit returns the changed label's index, or a
    // negative value when there is none.
    labels_.box.rect.setSize(QSize(tw(txtAdd->width()), tw(txtAdd->height())));
    const int changed = labels_.commit();
    if (changed >= 0) showLabel(changed);
    txtAdd->setCursorPosition(0);
    txtAdd->hide();
}

void frmFlexPrint::menuFont_Click() {
    QFont f;
    if (!chooseFont(f)) return;
    const int k = labels_.current();
    labels_.setFont(f);
    showLabel(k);
}

void frmFlexPrint::menuColor_Click() {
    QColorDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgSetupColor"));
    if (ui::DialogService::current().execDialog(&dlg) != QDialog::Accepted) return;
    const int k = labels_.current();
    // The selected colour when it is valid, otherwise the dialog's current colour.
    labels_.setColor(dlg.selectedColor().isValid() ? dlg.selectedColor() : dlg.currentColor());
    showLabel(k);
}

void frmFlexPrint::menuHide_Click() {
    labels_.toggleHide();
}

void frmFlexPrint::menuDel_Click() {
    if (!labels_.deleteCurrent()) return;
    // The pressed label may be the one going: it leaves after its event.
    while (lblInfo_.size() > labels_.count()) {
        QLabel* gone = lblInfo_.takeLast();
        gone->hide();
        gone->deleteLater();
    }
    // The user labels from kFirstUser on are shown again, since the deletion can move them to new
    // indices.
    for (int i = LabelSet::kFirstUser; i < labels_.count(); ++i)
        showLabel(i);
}

bool frmFlexPrint::eventFilter(QObject* watched, QEvent* event) {
    // A resize of the page area lays the page out again; the event is not consumed.
    if (watched == pageArea && event->type() == QEvent::Resize) {
        Form_Resize();
        return false;
    }
    if (watched == txtAdd && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter in the add box commits the label and is consumed; other keys reach the
        // box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            txtAdd_Enter();
            return true;
        }
        return false;
    }
    if (watched == frame1) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Press positions are stored in twips, the unit that the labels use.
            frame1_MouseDown(QPoint(tw(p.x()), tw(p.y())));
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            frame1_DblClick();
            // The double-click is consumed once it has opened the box for a new label.
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // Other watched objects are checked against the labels, and a press on one is handled here
        // and consumed.
        const int i = int(lblInfo_.indexOf(qobject_cast<QLabel*>(watched)));
        if (i >= 0) {
            auto* me = static_cast<QMouseEvent*>(event);
            lblInfo_MouseDown(i, me->button(), me->globalPosition().toPoint());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- closing ------------------------------------------------------------

void frmFlexPrint::Form_Unload() {
    m_strApp.clear();
    m_iAddOrder = 0;
    m_iSimplePrint = 0;
    doc_.clear();
    // The report handed over goes with the window that showed it.
    g_varPrtData.clear();
    g_lngPrtRows = 0;
    g_lngPrtCols = 0;
    delete style_;
    delete custom_;
    // Cleared only when instance_ still points to this window.
    if (instance_ == this) instance_ = nullptr;
    // deleteLater, because done() is still running on this object.
    deleteLater();
}

void frmFlexPrint::done(int result) {
    // unloading_ makes the unload run once, even if done is reached again.
    if (!unloading_) {
        unloading_ = true;
        Form_Unload();
    }
    QDialog::done(result);
}
