// The report window's templates, exports and column dialogs, driven through
// its menus with scripted dialogs.
#include "common/WorkProgress.h"
#include "common/frmShowRate.h"
#include "platform/text/CodePage.h"
#include "report/ExportFieldChooser.h"
#include "report/ReportArray.h"
#include "report/ReportTemplate.h"
#include "report/frmExp2Table.h"
#include "report/frmFlexPrint.h"
#include "report/frmFlexPrtCustom.h"
#include "report/frmFlexPrtNode.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace report;

namespace {

// Fills the test database with `records` rows of reportshapes shape number `shape`, then sets up
// the window those rows feed. The marcFill lambda returns the key's text followed by the
// subfield's cn, so a MARC column's cells can be predicted: the tests below expect "M1200a" when
// cn is "200a".
frmFlexPrint* open(int shape, int records, const QString& app) {
    reportshapes::fill(reportshapes::shapes().at(shape), records);
    frmFlexPrint* f = frmFlexPrint::form();
    f->m_strApp = app;
    f->marcFill = [](const QVariant& key, const MarcSubfields& s) { return key.toString() + s.cn; };
    // Label 0 carries the application name, and labels 1 to 6 carry 信息1 to 信息6. The template test
    // reads these captions back from the saved text file and from a reopened window.
    f->lblInfo(0)->setText(app);
    for (int i = 1; i <= 6; ++i)
        f->lblInfo(i)->setText(QStringLiteral("信息%1").arg(i));
    // A fixed size gives every test the same window geometry.
    f->resize(1000, 700);
    return f;
}

// Processes pending deferred deletions at once, without an event loop, so any deletion the reject
// scheduled happens before the next open() asks frmFlexPrint::form() for a window.
void closeWindow(frmFlexPrint* f) {
    f->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fixture over the test database. It adds helpers for the template folder and scripted file
// dialogs, and a record of the folders those dialogs started in.
class ReportFiles : public testsupport::DatabaseTest {
protected:
    // Closes a window left open, for example by a failed assertion, before the database fixture
    // tears down, so it cannot reach the next test.
    void TearDown() override {
        if (frmFlexPrint::exists()) closeWindow(frmFlexPrint::form());
        DatabaseTest::TearDown();
    }
    // Templates are written under this folder, in the subfolders 打印配置1 and 打印配置2.
    QString cfg() { return db().programFolder() + "CFG/"; }
    // Every file dialog answers with `path` ("" cancels).
    void answerFiles(const QString& path) {
        // The handler captures `path` by value, so it stays valid after answerFiles returns. A
        // dialog that is not a file dialog gets 0, that is, it is rejected. Each file dialog's
        // starting folder is recorded before the answer. An empty path also returns 0, which the
        // export sees as a cancel.
        dialogs.dialogHandler = [path, this](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            if (!fd) return 0;
            folders << fd->directory().absolutePath();
            if (path.isEmpty()) return 0;
            fd->selectFile(path);
            return 1;
        };
    }
    // Grows across the whole test: the fixture never clears it, so tests read only its last entry.
    QStringList folders;
};

} // namespace

// Saves a template with menuCustom1_Click, reopens the window on more records, and applies the
// template with CustomPrint. It then checks a damaged file, a missing file and a save that cannot
// write.
TEST_F(ReportFiles, TemplateSavedAndAppliedOnTheNextOpening) {
    const QString app = "委托验收清单(未验收)";
    frmFlexPrint* f = open(6, 3, app);
    // The sort code passed here is what the template's 是否排序 field records for 题名: 2 in the
    // expected text below.
    f->grdOrder_AfterSort(3, 2); // 题名 descending
    // The pipe and the CR LF in this header must survive the '|'-separated text file. They are
    // written escaped as 出版\|社\r\n名, and the check after reopening expects the original text back.
    f->grid().setTextMatrix(0, 5, "出版|社\r\n名");
    f->grid().gridLines = 4;
    // A label tagged "Hide" is saved as 隐藏 in place of its caption. After reopening, the label
    // comes back hidden with the fresh window's caption 信息5.
    f->labels().at(5).tag = "Hide";
    f->labels().at(2).color = QColor(200, 0, 0);
    f->labels().at(0).font.setPointSize(20);
    f->lblInfo(0)->setText("新标题");
    // This label is not saved, so the reopened window has 7 labels: 0 to 6, the ones open() set.
    f->labels().beginAdd(QPoint(100, 100), f->font()); // a user label: not kept
    f->labels().box.text = "用户标签";
    f->labels().commit();
    f->page().setOrientationCode(2);
    // One click writes both files: 打印配置1/<app> and the GB18030 text file 打印配置2/<app>.txt.
    f->menuCustom1_Click();
    const QString txt = cfg() + "打印配置2/" + app + ".txt";
    ASSERT_TRUE(QFile::exists(cfg() + "打印配置1/" + app));
    ASSERT_TRUE(QFile::exists(cfg() + "打印配置2/" + app));
    // Header row, then one row per column: content, name, output flag (-1), sort code, and one
    // label caption. The label field runs alongside: the header carries label 0's caption, the
    // five column rows carry labels 1 to 5, and a last row of empty fields carries label 6. Every
    // line ends in "|" and CR LF.
    EXPECT_EQ(testsupport::readBytes(txt),
              text::toGb18030(QStringLiteral("列内容|列名|是否输出|是否排序|新标题|\r\n"
                                             "索书号|索书号|-1|0|信息1|\r\n"
                                             "财产号|财产号|-1|0|信息2|\r\n"
                                             "题名|题名|-1|2|信息3|\r\n"
                                             "责任者|责任者|-1|0|信息4|\r\n"
                                             "出版社|出版\\|社\\r\\n名|-1|0|隐藏|\r\n"
                                             "||||信息6|\r\n")));
    EXPECT_EQ(f->page().orientationCode(), 2);
    closeWindow(f);

    // The fresh window shows orientation 1, so the template takes effect only through CustomPrint,
    // not on opening.
    f = open(6, 4, app);
    EXPECT_EQ(f->page().orientationCode(), 1);
    // A good template applies without any message box.
    ASSERT_TRUE(f->CustomPrint());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(f->grid().textMatrix(0, 5), "出版|社\r\n名");
    // The saved descending sort on 题名 is applied to the new four records. The first data row, row
    // 2, holds 题名4.
    EXPECT_EQ(f->grid().textMatrix(2, 3), "题名4");
    EXPECT_EQ(f->grid().gridLines, 4);
    EXPECT_TRUE(f->labels().at(5).hidden());
    EXPECT_EQ(f->labels().at(5).caption, "信息5");
    EXPECT_EQ(f->page().orientationCode(), 2);
    // The saved template leaves the add-order setting at 0.
    EXPECT_EQ(f->m_iAddOrder, 0);
    EXPECT_EQ(f->labels().at(0).caption, "新标题");
    EXPECT_EQ(f->labels().at(0).font.pointSize(), 20);
    EXPECT_EQ(f->labels().at(2).color, QColor(200, 0, 0));
    EXPECT_EQ(f->labels().at(2).caption, "信息2");
    EXPECT_EQ(f->labels().count(), 7);

    // A damaged text file: the message, and the window as it was.
    testsupport::writeBytes(txt, "列内容|列名|\r\n");
    // A marker header that a partial load would overwrite. CustomPrint must fail before touching
    // the grid.
    f->grid().setTextMatrix(0, 1, "unchanged");
    EXPECT_FALSE(f->CustomPrint());
    EXPECT_EQ(dialogs.lastText(), "配置文件不存在或被破坏");
    EXPECT_EQ(f->grid().textMatrix(0, 1), "unchanged");
    QFile::remove(txt);
    // A missing file fails too, and shows its own second box: two boxes so far.
    EXPECT_FALSE(f->CustomPrint());
    EXPECT_EQ(dialogs.shown.size(), 2);

    // A save that cannot write says so and leaves the other two files.
    const QByteArray lookBytes = testsupport::readBytes(cfg() + "打印配置1/" + app);
    f->grid().gridLines = 8;
    QDir(cfg() + "打印配置2").removeRecursively();
    // A plain file where the folder should be makes the text file impossible to create.
    testsupport::writeBytes(cfg() + "打印配置2", "a file in the folder's place");
    f->menuCustom1_Click();
    ASSERT_EQ(dialogs.shown.size(), 3);
    EXPECT_TRUE(dialogs.lastText().startsWith("保存用户设定失败"));
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    EXPECT_EQ(testsupport::readBytes(cfg() + "打印配置1/" + app), lookBytes);
    QFile::remove(cfg() + "打印配置2");
}

TEST_F(ReportFiles, TemplateNamesStayInTheirFolder) {
    // Only slashes and control characters are replaced while other dots stay, as in "a_.._b". A
    // name made wholly of dots has every dot replaced, so "." and ".." cannot name the current or
    // parent folder.
    EXPECT_EQ(templateFileName("a/../b"), "a_.._b");
    EXPECT_EQ(templateFileName(".."), "__");
    EXPECT_EQ(templateFileName("."), "_");
    EXPECT_EQ(templateFileName(QString("x") + QChar(10) + "y"), "x_y");
    // With this application name the text template must land inside 打印配置2 as ".._逃逸.txt", not one
    // folder up.
    frmFlexPrint* f = open(6, 1, "../逃逸");
    f->menuCustom1_Click();
    EXPECT_TRUE(QFile::exists(cfg() + "打印配置2/.._逃逸.txt"));
    EXPECT_FALSE(QFile::exists(cfg() + "逃逸.txt"));
}

TEST_F(ReportFiles, TextExportAsksBeforeOverwritingAndReportsFailures) {
    // The folder must exist: the file dialog is expected to start in DOC, checked through
    // `folders` below.
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/list.txt";
    frmFlexPrint* f = open(6, 2, "清单");
    answerFiles(path);
    // A new file: no overwrite question, only the box saying the export is done.
    f->menuExp01_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // A plain box under the program's title: no icon, OK only.
    EXPECT_EQ(dialogs.lastText(), "文件导出完毕！");
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::NoIcon);
    EXPECT_EQ(dialogs.shown[0].title, "流通委托");
    EXPECT_EQ(dialogs.shown[0].buttons, ui::BoxButtons::Ok);
    EXPECT_EQ(folders.last(), QDir(db().programFolder() + "DOC").absolutePath());
    // The text export starts with the application name, a CR LF and a line beginning with "=",
    // encoded in GB18030.
    EXPECT_TRUE(testsupport::readBytes(path).startsWith(text::toGb18030(QStringLiteral("清单\r\n="))));

