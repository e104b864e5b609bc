// The report window as its callers use it: handed a report, shown through the
// dialog service, driven by its menus and mouse actions, printed and closed.
#include "common/WorkProgress.h"
#include "common/frmShowRate.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ListGrid.h"
#include "platform/ui/Units.h"
#include "report/GridStyle.h"
#include "report/PageSetupDialog.h"
#include "report/ReportGridView.h"
#include "report/ReportPreview.h"
#include "report/frmFlexPrint.h"
#include "report/frmFlexPrtCustom.h"
#include "report/frmFlexPrtStyle.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/PdfText.h"
#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace report;
using testsupport::pdfPages;

namespace {

// Opens the window the way the list windows do, without showing it.
frmFlexPrint* open(int shape, int records, const QString& app, int addOrder = 0, int simple = 0) {
    // The shape is filled with the given number of records before the window is fetched, and the
    // public variables and seven labels are set on the fetched window. Labels 3 and 4 are left
    // empty, and label 5 carries the count: for example, 300 records give "总计：300册". The fixed
    // 1000 by 700 size gives every test the same starting layout.
    reportshapes::fill(reportshapes::shapes().at(shape), records);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_iSimplePrint = qint16(simple);
    f->m_strApp = app;
    f->m_iAddOrder = qint16(addOrder);
    f->lblInfo(0)->setText(app);
    f->lblInfo(1)->setText("起止日期：2024-01-01至2024-01-31");
    f->lblInfo(2)->setText("馆藏地点：总馆");
    f->lblInfo(3)->setText("");
    f->lblInfo(4)->setText("");
    f->lblInfo(5)->setText(QStringLiteral("总计：%1册").arg(records));
    f->lblInfo(6)->setText("制表日期：2024-02-01  经手人：0001");
    f->resize(1000, 700);
    return f;
}

// reject() alone is not enough for the checks that follow. Flushing DeferredDelete destroys the
// objects that were queued for deletion, so frmFlexPrint::exists() and QPointer checks see the
// result at once.
void closeWindow(frmFlexPrint* f) {
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ReportWindow : public ::testing::Test {
protected:
    // Font substitutions are installed before every test, ahead of any window being opened.
    void SetUp() override { ui::installFontSubstitutions(); }
    // A window left open by a test that stopped early is closed here, so the next test's
    // frmFlexPrint::form() is expected to start from a fresh window.
    void TearDown() override {
        if (frmFlexPrint::exists()) closeWindow(frmFlexPrint::form());
    }
    // Holds the PDFs the tests print; QTemporaryDir removes the directory with the fixture.
    QTemporaryDir dir;
    // Dialogs run through ui::DialogService::current() are answered by dialogHandler, whose return
    // value is the exec result; message boxes are collected in shown, which tests count and read
    // for icon and text.
    ui::ScriptedDialogService dialogs;
};

TEST_F(ReportWindow, CallerShowsItModallyPrintsAndCloses) {
    // Every shape is tried with 0, 1, 97, 98 and 300 records, the sizes around two limits the
    // checks expect. A second page appears from 97 records on. The first column widens from 315 to
    // 400 at 98 records.
    for (int shape = 0; shape < reportshapes::shapes().size(); ++shape) {
        for (int records : {0, 1, 97, 98, 300}) {
            // The shape's title is passed as the app name, so the window title is expected to be
            // "打印预览－" followed by that title.
            frmFlexPrint* f = open(shape, records, reportshapes::shapes().at(shape).title);
            const QString title = reportshapes::shapes().at(shape).title;
            const QString pdf = dir.filePath(QStringLiteral("w%1_%2.pdf").arg(shape).arg(records));
            int pages = 0;
            // The handler runs inside execDialog with the window itself as the dialog. Rows are
            // records + 2 because the grid keeps two title rows above the data, so 300 records
            // give 302 rows. The PDF is printed while the window is still open; only then is the
            // window rejected.
            dialogs.dialogHandler = [&](QDialog* d) {
                auto* w = qobject_cast<frmFlexPrint*>(d);
                EXPECT_NE(w, nullptr);
                EXPECT_EQ(w->windowTitle(), "打印预览－" + title);
                EXPECT_EQ(w->grid().rows(), records + 2);
                EXPECT_EQ(w->grid().colWidth(0), records >= 98 ? 400 : 315);
                // printToPdf returns the page count, which is later compared with the number of
                // page texts read back from the file.
                pages = w->printToPdf(pdf);
                w->reject();
                return 0;
            };
            ui::DialogService::current().execDialog(f);
            // Flushed so the closed window is really gone before exists() is checked below.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            SCOPED_TRACE(title.toStdString() + " " + std::to_string(records));
            const QStringList text = pdfPages(pdf);
            // The PDF must hold exactly the pages printToPdf reported, and at least one even with
            // 0 records.
            ASSERT_EQ(text.size(), pages);
            ASSERT_GE(pages, 1);
            // The page break point: 0, 1 and 98 are on either side of it, so 96 or fewer records
            // fit one page and 97 or more do not.
            EXPECT_EQ(pages > 1, records >= 97);
            EXPECT_TRUE(text[0].contains(title));
            // The footer on the last page numbers it against the total: 3 pages, for example, give
            // "第 3 页，共 3 页".
            EXPECT_TRUE(text.last().contains(QStringLiteral("第 %1 页，共 %1 页").arg(pages)));
            EXPECT_TRUE(text[0].contains("馆藏地点：总馆"));
            EXPECT_FALSE(frmFlexPrint::exists());
        }
    }
    // The next opening starts afresh.
    frmFlexPrint* again = frmFlexPrint::form();
    EXPECT_EQ(again->m_strApp, "");
    EXPECT_EQ(again->m_iAddOrder, 0);
    again->lblInfo(0);
    EXPECT_EQ(again->page().leftMargin, 680);
    EXPECT_EQ(again->page().rightMargin, 680);
}

TEST_F(ReportWindow, LoadFollowsThePublicVariables) {
    // With an empty app name the title has no suffix, the 自定义 menu is hidden and column 0, the
    // order column, is hidden. The menu bar holds seven entries.
    frmFlexPrint* f = open(2, 3, "");
    EXPECT_EQ(f->windowTitle(), "打印预览");
    EXPECT_FALSE(f->action("menuCustom")->isVisible());
    EXPECT_TRUE(f->grid().colHidden(0));
    EXPECT_EQ(f->menuBar->actions().size(), 7);
    EXPECT_TRUE(f->action("menuExp01")->isEnabled());
    closeWindow(f);

    // With addOrder and simple set, column 0 shows numbers: grid row 4 is the third of three
    // records, so it reads "3".
    f = open(2, 3, "委托到书清单(全部)", 1, 1);
    EXPECT_TRUE(f->action("menuCustom")->isVisible());
    EXPECT_FALSE(f->grid().colHidden(0));
    EXPECT_EQ(f->grid().textMatrix(4, 0), "3");
    QList<QMenu*> popups;
    // The pop-up runner is replaced, so menus are recorded rather than shown; returning nullptr
    // means no entry is chosen.
    f->execPopup = [&](QMenu* m) {
        popups << m;
        return nullptr;
    };
    // Arguments are grid row, then column, then button. A right press on the title of column 2
    // gives the table menu, with its insert entries checked right after.
    f->grdOrder_MouseDown(0, 2, Qt::RightButton);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0], f->menuGrid);
    EXPECT_FALSE(f->menuInsert->actions().at(0)->isVisible()); // 新增Marc子字段 hidden
    EXPECT_TRUE(f->menuInsert->actions().at(1)->isVisible());
    // A right press on the title of column 0 gives 展现样式, as a press on a data cell does. The last
    // press leaves its row and column in varMouseRow and iMouseCol.
    f->grdOrder_MouseDown(0, 0, Qt::RightButton);
    f->grdOrder_MouseDown(3, 2, Qt::RightButton);
    EXPECT_EQ(popups[1], f->menuDisplay);
    EXPECT_EQ(popups[2], f->menuDisplay);
    EXPECT_EQ(f->iMouseCol, 2);
    EXPECT_EQ(f->varMouseRow, 3);

