#pragma once
// Writing a report grid to files: text, HTML, XML, an SQLite database and an
// Excel workbook. Every writer takes the grid as it shows: its titles, column
// order and cell texts, leaving out column 0, the definition row and hidden
// columns (the workbook keeps a hidden column's place, empty).
//
// A writer either writes the whole file or leaves the target as it was: the
// files are written aside and put in place at the end; the database rows go
// in one transaction. A failure returns false with its reason.

#include "report/ReportGrid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFile;
class QTemporaryDir;
struct sqlite3;

namespace text {
class FileLock;
}

namespace report {

// The report's texts around the grid: the title and information lines 1..5.
struct ReportTexts {
    QString title;
    QStringList info; // up to five lines
    // The five lines joined by single blanks (missing ones count as empty).
    QString infoText() const;
};

// Told every few hundred rows while a writer goes through the grid (rows
// done, rows in all); false stops the writer, which then writes nothing.
using RowProgress = std::function<bool(int done, int total)>;

// Replaces a file by `bytes` in one step; false with the reason on failure.
// Like every export it goes through a temporary file made beside the file and
// renamed over it: a link or a pipe at the name is refused, never written
// through (text::ReplacingFile).
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);
// The same with the content of the file `from` (the export made aside),
// copied a block at a time.
bool putInPlace(QFile& from, const QString& path, QString* error);
// Whether `path` names a file in the program folder or below it, which the
// desk accounts share and other accounts may write: the folder the file lies
// in, as named (made absolute and clean) or by its real path (a link
// elsewhere that leads into the program folder counts), against the program
// folder as set and by its real path. The file's own name is never resolved.
bool blnInProgramFolder(const QString& path);
// Why an export may not replace `path`: a folder of that name, or a read-only
// file; "" when the path is free or a file that may be replaced.
QString replaceProblem(const QString& path);

// Title, 81 "=", lines 1..5, 81 "=", titles and rows joined by "|"; GB18030
// with CRLF.
QByteArray textExport(const ReportGrid& grd, const ReportTexts& texts, const RowProgress& progress = {});
// One line of HTML in GB18030, every text escaped.
QByteArray htmlExport(const ReportGrid& grd, const ReportTexts& texts, const RowProgress& progress = {});
// UTF-8 XML: root "aa", one "bb" per data row, one "col" per exported column
// with the column's title in its "title" attribute. A carriage return is
// written as "&#13;" so that it reads back as itself. A character XML cannot
// hold (a control character other than tab, LF and CR, a lone surrogate) is
// written as U+FFFD; `replacedRows` gets the grid rows where that happened, in
// order, row 0 standing for the column titles.
QByteArray xmlExport(const ReportGrid& grd, QList<int>* replacedRows = nullptr, const RowProgress& progress = {});
// Escapes & < > " ' for HTML text.
QString htmlEscape(const QString& text);

// ---- database and workbook exports --------------------------------------

// One exported column: the target field's name and the grid column.
struct ExportColumn {
    QString strName;
    int intCol = 0;
    int intMarcItem = 0;
    QString strCnSubfield;
    QString strUsSubfield;
};
constexpr int kMaxExportColumns = 51;

// The grid's visible columns 1.., titled by row 0; false when there are more
// than kMaxExportColumns.
bool gatherExportColumns(const ReportGrid& grd, QList<ExportColumn>* out);
// Field names for a new table: repeated names (letter case aside) get "_2",
// "_3"..., an empty one "COL<n>" (n its place from 1).
QStringList distinctFieldNames(const QList<ExportColumn>& cols);

// An SQLite 3 database file.
//
// Outside the program folder the file is opened by its name, as the worker
// chose it (made when missing), and written in place. In the program folder
// (blnInProgramFolder) the database engine never meets the file's name,
// where another account may have planted a link, or the engine's own
// journal beside it: the file is read once, never through a link and never
// waiting on a pipe, into a copy in a folder of the program's own, which the
// reads and writes use; save() puts the copy in place as the saves do (a
// temporary file made beside the file and renamed over its name). To change
// the file, the file's lock file is held from open() to save() or close(),
// so that two desks never add to it at once; a missing file is then made
// only by save(). A lock another computer took over meanwhile (its holder
// stopped past the takeover) puts nothing back: save() says so.
class SqliteFile {
public:
    enum class Use { Read, Change };
    SqliteFile();
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    // Opens the file and checks that it is a database.
    bool open(const QString& path, QString* error, Use use = Use::Change);
    // Puts what was written in place and closes the file; false (the file as
    // it was) with the reason when it cannot. Outside the program folder the
    // writes are in the file already.
    bool save(QString* error);
    // Closes the file; what was written to a copy and not saved is dropped.
    void close();
    // The user tables, in creation order.
    QStringList tables(QString* error = nullptr) const;
    bool hasTable(const QString& name) const;
    // Creates a table of one TEXT field per column.
    bool createTable(const QString& name, const QList<ExportColumn>& cols, QString* error);
    // Inserts one row per grid row from `firstRow` with its non-empty cells,
    // all in one transaction, which first creates the table when `create`
    // is set. `progress` is told each row done; false stops the insert and
    // nothing is written (false returned, *stopped set).
    bool insertRows(const QString& table, const QList<ExportColumn>& cols, const ReportGrid& grd,
                    int firstRow, bool create, const RowProgress& progress, QString* error,
                    bool* stopped = nullptr);

private:
    bool exec(const QString& sql, QString* error);
    bool openEngine(const QString& file, QString* error);
    ::sqlite3* db_ = nullptr;
    QString path_;
    // In the program folder: the copy's folder, and the lock while changing.
    std::unique_ptr<QTemporaryDir> aside_;
    std::unique_ptr<text::FileLock> lock_;
};

// Makes sure that the database file `path` stands for a caller that writes it
// later: an existing file must be a database (it is left as it is); a
// missing one is made, empty (an empty file is an empty database). In the
// program folder a new file is made only where nothing stands (never through
// a link), and what stands there is judged as SqliteFile reads it.
bool ensureDatabaseFile(const QString& path, QString* error);

// Trimmed and upper-cased; empty for a name of blanks.
QString normalTableName(const QString& typed);
// Why the database file cannot take `name` as a table's name (a control
// character such as NUL, an invalid character, the prefix it reserves for
// itself); "" when it can.
QString tableNameProblem(const QString& name);

// The workbook: sheet "ExportData", every cell a string: the title, the
// information text, the column titles, then the data rows; a sheet column per
// grid column 1.. (hidden ones left empty). A text of the form "_xHHHH_"
// reads back as written: its underscore is stored escaped ("_x005F_"). A text
// longer than a cell holds (kMaxCellText UTF-16 units as typed; the escapes
// take no room) is cut to fit; `cutRows` gets the grid rows so cut, in order,
// with kTitleRow and kInfoRow for the two texts. A character the workbook's
// XML cannot hold (a lone surrogate, U+FFFE, U+FFFF) is written as U+FFFD;
// `replacedRows` gets the rows where that happened, numbered the same way.
// The file is saved in one step (an existing one stays as it was when the
// export fails).
constexpr int kMaxCellText = 32767;
constexpr int kTitleRow = -2;
constexpr int kInfoRow = -1;
// `progress` is told as the rows go into the workbook, and at the end while
// the workbook is packed (done = total); a stop writes nothing (false, the
// error empty).
bool writeXlsx(const QString& path, const ReportGrid& grd, const ReportTexts& texts, QString* error,
               QList<int>* cutRows = nullptr, QList<int>* replacedRows = nullptr,
               const RowProgress& progress = {});

} // namespace report