    // Now the file exists, so the export asks with OK and Cancel. Cancel leaves the old bytes.
    testsupport::writeBytes(path, "old");
    dialogs.clear();
    dialogs.answers << ui::BoxAnswer::Cancel;
    f->menuExp01_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].buttons, ui::BoxButtons::OkCancel);
    EXPECT_EQ(testsupport::readBytes(path), "old");

    dialogs.clear();
    // A folder that does not exist makes the HTML export fail with an error box and a log line
    // naming the path.
    answerFiles(db().programFolder() + "DOC/no/such/folder/list.html");
    f->menuExp04_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(todaysLog().contains("no/such/folder"));

    dialogs.clear();
    // A cancelled file dialog ends the XML export with no box at all.
    answerFiles("");
    f->menuExp05_Click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ReportFiles, OutputColumnsDialogRebuildsOnOkOnly) {
    frmFlexPrint* f = open(6, 3, "清单");
    // The worker unticks 财产号, renames 索书号 and asks for row numbers.
    const auto edits = [](int result) {
        return [result](QDialog* d) {
            auto* c = qobject_cast<frmFlexPrtCustom*>(d);
            // Row 1 of the setup grid is 财产号, and column 2 holds its output tick.
            c->grdSetup->item(1, 2)->setCheckState(Qt::Unchecked);
            c->grdSetup->item(0, 1)->setText("书号");
            c->chkOrder->setChecked(true);
            return result;
        };
    };
    // Rejected, so the grid keeps its old header and column 2 stays visible.
    dialogs.dialogHandler = edits(0);
    f->menuChan_Click();
    EXPECT_EQ(f->grid().textMatrix(0, 1), "索书号");
    EXPECT_FALSE(f->grid().colHidden(2));
    // Accepted, so the rename, the hidden column and the row-number setting all reach the grid.
    dialogs.dialogHandler = edits(1);
    f->menuChan_Click();
    EXPECT_EQ(f->grid().textMatrix(0, 1), "书号");
    EXPECT_TRUE(f->grid().colHidden(2));
    EXPECT_EQ(f->m_iAddOrder, 1);
    // Row numbers count data rows from grid row 2, so grid row 4, the third record, shows "3".
    EXPECT_EQ(f->grid().textMatrix(4, 0), "3");
}