    // A left press on column 0 of a data row sets highLight to 1; a press on another column sets
    // it back to 0.
    f->grdOrder_MouseDown(3, 0, Qt::LeftButton);
    EXPECT_EQ(f->grid().highLight, 1);
    f->grdOrder_MouseDown(3, 2, Qt::LeftButton);
    EXPECT_EQ(f->grid().highLight, 0);
}

TEST_F(ReportWindow, ColumnMenusSortDeleteRestoreAndRename) {
    frmFlexPrint* f = open(2, 4, "委托到书清单(全部)", 1);
    // Shown and processed so the view and its header exist before menu handlers act on them.
    f->show();
    QCoreApplication::processEvents();
    // Each menu handler acts on the column in iMouseCol, so it is set before every call.
    f->iMouseCol = 1;
    // With 4 records sorted descending on column 1, the fourth record reaches grid row 2 and its
    // row data "M4" moves with it. Column 0 still reads "1", so order numbers follow the position,
    // not the record. View row 0 shows grid row 2.
    f->menuDesc_Click();
    EXPECT_EQ(f->grid().textMatrix(2, 1), "索书号4");
    EXPECT_EQ(f->grid().rowData(2).toString(), "M4");
    EXPECT_EQ(f->grid().textMatrix(2, 0), "1");
    EXPECT_EQ(f->grdOrder->model()->index(0, 1).data().toString(), "索书号4");

    f->iMouseCol = 2;
    // Cutting column 2 twice removes two different columns. After the first cut, the next column
    // moves into index 2, and each cut column is hidden at the grid's end.
    f->menuCut_Click();
    f->iMouseCol = 2;
    f->menuCut_Click();
    EXPECT_EQ(f->deletedColumns(), (QStringList{"馆藏地", "财产号"}));
    QStringList entries;
    // 删除列 entries are appended to the insert menu after its two fixed entries, in the order they
    // were cut.
    for (QAction* a : f->menuInsert->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"新增Marc子字段", "自定义列", "馆藏地", "财产号"}));
    EXPECT_TRUE(f->grdOrder->isColumnHidden(f->grid().cols() - 1));

    f->iMouseCol = 1;
    // Index 2 of the insert menu is "馆藏地"; it returns at iMouseCol 1, visible, and leaves the
    // deleted list.
    f->menuNewCol_Click(2);
    EXPECT_EQ(f->grid().textMatrix(0, 1), "馆藏地");
    EXPECT_FALSE(f->grdOrder->isColumnHidden(1));
    EXPECT_EQ(f->deletedColumns(), (QStringList{"财产号"}));

    // Rename through the title editor: row 0 only.
    f->iMouseCol = 3;
    // Renaming opens the title editor over column 3. Return commits it: row 0 and the view header
    // take the new name, while the second title row keeps "题名".
    f->menuRename_Click();
    ASSERT_TRUE(f->grdOrder->titleEditor()->isVisible());
    f->grdOrder->titleEditor()->setText("书名");
    QTest::keyClick(f->grdOrder->titleEditor(), Qt::Key_Return);
    EXPECT_EQ(f->grid().textMatrix(0, 3), "书名");
    EXPECT_EQ(f->grid().textMatrix(1, 3), "题名");
    EXPECT_EQ(f->grdOrder->model()->headerData(3, Qt::Horizontal).toString(), "书名");
    // Data cells of array columns refuse edits.
    EXPECT_FALSE(f->grdOrder->model()->flags(f->grdOrder->model()->index(0, 3)) & Qt::ItemIsEditable);

    f->iMouseCol = 3;
    // menuSelect selects all of column 3, so the alignment reaches only its cells: (3,3) takes 4
    // while (3,4) keeps 1.
    f->menuSelect_Click();
    f->menuCenterAlign_Click();
    EXPECT_EQ(f->grid().cellAlignment(3, 3), 4);
    EXPECT_EQ(f->grid().cellAlignment(3, 4), 1);
    f->iMouseCol = 1;
    // 合并 and 取消合并 toggle mergeCol for the column in iMouseCol.
    f->menuUnion_Click();
    EXPECT_TRUE(f->grid().mergeCol(1));
    f->menuDisUnion_Click();
    EXPECT_FALSE(f->grid().mergeCol(1));
}

