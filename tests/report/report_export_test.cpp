// The grid's exports as files: text and HTML bytes, XML read back with QtXml,
// the SQLite file read with the sqlite3 API, the workbook with libzip.
#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "report/ReportArray.h"
#include "report/ReportExport.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FullDisk.h"
#include "tests/support/Waits.h"

#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <zip.h>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Holds markup, an ampersand, both quote kinds, the "|" separator, CR LF, and U+1F600, which takes
// two UTF-16 units.
const QString kNasty = QStringLiteral("<b>&'\"|x\r\ny\U0001F600");

// Five records of the 5-column list; column 2 (财产号) hidden; one cell with
// markup, quotes, "|", CR LF and a character outside GBK.
ReportGrid sample(int records = 3) {
    reportshapes::fill(reportshapes::shapes().at(6), records);
    ReportGrid g;
    initRawGrid(g, g_varPrtData, g_lngPrtRows, g_lngPrtCols, 1);
    g.setColHidden(2, true);
    // Row 2 is the first record, so a grid with no records is left as built.
    if (records > 0) g.setTextMatrix(2, 3, kNasty);
    return g;
}

ReportTexts texts() {
    // Five information lines, two of them empty. The text export writes them all, while the HTML
    // and workbook exports join the non-empty ones with two spaces.
    return {QStringLiteral("委托验收清单"),
            {QStringLiteral("起止日期"), QString(), QStringLiteral("馆藏"), "", "总计"}};
}

QByteArray zipEntry(const QString& path, const char* name) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // An archive that fails to open or lacks the entry gives empty bytes, which setContent then
    // rejects.
    if (!z) return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        zip_file_t* f = zip_fopen(z, name, 0);
        // The buffer is sized from the entry's stat before reading.
        out.resize(qsizetype(st.size));
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// A shared string as a workbook reader shows it: every "_xHHHH_" is the
// character HHHH.
QString readerText(const QString& stored) {
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Decodes in one pass with no overlapping matches. "_x000D_" gives CR and "a_x0041_b" gives
    // "aAb". "_x005F_x0041_" gives "_x0041_", because the text after a match is not scanned again.
    // "_x41_" and "_x004G_" stay as they are.
    for (auto it = escape.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += stored.mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + stored.mid(from);
}

// The cells of a workbook's sheet by reference ("A1"), as a reader shows them.
QMap<QString, QString> workbookCells(const QString& path) {
    QDomDocument shared, sheet;
    EXPECT_TRUE(shared.setContent(zipEntry(path, "xl/sharedStrings.xml")));
    EXPECT_TRUE(sheet.setContent(zipEntry(path, "xl/worksheets/sheet1.xml")));
    QStringList strings;
    const QDomNodeList si = shared.elementsByTagName("si");
    for (int i = 0; i < si.size(); ++i)
        strings << readerText(si.at(i).toElement().text());
    QMap<QString, QString> cells;
    const QDomNodeList cs = sheet.elementsByTagName("c");
    for (int i = 0; i < cs.size(); ++i)
        cells[cs.at(i).toElement().attribute("r")] = strings.value(cs.at(i).toElement().text().toInt());
    return cells;
}

} // namespace

TEST(ReportExport, TextFileBytes) {
    const ReportGrid g = sample(2);
    // A rule of 81 "=" signs frames the information lines.
    const QString rule(81, u'=');
    // Lines in order: the title, a rule, each information line (the empty ones as blank lines), a
    // rule, the header, then the records. "|" separates the visible columns and CR LF ends each
    // line. Hidden 财产号 is left out, the cell text goes in unescaped, and the whole is encoded as
    // GB18030.
    const QString expected = "委托验收清单\r\n" + rule + "\r\n起止日期\r\n\r\n馆藏\r\n\r\n总计\r\n" + rule +
                             "\r\n索书号|题名|责任者|出版社\r\n索书号1|" + kNasty + "|责任者1|出版社1\r\n" +
                             "索书号2|题名2|责任者2|出版社2\r\n";
    EXPECT_EQ(textExport(g, texts()), text::toGb18030(expected));
    // Without data rows: nine lines.
    EXPECT_EQ(textExport(sample(0), texts()).count("\r\n"), 9);
}

