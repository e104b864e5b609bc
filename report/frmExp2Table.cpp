/*
 * A dialog that chooses a table in an SQLite export file and, when it is given a grid, inserts the
 * grid's rows into it. openFile must run before the dialog is shown: it lists the file's tables,
 * sets mode and the radio buttons, and leaves OK disabled until a name is typed. cmdOK_Click
 * checks the name, then either only creates the table (no grid, the frmExpTable twin) or reopens
 * the file and inserts the rows. During the insert a progress callback pumps events, and reject
 * and closeEvent become stop requests while inserting_ is set. On success, table_ and
 * g_strExpTable hold the normalised name.
 */
#include "report/frmExp2Table.h"

#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/ui/DialogService.h"
#include "report/ExportFieldChooser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace report;

frmExp2Table::frmExp2Table(QString path, QList<ExportColumn> cols, const ReportGrid* grid, int rowStart,
                           QWidget* parent)
    : QDialog(parent), path_(std::move(path)), cols_(std::move(cols)), grid_(grid), rowStart_(rowStart) {
    setObjectName(QStringLiteral("frmExp2Table"));
    setWindowTitle(QStringLiteral("导出到"));
    optNew = new QRadioButton(QStringLiteral("新建表"), this);
    optNew->setObjectName(QStringLiteral("optTable_0"));
    optExisting = new QRadioButton(QStringLiteral("现有表"), this);
    optExisting->setObjectName(QStringLiteral("optTable_1"));
    txtTable = new QLineEdit(this);
    txtTable->setObjectName(QStringLiteral("txtTable"));
    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    prgExp = new QProgressBar(this);
    prgExp->setObjectName(QStringLiteral("prgExp"));
    prgExp->hide();
    auto* note = new QLabel(QStringLiteral("文件为SQLite数据库"), this);
    auto* lay = new QVBoxLayout(this);
    auto* opts = new QHBoxLayout;
    opts->addWidget(optNew);
    opts->addWidget(optExisting);
    lay->addLayout(opts);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("表名"), this));
    name->addWidget(txtTable);
    lay->addLayout(name);
    lay->addWidget(lstTable);
    lay->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    lay->addLayout(buttons);
    lay->addWidget(prgExp);
    connect(optNew, &QRadioButton::clicked, this, &frmExp2Table::optTable_Click);
    connect(optExisting, &QRadioButton::clicked, this, &frmExp2Table::optTable_Click);
    connect(lstTable, &QListWidget::currentRowChanged, this, &frmExp2Table::lstTable_Click);
    // OK follows the name box: empty text or text made only of spaces disables it, whether the
    // name was typed or copied from the list.
    connect(txtTable, &QLineEdit::textChanged, this,
            [this](const QString& t) { cmdOK->setEnabled(!t.trimmed().isEmpty()); });
    connect(cmdOK, &QPushButton::clicked, this, &frmExp2Table::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmExp2Table::openFile(QString* error) {
    // Read now, and opened again to write on OK: nothing of the file is held
    // while the worker chooses.
    SqliteFile file;
    if (!file.open(path_, error, SqliteFile::Use::Read)) return false;
    const QStringList tables = file.tables(error);
    file.close();
    lstTable->addItems(tables);
    // Mode 1 only when the file has tables. With none, the existing-table option is disabled and a
    // new table is the only choice.
    mode = tables.isEmpty() ? 0 : 1;
    optExisting->setEnabled(mode == 1);
    (mode == 1 ? optExisting : optNew)->setChecked(true);
    // Called directly because setChecked does not emit clicked, so the connected slot would not
    // run. It sets the box's read-only state and the list's visibility for the checked option.
    optTable_Click();
    // Set explicitly because clearing an already empty box emits no textChanged.
    cmdOK->setEnabled(false);
    return true;
}

void frmExp2Table::optTable_Click() {
    const bool existing = optExisting->isChecked();
    txtTable->setReadOnly(existing);
    // Every switch of option empties the name, so a listed name never carries over as a new
    // table's name, and the textChanged handler then disables OK.
    txtTable->clear();
    lstTable->setVisible(existing);
}

void frmExp2Table::lstTable_Click(int row) {
    // The row is -1 when the list has no current item. A list selection while "new table" is
    // checked is ignored.
    if (row < 0 || !optExisting->isChecked()) return;
    txtTable->setText(lstTable->item(row)->text());
}

bool frmExp2Table::fail(const QString& message, const QString& error) {
    LIB_WriteLogKeepingError(QStringLiteral("导出数据库文件"), path_ + QStringLiteral("：") + error);
    intShowMsg(message + error);
    reject();
    return false;
}

bool frmExp2Table::cmdOK_Click() {
    // Raw empty text does nothing. Text of spaces only is reported below, once it has been
    // normalised to empty.
    if (txtTable->text().isEmpty()) return false;
    const bool create = optNew->isChecked();
    // The table's name is trimmed and upper-cased, a listed one's too; the rows
    // of a listed table go in under the name the file lists, which SQLite
    // matches exactly even where its case folding (ASCII only) would not.
    const QString table = normalTableName(txtTable->text());
    // A created table uses the normalised name; rows for a listed table go under the exact listed
    // text.
    const QString target = create ? table : txtTable->text();
    if (table.isEmpty()) {
        intShowMsg(QStringLiteral("E表名不能全是空格，请输入表名。"));
        return false;
    }
    // Naming rules are checked only for a new table. A listed table is taken as the file spells
    // it.
    if (const QString problem = create ? tableNameProblem(table) : QString(); !problem.isEmpty()) {
        intShowMsg(QStringLiteral("E") + problem);
        return false;
    }
    if (!grid_) { // the twin that only chooses or makes the table
        QString error;
        SqliteFile file;
        const bool made =
            !create || (file.open(path_, &error) && file.createTable(table, cols_, &error) && file.save(&error));
        if (!made) return fail(QStringLiteral("E"), error);
        table_ = g_strExpTable = table;
        accept();
        return true;
    }
    // Every control except the progress bar is disabled for the insert, so no second click can
    // start another write. The name box only becomes read-only.
    for (QWidget* w :
         {static_cast<QWidget*>(optNew), static_cast<QWidget*>(optExisting), static_cast<QWidget*>(cmdOK),
          static_cast<QWidget*>(cmdCancel), static_cast<QWidget*>(lstTable)})
        w->setEnabled(false);
    txtTable->setReadOnly(true);
    prgExp->show();
    QString error;
    bool stopped = false;
    // The bar and the windows are brought up to date a few times a second;
    // Esc (or closing the window) stops the insert before the next row.
    QElapsedTimer shown;
    // Set before the insert so that reject and closeEvent, reached through processEvents, ask for
    // a stop instead of closing.
    inserting_ = true;
    stopAsked_ = false;
    SqliteFile file;
    const bool ok = file.open(path_, &error) && file.insertRows(
        target, cols_, *grid_, rowStart_, create,
        [&](int done, int total) {
            // The bar is updated on the first call, then at least 100 ms apart, and on the last
            // row. For example, 5000 rows over 2 s give about 20 updates. processEvents lets Esc
            // and the close button reach reject and closeEvent.
            if (!shown.isValid() || shown.elapsed() >= 100 || done == total) {
                prgExp->setRange(0, total);
                prgExp->setValue(done);
                QApplication::processEvents();
                shown.start();
            }
            // Returning false asks insertRows to stop. It then reports this through stopped.
            return !stopAsked_;
        },
        &error, &stopped) && file.save(&error);
    // Cleared before the messages and the closing calls, so the reject and accept below really
    // close the dialog.
    inserting_ = false;
    file.close();
    // Checked before ok, so a stop is reported as a stop, whatever ok holds.
    if (stopped) {
        intShowMsg(QStringLiteral("I导出已停止，没有写入数据。"));
        reject();
        return false;
    }
    if (!ok) return fail(QStringLiteral("ECM206"), error);
    // table_ records the normalised name even when the rows went in under the listed spelling.
    table_ = g_strExpTable = table;
    intShowMsg(QStringLiteral("I数据导出完毕!"));
    accept();
    return true;
}

void frmExp2Table::reject() {
    // During the insert, Esc and Cancel only raise the flag that the progress callback reads, and
    // the dialog stays open.
    if (inserting_) {
        stopAsked_ = true;
        return;
    }
    QDialog::reject();
}

void frmExp2Table::closeEvent(QCloseEvent* event) {
    if (inserting_) {
        stopAsked_ = true;
        // Ignoring the event keeps the window open until the insert notices the stop.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

frmExpTable::frmExpTable(QString path, QList<ExportColumn> cols, QWidget* parent)
    : frmExp2Table(std::move(path), std::move(cols), nullptr, 0, parent) {
    setObjectName(QStringLiteral("frmExpTable"));
}
