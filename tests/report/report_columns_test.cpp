// The column set-up as data: read from a report grid, edited, rebuilt in the
// OK and the template form; MARC column definitions and their fill.
#include "bench/MarcDemoGen.h"
#include "common/basDB.h"
#include "report/ColumnSetup.h"
#include "report/ReportArray.h"
#include "tests/report/ReportShapes.h"
#include "tests/support/RoundTrips.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// The grid a report window builds from shape `shape` with `records` records.
ReportGrid loaded(int shape, int records, int addOrder = 0) {
    // reportshapes::fill must come first: initRawGrid reads the shared print data g_varPrtData,
    // g_lngPrtRows and g_lngPrtCols, so each call replaces what the previous one left there.
    reportshapes::fill(reportshapes::shapes().at(shape), records);
    ReportGrid g;
    initRawGrid(g, g_varPrtData, g_lngPrtRows, g_lngPrtCols, addOrder);
    return g;
}

RebuildInput input(MarcFill fill = {}) {
    RebuildInput in;
    // A pointer to the shared print data, not a copy, so a rebuild sees the records of the last
    // loaded() call.
    in.data = &g_varPrtData;
    in.rows = g_lngPrtRows;
    in.cols = g_lngPrtCols;
    // With no fill given, a MARC cell becomes "key:CN/US", so a test can read which key and
    // subfields reached it: key M3 with 200a and 245a gives "M3:200a/245a", and a blank definition
    // gives "M3:/".
    in.fill = fill ? fill : MarcFill([](const QVariant& key, const MarcSubfields& s) {
        return key.toString() + u':' + s.cn + u'/' + s.us;
    });
    return in;
}

// Column 0 is left out, since the OK form writes row numbers there; entry i of the list is grid
// column i + 1.
QStringList rowTexts(const ReportGrid& g, int row) {
    QStringList out;
    for (int c = 1; c < g.cols(); ++c)
        out << g.textMatrix(row, c);
    return out;
}

TEST(ColumnSetup, SubfieldsAndDefinitions) {
    const struct {
        const char* subfield;
        int result;
    } cases[] = {{"200a", 1},  {"", 0},     {"200", -1}, {"200A", -1}, {"20aa", -1},
                 {" 200", -1}, {"245z", 1}, {"001a", 1}, {"a200", -1}};
    // A valid subfield is three digits and a lowercase letter, so 200a and 001a give 1. Empty
    // gives 0. An uppercase letter, a missing or second letter, a leading space or a letter first
    // give -1. Each failure prints its subfield.
    for (const auto& c : cases)
        EXPECT_EQ(intCheckSubfield(QString::fromUtf8(c.subfield)), c.result) << c.subfield;

    // The set-up form joins CN and US with ";" and ends with ".".
    EXPECT_EQ(marcDefinition("200a", "245a"), "200a;245a.");
    const MarcSubfields s = subfieldsFromSetup("200a;245a.");
    EXPECT_EQ(s.cn, "200a");
    EXPECT_EQ(s.us, "245a");
    // Without ";" the whole text is taken as CN and US is empty; a leading ";" leaves CN empty.
    EXPECT_EQ(subfieldsFromSetup("200a").cn, "200a");
    EXPECT_EQ(subfieldsFromSetup("200a").us, "");
    EXPECT_EQ(subfieldsFromSetup(";245a.").cn, "");
    // The grid form is the set-up form behind a "$", which subfieldsFromGrid drops before
    // splitting.
    const MarcSubfields g = subfieldsFromGrid("$200a;245a.");
    EXPECT_EQ(g.cn, "200a");
    EXPECT_EQ(g.us, "245a");
    EXPECT_EQ(subfieldsFromGrid("$;245a.").cn, "");
}