TEST_F(ReportWindow, FontDialogsCancelOrApply) {
    frmFlexPrint* f = open(4, 3, "书刊验收清单(已验收)");
    const QFont before = f->grid().font();
    // A handler returning 0 cancels the font dialog, and the grid keeps its font.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    f->menuDataFont_Click();
    EXPECT_EQ(f->grid().font(), before);

    // A bold, underlined 20-point font is accepted. Bold is applied but underline is not, row
    // heights are fitted to the larger font, and title row 1 stays hidden.
    dialogs.dialogHandler = [](QDialog* d) {
        auto* fd = qobject_cast<QFontDialog*>(d);
        EXPECT_NE(fd, nullptr);
        QFont big("DejaVu Sans", 20, QFont::Bold);
        big.setUnderline(true);
        fd->setCurrentFont(big);
        return 1;
    };
    const int height = f->grid().rowHeight(2);
    f->menuDataFont_Click();
    EXPECT_TRUE(f->grid().font().bold());
    EXPECT_FALSE(f->grid().font().underline());
    EXPECT_GT(f->grid().rowHeight(2), height);
    EXPECT_TRUE(f->grid().rowHidden(1));
}

TEST_F(ReportWindow, LabelsAreEditedAddedStyledAndDeleted) {
    frmFlexPrint* f = open(2, 2, "委托到书清单(全部)");
    f->show();
    QCoreApplication::processEvents();
    QList<QMenu*> popups;
    QString pick;
    // The pop-up runner returns the action named by pick, so that menu entry's handler runs; an
    // empty pick chooses nothing.
    f->execPopup = [&](QMenu* m) -> QAction* {
        popups << m;
        return pick.isEmpty() ? nullptr : f->action(pick);
    };

    // Left press on label 3: no box; on the title: the box over it.
    f->lblInfo_MouseDown(3, Qt::LeftButton);
    EXPECT_FALSE(f->txtAdd->isVisible());
    f->lblInfo_MouseDown(0, Qt::LeftButton);
    EXPECT_TRUE(f->txtAdd->isVisible());
    // Text with markup characters is typed and committed with Return, which also hides the edit
    // box.
    f->txtAdd->setText("新标题 <&>");
    QTest::keyClick(f->txtAdd, Qt::Key_Return);
    EXPECT_FALSE(f->txtAdd->isVisible());
    EXPECT_EQ(f->lblInfo(0)->text(), "新标题 <&>");
    EXPECT_EQ(f->lblInfo(0)->textFormat(), Qt::PlainText); // shown as typed

    // Double-click on the page: a new label where the mouse was.
    f->frame1_MouseDown(QPoint(1500, 9000));
    f->frame1_DblClick();
    EXPECT_EQ(f->txtAdd->text(), "在这里插入文本");
    // Text of spaces only adds no label: the count stays at the seven labels set in open().
    f->txtAdd->setText("   ");
    f->txtAdd_Enter();
    EXPECT_EQ(f->lblInfoCount(), 7);
    f->frame1_DblClick();
    // Real text adds an eighth label, index 7, with that caption.
    f->txtAdd->setText("备注：加急");
    f->txtAdd_Enter();
    ASSERT_EQ(f->lblInfoCount(), 8);
    EXPECT_EQ(f->lblInfo(7)->text(), "备注：加急");
    EXPECT_EQ(f->labels().at(7).rect.topLeft(), QPoint(1500, 9000));

    // Pop-up on the title: 隐藏 and 删除 disabled.
    f->lblInfo_MouseDown(0, Qt::RightButton);
    EXPECT_EQ(popups.last(), f->menuLabel);
    EXPECT_FALSE(f->action("menuHide")->isEnabled());
    EXPECT_FALSE(f->action("menuDel")->isEnabled());
    EXPECT_EQ(f->labels().current(), -1);

    // Colour: cancel keeps, confirm sets.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    pick = "menuColor";
    f->lblInfo_MouseDown(2, Qt::RightButton);
    EXPECT_EQ(f->labels().at(2).color, QColor(Qt::black));
    dialogs.dialogHandler = [](QDialog* d) {
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(0, 0, 255));
        return 1;
    };
    f->lblInfo_MouseDown(2, Qt::RightButton);
    EXPECT_EQ(f->labels().at(2).color, QColor(0, 0, 255));

    // Hide label 2: it stays on the page, the print leaves it out.
    pick = "menuHide";
    f->lblInfo_MouseDown(2, Qt::RightButton);
    EXPECT_TRUE(f->labels().at(2).hidden());
    EXPECT_TRUE(f->lblInfo(2)->isVisible());
    pick.clear();
    f->lblInfo_MouseDown(2, Qt::RightButton);
    EXPECT_TRUE(f->action("menuHide")->isChecked());

    // Two records print on one page, which omits the hidden label 2 but keeps the edited title and
    // the added label.
    ASSERT_EQ(f->printToPdf(dir.filePath("l.pdf")), 1);
    const QString page = pdfPages(dir.filePath("l.pdf")).join(u'\n');
    EXPECT_FALSE(page.contains("馆藏地点"));
    EXPECT_TRUE(page.contains("新标题 <&>"));
    EXPECT_TRUE(page.contains("备注：加急"));

    // Delete the user label.
    pick = "menuDel";
    f->lblInfo_MouseDown(7, Qt::RightButton);
    EXPECT_EQ(f->lblInfoCount(), 7);
    EXPECT_EQ(f->labels().lastIndex(), 6);
}

