/*
 * A single, self-deleting window for editing how reader barcodes are read: a mode (one of two
 * radio buttons), a switch that turns the rule on, and a list of start/length segments. The window
 * is filled from the in-memory mode and switch and from the shared rule file, which is kept in
 * read_ when read. Adding and deleting segments only change the list's texts. OK hands the mode,
 * the switch, the list and read_ to intSaveBarReadRule and closes only when that succeeds.
 */
#include "reader/frmBarReadRule.h"

#include "common/basLTFunc.h"
#include "common/basMsg.h"
#include "platform/ui/ButtonRow.h"
#include "platform/ui/NumberBox.h"
#include "reader/basBarRuleEdit.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// A QPointer clears itself when the window is destroyed on close, so form() then builds and fills
// a new one.
QPointer<frmBarReadRule> frmBarReadRule::instance_;

// The owner counts only when the window is built; later calls return the open window as it stands,
// edits included.
frmBarReadRule* frmBarReadRule::form(QWidget* owner) {
    if (!instance_) {
        instance_ = new frmBarReadRule(owner);
        instance_->Form_Load();
    }
    return instance_;
}

bool frmBarReadRule::loaded() {
    return !instance_.isNull();
}

frmBarReadRule::frmBarReadRule(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("frmBarReadRule"));
    setWindowTitle(QStringLiteral("读者条码读取规则"));
    // close() deletes the window, which empties instance_ and makes loaded() false.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* fraType = new QGroupBox(QStringLiteral("读者条码读取规则"), this);
    fraType->setObjectName(QStringLiteral("fraType"));
    optType[0] = new QRadioButton(QStringLiteral("按起始位置及长度读取"), fraType);
    optType[1] = new QRadioButton(QStringLiteral("按分隔符读取"), fraType);
    auto* typeLayout = new QVBoxLayout(fraType);
    for (int i = 0; i < 2; ++i) {
        optType[i]->setObjectName(QStringLiteral("optType_%1").arg(i));
        typeLayout->addWidget(optType[i]);
    }
    chkBarReadRule = new QCheckBox(QStringLiteral("使用读取规则"), this);
    chkBarReadRule->setObjectName(QStringLiteral("chkBarReadRule"));
    // Start and length boxes take up to three digits.
    auto number = [this](const char* name) {
        auto* b = new ui::NumberBox(QString::fromLatin1(name), this);
        b->setMask(QStringLiteral("###"));
        return b;
    };
    txtStart = number("txtStart");
    txtLength = number("txtLength");
    lstContent = new QListWidget(this);
    lstContent->setObjectName(QStringLiteral("lstContent"));
    // A fixed-pitch font keeps the list's columns under the heading line, which takes the same
    // font.
    lstContent->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cmdNew = button("cmdNew", "新增(&N)");
    cmdDelete = button("cmdDelete", "删除(&D)");
    cmdOk = button("cmdOk", "确定(&O)");
    cmdCancel = button("cmdCancel", "退出(&Q)");

    auto* entry = new QGridLayout;
    entry->addWidget(new QLabel(QStringLiteral("起始位置："), this), 0, 0);
    entry->addWidget(txtStart, 0, 1);
    entry->addWidget(new QLabel(QStringLiteral("截取长度："), this), 1, 0);
    entry->addWidget(txtLength, 1, 1);
    auto* edit = new QHBoxLayout;
    edit->addLayout(entry);
    edit->addWidget(cmdNew);
    edit->addWidget(cmdDelete);
    auto* heading = new QLabel(QStringLiteral("序号      起始位置      截取长度"), this);
    heading->setFont(lstContent->font());
    QHBoxLayout* buttons = ui::buttonRow({cmdOk, cmdCancel});
    auto* top = new QVBoxLayout(this);
    top->addWidget(fraType);
    top->addWidget(chkBarReadRule);
    top->addLayout(edit);
    top->addWidget(heading);
    top->addWidget(lstContent, 1);
    top->addLayout(buttons);

    connect(cmdNew, &QPushButton::clicked, this, &frmBarReadRule::cmdNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmBarReadRule::cmdDelete_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmBarReadRule::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBarReadRule::cmdCancel_Click);
}

void frmBarReadRule::Form_Load() {
    subShowRule();
}

// The mode and the switch in memory, and the segments as the shared file
// holds them now.
void frmBarReadRule::subShowRule() {
    // Index 0 is the by-position mode; checking one radio button in the group box unchecks the
    // other.
    optType[g_blnBarRuleByPos ? 0 : 1]->setChecked(true);
    chkBarReadRule->setChecked(g_intBarRuleUsed == 1);
    QString message;
    // read_ keeps what was read now, and cmdOk_Click passes it to the save. The list is refilled
    // even when the read fails, before its message is shown.
    const int result = intReadBarRuleFile(&read_, &message);
    subShowLines(read_.lines, -1);
    if (result < 0) intShowMsg(message);
}

// The list's item texts are the only working copy of the segments.
QStringList frmBarReadRule::arrLines() const {
    QStringList lines;
    for (int i = 0; i < lstContent->count(); ++i)
        lines << lstContent->item(i)->text();
    return lines;
}

void frmBarReadRule::subShowLines(const QStringList& lines, int current) {
    lstContent->clear();
    lstContent->addItems(lines);
    // A current row of -1 leaves no row picked, so each redraw needs a new pick before Delete
    // acts.
    lstContent->setCurrentRow(current);
}

void frmBarReadRule::cmdNew_Click() {
    QStringList lines = arrLines();
    QString message;
    // Negative: the message is shown and the list stays as it was; zero: nothing changes and
    // nothing is said; positive: the list is redrawn.
    const int added = intAddBarRuleLine(&lines, txtStart->text(), txtLength->text(), &message);
    if (added < 0)
        intShowMsg(message);
    else if (added > 0)
        subShowLines(lines, -1);
}

void frmBarReadRule::cmdDelete_Click() {
    const int row = lstContent->currentRow();
    // Acts only on a current row whose item is still selected; otherwise nothing happens.
    if (row < 0 || !lstContent->currentItem()->isSelected()) return;
    QStringList lines = arrLines();
    subDeleteBarRuleLine(&lines, row);
    subShowLines(lines, -1);
}

void frmBarReadRule::cmdOk_Click() {
    QString message;
    const int result =
        intSaveBarReadRule(optType[0]->isChecked(), chkBarReadRule->isChecked(), arrLines(), read_, &message);
    if (result < 0) {
        intShowMsg(message);
        // Other failures leave the window open with the worker's edits kept.
        if (result == -2) subShowRule(); // changed elsewhere: the rule as it is now
        return;
    }
    close();
}

void frmBarReadRule::cmdCancel_Click() {
    close();
}
