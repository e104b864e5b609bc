/*
 * Builds a frameless, fixed-size window over a painted splash picture, holding the log-in form,
 * the password-change form and the about box, which subSetLogoMode shows or hides by the mode
 * text; any other text leaves the blank splash. All controls are created once in buildControls,
 * and the window filters its children's key presses so that F1 and Enter reach it first.
 * cmdLogin_Click runs the log-in steps, reporting progress in the status band. It then either
 * refuses and restores focus, ends the program, or loads the main window and unloads itself.
 * m_blnBusy blocks re-entry while a log-in runs, and m_blnCloseOnLostFocus makes the about box
 * close when it loses activation.
 */
#include "shell/frmCircLogo.h"

#include "common/basAuth.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "common/basStart.h"
#include "shell/ShellServices.h"
#include "shell/basMain.h"
#include "shell/basVersion.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The picture and window size in pixels; the constructor fixes the dialog to it, and every control
// geometry below is placed in this 520 by 330 space.
constexpr int kWidth = 520;
constexpr int kHeight = 330;
// The dark band at the window's foot that holds the status line: one line
// high, taller for a longer line.
constexpr int kBandHeight = 30;
// Used both for the picture's band and for the status label's own background, so a status label
// grown taller than the band still looks like one dark band.
const QColor kBandColour(22, 64, 128);
const QColor kLinkColour(27, 164, 24);

// Paints the background once: a blue gradient header 118 pixels high with the title and subtitle
// drawn into the pixmap, a pale gradient body, and the dark band at the foot.
QPixmap splashPicture()
{
    QPixmap pm(kWidth, kHeight);
    QPainter p(&pm);
    QLinearGradient top(0, 0, 0, 118);
    top.setColorAt(0, QColor(22, 64, 128));
    top.setColorAt(1, QColor(40, 100, 170));
    p.fillRect(0, 0, kWidth, 118, top);
    QLinearGradient mid(0, 118, 0, kHeight - kBandHeight);
    mid.setColorAt(0, QColor(236, 243, 250));
    mid.setColorAt(1, QColor(214, 228, 242));
    // The body is 330 - 118 - 30 = 182 pixels high, so it ends exactly where the band begins at y
    // 300.
    p.fillRect(0, 118, kWidth, kHeight - 118 - kBandHeight, mid);
    p.fillRect(0, kHeight - kBandHeight, kWidth, kBandHeight, kBandColour);
    p.setPen(Qt::white);
    QFont big = QApplication::font();
    big.setPointSize(26);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(28, 18, kWidth - 56, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Qorlan 3.5"));
    QFont sub = QApplication::font();
    sub.setPointSize(16);
    p.setFont(sub);
    p.drawText(QRect(30, 68, kWidth - 60, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("流通委托"));
    p.setPen(QColor(120, 150, 190));
    p.drawLine(0, 118, kWidth, 118);
    return pm;
}

// A caption or link at least as wide and high as its text in its font (a
// large system font too): it grows from the edge its text is aligned to, and
// about its middle in height.
void fitToText(QLabel* label)
{
    // Never shrinks: each side is the larger of the placed size and the size hint. For example, a
    // right-aligned caption at x 110, 90 by 26, whose text needs 104 by 28, becomes 104 by 28
    // centred on its old centre and is then moved back so its right edge stays at 199, leaving its
    // left edge at 96.
    const QSize need = label->sizeHint();
    const QRect was = label->geometry();
    QRect fitted(0, 0, std::max(was.width(), need.width()), std::max(was.height(), need.height()));
    fitted.moveCenter(was.center());
    if (label->alignment() & Qt::AlignRight)
        fitted.moveRight(was.right());
    else
        fitted.moveLeft(was.left());
    label->setGeometry(fitted);
}

} // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    // The link colour goes into the palette's WindowText role, which QLabel paints its text with.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kLinkColour);
    setPalette(pal);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A click counts only when the button is released inside the label while the label is enabled;
    // moving out before release drops it.
    if (isEnabled() && rect().contains(event->position().toPoint()))
        emit clicked();
}