TEST_F(ReportWindow, PageSetupMovesTheRedLineOrIsRefused) {
    frmFlexPrint* f = open(2, 2, "委托到书清单(全部)");
    f->show();
    QCoreApplication::processEvents();
    // The red line marks the right margin: page width − 680, the right margin set on opening.
    const int line = f->redLineX();
    const int pageW = f->page().pageWidth();
    EXPECT_EQ(line, pageW - 680);

    // Each call installs a handler that puts the given margins into the page-setup dialog's
    // settings and presses OK. The handler returns the dialog's result, so a refused setting also
    // reports what the dialog decided.
    const auto margins = [&](int l, int r) {
        dialogs.dialogHandler = [=](QDialog* d) {
            auto* dlg = qobject_cast<PageSetupDialog*>(d);
            EXPECT_NE(dlg, nullptr);
            PageSettings s = dlg->settings();
            s.leftMargin = l;
            s.rightMargin = r;
            dlg->setSettings(s);
            dlg->cmdOK_Click();
            return dlg->result();
        };
    };
    margins(680, 1180);
    f->menuPage_Click();
    EXPECT_EQ(f->page().rightMargin, 1180);
    EXPECT_EQ(f->redLineX(), line - 500);
    // Raising the left margin leaves the red line alone and moves the grid's left edge to 1180.
    margins(1180, 1180);
    f->menuPage_Click();
    EXPECT_EQ(f->redLineX(), line - 500);
    EXPECT_EQ(f->gridRect().left(), 1180);

    // Margins the paper cannot hold: refused with a message, nothing changes.
    margins(6000, 6000);
    // With no message shown before, the single entry in shown is this refusal, and the left margin
    // keeps its last accepted value.
    f->menuPage_Click();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(f->page().leftMargin, 1180);

    // Cancel changes nothing.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    f->menuPage_Click();
    EXPECT_EQ(f->page().leftMargin, 1180);

    // Landscape widens the page frame, the grid and the red line.
    dialogs.dialogHandler = [](QDialog* d) {
        auto* dlg = qobject_cast<PageSetupDialog*>(d);
        dlg->optLandscape->setChecked(true);
        dlg->cmdOK_Click();
        return dlg->result();
    };
    f->menuPage_Click();
    EXPECT_EQ(f->page().orientation, QPageLayout::Landscape);
    EXPECT_EQ(f->frameRect().width(), f->page().pageWidth());
    EXPECT_GT(f->page().pageWidth(), pageW);
    EXPECT_EQ(f->redLineX(), f->page().pageWidth() - 1180);

    // The printer dialog brings paper and orientation; the margins stay.
    dialogs.dialogHandler = [](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        dlg->printer()->setPageSize(QPageSize(QPageSize::A3));
        dlg->printer()->setPageOrientation(QPageLayout::Portrait);
        dlg->printer()->setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Millimeter);
        return 1;
    };
    f->menuSetup_Click();
    EXPECT_EQ(f->page().paper, QPageSize::A3);
    EXPECT_EQ(f->page().orientation, QPageLayout::Portrait);
    EXPECT_EQ(f->page().leftMargin, 1180);
    EXPECT_EQ(f->page().rightMargin, 1180);
    EXPECT_EQ(f->frameRect().width(), f->page().pageWidth());
}

TEST_F(ReportWindow, PrintPreviewAndFailingPrinter) {
    frmFlexPrint* f = open(0, 3, "委托申请清单");
    f->show();
    QCoreApplication::processEvents();

    const QString pdf = dir.filePath("print.pdf");
    // The print dialog is answered with a PDF file, so 打印 writes there; three records give one
    // page.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(pdf);
        return 1;
    };
    f->menuPrint_Click();
    EXPECT_EQ(f->document().pageCount(), 0); // discarded after printing
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("委托申请清单"));

    // A file in a folder that does not exist makes printing fail. An error box naming the file is
    // expected, and the window stays in the design view.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(dir.filePath("missing/folder/x.pdf"));
        return 1;
    };
    f->menuPrint_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.contains("x.pdf")) << dialogs.shown[0].text;
    EXPECT_TRUE(f->blnDesignView);

    // Preview and back; the preview is rebuilt with labels edited in between.
    f->menuPreview_Click();
    EXPECT_FALSE(f->blnDesignView);
    EXPECT_TRUE(f->vpOrder->isVisible());
    EXPECT_FALSE(f->frame1->isVisible());
    EXPECT_FALSE(f->hsb->isVisible());
    EXPECT_EQ(f->document().pageCount(), 1);
    // Back in the design view, label 5 is edited. The next preview is expected to read the label's
    // caption again from its text.
    f->menuPreview_Click();
    EXPECT_TRUE(f->frame1->isVisible());
    f->lblInfo(5)->setText("总计：3册（已核对）");
    f->menuPreview_Click();
    EXPECT_EQ(f->labels().at(5).caption, "总计：3册（已核对）");
}

TEST_F(ReportWindow, StyleDialogInBothModes) {
    frmFlexPrint* f = open(2, 3, "委托到书清单(全部)");
    int shownMode = -1;
    // The same handler serves both menus. Form_Activate is called first, and iMode then tells
    // which menu opened the dialog: 1 is titled 网格线 and hides colour row 0, 0 is titled 颜色. The
    // line style list is checked against the grid's current setting either way.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* s = qobject_cast<frmFlexPrtStyle*>(d);
        EXPECT_NE(s, nullptr);
        s->Form_Activate();
        shownMode = s->iMode;
        EXPECT_EQ(s->windowTitle(), s->iMode != 0 ? QStringLiteral("网格线") : QStringLiteral("颜色"));
        EXPECT_EQ(s->grdColor->isRowHidden(0), s->iMode != 0);
        EXPECT_EQ(s->cboLineStyle->currentText(), lineStyleText(f->grid().gridLines));
        if (s->iMode == 1) {
            // In line mode, the horizontal-only style is chosen and a width of "x" is typed, which
            // the dialog ignores.
            s->cboLineStyle->setCurrentText("只显示水平线");
            s->txtLineWidth->setText("x"); // not a digit: the width stays
        } else {
            // In colour mode, an inner handler answers the colour picker that chooseColor(0)
            // opens, choosing yellow.
            dialogs.dialogHandler = [](QDialog* c) {
                qobject_cast<QColorDialog*>(c)->setCurrentColor(QColor(255, 255, 0));
                return 1;
            };
            s->chooseColor(0);
        }
        s->cmdOK_Click();
        return 1;
    };
    // The grid-line menu opens mode 1. Both line settings become 4, the width stays 1, and colours
    // are written back as they were.
    f->menuGridLine_Click();
    EXPECT_EQ(shownMode, 1);
    EXPECT_EQ(f->grid().gridLines, 4);
    EXPECT_EQ(f->grid().gridLinesFixed, 4);
    EXPECT_EQ(f->grid().gridLineWidth, 1);
    EXPECT_EQ(f->grid().backColor, QColor(Qt::white)); // colours written back unchanged

    // Colour mode with a column selected: only its cells change.
    f->iMouseCol = 2;
    f->menuSelect_Click();
    f->menuGridColor_Click();
    EXPECT_EQ(shownMode, 0);
    EXPECT_EQ(f->grid().cellBackColor(3, 2), QColor(255, 255, 0));
    EXPECT_EQ(f->grid().cellBackColor(3, 1), QColor(Qt::white));
    EXPECT_EQ(f->grid().backColor, QColor(Qt::white));
    EXPECT_EQ(f->grid().gridLines, 4);

    // Closing unloads the dialog with the window.
    QPointer<frmFlexPrtStyle> style = f->styleDialog();
    ASSERT_FALSE(style.isNull());
    closeWindow(f);
    EXPECT_TRUE(style.isNull());
}

