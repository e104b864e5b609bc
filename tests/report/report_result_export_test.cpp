// The result-set export dialogs, driven as a caller would over an SQLite file:
// the column chooser, the file dialogs and the table dialogs.
#include "report/ExportFieldChooser.h"
#include "report/frmExp2Table.h"
#include "report/frmExpAccessFile.h"
#include "report/frmExpAccessTable.h"
#include "report/frmExportField.h"
#include "platform/text/FileSet.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace report;

namespace {

class ResultExport : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        tmp = db().programFolder() + "TMP/";
        QDir().mkpath(tmp);
        g_strExpFile.clear();
        g_strExpTable.clear();
        g_arrExpCols.clear();
        g_lngExpColCount = 0;
        g_arrExpSrcCols = {{"题名", 3, 0, {}, {}}, {"作者", 5, 0, {}, {}}};
        g_lngExpSrcCount = 2;
    }
    // The file dialog answers with `path` ("" cancels) and notes its folder.
    void answerFiles(const QString& path) {
        dialogs.dialogHandler = [this, path](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            folders << fd->directory().absolutePath() + "/";
            if (path.isEmpty()) return 0;
            fd->selectFile(path);
            return 1;
        };
    }
    QString tmp;
    QStringList folders;
};

TEST_F(ResultExport, ChooserRowsAndItsOk) {
    ExportFieldChooser c;
    c.load(g_arrExpSrcCols);
    ASSERT_EQ(c.rows.size(), 2);
    EXPECT_EQ(c.rows[1].content, 2);
    EXPECT_FALSE(c.rows[0].marcItemOpen());
    EXPECT_FALSE(c.moveUp());
    c.active = 1;
    EXPECT_FALSE(c.moveDown());
    ASSERT_TRUE(c.newRow()); // at the active row
    EXPECT_EQ(c.rows[1].content, 0);
    EXPECT_TRUE(c.rows[1].subfieldsOpen());
    c.rows[1].name = " isbn ";
    c.rows[1].cn = "010a";
    c.rows[1].us = "020";
    QList<ExportColumn> out;
    QString message;
    EXPECT_FALSE(c.ok(g_arrExpSrcCols, &out, &message));
    EXPECT_EQ(message, "输入的不是正确的MARC子字段");
    EXPECT_TRUE(out.isEmpty()); // nothing written before every row passed
    c.rows[1].us = "020a";
    c.setContent(2, 0);
    c.rows[2].marcItem = 1; // a named item: no codes needed
    ASSERT_TRUE(c.ok(g_arrExpSrcCols, &out, &message));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].intCol, 3);
    EXPECT_EQ(out[1].strName, "ISBN");
    EXPECT_EQ(out[1].strCnSubfield, "010a");
    EXPECT_EQ(out[2].intMarcItem, 1);
    EXPECT_EQ(out[2].intCol, 0);
    c.setContent(1, 1); // a source blanks the MARC choices
    EXPECT_EQ(c.rows[1].cn, "");
    c.active = 0;
    c.deleteRow();
    EXPECT_EQ(c.rows.size(), 2);

    ExportFieldChooser full;
    for (int i = 0; i < kMaxExportColumns; ++i)
        full.newRow();
    EXPECT_FALSE(full.newRow());
}

TEST_F(ResultExport, ChooserDialogWritesTheListOnOkOnly) {
    frmExportField dlg;
    ASSERT_EQ(dlg.spdExp->rowCount(), 2);
    EXPECT_EQ(qobject_cast<QComboBox*>(dlg.spdExp->cellWidget(0, 1))->currentText(), "题名");
    EXPECT_FALSE(dlg.spdExp->cellWidget(0, 2)->isEnabled());
    dlg.tbStandard_ButtonClick("New");
    dlg.spdExp->item(0, 0)->setText("marc");
    dlg.spdExp->item(0, 3)->setText("200");
    EXPECT_FALSE(dlg.cmdOK_Click());
    EXPECT_EQ(dialogs.lastText(), "输入的不是正确的MARC子字段");
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    EXPECT_EQ(g_lngExpColCount, 0);
    dlg.spdExp->item(0, 3)->setText("200a");
    dlg.spdExp->item(0, 4)->setText("245a");
    dlg.tbStandard_ButtonClick("Down");
    EXPECT_EQ(dlg.spdExp->item(1, 0)->text(), "marc");
    ASSERT_TRUE(dlg.cmdOK_Click());
    EXPECT_EQ(g_lngExpColCount, 3);
    EXPECT_EQ(g_arrExpCols[1].strName, "MARC");
    EXPECT_EQ(g_arrExpCols[1].strUsSubfield, "245a");
}