TEST_F(ReportFiles, MarcColumnEditorChecksAndFills) {
    frmFlexPrint* f = open(6, 2, "清单");
    // The new column is inserted at this column: its title is then read at column 2.
    f->iMouseCol = 2;
    int editors = 0;
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* n = qobject_cast<frmFlexPrtNode*>(d);
        if (!n) return 0;
        ++editors;
        // The same handler drives both entries to the editor. An entry that fails validation keeps
        // the editor open: `editors` stays 1, and the error box is recorded in dialogs.shown.
        n->txtUS->setText("245");
        EXPECT_FALSE(n->pressEnter(n->txtCN)); // a bad US subfield; OK empties txtCN
        EXPECT_EQ(n->txtCN->text(), "");
        EXPECT_EQ(n->txtUS->text(), "245");
        n->txtCN->setText("200a");
        n->txtUS->setText("");
        EXPECT_TRUE(n->pressEnter(n->txtCN));
        return 1;
    };
    // Argument 0 asks for a MARC column, which opens the node editor. Argument 1, used below, adds
    // a custom column without one.
    f->menuNewCol_Click(0);
    EXPECT_EQ(editors, 1);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.lastText(), "Marc子字段格式错误!");
    EXPECT_EQ(dialogs.shown.last().title, "流通委托");
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    EXPECT_EQ(dialogs.shown.last().buttons, ui::BoxButtons::OkCancel);
    EXPECT_EQ(f->grid().textMatrix(0, 2), "新增Marc子字段");
    // Row 1 holds the subfield spec in the form "$cn;us.". Row 2 holds the value marcFill gave for
    // cn 200a.
    EXPECT_EQ(f->grid().textMatrix(1, 2), "$200a;.");
    EXPECT_EQ(f->grid().textMatrix(2, 2), "M1200a");

    // A double-click on its title opens the editor on its subfields; Esc keeps it.
    QStringList seen;
    // This handler does not check its cast: only node editors are expected here. Returning 0
    // stands for Esc.
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* n = qobject_cast<frmFlexPrtNode*>(d);
        seen << n->txtCN->text() + ";" + n->txtUS->text();
        return 0;
    };
    f->grdOrder_DblClick(2);
    // Column 1 is an array column, so no editor opens and `seen` gets only column 2's entry.
    f->grdOrder_DblClick(1); // an array column: no editor
    EXPECT_EQ(seen, QStringList{"200a;"});
    EXPECT_EQ(f->grid().textMatrix(1, 2), "$200a;.");

    // Leaving the editor removes the new column again.
    const int cols = f->grid().cols();
    // Leaving the editor empty-handed takes the just-inserted MARC column out again, so the column
    // count is back to `cols`.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    f->menuNewCol_Click(0);
    EXPECT_EQ(f->grid().cols(), cols);
    f->menuNewCol_Click(1);
    EXPECT_EQ(f->grid().textMatrix(0, 2), "自定义列");
    EXPECT_EQ(f->grid().cols(), cols + 1);
}