TEST_F(ReportWindow, GridViewShowsTheModelAsTheGridShowsIt) {
    frmFlexPrint* f = open(2, 4, "委托到书清单(全部)");
    f->show();
    QCoreApplication::processEvents();
    ReportGridView* v = f->grdOrder;
    // Row 1 never shows: view rows are the records; the header holds the titles.
    EXPECT_EQ(v->model()->rowCount(), 4);
    EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), "索书号");
    EXPECT_EQ(v->model()->index(0, 1).data().toString(), "索书号1");
    EXPECT_TRUE(v->isColumnHidden(0));

    // Equal neighbours of a merged column show as one cell.
    for (int r = 2; r <= 4; ++r)
        f->grid().setTextMatrix(r, 2, "总馆");
    f->iMouseCol = 2;
    f->menuUnion_Click();
    EXPECT_EQ(v->rowSpan(0, 2), 3);
    EXPECT_EQ(v->rowSpan(3, 2), 1);
    f->menuDisUnion_Click();
    EXPECT_EQ(v->rowSpan(0, 2), 1);

    // A selection dragged over cells puts the grid in range mode; a plain
    // click afterwards in free mode.
    v->selectionModel()->select(QItemSelection(v->model()->index(1, 3), v->model()->index(2, 4)),
                                QItemSelectionModel::ClearAndSelect);
    v->selectionModel()->setCurrentIndex(v->model()->index(1, 3), QItemSelectionModel::NoUpdate);
    v->selectionModel()->select(v->model()->index(2, 4), QItemSelectionModel::Select);
    EXPECT_EQ(f->grid().highLight, 1);
    EXPECT_EQ(f->grid().row, 3);
    EXPECT_EQ(f->grid().col, 3);
    EXPECT_EQ(f->grid().rowSel, 4);
    EXPECT_EQ(f->grid().colSel, 4);
    // Right alignment reaches only the range: grid (4,4) takes 7 while (2,4), above it, keeps 1.
    f->menuRightAlign_Click();
    EXPECT_EQ(f->grid().cellAlignment(4, 4), 7);
    EXPECT_EQ(f->grid().cellAlignment(2, 4), 1);
    // A plain click on view (0,5) returns the grid to free mode.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(0, 5)).center());
    EXPECT_EQ(f->grid().highLight, 0);

    // A column or row resized by the worker: the grid re-fits; row 1 and the
    // deleted columns stay hidden.
    f->grid().setColHidden(1, false);
    f->grid().setColData(1, "Hide");
    v->horizontalHeader()->resizeSection(3, 200);
    EXPECT_EQ(f->grid().colWidth(3), ui::units::pixelsToTwips(200)); // fitting rows keeps widths
    EXPECT_TRUE(f->grid().colHidden(1));
    EXPECT_TRUE(v->isColumnHidden(1));
    // A row dragged to 90 px is re-fitted to its contents, ending below 90 px; title row 1 stays
    // hidden.
    v->verticalHeader()->resizeSection(0, 90);
    EXPECT_LT(f->grid().rowHeight(2), ui::units::pixelsToTwips(90)); // heights fitted again
    EXPECT_TRUE(f->grid().rowHidden(1));

    // A narrow window scrolls the page; the preview hides the bar.
    f->resize(400, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->hsb->isVisible());
    EXPECT_EQ(f->frameRect().left(), 0);
    f->hsb->setValue(f->hsb->maximum());
    EXPECT_EQ(f->frame1->x(), -ui::units::twipsToPixels(f->hsb->maximum()));
    f->menuPreview_Click();
    EXPECT_FALSE(f->hsb->isVisible());
}

TEST_F(ReportWindow, RealMousePressesReachTheHandlers) {
    frmFlexPrint* f = open(2, 3, "委托到书清单(全部)", 1);
    f->show();
    QCoreApplication::processEvents();
    QList<QMenu*> popups;
    QString pick;
    f->execPopup = [&](QMenu* m) -> QAction* {
        popups << m;
        return pick.isEmpty() ? nullptr : f->action(pick);
    };
    // Right press on the title of column 2: 表格操作, and 删除列 runs.
    QHeaderView* h = f->grdOrder->horizontalHeader();
    // The press point is 5 px inside the header section of view column 2, at half the header's
    // height. With pick set, 删除列 removes "馆藏地".
    const QPoint title(h->sectionViewportPosition(2) + 5, h->height() / 2);
    pick = "menuCut";
    QTest::mousePress(h->viewport(), Qt::RightButton, {}, title);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0], f->menuGrid);
    EXPECT_EQ(f->deletedColumns(), QStringList{"馆藏地"});
    // Right press on a data cell: 展现样式.
    pick.clear();
    // A right press on view cell (1,1) gives 展现样式; varMouseRow 3 is the view row plus the two
    // title rows.
    QTest::mousePress(f->grdOrder->viewport(), Qt::RightButton, {},
                      f->grdOrder->visualRect(f->grdOrder->model()->index(1, 1)).center());
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[1], f->menuDisplay);
    EXPECT_EQ(f->varMouseRow, 3);

    // A label added by double-click and Enter, then deleted through its pop-up.
    QTest::mouseDClick(f->frame1, Qt::LeftButton, {}, QPoint(60, 600));
    ASSERT_TRUE(f->txtAdd->isVisible());
    f->txtAdd->setText("临时");
    QTest::keyClick(f->txtAdd, Qt::Key_Return);
    ASSERT_EQ(f->lblInfoCount(), 8);
    pick = "menuDel";
    QTest::mousePress(f->lblInfo(7), Qt::RightButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f->lblInfoCount(), 7);
    EXPECT_EQ(f->labels().lastIndex(), 6);
}