TEST_F(ResultExport, FileDialogsChooseNewExistingAndTextFiles) {
    const QString db1 = tmp + "set.sqlite";
    frmExpAccessFile a;
    answerFiles("");
    EXPECT_FALSE(a.cmdOK_Click()); // no name: stays open
    EXPECT_EQ(folders.last(), tmp);
    answerFiles(db1);
    ASSERT_TRUE(a.cmdOK_Click());
    EXPECT_EQ(g_strExpFile, db1);
    EXPECT_TRUE(QFile::exists(db1));

    // 新建 on an existing file fails; 现存 on a file that is no database too.
    frmExpAccessFile again;
    EXPECT_FALSE(again.cmdOK_Click());
    EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
    const QString text = tmp + "notes.txt";
    testsupport::writeBytes(text, "some words, not a database");
    frmExpAccessFile existing;
    existing.optFile1->setChecked(true);
    answerFiles(text);
    g_strExpFile.clear();
    EXPECT_FALSE(existing.cmdOK_Click());
    EXPECT_EQ(g_strExpFile, "");
    EXPECT_EQ(testsupport::readBytes(text), "some words, not a database");

    frmExp2File t;
    t.optFile2->setChecked(true);
    dialogs.clear();
    dialogs.answers << ui::BoxAnswer::Cancel;
    EXPECT_FALSE(t.cmdOK_Click()); // WCF011 answered Cancel
    EXPECT_EQ(dialogs.shown.size(), 1);
    answerFiles(tmp + "new.txt");
    ASSERT_TRUE(t.cmdOK_Click());
    EXPECT_EQ(g_strExpFile, tmp + "new.txt");
    EXPECT_FALSE(QFile::exists(tmp + "new.txt"));
}

TEST_F(ResultExport, TableDialogsMakeOrChooseTables) {
    g_strExpFile = tmp + "tables.sqlite";
    g_arrExpCols = {{"TITLE", 1, 0, {}, {}}, {"NOTE", 2, 0, {}, {}}};
    g_lngExpColCount = 2;
    {
        frmExpAccessTable t;
        t.txtTable->setText("  ");
        EXPECT_FALSE(t.cmdOK_Click());
        EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
        // A name the file cannot take is refused before the file is touched.
        t.txtTable->setText(QString("bo") + QChar(0) + "oks");
        EXPECT_FALSE(t.cmdOK_Click());
        EXPECT_TRUE(dialogs.shown.last().text.startsWith("表名含有数据库文件不能接受的字符"));
        EXPECT_FALSE(QFile::exists(g_strExpFile));
        t.txtTable->setText(" books ");
        ASSERT_TRUE(t.cmdOK_Click());
        EXPECT_EQ(g_strExpTable, "BOOKS");
    }
    {
        frmExpAccessTable t;
        t.txtTable->setText("Books"); // exists already
        EXPECT_FALSE(t.cmdOK_Click());
        EXPECT_EQ(t.result(), QDialog::Rejected);
    }
    {
        frmExpAccessTable t;
        t.optTable1->setChecked(true);
        t.optTable_Click();
        t.optTable_Click();
        EXPECT_EQ(t.cboTable->count(), 1);
        ASSERT_TRUE(t.cmdOK_Click());
        EXPECT_EQ(g_strExpTable, "BOOKS");
    }
    // The twin of the grid export makes the table and writes no row.
    g_strExpTable.clear();
    frmExpTable twin(g_strExpFile, g_arrExpCols);
    QString error;
    ASSERT_TRUE(twin.openFile(&error));
    EXPECT_EQ(twin.mode, 1);
    twin.optNew->setChecked(true);
    twin.optTable_Click();
    twin.txtTable->setText("more");
    ASSERT_TRUE(twin.cmdOK_Click());
    EXPECT_EQ(g_strExpTable, "MORE");
    SqliteFile f;
    ASSERT_TRUE(f.open(g_strExpFile, &error));
    EXPECT_EQ(f.tables(), (QStringList{"BOOKS", "MORE"}));
}