TEST_F(ReportFiles, DatabaseFileExportNewAndExistingTables) {
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/books.sqlite";
    frmFlexPrint* f = open(6, 3, "清单");
    QList<int> modes;
    QStringList listed;
    // The handler picks `path` in the file dialog. It records the table dialog's mode and listed
    // tables, runs `work`, and returns the dialog's own result, so acceptance follows whatever
    // cmdOK_Click did. The references it captures stay valid because menuExp02_Click shows the
    // dialogs before returning.
    const auto run = [&](std::function<void(frmExp2Table*)> work) {
        dialogs.dialogHandler = [&, work](QDialog* d) {
            if (auto* fd = qobject_cast<QFileDialog*>(d)) {
                fd->selectFile(path);
                return 1;
            }
            auto* t = qobject_cast<frmExp2Table*>(d);
            modes << t->mode;
            for (int i = 0; i < t->lstTable->count(); ++i)
                listed << t->lstTable->item(i)->text();
            work(t);
            return t->result();
        };
        f->menuExp02_Click();
    };
    // A fresh file has no tables, so the existing-table option is off. Blanks are refused with an
    // error box, and the name is accepted with its spaces trimmed.
    run([](frmExp2Table* t) {
        EXPECT_FALSE(t->optExisting->isEnabled());
        t->txtTable->setText("   ");
        EXPECT_FALSE(t->cmdOK_Click()); // blanks: refused, the dialog stays
        t->txtTable->setText(" booklist ");
        EXPECT_TRUE(t->cmdOK_Click());
    });
    // Two boxes: the refusal of the blank name, then the completion box.
    EXPECT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_EQ(dialogs.lastText(), "数据导出完毕!");
    // The second run on the same file starts on the existing-table option. Choosing row 0 exports
    // into the table made by the first run.
    run([](frmExp2Table* t) {
        EXPECT_TRUE(t->optExisting->isChecked());
        t->lstTable->setCurrentRow(0);
        EXPECT_TRUE(t->cmdOK_Click());
    });
    // The recorded mode is 0 for the new file and 1 once it holds a table. The list shows that one
    // table under its upper-cased name.
    EXPECT_EQ(modes, (QList<int>{0, 1}));
    EXPECT_EQ(listed, QStringList{"BOOKLIST"});
    SqliteFile file;
    QString error;
    ASSERT_TRUE(file.open(path, &error));
    // Still one table, so the second export filled BOOKLIST and did not create another.
    EXPECT_EQ(file.tables(), QStringList{"BOOKLIST"});
    file.close();

    // A file that is no database, and too many columns: ECM206 and a log line.
    testsupport::writeBytes(path, "plain text, no database here");
    dialogs.clear();
    // A file that is not a database is refused before the table dialog opens, with an error box
    // and a log line naming the file.
    run([](frmExp2Table*) { ADD_FAILURE() << "no table dialog"; });
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.lastText().startsWith("程序运行出错："));
    EXPECT_TRUE(todaysLog().contains("books.sqlite"));
    closeWindow(f);

    reportshapes::Shape wide{"宽表", {}};
    // 52 columns: this shape is expected to be too wide for the database export.
    for (int i = 0; i < 52; ++i)
        wide.columns << QStringLiteral("列%1").arg(i);
    reportshapes::fill(wide, 1);
    f = frmFlexPrint::form();
    f->lblInfo(0);
    dialogs.clear();
    int fileDialogs = 0;
    // Counts every dialog and rejects it. Zero means the too-many-columns error comes before the
    // file dialog.
    dialogs.dialogHandler = [&](QDialog*) { return ++fileDialogs, 0; };
    f->menuExp02_Click();
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_TRUE(dialogs.lastText().startsWith("程序运行出错："));
}

TEST_F(ReportFiles, AListedTableIsTakenUnderItsUpperCasedName) {
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/lower.sqlite";
    ExportColumn title;
    title.strName = "TITLE";
    title.intCol = 1;
    {
        SqliteFile file;
        QString error;
        ASSERT_TRUE(file.open(path, &error)) << error.toStdString();
        ASSERT_TRUE(file.createTable("booklist", {title}, &error)) << error.toStdString();
        ASSERT_TRUE(file.save(&error)) << error.toStdString();
    }
    ReportGrid grid;
    // Rows 2 and 3 carry the values the export must write, A and B in that order. Row count 4 and
    // the last constructor argument 2 frame them.
    grid.setRows(4);
    grid.setCols(2);
    grid.setTextMatrix(2, 1, "A");
    grid.setTextMatrix(3, 1, "B");
    frmExp2Table t(path, {title}, &grid, 2);
    QString error;
    ASSERT_TRUE(t.openFile(&error)) << error.toStdString();
    ASSERT_TRUE(t.optExisting->isChecked());
    t.lstTable->setCurrentRow(0);
    // Choosing a listed table fills the name box with the file's own spelling, lower case here.
    EXPECT_EQ(t.txtTable->text(), "booklist");
    g_strExpTable.clear();
    EXPECT_TRUE(t.cmdOK_Click());
    // The reported name is upper-cased. SQLite table names ignore case, so BOOKLIST still refers
    // to the existing booklist table.
    EXPECT_EQ(g_strExpTable, "BOOKLIST");
    EXPECT_EQ(t.exportedTable(), "BOOKLIST");
    EXPECT_EQ(dialogs.lastText(), "数据导出完毕!");
    // Filled, not made anew.
    sqlite3* raw = nullptr;
    // The check uses plain SQLite, read-only, so SqliteFile is not checking itself. group_concat
    // joins values with '|'.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "select group_concat(name, '|') from sqlite_master where type = 'table'", -1,
                                 &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Only the original lower-case table exists: the export filled it and did not create a new
    // one.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "booklist");
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_prepare_v2(raw, "select group_concat(\"TITLE\", '|') from booklist", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "A|B");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(ReportFiles, WorkbookExportReportsItsEnd) {
    QDir().mkpath(db().programFolder() + "DOC");
    frmFlexPrint* f = open(6, 2, "清单");
    // A name without an extension gets ".xlsx" added, as the existence check below expects.
    answerFiles(db().programFolder() + "DOC/list");
    f->menuExp03_Click();
    EXPECT_EQ(dialogs.lastText(), "导出到Excel完成！");
    EXPECT_TRUE(QFile::exists(db().programFolder() + "DOC/list.xlsx"));
    dialogs.clear();
    // A missing folder fails with an error box, and no workbook is left behind.
    answerFiles(db().programFolder() + "DOC/none/list.xlsx");
    f->menuExp03_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.lastText().startsWith("导出到Excel错误！"));
    EXPECT_FALSE(QFile::exists(db().programFolder() + "DOC/none/list.xlsx"));
}