TEST(ColumnSetup, ReadGridNamesArrayColumnsAndMarksTheOthers) {
    ReportGrid g = loaded(4, 3);
    // Sort code 2 goes on 财产号 in grid column 2. Once column 1 is deleted this column comes first,
    // so the first set-up row carries sort "2".
    g.setColSort(2, 2);
    cmd::deleteColumn(g, 1); // 索书号 hidden at the end
    // An appended MARC column: its title goes in row 0 and its grid-form definition in row 1, with
    // no array column behind it.
    g.setCols(g.cols() + 1);
    const int marc = g.cols() - 1;
    g.setTextMatrix(0, marc, "丛书");
    g.setTextMatrix(1, marc, "$225a;490a.");
    g.setColWidth(marc, 1234);
    const QList<SetupRow> rows = readGrid(g, g_varPrtData, g_lngPrtCols);
    // One set-up row per grid column except column 0.
    ASSERT_EQ(rows.size(), g.cols() - 1);
    EXPECT_EQ(rows[0].definition, "财产号");
    EXPECT_EQ(rows[0].arrayCol, 2);
    EXPECT_FALSE(rows[0].newField);
    EXPECT_EQ(rows[0].sort, "2");
    // The deleted column sits second to last, because the MARC column was appended after it.
    const SetupRow& deleted = rows[rows.size() - 2];
    EXPECT_EQ(deleted.definition, "索书号");
    EXPECT_FALSE(deleted.output);
    // The "$" of the grid form is dropped. arrayCol 0 and newField true mark the row as not taken
    // from the array, and the width set on the grid column is kept.
    EXPECT_EQ(rows.last().definition, "225a;490a.");
    EXPECT_EQ(rows.last().arrayCol, 0);
    EXPECT_TRUE(rows.last().newField);
    EXPECT_EQ(rows.last().width, 1234);
}

TEST(ColumnSetup, OkRebuildKeepsEveryRowAndNumbersTheSortedRows) {
    ReportGrid g = loaded(4, 3);
    QList<SetupRow> rows = readGrid(g, g_varPrtData, g_lngPrtCols);
    rows[1].output = false; // 财产号 hidden
    rows[2].title = "书名"; // renamed
    rows[2].sort = "2";     // 题名 descending
    // Fields in order: definition, title, output, sort, arrayCol, newField, width. The
    // blank-definition row after it still gets a MARC fill.
    rows.append({"200a;245a.", "题名MARC", true, "0", 0, true, 900});
    rows.append({"", "自定义列", true, "0", 0, true, 900});
    g.setTextMatrix(2, 1, "edited"); // lost: every array column comes anew
    // The last argument 1 keeps column 0 visible and numbers the data rows in it; the call with 0
    // further down hides it.
    applyGrid(g, rows, input(), 1);

    // Column 0 plus all eight set-up rows, the hidden one included. The rows are the title, the
    // definition and the three records.
    ASSERT_EQ(g.cols(), 1 + 8);
    ASSERT_EQ(g.rows(), 2 + 3);
    EXPECT_TRUE(g.colHidden(2));
    EXPECT_EQ(g.textMatrix(0, 3), "书名");
    // The OK form writes the definition with "$" in row 1.
    EXPECT_EQ(g.textMatrix(1, 7), "$200a;245a.");
    EXPECT_EQ(g.textMatrix(1, 8), ""); // a blank definition gets no "$" in the OK form
    // Entry 2 is grid column 3, the renamed 题名 column; sorted descending, record 3 comes first.
    EXPECT_EQ(rowTexts(g, 2).mid(2, 1), QStringList{"题名3"});
    EXPECT_EQ(g.textMatrix(2, 7), "M3:200a/245a");
    EXPECT_EQ(g.textMatrix(2, 8), "M3:/"); // filled as a MARC column of no subfields
    // The row's data is the key the fill was called with, and the same row shows 索书号3, so whole
    // records move with the sort.
    EXPECT_EQ(g.rowData(2).toString(), "M3");
    EXPECT_EQ(g.textMatrix(2, 1), "索书号3");
    // Data row r is numbered r - 1, starting from 1 at row 2.
    for (int r = 2; r < g.rows(); ++r)
        EXPECT_EQ(g.textMatrix(r, 0), QString::number(r - 1));
    EXPECT_FALSE(g.colHidden(0));
    // The definition row is kept but hidden.
    EXPECT_TRUE(g.rowHidden(1));

    applyGrid(g, rows, input(), 0);
    EXPECT_TRUE(g.colHidden(0));
    EXPECT_EQ(g.colData(0), "Hide");
    EXPECT_EQ(g.textMatrix(2, 0), "");
}