// The result-set dialogs start in TMP/, which the desks' group writes.
// Another desk account's link planted at the chosen name there, to a
// database of the worker's account elsewhere or to a name not yet there, is
// refused naming the file: nothing is made or changed elsewhere and the link
// stays a link. Outside the program folder a link the worker made leads
// where it leads, as in any program.
TEST_F(ResultExport, DialogsRefuseALinkPlantedAtTheChosenNameInTheProgramFolder) {
    QTemporaryDir elsewhere;
    const QString mine = elsewhere.filePath("mine.sqlite");
    const QString planted = tmp + "set.sqlite";
    g_arrExpCols = {{"TITLE", 1, 0, {}, {}}};
    g_lngExpColCount = 1;
    const auto makeMine = [&] {
        SqliteFile f;
        QString error;
        ASSERT_TRUE(f.open(mine, &error) && f.createTable("OLD", g_arrExpCols, &error) && f.save(&error))
            << error.toStdString();
    };
    // Each refuses and says why: the message shown, or the twin's reason to
    // its caller.
    const auto fileDialog = [this, planted](bool existing) {
        return [this, planted, existing] {
            frmExpAccessFile a;
            a.optFile1->setChecked(existing);
            answerFiles(planted);
            EXPECT_FALSE(a.cmdOK_Click());
            return dialogs.lastText();
        };
    };
    const auto tableDialog = [this](const QString& file) {
        g_strExpFile = file;
        frmExpAccessTable t;
        t.txtTable->setText("books");
        const bool made = t.cmdOK_Click();
        return made ? QString() : dialogs.lastText();
    };
    const auto twin = [planted] {
        frmExpTable t(planted, g_arrExpCols);
        QString error;
        EXPECT_FALSE(t.openFile(&error));
        return error;
    };
    const struct {
        const char* what;
        std::function<QString()> run;
    } cases[] = {
        {"a new file", fileDialog(false)},
        {"an existing file", fileDialog(true)},
        {"a new table", [&] { return tableDialog(planted); }},
        {"the twin's new table", twin},
    };
    for (const auto& c : cases) {
        for (const bool targetThere : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (targetThere ? ", to a database" : ", to no file"));
            QFile::remove(planted);
            QFile::remove(mine);
            if (targetThere) {
                ASSERT_NO_FATAL_FAILURE(makeMine());
            }
            const QByteArray before = targetThere ? testsupport::readBytes(mine) : QByteArray();
            ASSERT_TRUE(QFile::link(mine, planted));
            dialogs.clear();
            g_strExpFile.clear();
            g_strExpTable.clear();
            const QString said = c.run();
            EXPECT_TRUE(said.contains(planted)) << said.toStdString();
            EXPECT_EQ(g_strExpTable, "");
            EXPECT_TRUE(QFileInfo(planted).isSymLink());
            if (targetThere)
                EXPECT_EQ(testsupport::readBytes(mine), before);
            else
                EXPECT_FALSE(QFileInfo::exists(mine));
        }
    }

    // Outside the program folder: the worker's own link, followed.
    ASSERT_NO_FATAL_FAILURE(makeMine());
    const QString shortcut = elsewhere.filePath("shortcut.sqlite");
    ASSERT_TRUE(QFile::link(mine, shortcut));
    dialogs.clear();
    EXPECT_EQ(tableDialog(shortcut), "");
    SqliteFile f;
    QString error;
    ASSERT_TRUE(f.open(mine, &error, SqliteFile::Use::Read)) << error.toStdString();
    EXPECT_EQ(f.tables(), (QStringList{"OLD", "BOOKS"}));
}