TEST_F(ReportFiles, OutputColumnsDialogMovesRowsAndAddsMarcRows) {
    frmFlexPrint* f = open(6, 2, "清单");
    // Inserts a custom column at grid column 1. Its cell is then edited, so the setup dialog reads
    // six rows: five data columns and the custom one.
    f->menuNewCol_Click(1); // a custom column at 1
    EXPECT_TRUE(cmd::editCell(f->grid(), 2, 1, "手写"));
    frmFlexPrtCustom* c = f->customDialog();
    c->subReadGrid(f->grid(), f->rebuildInput());
    ASSERT_EQ(c->grdSetup->rowCount(), 6);
    // Up stays disabled until a row is chosen through its row header.
    EXPECT_FALSE(c->cmdUp->isEnabled());
    c->grdSetup_RowHeader(2);
    EXPECT_TRUE(c->cmdUp->isEnabled());
    EXPECT_FALSE(c->cmdDel->isEnabled()); // an array column
    // Row 2 moves above the custom row at 1, and the choice follows it to row 1. Row 0 is still
    // 索书号.
    c->cmdUp_Click();
    EXPECT_EQ(c->grdSetup->item(0, 0)->text(), "索书号");
    EXPECT_EQ(c->editor().chosen(), 1);
    // Editing any cell drops the choice: chosen() reads 0 and Up turns off.
    c->grdSetup->item(3, 1)->setText("改名"); // an edit ends the choice
    EXPECT_EQ(c->editor().chosen(), 0);
    EXPECT_FALSE(c->cmdUp->isEnabled());
    // After the move, setup row 2 is the custom column, the only kind Delete accepts.
    c->grdSetup_RowHeader(2);
    EXPECT_TRUE(c->cmdDel->isEnabled()); // the custom column
    c->cmdDel_Click();
    EXPECT_EQ(c->grdSetup->rowCount(), 5);

    // A new MARC row: left without acceptance it goes again.
    dialogs.dialogHandler = [](QDialog*) { return 0; };
    // A MARC row added and then left without acceptance is taken out again, so the count stays 5.
    c->cmdNewMarc_Click();
    EXPECT_EQ(c->grdSetup->rowCount(), 5);
    dialogs.dialogHandler = [](QDialog* d) {
        auto* n = qobject_cast<frmFlexPrtNode*>(d);
        n->txtCN->setText("200a");
        n->txtUS->setText("245a");
        // The dialog's result is whatever Enter in the US box decided, so a valid pair accepts.
        return int(n->pressEnter(n->txtUS));
    };
    c->cmdNewMarc_Click();
    ASSERT_EQ(c->grdSetup->rowCount(), 6);
    // A new MARC row's text joins cn and us as "cn;us.". Applying it adds the column at grid
    // column 6 with the spec "$"-prefixed. The value uses the cn only, through marcFill.
    EXPECT_EQ(c->grdSetup->item(5, 0)->text(), "200a;245a.");
    c->grdSetup->item(5, 1)->setText("MARC题名");
    c->subApplyGrid(f->grid(), f->rebuildInput());
    EXPECT_EQ(f->grid().textMatrix(0, 6), "MARC题名");
    EXPECT_EQ(f->grid().textMatrix(1, 6), "$200a;245a.");
    EXPECT_EQ(f->grid().textMatrix(2, 6), "M1200a");
    // Setup row 3 was 题名, so its rename lands on grid column 3 after the custom column's deletion.
    EXPECT_EQ(f->grid().textMatrix(0, 3), "改名");
}

TEST_F(ReportFiles, MarcEditorClosesOnEscapeAndWhenLeft) {
    frmFlexPrtNode esc;
    esc.show();
    // Esc in the CN box hides the editor and does not accept.
    QTest::keyClick(esc.txtCN, Qt::Key_Escape);
    EXPECT_FALSE(esc.isVisible());
    EXPECT_FALSE(esc.accepted());

    frmFlexPrtNode left;
    QWidget other;
    left.show();
    left.activateWindow();
    // The editor must really be active first; otherwise losing activation would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&left, testsupport::kEventWaitMs));
    other.show();
    other.activateWindow();
    (void)QTest::qWaitForWindowActive(&other, testsupport::kEventWaitMs);
    EXPECT_FALSE(left.isVisible());
    EXPECT_EQ(left.result(), QDialog::Rejected);

    // Enter in a box: the key the scanner and the worker end with.
    frmFlexPrtNode enter;
    enter.show();
    enter.txtCN->setText("200a");
    // Enter in the CN box with a valid subfield accepts.
    QTest::keyClick(enter.txtCN, Qt::Key_Return);
    EXPECT_TRUE(enter.accepted());
}

TEST_F(ReportFiles, EveryExportRefusesAReadOnlyFileAndAsksBeforeReplacing) {
    const QString doc = db().programFolder() + "DOC/";
    QDir().mkpath(doc);
    frmFlexPrint* f = open(6, 2, "清单");
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto modes = [](const QString& path) {
        // Removes the User bits, which Qt fills from the current user's access, so the comparison
        // covers only the owner, group and other bits this test sets.
        return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    struct Export {
        const char* file;
        void (frmFlexPrint::*run)();
        const char* done;
    } exports[] = {{"list.txt", &frmFlexPrint::menuExp01_Click, "文件导出完毕！"},
                   {"list.xlsx", &frmFlexPrint::menuExp03_Click, "导出到Excel完成！"},
                   {"list.html", &frmFlexPrint::menuExp04_Click, "文件导出完毕！"},
                   {"list.xml", &frmFlexPrint::menuExp05_Click, "文件导出完毕！"}};
    // Each file export runs three times on an existing file. Cancel at the overwrite question
    // keeps it. A read-only file is refused before the question. An owner-writable file is
    // replaced after OK.
    for (const Export& e : exports) {
        SCOPED_TRACE(e.file);
        const QString path = doc + e.file;
        QFile::remove(path);
        testsupport::writeBytes(path, "old");
        answerFiles(path);
        dialogs.clear();
        dialogs.answers << ui::BoxAnswer::Cancel;
        (f->*e.run)();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, "文件已经存在，是否覆盖？");
        EXPECT_EQ(dialogs.shown[0].buttons, ui::BoxButtons::OkCancel);
        EXPECT_EQ(testsupport::readBytes(path), "old");

        // Read-only: refused before the question; the file stays as it was.
        QFile::setPermissions(path, readOnly);
        dialogs.clear();
        (f->*e.run)();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
        EXPECT_EQ(dialogs.lastText(), "文件导出失败：" + path + "：文件为只读");
        EXPECT_EQ(testsupport::readBytes(path), "old");
        EXPECT_EQ(modes(path), readOnly);
        EXPECT_TRUE(todaysLog().contains(path + "：文件为只读"));

        QFile::setPermissions(path, readOnly | QFile::WriteOwner);
        dialogs.clear();
        dialogs.answers << ui::BoxAnswer::Ok;
        (f->*e.run)();
        EXPECT_EQ(dialogs.lastText(), e.done);
        EXPECT_NE(testsupport::readBytes(path), "old");
        // Replacing the file keeps its permission bits exactly as they were.
        EXPECT_EQ(modes(path), readOnly | QFile::WriteOwner);
    }

    // The database export adds a table to the file, so it asks nothing; a
    // read-only file is refused before the table dialog.
    const QString base = doc + "list.sqlite";
    {
        SqliteFile file;
        QString error;
        // An empty database file made through SqliteFile, then made read-only.
        ASSERT_TRUE(file.open(base, &error) && file.save(&error)) << error.toStdString();
    }
    QFile::setPermissions(base, readOnly);
    dialogs.clear();
    dialogs.dialogHandler = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        // Any dialog besides the file dialog fails the test: the refusal must come before the
        // table dialog.
        if (!fd) return ADD_FAILURE() << "no table dialog", 0;
        fd->selectFile(base);
        return 1;
    };
    f->menuExp02_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
    EXPECT_TRUE(dialogs.lastText().contains("文件为只读")) << dialogs.lastText().toStdString();
}