// 输出项设置 accepted while the preview shows: the preview's pages follow the
// renamed and hidden columns at once, without leaving the preview.
TEST_F(ReportWindow, PreviewFollowsTheOutputColumnsAtOnce) {
    frmFlexPrint* f = open(6, 3, "清单");
    f->show();
    QCoreApplication::processEvents();
    // The preview is entered first, so the dialog below is answered while the preview shows.
    f->menuPreview_Click();
    ASSERT_FALSE(f->blnDesignView);
    // Prints the window's current document to a PDF named with the current milliseconds, so
    // repeated calls do not share a file, and returns all page text joined.
    const auto previewText = [&] {
        const QString pdf = dir.filePath(QStringLiteral("preview%1.pdf").arg(QDateTime::currentMSecsSinceEpoch()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        EXPECT_GE(printReport(f->document(), printer), 1);
        return pdfPages(pdf).join('\n');
    };
    const QString before = previewText();
    EXPECT_TRUE(before.contains("财产号")) << before.toStdString();
    // Before the change, "索书号" appears in the column title and in each of the three cells.
    EXPECT_EQ(before.count("索书号"), 4) << before.toStdString(); // the title and three cells

    // In 输出项设置, unchecking row 1's column-2 box hides 财产号, and renaming row 0's column-1 text to
    // "书号" renames the title. Accepting the dialog keeps the preview open with a document that
    // follows both changes.
    dialogs.dialogHandler = [](QDialog* d) {
        auto* c = qobject_cast<frmFlexPrtCustom*>(d);
        c->grdSetup->item(1, 2)->setCheckState(Qt::Unchecked);
        c->grdSetup->item(0, 1)->setText("书号");
        return 1;
    };
    f->menuChan_Click();
    EXPECT_FALSE(f->blnDesignView);
    EXPECT_TRUE(f->vpOrder->isVisible());
    const QString after = previewText();
    EXPECT_TRUE(after.contains("书号")) << after.toStdString();
    EXPECT_FALSE(after.contains("财产号")) << after.toStdString();
    EXPECT_EQ(after.count("索书号"), 3) << after.toStdString(); // the cells only
}

// The design menus open by key where the worker's place is: the Menu key or
// Shift+F10 on a cell (展现样式), on a title reached by Up from the top row
// (表格操作) and on a label with the focus (文本操作); their pickers open.
TEST_F(ReportWindow, KeysOpenTheDesignMenusOnCellTitleAndLabel) {
    frmFlexPrint* f = open(2, 3, "委托到书清单(全部)", 1);
    // The window is activated and waited on, so the key clicks below go to the focused widget.
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QList<QMenu*> popups;
    QString pick;
    f->execPopup = [&](QMenu* m) -> QAction* {
        popups << m;
        return pick.isEmpty() ? nullptr : f->action(pick);
    };
    int pickers = 0;
    // Font and colour pickers are counted and cancelled; any other dialog is cancelled uncounted.
    dialogs.dialogHandler = [&](QDialog* d) {
        if (qobject_cast<QFontDialog*>(d) || qobject_cast<QColorDialog*>(d)) ++pickers;
        return 0;
    };
    ReportGridView* v = f->grdOrder;
    // The Menu key on view cell (1,2) opens 展现样式 for grid row 3, column 2.
    v->setFocus();
    v->setCurrentIndex(v->model()->index(1, 2));
    QTest::keyClick(v, Qt::Key_Menu);
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0], f->menuDisplay);
    EXPECT_EQ(f->varMouseRow, 3);
    EXPECT_EQ(f->iMouseCol, 2);
    pick = "menuDataFont";
    // Shift+F10 does the same, and picking 字体 opens the font picker once.
    QTest::keyClick(v, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(pickers, 1);

    // Up to the top row, Up onto its title, Right to the next title.
    QTest::keyClick(v, Qt::Key_Up);
    EXPECT_FALSE(v->onTitles());
    QTest::keyClick(v, Qt::Key_Up);
    ASSERT_TRUE(v->onTitles());
    EXPECT_EQ(v->titleColumn(), 2);
    QTest::keyClick(v, Qt::Key_Right);
    const int col = v->titleColumn();
    EXPECT_GT(col, 2);
    // On a title, the Menu key opens 表格操作 for that column; 降序 leaves its sort setting at 2.
    pick = "menuDesc";
    QTest::keyClick(v, Qt::Key_Menu);
    ASSERT_EQ(popups.size(), 3);
    EXPECT_EQ(popups[2], f->menuGrid);
    EXPECT_EQ(f->iMouseCol, col);
    EXPECT_EQ(f->grid().colSort(col), 2);
    pick.clear();
    // Down leaves the titles, and the Menu key opens 展现样式 again.
    QTest::keyClick(v, Qt::Key_Down);
    EXPECT_FALSE(v->onTitles());
    QTest::keyClick(v, Qt::Key_Menu);
    EXPECT_EQ(popups.last(), f->menuDisplay);

    // Tab leaves the grid for the page's labels; a label's 颜色 opens the colour picker.
    QTest::keyClick(v, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->lblInfo(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QLabel* label = f->lblInfo(2);
    ASSERT_TRUE(label->hasFocus());
    pick = "menuColor";
    QTest::keyClick(label, Qt::Key_Menu);
    EXPECT_EQ(popups.last(), f->menuLabel);
    EXPECT_EQ(pickers, 2);
}

// 输出项设置: no row's 是否排序 list is a stop of Tab or Shift+Tab, and the arrow
// keys move the grid's cell without changing a list; F4 opens one.
TEST_F(ReportWindow, OutputColumnsListsChangeOnlyWhenOpened) {
    frmFlexPrint* f = open(6, 3, "清单");
    // The dialog is filled from the grid before showing, and activated so key events reach it. One
    // sort list is expected per row, none of them taking Tab focus.
    frmFlexPrtCustom* c = f->customDialog();
    c->subReadGrid(f->grid(), f->rebuildInput());
    c->show();
    c->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c));
    const QList<QComboBox*> lists = c->grdSetup->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), c->grdSetup->rowCount());
    for (QComboBox* list : lists)
        EXPECT_FALSE(list->focusPolicy() & Qt::TabFocus);
    c->cmdNewMarc->setFocus();
    // Shift+Tab from cmdNewMarc lands on the grid itself, not on a list inside it.
    QTest::keyClick(c->cmdNewMarc, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), c->grdSetup);
    const int last = c->grdSetup->rowCount() - 1;
    // Column 3 of the last row holds that row's 是否排序 list.
    auto* sort = qobject_cast<QComboBox*>(c->grdSetup->cellWidget(last, 3));
    ASSERT_NE(sort, nullptr);
    const int before = sort->currentIndex();
    c->grdSetup->setFocus();
    c->grdSetup->setCurrentCell(last - 1, 3);
    // Down moves the current cell onto the list's row without changing the list's index.
    QTest::keyClick(c->grdSetup, Qt::Key_Down);
    EXPECT_EQ(c->grdSetup->currentRow(), last);
    EXPECT_EQ(sort->currentIndex(), before);
    // F4 opens the list's pop-up, which is waited for and then closed again.
    QTest::keyClick(c->grdSetup, Qt::Key_F4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sort->view()->isVisible(); }));
    sort->hidePopup();
}