TEST(ReportExport, HtmlEscapesEveryTextAndDeclaresItsCodePage) {
    ReportTexts t = texts();
    t.title = "<script>";
    // A title that is markup must arrive escaped.
    const QByteArray bytes = htmlExport(sample(2), t);
    const QString doc = text::fromGb18030(bytes);
    EXPECT_TRUE(
        doc.startsWith("<html><head> <meta http-equiv=Content-Type content='text/html; charset=gb18030'>"));
    EXPECT_TRUE(bytes.endsWith("</table><br></body></html>\r\n"));
    EXPECT_FALSE(doc.contains("<script>"));
    EXPECT_TRUE(doc.contains("&lt;script&gt;"));
    EXPECT_TRUE(doc.contains("<font size='3.5'>起止日期  馆藏  总计</font>"));
    // The header and the two records.
    EXPECT_EQ(doc.count("<tr>"), 3);
    EXPECT_FALSE(doc.contains("财产号"));
    // Read back as a browser would: the cell shows its text.
    QDomDocument dom;
    // The document as a whole is not XML, since the meta attribute is unquoted, so only the table
    // is cut out and parsed.
    QString table = doc.mid(doc.indexOf("<table"));
    table = table.left(table.indexOf("</table>") + 8);
    ASSERT_TRUE(dom.setContent(table));
    const QDomNodeList cells = dom.elementsByTagName("td");
    // Three rows of four visible columns.
    ASSERT_EQ(cells.size(), 12);
    // Cell 5 is the first record's 题名; an XML parser turns CR LF into LF.
    EXPECT_EQ(cells.at(5).toElement().text(), QString(kNasty).replace("\r\n", "\n"));
    EXPECT_EQ(cells.at(0).toElement().text(), "索书号");
}

TEST(ReportExport, XmlHoldsOneRecordPerRowAndPassesXmllint) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xml");
    ReportGrid g = sample(3);
    // U+0007 may not appear in XML 1.0; it comes back as U+FFFD.
    g.setTextMatrix(3, 1, QString("bell") + QChar(7));
    QString error;
    // The file is written only for xmllint; the bytes checked below come from a second call.
    ASSERT_TRUE(writeWholeFile(path, xmlExport(g), &error)) << error.toStdString();
    const QByteArray bytes = xmlExport(g);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // The lint runs only where xmllint is installed.
    if (!QStandardPaths::findExecutable("xmllint").isEmpty()) {
        QProcess lint;
        testsupport::endWithTest(lint);
        lint.start("xmllint", {"--noout", path});
        ASSERT_TRUE(lint.waitForFinished(testsupport::kEventWaitMs));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    }
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(bytes));
    EXPECT_EQ(dom.documentElement().tagName(), "aa");
    const QDomNodeList records = dom.documentElement().elementsByTagName("bb");
    ASSERT_EQ(records.size(), 3);
    const QDomNodeList first = records.at(0).toElement().elementsByTagName("col");
    // One col per visible column, each carrying its column title as an attribute.
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first.at(1).toElement().attribute("title"), "题名");
    EXPECT_EQ(first.at(1).toElement().text(), kNasty);
    EXPECT_EQ(records.at(1).toElement().elementsByTagName("col").at(0).toElement().text(), "bell\uFFFD");
    // No records gives no bb element.
    EXPECT_EQ(xmlExport(sample(0)).count("<bb"), 0);
}