TEST_F(ReportFiles, WorkbookExportCutsTooLongCellsAndSaysWhichRows) {
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/long.xlsx";
    frmFlexPrint* f = open(6, 4, "清单");
    // Grid rows 3 and 5 are the 2nd and 4th records: the message counts records from grid row 2.
    // 40000 is over the 32767 in the message.
    f->grid().setTextMatrix(3, 3, QString(40000, u'长'));
    f->grid().setTextMatrix(5, 1, QString(kMaxCellText + 1, u'x'));
    // Grid row 4, the 3rd record: its character is replaced with U+FFFD rather than cut.
    f->grid().setTextMatrix(4, 3, QString("a") + QChar(0xFFFF)); // no character of XML
    answerFiles(path);
    f->menuExp03_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // With notes attached, the completion box carries the Information icon.
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Information);
    const QString replaced = QStringLiteral("Excel文件不能容纳的字符已替换为“\uFFFD”：第3行");
    EXPECT_EQ(dialogs.lastText(), "导出到Excel完成！\n超过32767个字符的单元格已截断：第2行、第4行\n" + replaced);
    // An .xlsx workbook is a zip archive, and zip files begin with "PK".
    EXPECT_TRUE(testsupport::readBytes(path).startsWith("PK"));
    EXPECT_TRUE(todaysLog().contains("long.xlsx：超过32767个字符的单元格已截断：第2行、第4行\n" + replaced));
    // Only the workbook copy is cut; the grid keeps its full text.
    EXPECT_EQ(f->grid().textMatrix(3, 3).size(), 40000); // the report keeps its text
}

TEST_F(ReportFiles, XmlExportNamesTheRowsWhoseControlCharactersItReplaced) {
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/ctl.xml";
    frmFlexPrint* f = open(6, 4, "清单");
    // Grid rows 3 and 5 become records 2 and 4. Tab, CR and LF are kept, so grid row 4 with only
    // those is not named.
    f->grid().setTextMatrix(3, 3, QString("a") + QChar(0x01) + "b");
    f->grid().setTextMatrix(5, 1, QString("tab\tline\r\nbell") + QChar(0x07));
    f->grid().setTextMatrix(4, 4, "tab\tand\nbreaks\r"); // kept as they are: not named
    answerFiles(path);
    f->menuExp05_Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    const QString note = QStringLiteral("XML文件不能容纳的控制字符已替换为“\uFFFD”：第2行、第4行");
    EXPECT_EQ(dialogs.lastText(), "文件导出完毕！\n" + note);
    // Unlike the workbook's notes, the XML note keeps the plain NoIcon box.
    EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::NoIcon);
    EXPECT_TRUE(todaysLog().contains("ctl.xml：" + note));
    EXPECT_TRUE(QString::fromUtf8(testsupport::readBytes(path)).contains(QStringLiteral("a\uFFFDb")));

    // A column title is named as such.
    f->grid().setTextMatrix(0, 3, QString("题") + QChar(0x1B));
    f->grid().setTextMatrix(3, 3, "plain");
    f->grid().setTextMatrix(5, 1, "plain");
    dialogs.clear();
    dialogs.answers << ui::BoxAnswer::Ok; // replace the file
    f->menuExp05_Click();
    EXPECT_EQ(dialogs.lastText(), "文件导出完毕！\nXML文件不能容纳的控制字符已替换为“\uFFFD”：列标题");
}

TEST_F(ReportFiles, FileNameWithADoubleQuoteIsRefusedByEveryExport) {
    const QString doc = db().programFolder() + "DOC/", other = db().programFolder() + "OUT/";
    QDir().mkpath(doc);
    QDir().mkpath(other);
    // Lists everything in a folder, hidden files included, to prove nothing was created there.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList inDoc = entries(doc), inOther = entries(other);
    frmFlexPrint* f = open(6, 2, "清单");
    // Three forms: an absolute path into OUT, a bare name, and a quoted list of two names. Each is
    // typed as a whole.
    for (const QString& typed : {other + "a\"b.txt", QString("a\"b.txt"), QString("\"x\" \"y\"")}) {
        SCOPED_TRACE(typed.toStdString());
        dialogs.dialogHandler = [typed](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            if (!fd) return ADD_FAILURE() << "no table dialog", 0;
            // Types into the file dialog's own name box, found by its object name, so the text
            // reaches the export as typed.
            fd->findChild<QLineEdit*>("fileNameEdit")->setText(typed); // as the worker types it
            return 1;
        };
        // The text, database and workbook exports each refuse the name with an error box quoting
        // the typed text exactly.
        for (void (frmFlexPrint::*run)() : {&frmFlexPrint::menuExp01_Click, &frmFlexPrint::menuExp02_Click,
                                           &frmFlexPrint::menuExp03_Click}) {
            dialogs.clear();
            (f->*run)();
            ASSERT_EQ(dialogs.shown.size(), 1);
            EXPECT_EQ(dialogs.shown[0].icon, ui::BoxIcon::Error);
            EXPECT_EQ(dialogs.lastText(), "文件名不能含有双引号（\"）：" + typed);
        }
    }
    EXPECT_EQ(entries(doc), inDoc);
    EXPECT_EQ(entries(other), inOther);
}