// The print dialog answered for a PDF file.
void printsTo(ui::ScriptedDialogService& dialogs, const QString& pdf,
              const std::function<void()>& then = {}) {
    // The handler picks PDF output to the given file and accepts. Any then-callback runs while the
    // print dialog is being answered, before printing starts.
    dialogs.dialogHandler = [pdf, then](QDialog* d) {
        auto* dlg = qobject_cast<QPrintDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(pdf);
        if (then) then();
        return 1;
    };
}

// 打印 runs under the progress window, which counts the pages (shown after
// the first page, then a few times a second); Esc there stops it before the
// next page, the box says how far it got, and the PDF
// file is not written. Let through, the run writes every page and says
// nothing.
TEST_F(ReportWindow, LongPrintShowsItsPagesAndStopsOnEsc) {
    // 300 records give at least five pages to count.
    frmFlexPrint* f = open(0, 300, "委托申请清单");
    f->show();
    QCoreApplication::processEvents();
    const QString pdf = dir.filePath("long.pdf");
    QStringList seen;
    // A zero-interval timer checks on every event-loop pass during printing. The first visible
    // progress window with a value of at least 1 has its title and count recorded, and Esc is
    // pressed on its cancel button; the non-empty seen list makes this happen only once.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* rate = qobject_cast<frmShowRate*>(w);
            if (!rate || !rate->isVisible() || !seen.isEmpty() || rate->prgTime->value() < 1) continue;
            seen << rate->windowTitle() << rate->lblCount->text();
            EXPECT_EQ(rate->windowModality(), Qt::ApplicationModal);
            QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
        }
    });
    // The watch starts from inside the print dialog's answer, so it runs only during this print.
    printsTo(dialogs, pdf, [&] { watch.start(); });
    f->menuPrint_Click();
    watch.stop();
    // Printing discards the document, so it is rebuilt here to learn the page count the messages
    // should name.
    f->subBuildDoc();
    const int count = f->document().pageCount();
    ASSERT_GE(count, 5);
    // Stopped after one page: the progress count reads 1 of count, and the information box gives
    // the total, the page reached, and the unwritten file.
    EXPECT_EQ(seen, QStringList({"打印", QStringLiteral("总计 %1条, 现 1条").arg(count)}));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Information);
    EXPECT_EQ(
        dialogs.shown[0].text,
        QStringLiteral("打印已停止：共 %1 页，排好 1 页时停止。PDF文件“%2”未写入。").arg(count).arg(pdf));
    EXPECT_FALSE(QFile::exists(pdf));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmShowRate*>(w) && w->isVisible());

    // With the messages cleared and no watch, a second print runs to the end: no box, and every
    // page in the PDF.
    dialogs.clear();
    printsTo(dialogs, pdf);
    f->menuPrint_Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    EXPECT_EQ(pdfPages(pdf).size(), count);
}

// The preview paints the pages in view only, from the document, and keeps
// them after 打印 discarded the window's document.
TEST_F(ReportWindow, PreviewPaintsOnlyThePagesInView) {
    frmFlexPrint* f = open(0, 300, "委托申请清单");
    f->show();
    QCoreApplication::processEvents();
    f->menuPreview_Click();
    ReportPreview* v = f->vpOrder;
    const int count = f->document().pageCount();
    ASSERT_GE(count, 5);
    EXPECT_EQ(v->pageCount(), count);
    EXPECT_EQ(QApplication::focusWidget(), v);
    // Repaints at once and returns the indices of pages drawn, counted from 0.
    const auto painted = [v] {
        v->viewport()->repaint();
        return v->pagesPainted();
    };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;
    };
    // Each step gives a key and the expected current page, counted from 1. The first entry presses
    // nothing and only checks the start. The painted list must start at page − 1 and hold at most
    // two pages: for example, after Ctrl+End, count − 1 is painted first.
    const Step steps[] = {{Qt::Key_unknown, {}, 1},
                          {Qt::Key_PageDown, {}, 2},
                          {Qt::Key_End, Qt::ControlModifier, count},
                          {Qt::Key_PageUp, {}, count - 1},
                          {Qt::Key_Home, Qt::ControlModifier, 1}};
    for (const Step& s : steps) {
        if (s.key != Qt::Key_unknown) QTest::keyClick(v, s.key, s.mods);
        EXPECT_EQ(v->currentPage(), s.page);
        const QList<int> pages = painted();
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(pages.first(), s.page - 1);
        EXPECT_LE(pages.size(), 2);
    }

    // After 打印 empties the window's document, the preview keeps all its pages, and the current
    // page, 1, is expected first among those painted.
    printsTo(dialogs, dir.filePath("p.pdf"));
    f->menuPrint_Click();
    EXPECT_EQ(f->document().pageCount(), 0);
    EXPECT_EQ(v->pageCount(), count);
    EXPECT_EQ(painted().value(0), 0);
}