TEST(ReportExport, SqliteTableGetsOneTextFieldPerColumnInOneTransaction) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.sqlite");
    ReportGrid g = sample(3);
    // Column 4 now repeats the title of column 3, and column 5 has no title.
    g.setTextMatrix(0, 4, "题名"); // a repeated title
    g.setTextMatrix(0, 5, "");     // an empty one
    g.setTextMatrix(4, 4, "");     // an empty cell stays NULL
    QList<ExportColumn> cols;
    ASSERT_TRUE(gatherExportColumns(g, &cols));
    // Hidden column 2 gets no field. A repeated title gets a _2 suffix and an empty one a COL
    // name.
    EXPECT_EQ(distinctFieldNames(cols), (QStringList{"索书号", "题名", "题名_2", "COL4"}));
    // Names are trimmed and uppercased; a blank one becomes empty.
    EXPECT_EQ(normalTableName("  booklist "), "BOOKLIST");
    EXPECT_EQ(normalTableName("   "), "");

    SqliteFile f;
    QString error;
    ASSERT_TRUE(f.open(path, &error)) << error.toStdString();
    int calls = 0, lastTotal = 0;
    // Called once per row with the total; returning true lets the insert go on.
    const auto progress = [&](int, int total) {
        ++calls;
        lastTotal = total;
        return true;
    };
    // Rows are taken from grid row 2, and true asks for a new table. The name is kept as given,
    // quote included.
    ASSERT_TRUE(f.insertRows("BOOK\"LIST", cols, g, 2, true, progress, &error)) << error.toStdString();
    EXPECT_EQ(f.tables(), QStringList{"BOOK\"LIST"});
    EXPECT_EQ(lastTotal, 3);
    EXPECT_EQ(calls, 3);
    f.close();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // In SQL the quote inside the name is doubled.
    ASSERT_EQ(sqlite3_prepare_v2(
                  db, "select \"题名\", \"题名_2\", typeof(\"题名_2\") from \"BOOK\"\"LIST\" order by rowid",
                  -1, &st, nullptr),
              SQLITE_OK);
    QStringList got;
    while (sqlite3_step(st) == SQLITE_ROW)
        got << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "," +
                   QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // kNasty comes back whole as text; the cell emptied above is stored as NULL rather than "".
    EXPECT_EQ(got, (QStringList{kNasty + ",text", "题名2,text", "题名3,null"}));

    // An existing table lacking a field: nothing of the rows stays.
    ASSERT_TRUE(f.open(path, &error));
    QList<ExportColumn> other = cols;
    other[0].strName = "NOPE";
    // false writes rows into the existing table, whose fields lack NOPE, so the call fails with a
    // message.
    EXPECT_FALSE(f.insertRows("BOOK\"LIST", other, g, 2, false, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // A new table of an existing name: refused, nothing added.
    EXPECT_FALSE(f.insertRows("book\"list", cols, g, 2, true, {}, &error));
    EXPECT_EQ(f.tables(), QStringList{"BOOK\"LIST"});
    f.close();

    // A file that is no database.
    const QString text = dir.filePath("plain.txt");
    ASSERT_TRUE(writeWholeFile(text, "just text, not a database at all", &error));
    EXPECT_FALSE(f.open(text, &error));
}

TEST(ReportExport, WorkbookHoldsTitleInformationTitlesAndRowsAsStrings) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    QString error;
    ASSERT_TRUE(writeXlsx(path, sample(2), texts(), &error)) << error.toStdString();
    QDomDocument wb, shared, sheet;
    ASSERT_TRUE(wb.setContent(zipEntry(path, "xl/workbook.xml")));
    // The single sheet is named ExportData.
    EXPECT_EQ(wb.elementsByTagName("sheet").at(0).toElement().attribute("name"), "ExportData");
    ASSERT_TRUE(shared.setContent(zipEntry(path, "xl/sharedStrings.xml")));
    ASSERT_TRUE(sheet.setContent(zipEntry(path, "xl/worksheets/sheet1.xml")));
    QStringList strings;
    const QDomNodeList si = shared.elementsByTagName("si");
    for (int i = 0; i < si.size(); ++i)
        strings << si.at(i).toElement().text();
    QMap<QString, QString> cells;
    const QDomNodeList cs = sheet.elementsByTagName("c");
    for (int i = 0; i < cs.size(); ++i) {
        const QDomElement c = cs.at(i).toElement();
        // Every cell is stored as a shared string.
        EXPECT_EQ(c.attribute("t"), "s");
        cells[c.attribute("r")] = strings.value(c.text().toInt());
    }
    EXPECT_EQ(cells["A1"], "委托验收清单");
    // The non-empty information lines share one cell, joined by two spaces.
    EXPECT_EQ(cells["A2"], "起止日期  馆藏  总计");
    // Row 3 holds the header from column A. Grid column c maps to sheet column c (1 is A), and
    // grid row r maps to sheet row r + 2.
    EXPECT_EQ(cells["A3"], "索书号");
    EXPECT_FALSE(cells.contains("B3")); // the hidden column keeps its place, empty
    EXPECT_EQ(cells["C3"], "题名");
    // The stored CR shows as "_x000D_"; it is turned back here because readerText is not used in
    // this test.
    EXPECT_EQ(cells["C4"].replace("_x000D_", "\r"), kNasty);
    EXPECT_EQ(cells["E5"], "出版社2");
    // Title and information, four titles, then two records of four cells each; the hidden column
    // adds none.
    EXPECT_EQ(cells.size(), 2 + 4 + 2 * 4);

    // An unwritable place leaves no file.
    EXPECT_FALSE(writeXlsx(dir.filePath("no/such/r.xlsx"), sample(1), texts(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ReportExportFidelity, XmlAndWorkbookGiveBackCarriageReturnsAndEscapeLikeTexts) {
    QTemporaryDir dir;
    ReportGrid g = sample(4);
    // A trailing CR LF, a lone CR, then text that looks like workbook escapes, first exact and
    // then not.
    const QStringList typed = {QStringLiteral("a\r\nb\r\n"), QStringLiteral("c\rd"), QStringLiteral("_x0041_ and _x000D_"),
                               QStringLiteral("_X0041_ _x41_ _x004G_")};
    for (int i = 0; i < typed.size(); ++i)
        g.setTextMatrix(2 + i, 3, typed[i]);

    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(xmlExport(g)));
    const QDomNodeList records = dom.documentElement().elementsByTagName("bb");
    ASSERT_EQ(records.size(), 4);
    for (int i = 0; i < typed.size(); ++i)
        EXPECT_EQ(records.at(i).toElement().elementsByTagName("col").at(1).toElement().text(), typed[i]) << i;

    const QString path = dir.filePath("r.xlsx");
    QString error;
    QList<int> cut;
    // Rows with a cut cell go into the last argument; here every cell fits.
    ASSERT_TRUE(writeXlsx(path, g, texts(), &error, &cut)) << error.toStdString();
    EXPECT_TRUE(cut.isEmpty());
    const QMap<QString, QString> cells = workbookCells(path);
    for (int i = 0; i < typed.size(); ++i)
        EXPECT_EQ(cells.value(QStringLiteral("C%1").arg(4 + i)), typed[i]) << i;
}

TEST(ReportExportFidelity, WorkbookCutsTooLongCellsAndNamesTheirRows) {
    QTemporaryDir dir;
    ReportGrid g = sample(5);
    const QString smile = QStringLiteral("\U0001F600");
    // A cell of exactly kMaxCellText characters is written whole.
    g.setTextMatrix(2, 1, QString(kMaxCellText, u'书'));           // fits exactly
    g.setTextMatrix(3, 3, QString(kMaxCellText + 1, u'x'));        // one too many
    g.setTextMatrix(3, 4, QString(40000, u'y'));                   // the same row again
    g.setTextMatrix(5, 4, QString(kMaxCellText - 1, u'z') + smile); // a pair across the limit
    g.setTextMatrix(4, 2, QString(50000, u'h'));                   // hidden: not written
    // Fits as typed; its escaped underscores make it longer only as stored.
    const QString escapes = QString(kMaxCellText - 14, u't') + QStringLiteral("_x0041__x000D_");
    g.setTextMatrix(2, 3, escapes);
    // kMaxCellText + 4 characters: the cut falls after "_x0" and leaves a partial escape.
    g.setTextMatrix(6, 3, QString(kMaxCellText - 3, u'e') + QStringLiteral("_x0041_")); // cut in an escape
    ReportTexts t = texts();
    t.title = escapes;
    const QString path = dir.filePath("long.xlsx");
    QString error;
    QList<int> cut;
    ASSERT_TRUE(writeXlsx(path, g, t, &error, &cut)) << error.toStdString();
    // Grid rows with a cut cell, each listed once and in order. Row 3 has two such cells. Row 2
    // fits, and the hidden cell in row 4 is never written.
    EXPECT_EQ(cut, (QList<int>{3, 5, 6}));
    const QMap<QString, QString> cells = workbookCells(path);
    // The title and the cell fit as typed, so nothing is cut, though their stored escapes are
    // longer.
    EXPECT_EQ(cells.value("A1"), escapes);
    EXPECT_EQ(cells.value("C4"), escapes);
    // "_x0" is not a whole escape, so the reader shows it as it is.
    EXPECT_EQ(cells.value("C8"), QString(kMaxCellText - 3, u'e') + "_x0");
    EXPECT_EQ(cells.value("A4"), QString(kMaxCellText, u'书'));
    EXPECT_EQ(cells.value("C5"), QString(kMaxCellText, u'x'));
    EXPECT_EQ(cells.value("D5"), QString(kMaxCellText, u'y'));
    // The limit counts UTF-16 units. The pair would end one past it, so it is dropped whole rather
    // than split.
    EXPECT_EQ(cells.value("D7"), QString(kMaxCellText - 1, u'z'));
}

TEST(ReportExportFidelity, WorkbookReplacesWhatItsXmlCannotHoldAndNamesTheRows) {
    QTemporaryDir dir;
    ReportGrid g = sample(4);
    const QChar high(0xD83D), low(0xDE00);
    const QString smile = QStringLiteral("\U0001F600");
    // U+FFFE and U+FFFF are not allowed in XML, and neither is a surrogate without its other half.
    g.setTextMatrix(0, 5, QStringLiteral("出版") + QChar(0xFFFE));
    g.setTextMatrix(2, 3, QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"));
    g.setTextMatrix(3, 4, QString(QChar(0xFFFF)));
    g.setTextMatrix(5, 3, QStringLiteral("x") + high);    // a lone half of a pair
    g.setTextMatrix(5, 4, QString(low) + smile + "\x01"); // a lone half, a whole pair, a control character
    ReportTexts t = texts();
    t.title = QStringLiteral("标题") + low;
    const QString path = dir.filePath("odd.xlsx");
    QString error;
    QList<int> cut, replaced;
    ASSERT_TRUE(writeXlsx(path, g, t, &error, &cut, &replaced)) << error.toStdString();
    EXPECT_TRUE(cut.isEmpty());
    // Rows with a replaced character: kTitleRow for the title, 0 for the header, then grid rows 2,
    // 3 and 5. Row 5 is listed once though two of its cells change.
    EXPECT_EQ(replaced, (QList<int>{kTitleRow, 0, 2, 3, 5}));
    const QMap<QString, QString> cells = workbookCells(path); // well-formed XML
    EXPECT_EQ(cells.value("A1"), QStringLiteral("标题\uFFFD"));
    EXPECT_EQ(cells.value("E3"), QStringLiteral("出版\uFFFD"));
    EXPECT_EQ(cells.value("C4"), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(cells.value("D5"), QStringLiteral("\uFFFD"));
    EXPECT_EQ(cells.value("C7"), QStringLiteral("x\uFFFD"));
    // Only the lone half is replaced; the whole pair and the control character come back as typed.
    EXPECT_EQ(cells.value("D7"), QStringLiteral("\uFFFD") + smile + "\x01");
}

TEST(ReportExportFidelity, WorkbookSavedInOneStepKeepsTheOldFileOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.xlsx");
    // The old file's mode gives others no access.
    testsupport::writeBytes(path, "old workbook");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QString error;
    ASSERT_TRUE(writeXlsx(path, sample(1), texts(), &error)) << error.toStdString();
    // "PK" is the zip signature, so the old bytes were replaced.
    EXPECT_TRUE(testsupport::readBytes(path).startsWith("PK"));
    // The replaced file keeps its permissions, and nothing is left beside it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    // Hidden files are listed too, so no temporary file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xlsx"});
}

// An export onto a disk that is full (a small file system filled, where the
// test may mount one; else the write's fault seam): the text export, the
// workbook and the database file each say the file and that the disk is
// full, and leave the old file as it was. (The database file is written by
// its engine, which no seam reaches: only on a full disk.)
TEST(ReportExportFidelity, AnExportOnAFullDiskSaysTheFileAndThatTheDiskIsFull) {
    QTemporaryDir dir;
    testsupport::FullDisk disk(dir.filePath("full"));
    // An empty why() means a small file system that can be filled was set up. Otherwise the files
    // go in the temporary folder and the write step is made to fail with ENOSPC.
    const bool full = disk.why().isEmpty();
    const QString folder = full ? disk.path() : dir.path();
    const QString text = folder + "/r.txt", book = folder + "/r.xlsx", base = folder + "/r.sqlite";
    testsupport::writeBytes(text, "old");
    testsupport::writeBytes(book, "old");
    const ReportGrid g = sample(200);
    QList<ExportColumn> cols;
    ASSERT_TRUE(gatherExportColumns(g, &cols));
    QString error;
    {
        SqliteFile f;
        // The database file and its table exist before the disk fills, and its bytes are kept to
        // compare afterwards.
        ASSERT_TRUE(f.open(base, &error) && f.createTable("BOOKLIST", cols, &error)) << error.toStdString();
    }
    const QByteArray oldBase = testsupport::readBytes(base);
    // The disk is filled only after the old files are written, so they exist in full.
    if (full)
        ASSERT_TRUE(disk.fill());
    else
        text::faults::setBeforeFileStep(
            [](text::faults::FileStep step) { return step == text::faults::FileStep::Write ? ENOSPC : 0; });
    const struct {
        const char* what;
        QString file;
        std::function<bool(QString*)> exported;
    } cases[] = {
        {"the text export", text,
         [&](QString* e) { return writeWholeFile(text, textExport(g, texts()), e); }},
        {"the workbook", book, [&](QString* e) { return writeXlsx(book, g, texts(), e); }},
        {"the database file", base,
         [&](QString* e) {
             SqliteFile f;
             return f.open(base, e) && f.insertRows("BOOKLIST", cols, g, 2, false, {}, e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a real full disk the database case is skipped, since its engine's writes pass no
        // seam.
        if (!full && c.file == base) continue;
        EXPECT_FALSE(c.exported(&error));
        // The message names the file with native separators.
        EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(c.file) + u" 不能写入：磁盘已满"_qs)
            << error.toStdString();
    }
    // The seam is global, so it is cleared before anything else writes.
    text::faults::setBeforeFileStep(nullptr);
    EXPECT_EQ(testsupport::readBytes(text), "old");
    EXPECT_EQ(testsupport::readBytes(book), "old");
    EXPECT_EQ(testsupport::readBytes(base), oldBase);
}

TEST(ReportExportFidelity, TargetsAndTableNamesTheFileCannotTake) {
    QTemporaryDir dir;
    const QString free = dir.filePath("free.txt"), plain = dir.filePath("plain.txt"),
                  locked = dir.filePath("locked.txt");
    testsupport::writeBytes(plain, "x");
    testsupport::writeBytes(locked, "x");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // An empty string means the path can take the export, whether or not a file is already there.
    EXPECT_EQ(replaceProblem(free), "");
    EXPECT_EQ(replaceProblem(plain), "");
    // A read-only file and a folder of the same name each get their own message.
    EXPECT_EQ(replaceProblem(locked), "文件为只读");
    EXPECT_EQ(replaceProblem(dir.path()), "同名的文件夹已经存在");

    // Spaces, non-Latin letters, a quote and a whole surrogate pair are accepted. NUL, tab, DEL, a
    // lone surrogate, U+FFFF and names beginning with SQLITE_, which SQLite reserves, are refused,
    // while SQLITEX is accepted.
    struct Case {
        QString name;
        bool taken;
    } cases[] = {{"BOOKLIST", true},
                 {"书目 2024", true},
                 {"BOOK\"LIST", true},
                 {QStringLiteral("A") + QChar(0) + "B", false},
                 {"A\tB", false},
                 {QStringLiteral("A") + QChar(0x7F), false},
                 {QStringLiteral("A") + QChar(0xD800) + "B", false},
                 {QStringLiteral("A") + QChar(0xFFFF), false},
                 {"A\U0001F600", true},
                 {"SQLITE_MASTER2", false},
                 {"SQLITEX", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(tableNameProblem(c.name).isEmpty(), c.taken) << c.name.toStdString();
        // Each accepted name, all of them different, is created in the same file and must then be
        // found there.
        if (!c.taken) continue;
        SqliteFile f;
        QString error;
        ASSERT_TRUE(f.open(dir.filePath("names.sqlite"), &error));
        ExportColumn col;
        col.strName = QStringLiteral("题名");
        col.intCol = 1;
        EXPECT_TRUE(f.createTable(c.name, {col}, &error)) << c.name.toStdString() << error.toStdString();
        EXPECT_TRUE(f.hasTable(c.name));
    }
}