// Each call builds a new window; unloadWindow deletes it later with deleteLater, so a caller must
// not keep the pointer past that.
frmCircLogo* frmCircLogo::create(QWidget* owner)
{
    return new frmCircLogo(owner);
}

frmCircLogo::frmCircLogo(QWidget* owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmCircLogo"));
    setWindowTitle(QStringLiteral("Qorlan3.5登录 - 流通委托"));
    buildControls();
    setFixedSize(kWidth, kHeight);
    subCenterForm(this, false);
    m_blnBusy = false;
    // The empty mode starts the blank splash: every form control is hidden, and only the picture
    // and the status band show.
    subSetLogoMode(QString());
}

frmCircLogo::~frmCircLogo() = default;

void frmCircLogo::buildControls()
{
    // Created first so that every later sibling is stacked above the picture.
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(splashPicture());
    imgLogo->setGeometry(0, 0, kWidth, kHeight);

    auto* shpBorder = new QFrame(this);
    shpBorder->setObjectName(QStringLiteral("shpBorder"));
    shpBorder->setFrameShape(QFrame::Box);
    shpBorder->setGeometry(0, 0, kWidth, kHeight);
    // The frame covers the whole window, so it must let mouse events through to what lies under
    // it.
    shpBorder->setAttribute(Qt::WA_TransparentForMouseEvents);

    // White on the band, which it paints itself: a longer line takes the
    // band up with it, every line on the dark.
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QPalette white = lblStatus->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    white.setColor(QPalette::Window, kBandColour);
    lblStatus->setPalette(white);
    lblStatus->setAutoFillBackground(true);
    lblStatus->setContentsMargins(11, 3, 11, 3);
    // Inset by one pixel on the left, right and bottom so the border frame's line stays visible
    // around the band.
    lblStatus->setGeometry(1, kHeight - kBandHeight, kWidth - 2, kBandHeight - 1);
    // Word wrap is what lets heightForWidth in subShowStatus report more than one line.
    lblStatus->setWordWrap(true);

    // Captions are right-aligned so they end just before their field at x 205; fitToText later
    // widens them to the left.
    auto label = [this](const char* name, const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 26);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    // Every field built here hides its input; only the user name, a combo box, shows its text.
    auto edit = [this](const char* name, int x, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setGeometry(x, y, 170, 26);
        return e;
    };

    lblUser = label("lblUser", QStringLiteral("名称："), 110, 150, 90);
    cboUser = new QComboBox(this);
    cboUser->setObjectName(QStringLiteral("cboUser"));
    cboUser->setEditable(true);
    // Typing a name never adds it to the list.
    cboUser->setInsertPolicy(QComboBox::NoInsert);
    cboUser->setGeometry(205, 150, 170, 26);
    // The filter goes on the combo box's inner line edit, since that widget receives the key
    // presses.
    cboUser->lineEdit()->installEventFilter(this);

    lblPwd = label("lblPwd", QStringLiteral("口令："), 110, 186, 90);
    txtPwd = edit("txtPwd", 205, 186);
    txtPwd->installEventFilter(this);

    cmdLogin = new QPushButton(QStringLiteral("登录"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    cmdLogin->setGeometry(205, 226, 80, 30);
    // Auto-default is off on every push button here, so the default button does not follow focus;
    // it is set only by subSetLogoMode and by typing in a password field.
    cmdLogin->setAutoDefault(false);

    lblUpdate = new LinkLabel(QStringLiteral("修改密码[F1]"), this);
    lblUpdate->setObjectName(QStringLiteral("lblUpdate"));
    lblUpdate->setGeometry(298, 230, 110, 22);

    lblExit = new LinkLabel(QStringLiteral("退出"), this);
    lblExit->setObjectName(QStringLiteral("lblExit"));
    lblExit->setGeometry(kWidth - 70, 8, 60, 22);
    lblExit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The change fields reuse the log-in rows at y 150 and 186, and cmdSave takes cmdLogin's
    // place; subSetLogoMode never shows both sets at once.
    lblNewPwd = label("lblNewPwd", QStringLiteral("新口令："), 100, 150, 100);
    txtNewPwd = edit("txtNewPwd", 205, 150);
    lblPwdConfirm = label("lblPwdConfirm", QStringLiteral("确认口令："), 100, 186, 100);
    txtPwdConfirm = edit("txtPwdConfirm", 205, 186);

    cmdSave = new QPushButton(QStringLiteral("确定"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setGeometry(205, 226, 80, 30);
    cmdSave->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(295, 226, 80, 30);
    cmdCancel->setAutoDefault(false);

    const QStringList aboutCaptions = {QStringLiteral("授权用户："), QStringLiteral("模块名称："),
                                       QStringLiteral("版本信息：")};
    for (int i = 0; i < aboutCaptions.size(); ++i) {
        // The three about captions share one object name and are told apart only by their place in
        // lblAbout, at rows 138, 168 and 198.
        auto* l = label("lblAbout", aboutCaptions[i], 80, 138 + 30 * i, 100);
        lblAbout.append(l);
    }
    auto value = [this](const char* name, int y) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(185, y, kWidth - 205, 26);
        return l;
    };
    lblLib = value("lblLib", 138);
    lblModule = value("lblModule", 168);
    lblVersion = value("lblVersion", 198);
    lblViewLicense = new LinkLabel(QStringLiteral("查看最终用户许可协议"), this);
    lblViewLicense->setObjectName(QStringLiteral("lblViewLicense"));
    lblViewLicense->setGeometry(100, 244, 170, 22);
    lblViewUpdate = new LinkLabel(QStringLiteral("查看最新更新"), this);
    lblViewUpdate->setObjectName(QStringLiteral("lblViewUpdate"));
    lblViewUpdate->setGeometry(290, 244, 120, 22);

    // The captions are fitted after all placing and before the overlap step below, which reads the
    // licence link's fitted right edge.
    for (QLabel* caption : {lblUser, lblPwd, lblNewPwd, lblPwdConfirm, static_cast<QLabel*>(lblUpdate),
                            static_cast<QLabel*>(lblExit), static_cast<QLabel*>(lblViewLicense),
                            static_cast<QLabel*>(lblViewUpdate)})
        fitToText(caption);
    for (QLabel* caption : lblAbout)
        fitToText(caption);
    // The about box's two links share a row: the second keeps clear of the first.
    lblViewUpdate->move(std::max(lblViewUpdate->x(), lblViewLicense->geometry().right() + 20), lblViewUpdate->y());

    connect(cmdLogin, &QPushButton::clicked, this, &frmCircLogo::cmdLogin_Click);
    connect(lblUpdate, &LinkLabel::clicked, this, &frmCircLogo::lblUpdate_Click);
    connect(lblExit, &LinkLabel::clicked, this, &frmCircLogo::lblExit_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmCircLogo::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCircLogo::cmdCancel_Click);
    connect(lblViewLicense, &LinkLabel::clicked, this, &frmCircLogo::lblViewLicense_Click);
    connect(lblViewUpdate, &LinkLabel::clicked, this, &frmCircLogo::lblViewUpdate_Click);
    // Any edit of a password field makes its form's button the default again.
    connect(txtPwd, &QLineEdit::textChanged, this, [this] { cmdLogin->setDefault(true); });
    connect(txtPwdConfirm, &QLineEdit::textChanged, this, [this] { cmdSave->setDefault(true); });

    // The window sees every key before its controls do (F1).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

QString frmCircLogo::strVersionText(int major, int minor, int revision)
{
    // Only the revision is padded: strVersionText(3, 5, 12) gives 3.5.0012.
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision, 4, 10, QLatin1Char('0'));
}

void frmCircLogo::subSetLogoMode(const QString& mode)
{
    m_strMode = mode;
    // The mode text is compared exactly; any other text leaves all three flags false and hides
    // every form control.
    const bool login = mode == QStringLiteral("登录");
    const bool change = mode == QStringLiteral("修改密码");
    const bool about = mode == QStringLiteral("关于");

    // The new-password fields are emptied on every switch, so a cancelled or finished change
    // leaves no typed password in them.
    txtNewPwd->clear();
    txtPwdConfirm->clear();

    lblUpdate->setVisible(login);
    // The exit link serves both the log-in form and the about box; in the about box lblExit_Click
    // unloads the window instead of asking to end the program.
    lblExit->setVisible(login || about);
    lblExit->setText(about ? QStringLiteral("关闭") : QStringLiteral("退出"));
    for (QWidget* w : {static_cast<QWidget*>(lblUser), static_cast<QWidget*>(lblPwd), static_cast<QWidget*>(cboUser),
                       static_cast<QWidget*>(txtPwd), static_cast<QWidget*>(cmdLogin)})
        w->setVisible(login);
    for (QWidget* w : {static_cast<QWidget*>(lblNewPwd), static_cast<QWidget*>(lblPwdConfirm),
                       static_cast<QWidget*>(txtNewPwd), static_cast<QWidget*>(txtPwdConfirm),
                       static_cast<QWidget*>(cmdSave), static_cast<QWidget*>(cmdCancel)})
        w->setVisible(change);
    for (QLabel* l : lblAbout)
        l->setVisible(about);
    for (QWidget* w : {static_cast<QWidget*>(lblLib), static_cast<QWidget*>(lblModule),
                       static_cast<QWidget*>(lblVersion), static_cast<QWidget*>(lblViewLicense),
                       static_cast<QWidget*>(lblViewUpdate)})
        w->setVisible(about);
    // Only the about box closes itself when it loses activation, in changeEvent.
    m_blnCloseOnLostFocus = about;

    if (about) {
        lblModule->setText(QStringLiteral("流通委托"));
        lblVersion->setText(strVersionText(kVersionMajor, kVersionMinor, kVersionRevision));
        // The about values are read again on each switch; a link is disabled when its service does
        // not provide the feature.
        lblLib->setText(varGetSysPara(1).toString());
        lblViewLicense->setEnabled(shell::Services::tools().provides(shell::ToolsService::CommonView));
        lblViewUpdate->setEnabled(shell::Services::infoCenter().provides(shell::InfoCenterService::LastUpdating));
    }
    if (login) {
        cmdLogin->setDefault(true);
        // Focus goes to the name while none is filled in, otherwise straight to the password.
        if (cboUser->currentText().isEmpty())
            cboUser->setFocus();
        else
            txtPwd->setFocus();
    }
    if (change) {
        cmdSave->setDefault(true);
        txtNewPwd->setFocus();
    }
}

void frmCircLogo::subShowStatus(const QString& text)
{
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
    // A longer line (one naming a folder) takes the band up with it, as far
    // as the lowest control above it leaves room (three lines and more).
    int above = 0;
    for (const QWidget* w : {static_cast<QWidget*>(cmdLogin), static_cast<QWidget*>(lblUpdate),
                             static_cast<QWidget*>(cmdSave), static_cast<QWidget*>(cmdCancel),
                             static_cast<QWidget*>(lblViewLicense), static_cast<QWidget*>(lblViewUpdate)})
        above = std::max(above, w->geometry().bottom());
    // Hidden controls count too. cmdLogin, cmdSave and cmdCancel end at 255 and the about links at
    // 265 unless fitting made them taller, so room is 330 - 1 - 269 = 60 pixels.
    const int room = kHeight - 1 - (above + 4);
    const int width = kWidth - 2;
    // The height stays between 29 and room, and the lower bound wins when room is under 29. A
    // one-line text keeps 29; a text needing 80 pixels is cut to 60, and its label then starts at
    // y 269.
    const int height =
        std::clamp(lblStatus->heightForWidth(width), kBandHeight - 1, std::max(kBandHeight - 1, room));
    lblStatus->setGeometry(1, kHeight - 1 - height, width, height);
    // repaint draws at once, so the text shows even while the log-in's steps keep the event loop
    // from running.
    lblStatus->repaint();
}

QString frmCircLogo::strLoginStatus(const QString& logFault)
{
    return logFault.isEmpty() ? QStringLiteral("用户登录") : strDayLogFaultLine(logFault);
}

bool frmCircLogo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPwd && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtPwd, [edit = txtPwd] { edit->selectAll(); });
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // F1 is taken from whichever child has it, before any check of which control is watched.
    if (key->key() == Qt::Key_F1) {
        onF1();
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == cboUser->lineEdit()) {
        // Enter in the name field only moves on to the password, and only once a name is typed; it
        // is always consumed, so it never reaches the default button.
        if (enter) {
            if (!cboUser->currentText().isEmpty())
                txtPwd->setFocus();
            return true;
        }
        const QString t = key->text();
        // Keys without text, Backspace and the dot always pass through.
        if (t.isEmpty() || key->key() == Qt::Key_Backspace || t == QLatin1String("."))
            return false;
        if (!t.at(0).isPrint())
            return false;
        QLineEdit* le = cboUser->lineEdit();
        // A printable key is swallowed once the trimmed name holds 4 or more characters and
        // nothing is selected: with abcd typed, a fifth letter is dropped, but after selecting the
        // text it replaces it.
        return le->text().trimmed().size() >= 4 && !le->hasSelectedText();
    }
    // Enter in the password runs the log-in directly and is consumed, so the default button does
    // not fire a second time.
    if (watched == txtPwd && enter) {
        cmdLogin_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmCircLogo::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the window: only the exit link does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // F1 that reaches the dialog itself, not through a filtered child, gets the same handling as
    // in eventFilter.
    if (event->key() == Qt::Key_F1) {
        event->accept();
        onF1();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmCircLogo::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The isVisible test keeps a window that is already hidden from being unloaded again.
    if (event->type() == QEvent::ActivationChange && m_blnCloseOnLostFocus && !isActiveWindow() && isVisible())
        unloadWindow();
}

void frmCircLogo::unloadWindow()
{
    // Cleared first so the activation change caused by done() cannot start a second unload. Any
    // result other than Accepted becomes Rejected, and the window is then deleted once control
    // returns to the event loop.
    m_blnCloseOnLostFocus = false;
    if (result() != QDialog::Accepted)
        setResult(QDialog::Rejected);
    done(result());
    deleteLater();
}

void frmCircLogo::applyFocus(int focus)
{
    // focus carries a LoginFocus value set by intLoginAction or intCheckPasswordChange.
    switch (static_cast<LoginFocus>(focus)) {
    case LoginFocus::User:
        cboUser->setFocus();
        break;
    case LoginFocus::Password:
        txtPwd->setFocus();
        txtPwd->selectAll();
        break;
    case LoginFocus::None:
        break;
    }
}

void frmCircLogo::cmdLogin_Click()
{
    // m_blnBusy stops a second click or Enter, and the change and exit links, while a log-in runs.
    if (m_blnBusy)
        return;
    m_blnBusy = true;
    QPointer<frmCircLogo> self(this);
    // The window may be deleted while pending events run, which the QPointer detects before
    // anything else touches it.
    QApplication::processEvents();
    if (!self)
        return;

    setCursor(Qt::WaitCursor);
    // The day's log, said as the main window opens (or below when refused),
    // is checked while the log-in's steps run: on a branch's share a check
    // waits for the file server twice.
    std::optional<DayLogCheckAhead> logCheck;
    // A repeated log-in starts no day-log check.
    if (!m_bReLogin)
        logCheck.emplace();
    // So are the main window's add-ins' and themes' descriptions, once the
    // worker is known.
    std::unique_ptr<shell::FilesAhead> windowFiles;
    LoginFocus focus = LoginFocus::None;
    const LoginOutcome outcome =
        intLoginAction(cboUser->currentText(), txtPwd->text(), m_bReLogin,
                       [this](const QString& text) { subShowStatus(text); }, &focus,
                       [&windowFiles] { windowFiles = frmMain::readFilesAhead(); });
    // On refusal the window stays for another try: busy is cleared, the status line shows the
    // log-in line or the day log's fault, and focus goes where the log-in chose.
    if (outcome == LoginOutcome::Refused) {
        m_blnBusy = false;
        subShowStatus(strLoginStatus(strDayLogFault()));
        unsetCursor();
        applyFocus(int(focus));
        return;
    }
    // The cursor is restored before the program ends with the start-failure status.
    if (outcome == LoginOutcome::ExitProgram) {
        unsetCursor();
        subEndProgram(kStartFailedStatus);
        return;
    }
    if (!m_bReLogin) {
        // What the descriptions name, read while the window is built.
        if (windowFiles)
            windowFiles->readNamed();
        subShowStatus(QStringLiteral("初始化主窗体..."));
        frmMain* main = frmMain::load(std::move(windowFiles));
        unsetCursor();
        if (!main) {
            // The failure has been shown; a half-loaded main window is of no use.
            subEndProgram(kStartFailedStatus);
            return;
        }
        // The frame takes the screen: the desk windows inside it are large.
        subShowFillingScreen(main);
    } else {
        // A repeated log-in loads no main window.
        unsetCursor();
    }
    // Set before unloadWindow, which keeps Accepted as the result.
    setResult(QDialog::Accepted);
    unloadWindow();
}

void frmCircLogo::onF1()
{
    // F1 opens the password change only from the log-in form; in other modes it is ignored.
    if (m_strMode == QStringLiteral("登录"))
        lblUpdate_Click();
}

void frmCircLogo::lblUpdate_Click()
{
    if (m_blnBusy)
        return;
    LoginFocus focus = LoginFocus::None;
    // Zero switches to the change form; any other value keeps the log-in form and places focus as
    // the check chose.
    if (intCheckPasswordChange(cboUser->currentText(), txtPwd->text(), &focus) == 0)
        subSetLogoMode(QStringLiteral("修改密码"));
    else
        applyFocus(int(focus));
}

void frmCircLogo::lblExit_Click()
{
    // In the about box the link always closes at once, with no question asked.
    if (m_strMode == QStringLiteral("关于")) {
        unloadWindow();
        return;
    }
    if (m_blnBusy)
        return;
    // An answer of 2 keeps the window open.
    if (intShowMsg(QStringLiteral("QCM501")) == 2)
        return;
    const bool reLogin = m_bReLogin;
    unloadWindow();
    // After a repeated log-in only this window closes; giving up a first log-in ends the program.
    if (!reLogin)
        subEndProgram();
}

void frmCircLogo::cmdSave_Click()
{
    // On a false result the change form stays open, with its fields as typed.
    if (!blnSaveNewPassword(cboUser->currentText(), txtNewPwd->text(), txtPwdConfirm->text()))
        return;
    // This must come before the mode switch, which clears txtNewPwd: the trimmed new password
    // fills the log-in password field.
    txtPwd->setText(txtNewPwd->text().trimmed());
    subSetLogoMode(QStringLiteral("登录"));
}

void frmCircLogo::cmdCancel_Click()
{
    subSetLogoMode(QStringLiteral("登录"));
}

void frmCircLogo::lblViewLicense_Click()
{
    // Lowered while the viewer is open, since it takes activation from this window and would
    // otherwise close the about box; raised again once the call returns.
    m_blnCloseOnLostFocus = false;
    shell::Services::tools().showCommonView(this, QString());
    m_blnCloseOnLostFocus = true;
}

void frmCircLogo::lblViewUpdate_Click()
{
    m_blnCloseOnLostFocus = false;
    // Same guard as the licence link; the update folder sits under the first program path.
    shell::Services::infoCenter().showLastUpdating(this, QStringLiteral("qn.qorlan.lt4"),
                                                   g_strPath[0] + QStringLiteral("Update/流通委托"));
    m_blnCloseOnLostFocus = true;
}