TEST_F(ReportFiles, DatabaseExportCancelledLeavesNoFileAndRefusesNamesTheFileCannotTake) {
    QDir().mkpath(db().programFolder() + "DOC");
    const QString path = db().programFolder() + "DOC/new.sqlite";
    frmFlexPrint* f = open(6, 3, "清单");
    const auto run = [&](std::function<void(frmExp2Table*)> work) {
        dialogs.dialogHandler = [&, work](QDialog* d) {
            if (auto* fd = qobject_cast<QFileDialog*>(d)) {
                fd->selectFile(path);
                return 1;
            }
            auto* t = qobject_cast<frmExp2Table*>(d);
            work(t);
            return t->result();
        };
        f->menuExp02_Click();
    };
    // Cancelling the table dialog shows no box and leaves no file: a new file is written only with
    // a table.
    run([](frmExp2Table* t) { t->cmdCancel->click(); });
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    // Refused names keep the dialog open; nothing is written until a good one.
    QStringList refused;
    run([&](frmExp2Table* t) {
        // A NUL and a tab give the same refusal. The third name starts with "sqlite_", a prefix
        // SQLite keeps for its own tables.
        for (const QString& name : {QString("BOOK") + QChar(0) + "LIST", QString("BOOK\tLIST"),
                                    QString("sqlite_books")}) {
            t->txtTable->setText(name);
            EXPECT_FALSE(t->cmdOK_Click()) << name.toStdString();
            refused << dialogs.lastText();
        }
        t->txtTable->setText(" books ");
        EXPECT_TRUE(t->cmdOK_Click());
    });
    ASSERT_EQ(refused.size(), 3);
    EXPECT_TRUE(refused[0].startsWith("表名含有数据库文件不能接受的字符")) << refused[0].toStdString();
    EXPECT_EQ(refused[1], refused[0]);
    EXPECT_TRUE(refused[2].startsWith("以“SQLITE_”开头的表名")) << refused[2].toStdString();
    EXPECT_EQ(dialogs.lastText(), "数据导出完毕!");
    // Refused names are not logged as export failures.
    EXPECT_FALSE(todaysLog().contains("导出数据库文件"));
    SqliteFile file;
    QString error;
    ASSERT_TRUE(file.open(path, &error));
    EXPECT_EQ(file.tables(), QStringList{"BOOKS"});
}

// A long export runs under the progress window (导出); Esc there stops it,
// nothing is written (a file there stays as it was) and the box says so. In
// the database file's table dialog Esc stops the rows' insert, whose
// transaction then writes nothing.
TEST_F(ReportFiles, EveryExportStopsOnEscAndWritesNothing) {
    QDir().mkpath(db().programFolder() + "DOC");
    // Zero delay shows the progress window at once, so the Esc timer finds it. The old delay is
    // restored after the loop.
    const int delay = WorkProgress::showDelayMs;
    WorkProgress::showDelayMs = 0;
    // 300 records make each export long enough to be stopped midway.
    frmFlexPrint* f = open(0, 300, "清单");
    f->show();
    QCoreApplication::processEvents();
    QTimer escape;
    // An interval of 0 fires on every event-loop pass, pressing Esc on any visible progress window
    // while an export runs.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* rate = qobject_cast<frmShowRate*>(w); rate && rate->isVisible())
                QTest::keyClick(rate->cmdCancel, Qt::Key_Escape);
    });
    escape.start(0);
    const struct {
        const char* file;
        void (frmFlexPrint::*click)();
    } exports[] = {{"r.txt", &frmFlexPrint::menuExp01_Click},
                   {"r.html", &frmFlexPrint::menuExp04_Click},
                   {"r.xml", &frmFlexPrint::menuExp05_Click},
                   {"r.xlsx", &frmFlexPrint::menuExp03_Click}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.file);
        const QString path = db().programFolder() + "DOC/" + e.file;
        testsupport::writeBytes(path, "before");
        dialogs.clear();
        // The old file is there, so OK is queued for the overwrite question. The stop must still
        // leave "before" in place.
        dialogs.answers << ui::BoxAnswer::Ok; // replace the file
        answerFiles(path);
        (f->*e.click)();
        EXPECT_EQ(dialogs.lastText(), "导出已停止，文件未写入。");
        EXPECT_EQ(testsupport::readBytes(path), QByteArray("before"));
    }
    escape.stop();
    WorkProgress::showDelayMs = delay;

    const QString path = db().programFolder() + "DOC/rows.sqlite";
    dialogs.clear();
    dialogs.dialogHandler = [&](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            fd->selectFile(path);
            return 1;
        }
        auto* t = qobject_cast<frmExp2Table*>(d);
        t->txtTable->setText("rows");
        // The single-shot timer fires once cmdOK_Click runs the event loop during the insert,
        // sending Esc to the table dialog.
        QTimer::singleShot(0, t, [t] { QTest::keyClick(t, Qt::Key_Escape); });
        EXPECT_FALSE(t->cmdOK_Click());
        return t->result();
    };
    f->menuExp02_Click();
    EXPECT_EQ(dialogs.lastText(), "导出已停止，没有写入数据。");
    // A newly chosen file must not be left behind when its table never came to be.
    EXPECT_FALSE(QFile::exists(path)); // the new file got no table
}