TEST(ColumnSetup, TemplateRebuildFindsColumnsByTitleAndSkipsTheRest) {
    // Set-up rows of the 10-column list applied to the 9-column one.
    ReportGrid wide = loaded(0, 2);
    // Index 7 is checked so the title matching below starts from the known order of the wide list.
    QList<SetupRow> rows = readGrid(wide, g_varPrtData, g_lngPrtCols);
    ASSERT_EQ(rows[7].definition, "馆藏地");
    rows[1].output = false;                                       // 题名 left out
    rows.append({"", "自定义列", true, "0", 0, true, 900});       // blank: left out
    rows.append({"200a;245a.", "MARC", true, "0", 0, true, 900}); // kept

    ReportGrid narrow = loaded(1, 2);
    // drawGrid matches each set-up row to a column of the narrow list by title. Titles the narrow
    // list lacks, rows not output and the blank MARC row are left out, so eight array columns and
    // the MARC column remain.
    drawGrid(narrow, rows, input(), 1);
    QStringList titles;
    for (int c = 1; c < narrow.cols(); ++c)
        titles << narrow.textMatrix(0, c);
    EXPECT_EQ(titles, (QStringList{"索书号", "责任者", "出版社", "委托馆藏地", "证件号", "姓名", "可借数量",
                                   "在馆数量", "MARC"}));
    // Every cell under its own title.
    for (int c = 1; c < narrow.cols() - 1; ++c)
        EXPECT_EQ(narrow.textMatrix(3, c), narrow.textMatrix(0, c) + "2");
    EXPECT_EQ(narrow.textMatrix(1, narrow.cols() - 1), "$200a;245a.");
    EXPECT_EQ(narrow.cellAlignment(0, 0), 4);
    EXPECT_FALSE(narrow.colHidden(0));
}

TEST(ColumnSetup, EmptyReportBuildsTitleAndDefinitionRowsOnly) {
    ReportGrid g = loaded(6, 0);
    const QList<SetupRow> rows = readGrid(g, g_varPrtData, g_lngPrtCols);
    // With no records only the title and definition rows are built, in both forms, over column 0
    // and the five set-up rows.
    applyGrid(g, rows, input(), 1);
    EXPECT_EQ(g.rows(), 2);
    EXPECT_EQ(g.cols(), 1 + 5);
    drawGrid(g, rows, input(), 0);
    EXPECT_EQ(g.rows(), 2);
    EXPECT_EQ(g.cols(), 1 + 5);
}