// Adding a table to a database file of the program folder holds the file's
// lock (another desk adding at once waits, and finds the table when its turn
// comes) and writes nothing until it is saved; one given up writes nothing.
TEST_F(ResultExport, ATableGoesIntoAFileOfTheProgramFolderUnderItsLockWhenSaved) {
    const QString path = tmp + "locked.sqlite";
    const QList<ExportColumn> cols = {{"TITLE", 1, 0, {}, {}}};
    const auto tables = [&] {
        SqliteFile f;
        QString error;
        EXPECT_TRUE(f.open(path, &error, SqliteFile::Use::Read)) << error.toStdString();
        return f.tables();
    };
    const auto lockedElsewhere = [&] { return text::FileLock(text::lockFileFor(path), 0).busy(); };
    QString error;
    SqliteFile a;
    ASSERT_TRUE(a.open(path, &error)) << error.toStdString();
    ASSERT_TRUE(a.createTable("FIRST", cols, &error)) << error.toStdString();
    EXPECT_TRUE(lockedElsewhere());
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(a.save(&error)) << error.toStdString();
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(tables(), QStringList{"FIRST"});

    ASSERT_TRUE(a.open(path, &error)) << error.toStdString();
    ASSERT_TRUE(a.createTable("GIVEN_UP", cols, &error)) << error.toStdString();
    a.close();
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_EQ(tables(), QStringList{"FIRST"});
    EXPECT_EQ(QDir(tmp).entryList({"*locked*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{"locked.sqlite"});
}

// A folder of the program folder exchanged for a link to the worker's own
// files elsewhere: a database file "in" it is neither read nor changed, and
// the message names the folder.
TEST_F(ResultExport, ADatabaseFileInAFolderThatIsALinkIsNeitherReadNorChanged) {
    QTemporaryDir elsewhere;
    const QString mine = elsewhere.filePath("mine.sqlite");
    {
        SqliteFile f;
        QString error;
        ASSERT_TRUE(f.open(mine, &error) && f.createTable("OLD", {{"TITLE", 1, 0, {}, {}}}, &error) &&
                    f.save(&error))
            << error.toStdString();
    }
    const QByteArray before = testsupport::readBytes(mine);
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp + "sets"));
    for (const SqliteFile::Use use : {SqliteFile::Use::Read, SqliteFile::Use::Change}) {
        SqliteFile f;
        QString error;
        EXPECT_FALSE(f.open(tmp + "sets/mine.sqlite", &error, use));
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(tmp + "sets"))) << error.toStdString();
    }
    EXPECT_EQ(testsupport::readBytes(mine), before);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"mine.sqlite"});
    QFile::remove(tmp + "sets");
}

// What else may stand at a database file's name in the program folder is read
// as a regular file of its bound or refused naming the file: a pipe is never
// waited on, a folder and a file beyond the bound (1 GiB) are not copied.
TEST_F(ResultExport, ADatabaseFileOfTheProgramFolderIsReadOnlyAsARegularFileWithinItsBound) {
    using testsupport::Planted;
    for (const Planted kind : {Planted::Fifo, Planted::Folder, Planted::Oversized}) {
        SCOPED_TRACE(testsupport::plantedName(kind));
        const QString path = tmp + "planted.sqlite";
        QDir(path).removeRecursively();
        QFile::remove(path);
        ASSERT_TRUE(testsupport::plant(kind, path, {}, {}, (qint64(1) << 30) + 1));
        for (const SqliteFile::Use use : {SqliteFile::Use::Read, SqliteFile::Use::Change}) {
            QString error;
            bool opened = true;
            EXPECT_TRUE(testsupport::returnsByItself(path, [&] {
                SqliteFile f;
                opened = f.open(path, &error, use);
            }));
            EXPECT_FALSE(opened);
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
        }
    }
}

} // namespace