// Another desk account plants a link at the name a worker exports to in the
// program folder's TMP/ (which the desks' group writes), to a file of the
// worker's account elsewhere or to a name not yet there. Every export refuses
// it naming the file: the file elsewhere stays as it was, nothing is made
// there, and the link stays a link. A folder that leads into the program
// folder through a link of its own counts as the program folder.
TEST_F(ReportFiles, EveryExportRefusesALinkPlantedAtItsNameInTheProgramFolder) {
    const QString tmp = db().programFolder() + "TMP/";
    QTemporaryDir elsewhere; // the worker's own files, outside the program folder
    // A second way into TMP: a path through this link must be treated as the program folder too.
    ASSERT_TRUE(QFile::link(QDir(tmp).absolutePath(), elsewhere.filePath("alias")));
    frmFlexPrint* f = open(6, 2, "清单");
    struct Export {
        const char* file;
        std::function<QString(const QString&)> run; // the export to `path`: what it said
    };
    // Builds a run for a menu export. It answers the file dialog with the path, queues OK for a
    // seemingly existing file, and returns the last box's text.
    const auto menu = [this, f](void (frmFlexPrint::*click)()) {
        return [this, f, click](const QString& path) {
            answerFiles(path);
            dialogs.clear();
            dialogs.answers << ui::BoxAnswer::Ok; // replace the file that seems to be there
            (f->*click)();
            return dialogs.lastText();
        };
    };
    const Export exports[] = {
        {"list.txt", menu(&frmFlexPrint::menuExp01_Click)},
        {"list.html", menu(&frmFlexPrint::menuExp04_Click)},
        {"list.xml", menu(&frmFlexPrint::menuExp05_Click)},
        {"list.xlsx", menu(&frmFlexPrint::menuExp03_Click)},
        {"list.sqlite",
         [this, f](const QString& path) {
             dialogs.clear();
             dialogs.dialogHandler = [path](QDialog* d) {
                 if (auto* fd = qobject_cast<QFileDialog*>(d)) {
                     fd->selectFile(path);
                     return 1;
                 }
                 // Not cast-checked: the table dialog appears only if the export read the file,
                 // and the expected refusal comes earlier.
                 auto* t = qobject_cast<frmExp2Table*>(d); // reached only when the file was read
                 t->txtTable->setText("books");
                 t->cmdOK_Click();
                 return t->result();
             };
             f->menuExp02_Click();
             return dialogs.lastText();
         }},
        {"list.pdf",
         [f](const QString& path) {
             QString error;
             // Printing to PDF gives -1 on refusal and reports through `error`, which stands in
             // for the box text.
             EXPECT_EQ(f->printToPdf(path, &error), -1);
             return error;
         }},
    };
    for (const Export& e : exports) {
        // Four cases per export: the link points at an existing file or at nothing, and the path
        // is given directly in TMP or through the alias.
        for (const bool targetThere : {true, false}) {
            for (const QString& folder : {tmp, elsewhere.filePath("alias") + "/"}) {
                SCOPED_TRACE(std::string(e.file) + (targetThere ? ", to a file" : ", to no file") + " in " +
                             folder.toStdString());
                const QString name = tmp + e.file;
                const QString target = elsewhere.filePath(QString("mine-") + e.file);
                QFile::remove(name);
                QFile::remove(target);
                if (targetThere) testsupport::writeBytes(target, "the worker's own file");
                ASSERT_TRUE(QFile::link(target, name));
                const QString said = e.run(folder + e.file);
                // The message must name the path as given, alias included, and call it a link.
                EXPECT_TRUE(said.contains(folder + e.file) && said.contains("是一个链接")) << said.toStdString();
                EXPECT_TRUE(QFileInfo(name).isSymLink());
                // The target keeps its bytes, or is not created when it did not exist.
                if (targetThere)
                    EXPECT_EQ(testsupport::readBytes(target), "the worker's own file");
                else
                    EXPECT_FALSE(QFileInfo::exists(target));
            }
        }
    }
}

// Outside the program folder the name is the worker's own choice: the
// database export writes into the file a link there leads to, as it always
// did (the other exports replace a file only, as ever).
TEST_F(ReportFiles, OutsideTheProgramFolderTheDatabaseExportFollowsTheWorkersLink) {
    QTemporaryDir own;
    const QString target = own.filePath("books.sqlite");
    {
        SqliteFile file;
        QString error;
        ASSERT_TRUE(file.open(target, &error)) << error.toStdString();
        // A table OLD made in advance, so the export's table can be seen beside it in the same
        // file.
        ASSERT_TRUE(file.createTable("OLD", {{"TITLE", 1, 0, {}, {}}}, &error)) << error.toStdString();
        ASSERT_TRUE(file.save(&error)) << error.toStdString();
    }
    const QString link = own.filePath("shortcut.sqlite");
    ASSERT_TRUE(QFile::link(target, link));
    frmFlexPrint* f = open(6, 2, "清单");
    dialogs.dialogHandler = [link](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            fd->selectFile(link);
            return 1;
        }
        auto* t = qobject_cast<frmExp2Table*>(d);
        t->optNew->setChecked(true);
        // Selecting the new-table option alone is followed by its click handler, as a real click
        // would do.
        t->optTable_Click();
        t->txtTable->setText("books");
        t->cmdOK_Click();
        return t->result();
    };
    f->menuExp02_Click();
    EXPECT_EQ(dialogs.lastText(), "数据导出完毕!");
    SqliteFile file;
    QString error;
    ASSERT_TRUE(file.open(target, &error, SqliteFile::Use::Read)) << error.toStdString();
    // Both tables are in the target: the export followed the link and added BOOKS to the existing
    // file.
    EXPECT_EQ(file.tables(), (QStringList{"OLD", "BOOKS"}));
    // The export wrote through the link without replacing it with a plain file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