TEST(ColumnSetup, EditorMovesDeletesAndAddsMarcRows) {
    ReportGrid g = loaded(6, 1);
    ColumnSetupEditor e;
    e.rows = readGrid(g, g_varPrtData, g_lngPrtCols);
    // A fresh editor refuses moveUp.
    EXPECT_FALSE(e.moveUp());
    // Choices count from 1 in list order; choosing 1 takes the first row, which cannot move up.
    e.choose(1);
    EXPECT_FALSE(e.moveUp());
    EXPECT_FALSE(e.canDelete()); // an array column
    // Row 1 (索书号) moves down to place 2, and the choice follows it.
    EXPECT_TRUE(e.moveDown());
    EXPECT_EQ(e.chosen(), 2);
    EXPECT_EQ(e.rows[1].definition, "索书号");
    e.choose(5);
    EXPECT_FALSE(e.moveDown());
    // Passing false clears the choice, so chosen() reads 0.
    e.choose(3, false);
    EXPECT_EQ(e.chosen(), 0);

    // The new row goes at the end and its number is returned: 6 after five rows.
    const int row = e.addMarcRow();
    EXPECT_EQ(row, 6);
    EXPECT_TRUE(e.rows.last().output);
    EXPECT_EQ(e.rows.last().width, 900);
    // An empty US still leaves ";." behind the CN.
    EXPECT_TRUE(e.setMarcDefinition(row, "200a", ""));
    EXPECT_EQ(e.rows.last().definition, "200a;.");
    EXPECT_FALSE(e.setMarcDefinition(1, "200a", "")); // no editor on an array row
    e.choose(row);
    EXPECT_TRUE(e.canDelete());
    // Deleting removes the row and clears the choice.
    EXPECT_TRUE(e.deleteChosen());
    EXPECT_EQ(e.rows.size(), 5);
    EXPECT_EQ(e.chosen(), 0);
}

// ---- the fill from the records ---------------------------------------------

class MarcFillDb : public testsupport::DatabaseTest {
protected:
    void store(const QString& no, const QString& type, const QString& text) {
        // Stores one marc header row with fixed codes and the given marc_type, then one marc_data
        // row with serial 1 holding the whole record text in marc01. The text goes through
        // strSQLQuote, while the number is placed inside quotes as given.
        db().exec(QStringLiteral(
                      "insert into marc (marc_rec_no, marc_type, doc_type_code, lang_code, country_code, "
                      "marc_use_flag, cata_oper, cata_date, m_title) values ('%1', '%2', '01', 'CHI', "
                      "'CN', '1', '0001', '2024-02-01', 'T')")
                      .arg(no, type));
        db().exec(
            QStringLiteral("insert into marc_data (marc_rec_no, data_serial, marc01) values ('%1', 1, %2)")
                .arg(no, strSQLQuote(text)));
    }
    void TearDown() override {
        // Only numbers beginning with T are deleted, the prefix every record stored here carries,
        // so the records read as known stay. Data rows are deleted before their header rows.
        db().exec("delete from marc_data where marc_rec_no like 'T%'");
        db().exec("delete from marc where marc_rec_no like 'T%'");
        DatabaseTest::TearDown();
    }
};

TEST_F(MarcFillDb, ColumnsFillByTheRecordsFormat) {
    marcdemo::MarcBuilder b;
    b.control("001", "T0000001");
    // The first 701 has only subfield b; the second has a twice, the first one padded with spaces.
    b.data("701", " 0", marcdemo::sf('b', "x"));
    b.data("701", " 0", marcdemo::sf('a', "  第二作者 ") + marcdemo::sf('a', "第三"));
    b.data("200", "1 ", marcdemo::sf('a', "题名甲"));
    // Stored with marc_type "u".
    store("T0000001", "u", b.text());

    ReportGrid g;
    g.setCols(2);
    g.setRows(2 + 5);
    // Grid rows 2 to 6 hold, in order, two records expected in the database, the stored one, an
    // unknown number and an empty key; a row's key is its row data.
    const QStringList keys = {"0000000001", "0000000007", "T0000001", "NO-SUCH", ""};
    for (int i = 0; i < keys.size(); ++i)
        g.setRowData(2 + i, keys[i]);
    g.setTextMatrix(1, 1, "$200a;245a.");
    // Fills column 1 of every data row from the definition in row 1 of that column.
    subShowMarc(g, 1);
    // The first record shows its title, that is, the part of its m_title before the first ":".
    EXPECT_EQ(g.textMatrix(2, 1),
              db().scalar("select split_part(m_title, ':', 1) from marc where marc_rec_no = "
                          "'0000000001'"));
    EXPECT_EQ(g.textMatrix(3, 1), "The art of small programs");
    EXPECT_EQ(g.textMatrix(4, 1), ""); // format "u" takes the US subfield: no 245
    EXPECT_EQ(g.textMatrix(5, 1), "");
    EXPECT_EQ(g.textMatrix(6, 1), "");

    // The second 701 holds the subfield; its first occurrence counts. A
    // control field shows whole.
    g.setTextMatrix(1, 1, "200a;701a."); // set-up form: "$" goes in front
    subShowMarc(g, 1);
    // The definition is rewritten in grid form.
    EXPECT_EQ(g.textMatrix(1, 1), "$200a;701a.");
    // Format "u" reads 701a. That subfield is in the second 701, whose first a comes back trimmed
    // of its spaces.
    EXPECT_EQ(g.textMatrix(4, 1), "第二作者");
    g.setTextMatrix(1, 1, "$001a;001a.");
    subShowMarc(g, 1);
    // With 001 both subfields name a control field, which shows its whole value whatever letter
    // follows.
    EXPECT_EQ(g.textMatrix(2, 1), "0000000001");
    EXPECT_EQ(g.textMatrix(4, 1), "T0000001");
}