// A long layout runs under the progress window (排版); Esc there stops it: the
// preview is not entered, nothing is printed (the print dialog never opens),
// a preview shown is left for the design view, and no document is kept.
TEST_F(ReportWindow, LayoutStopsOnEsc) {
    // The show delay is set to 0 so the progress window appears at once; it is restored at the
    // end.
    const int delay = WorkProgress::showDelayMs;
    WorkProgress::showDelayMs = 0;
    frmFlexPrint* f = open(0, 450, "委托申请清单");
    f->show();
    QCoreApplication::processEvents();
    bool stopping = true;
    QStringList seen;
    QTimer escape;
    // While stopping is true, every visible progress window has its title recorded and Esc
    // pressed.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* rate = qobject_cast<frmShowRate*>(w); rate && rate->isVisible() && stopping) {
                seen << rate->windowTitle();
                QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
            }
    });
    escape.start(0);
    // The stopped layout leaves the design view in place, the preview hidden, and no pages.
    f->menuPreview_Click();
    EXPECT_TRUE(f->blnDesignView);
    EXPECT_FALSE(f->vpOrder->isVisible());
    EXPECT_EQ(f->document().pageCount(), 0);
    // Any dialog opening fails the test, because a stopped layout must end 打印 before its print
    // dialog.
    dialogs.dialogHandler = [](QDialog*) {
        ADD_FAILURE() << "a dialog opened";
        return 0;
    };
    const int afterPreview = int(seen.size());
    f->menuPrint_Click();
    EXPECT_EQ(f->document().pageCount(), 0);
    // 打印 laid out again and was stopped again, and every progress window seen was titled 排版.
    EXPECT_GT(seen.size(), afterPreview) << seen.join(',').toStdString();
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList{"排版"});

    // With Esc no longer pressed, the preview is built in full, with more than five pages.
    stopping = false;
    f->menuPreview_Click();
    ASSERT_FALSE(f->blnDesignView);
    const int pages = f->vpOrder->pageCount();
    EXPECT_GT(pages, 5);
    // 输出项设置 answered while the preview shows: it cannot follow, and is left.
    stopping = true;
    // 输出项设置 is accepted with Esc pressed again, so the re-layout stops: the window returns to the
    // design view and no message box appears.
    dialogs.dialogHandler = [](QDialog*) { return 1; };
    f->menuChan_Click();
    EXPECT_TRUE(f->blnDesignView);
    EXPECT_FALSE(f->vpOrder->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText();
    escape.stop();
    WorkProgress::showDelayMs = delay;
}

// A list's rows read in many parts (here by a sort) go under the progress
// window (读取列表); Esc there stops the reading after the part under way,
// the order stays as it was, and the window goes.
TEST(ListProgress, ManyPartsGoUnderTheProgressWindowWhichEscStops) {
    const int delay = WorkProgress::showDelayMs;
    WorkProgress::showDelayMs = 0;
    // The list progress hook is installed here and removed again with setProgress({}) at the end.
    installListProgress();
    const auto progressWindow = []() -> frmShowRate* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* rate = qobject_cast<frmShowRate*>(w); rate && rate->isVisible()) return rate;
        return nullptr;
    };
    // Six rows and two columns; column 2 is left empty for the filler.
    ui::SpreadList list("spdBook");
    list.setMaxCols(2);
    list.setList({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}, {"f", {}}});
    QStringList seen;
    int asked = 0;
    // The filler writes column 2 for rows first to last as 9 − r: for example, row index 0 gets
    // "9" at list row 1. On its second call it finds the progress window, records its title and
    // presses Esc, then still fills its own part.
    list.listModel()->setFiller(
        [&](int first, int last) {
            if (++asked == 2) {
                frmShowRate* rate = progressWindow();
                ASSERT_TRUE(rate);
                seen << rate->windowTitle();
                QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
            }
            for (int r = first; r <= last; ++r) list.setText(2, r + 1, QString::number(9 - r));
        },
        1, 2);
    // The sort reports failure after exactly two parts; row 1 keeps "a", so the order is
    // unchanged, and no progress window remains.
    EXPECT_FALSE(list.listModel()->sortRows(0, 1, true));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(seen, QStringList{"读取列表"});
    EXPECT_EQ(list.getText(1, 1), "a");
    EXPECT_FALSE(progressWindow());
    ui::ListModel::setProgress({});
    WorkProgress::showDelayMs = delay;
}

// The grid shows its rows at the default height and gives each its own as it
// comes into view; closing the window empties the report it was handed.
TEST_F(ReportWindow, RowsTakeTheirHeightsInViewAndClosingEmptiesTheReport) {
    frmFlexPrint* f = open(0, 300, "委托申请清单");
    const int last = f->grid().rows() - 1;
    // The last grid row gets 200 characters so its fitted height exceeds the default row height.
    f->grid().setTextMatrix(last, 2, QString(200, u'长'));
    f->show();
    f->ProperSize();
    QCoreApplication::processEvents();
    QHeaderView* rows = f->grdOrder->verticalHeader();
    // View rows are grid rows less the two title rows.
    const int lastView = last - 2;
    const int fitted = std::max(1, ui::units::twipsToPixels(f->grid().rowHeight(last)));
    ASSERT_GT(fitted, rows->defaultSectionSize());
    // Before scrolling, the last view row keeps the default height while view row 0 already has
    // its fitted height.
    EXPECT_EQ(rows->sectionSize(lastView), rows->defaultSectionSize());
    EXPECT_EQ(rows->sectionSize(0), std::max(1, ui::units::twipsToPixels(f->grid().rowHeight(2))));
    // Scrolling the last row into view gives it its fitted height.
    f->grdOrder->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->sectionSize(lastView), fitted);

    // Closing is expected to empty g_varPrtData and set both the row and column counts to 0.
    closeWindow(f);
    EXPECT_EQ(g_varPrtData.lastRow(), -1);
    EXPECT_EQ(g_lngPrtRows, 0);
    EXPECT_EQ(g_lngPrtCols, 0);
}

} // namespace
