/*
 * Builds the three-tab mail options dialog and moves values between its controls and
 * consign::EmailOption. The logic is loaded once at construction, and subShow copies what it holds
 * into the controls. Signature grid actions go through gridAction: it hands the editor's text to
 * the logic, then redraws the grid and the editor from it. OK copies every control into the logic,
 * and cmdOk's result decides whether the dialog closes, shows the options again or stays as typed.
 */
#include "consign/frmEmailOption.h"

#include "platform/ui/ButtonRow.h"
#include "platform/ui/Grid.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The QPointer becomes null once the dialog, deleted on close, is gone, and instance() then
// returns null.
QPointer<frmEmailOption> s_instance;

// Makes a button with the given caption and object name, so each can be found by name.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
} // namespace

frmEmailOption* frmEmailOption::instance() {
    return s_instance.data();
}

frmEmailOption::frmEmailOption(QWidget* parent) : QDialog(parent) {
    s_instance = this;
    setObjectName(QStringLiteral("frmEmailOption"));
    setWindowTitle(QStringLiteral("邮件选项"));
    setAttribute(Qt::WA_DeleteOnClose);
    stEmailOption = new QTabWidget(this);
    stEmailOption->setObjectName(QStringLiteral("stEmailOption"));

    // 服务器设置
    auto* serverTab = new QWidget;
    auto* server = new QGroupBox(QStringLiteral("服务器"), serverTab);
    auto* form = new QFormLayout(server);
    // Each line edit is created inside the server group box with the object name given.
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(server);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    txtSmtpAddress = edit("txtSmtpAddress");
    txtEmailAddress = edit("txtEmailAddress");
    chkSmtp = new QCheckBox(QStringLiteral("SMTP服务器需要身份验证"), server);
    chkSmtp->setObjectName(QStringLiteral("chkSmtp"));
    txtUser = edit("txtUser");
    txtPassword = edit("txtPassword");
    // The password is shown masked.
    txtPassword->setEchoMode(QLineEdit::Password);
    chkBak = new QCheckBox(QStringLiteral("发送邮件备份"), server);
    chkBak->setObjectName(QStringLiteral("chkBak"));
    form->addRow(QStringLiteral("SMTP服务器地址："), txtSmtpAddress);
    form->addRow(QStringLiteral("发件人Email地址："), txtEmailAddress);
    form->addRow(chkSmtp);
    form->addRow(QStringLiteral("用户名："), txtUser);
    form->addRow(QStringLiteral("密码："), txtPassword);
    form->addRow(chkBak);
    (new QVBoxLayout(serverTab))->addWidget(server);
    stEmailOption->addTab(serverTab, QStringLiteral("服务器设置"));

    // 签名设置
    auto* signTab = new QWidget;
    auto* signs = new QGroupBox(QStringLiteral("签名"), signTab);
    // Signatures show as three columns: name, status and content.
    spdName = new ui::SpreadGrid(QStringLiteral("spdName"), signs);
    spdName->setMaxCols(3);
    spdName->setText(1, 0, QStringLiteral("名称"));
    spdName->setText(2, 0, QStringLiteral("状态"));
    spdName->setText(3, 0, QStringLiteral("内容"));
    // Row -1 locks the whole column, so status and content cannot be typed into and only the name
    // column takes text.
    spdName->setLocked(2, -1, true);
    spdName->setLocked(3, -1, true);
    (new QVBoxLayout(signs))->addWidget(spdName);
    auto* editor = new QGroupBox(QStringLiteral("编辑"), signTab);
    txtName = new QPlainTextEdit(editor);
    txtName->setObjectName(QStringLiteral("txtName"));
    (new QVBoxLayout(editor))->addWidget(txtName);
    cmdNew = button(QStringLiteral("cmdNew"), QStringLiteral("新增(&N)"), signTab);
    cmdDelete = button(QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"), signTab);
    cmdDefault = button(QStringLiteral("cmdDefault"), QStringLiteral("默认(&F)"), signTab);
    QHBoxLayout* signButtons = ui::buttonRow({cmdNew, cmdDelete, cmdDefault});
    auto* signBox = new QVBoxLayout(signTab);
    signBox->addWidget(signs, 1);
    signBox->addWidget(editor, 1);
    signBox->addLayout(signButtons);
    stEmailOption->addTab(signTab, QStringLiteral("签名设置"));

    // 正文设置
    auto* bodyTab = new QWidget;
    auto* bodyFrame = new QGroupBox(QStringLiteral("正文"), bodyTab);
    txtBody = new QPlainTextEdit(bodyFrame);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    (new QVBoxLayout(bodyFrame))->addWidget(txtBody);
    (new QVBoxLayout(bodyTab))->addWidget(bodyFrame);
    stEmailOption->addTab(bodyTab, QStringLiteral("正文设置"));

    QHBoxLayout* buttons = ui::okCancelRow(this, cmdOk, cmdCancel, QStringLiteral("确定(&O)"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(stEmailOption, 1);
    box->addLayout(buttons);
    resize(520, 460);

    connect(chkSmtp, &QCheckBox::clicked, this, &frmEmailOption::chkSmtp_Click);
    connect(spdName, &ui::SpreadGrid::cellClick, this,
            [this](int, int row) { gridAction([&] { logic.spdName_Click(row - 1); }); });
    // A name typed in column 1 goes straight into logic.rows without a redraw. The bounds skip the
    // header and any grid row beyond the logic's rows.
    connect(spdName, &ui::SpreadGrid::cellChange, this, [this](int col, int row) {
        if (col == 1 && row >= 1 && row <= logic.rows.size())
            logic.rows[row - 1].name = spdName->getText(1, row);
    });
    connect(cmdNew, &QPushButton::clicked, this, [this] { gridAction([&] { logic.cmdNew(); }); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { gridAction([&] { logic.cmdDelete(); }); });
    connect(cmdDefault, &QPushButton::clicked, this, [this] { gridAction([&] { logic.cmdDefault(); }); });
    connect(cmdOk, &QPushButton::clicked, this, &frmEmailOption::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The logic is loaded first, because subShow only copies what it already holds.
    logic.subShowEmailOption();
    subShow();
    txtSmtpAddress->setFocus(); // not the page tabs: the worker types the server first
}

// Puts what the logic holds into the controls.
void frmEmailOption::subShow() {
    txtSmtpAddress->setText(logic.smtpAddress);
    txtEmailAddress->setText(logic.emailAddress);
    txtUser->setText(logic.user);
    txtPassword->setText(logic.password);
    chkSmtp->setChecked(logic.smtpAuth);
    chkBak->setChecked(logic.bak);
    fillGrid();
    txtName->setPlainText(logic.editText);
    txtBody->setPlainText(logic.body);
    // Called last so that user and password are enabled to match the box just set; setChecked
    // emits no clicked signal to do it.
    chkSmtp_Click();
}

void frmEmailOption::fillGrid() {
    // Dropping to 0 rows first clears the cells of a longer earlier list before the row count is
    // set to the logic's.
    spdName->setMaxRows(0);
    spdName->setMaxRows(int(logic.rows.size()));
    for (int i = 0; i < logic.rows.size(); ++i) {
        spdName->setText(1, i + 1, logic.rows[i].name);
        spdName->setText(2, i + 1, logic.rows[i].isDefault ? QStringLiteral("默认签名") : QString());
        spdName->setText(3, i + 1, logic.rows[i].text);
    }
    // With activeRow -1, the grid's active cell is left as it is.
    if (logic.activeRow >= 0) spdName->setActiveCell(1, logic.activeRow + 1);
}

template <class F> void frmEmailOption::gridAction(F action) {
    // The editor's text reaches the logic before the action, so a rule working on the current
    // signature sees what was typed. Afterwards the editor shows whatever text the logic leaves.
    logic.editText = txtName->toPlainText();
    action();
    fillGrid();
    txtName->setPlainText(logic.editText);
}

void frmEmailOption::chkSmtp_Click() {
    const bool on = chkSmtp->isChecked();
    txtUser->setEnabled(on);
    txtPassword->setEnabled(on);
}

void frmEmailOption::cmdOk_Click() {
    // Every control is copied, including user and password while they are disabled, so cmdOk
    // judges the whole form.
    logic.smtpAddress = txtSmtpAddress->text();
    logic.emailAddress = txtEmailAddress->text();
    logic.smtpAuth = chkSmtp->isChecked();
    logic.user = txtUser->text();
    logic.password = txtPassword->text();
    logic.bak = chkBak->isChecked();
    logic.editText = txtName->toPlainText();
    logic.body = txtBody->toPlainText();
    const int result = logic.cmdOk();
    if (result == 0)
        accept();
    else if (result == -2)
        subShow(); // changed elsewhere: the options as they are now
    // any other refusal keeps the window open with everything typed
}