// A MARC column reads the records of all its rows in one query, whether it is
// filled alone or with the whole grid, and shows what each row's own read
// shows (an unknown number and an empty key show nothing).
TEST_F(MarcFillDb, AColumnReadsTheRecordsOfAllItsRowsAtOnce) {
    // Up to six record numbers that have data.
    const QStringList known = db().column("select marc_rec_no from marc_data group by marc_rec_no order by 1 limit 6");
    ASSERT_GE(known.size(), 2);
    QStringList keys;
    for (int i = 0; i < 40; ++i)
        keys << (i % 7 == 6 ? QStringLiteral("NO-SUCH") : i % 9 == 8 ? QString() : known[i % known.size()]);
    const MarcSubfields title{QStringLiteral("200a"), QStringLiteral("245a")};
    QStringList alone;
    // Each key read on its own gives the expected cell of its row.
    for (const QString& k : keys)
        alone << marcFillFromDatabase(k, title);
    // At least one read shows text, or the comparisons below would pass on empty cells alone.
    EXPECT_FALSE(alone.join(QString()).isEmpty());

    ReportGrid g;
    g.setCols(2);
    g.setRows(2 + int(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        g.setRowData(2 + i, keys[i]);
    g.setTextMatrix(1, 1, "$200a;245a.");
    // roundTripsOf counts the database round trips made inside the call: one for all 40 rows.
    EXPECT_EQ(testsupport::roundTripsOf([&] { subShowMarc(g, 1); }), 1);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(g.textMatrix(2 + i, 1), alone[i]) << i;

    // The rebuild of the set-up window: an array column and the MARC column.
    ReportArray data;
    data.resize(int(keys.size()), 1);
    // Row 0 holds titles, column 0 holds each record's key and column 1 holds its index i as text.
    data.setCell(0, 1, QStringLiteral("号"));
    for (int i = 0; i < keys.size(); ++i) {
        data.setCell(i + 1, 0, keys[i]);
        data.setCell(i + 1, 1, QString::number(i));
    }
    RebuildInput in;
    in.data = &data;
    in.rows = int(keys.size());
    in.cols = 1;
    SetupRow number;
    number.definition = QStringLiteral("号");
    number.arrayCol = 1;
    SetupRow marc;
    marc.definition = QStringLiteral("200a;245a.");
    marc.title = QStringLiteral("题名");
    ReportGrid r;
    // One round trip again when the whole grid is rebuilt, here with no numbering column.
    EXPECT_EQ(testsupport::roundTripsOf([&] { applyGrid(r, {number, marc}, in, 0); }), 1);
    for (int row = 2; row < r.rows(); ++row)
        EXPECT_EQ(r.textMatrix(row, 2), alone[r.textMatrix(row, 1).toInt()]) << row;
}

} // namespace
