/*
 * Drives a frmShowRate window as a progress meter. The bar creates and owns the window, passes
 * min, max and value through to it, and on each ValueAdd refreshes the remaining-time and count
 * labels from the time since Show. A cancel from the window sets m_blnInterrupt. One clock, shared
 * by every bar, can be replaced through setClock; otherwise the system time is used. An object
 * handed to SetLockSource is re-enabled when the bar is destroyed.
 */
#include "common/clsProgressBar.h"

#include "common/frmShowRate.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <charconv>
#include <cmath>

namespace {

// A function-local static, so every progress bar shares the one clock and it is built on first
// use.
clsProgressBar::Clock& progressClock()
{
    static clsProgressBar::Clock c;
    return c;
}

QDateTime now()
{
    return progressClock() ? progressClock()() : QDateTime::currentDateTime();
}

QString shortest(float v)
{
    // to_chars with no precision writes the shortest fixed form that reads back as the same float:
    // 100 gives "100" and 2.5 gives "2.5". The 64 characters leave room for any float written in
    // fixed form.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Esc anywhere in the progress window presses its cancel button.
class EscapeStops : public QObject {
public:
    // Parented to the window, so it is deleted with it. The filter consumes the key, so one Esc
    // clicks the button only once.
    explicit EscapeStops(frmShowRate* w) : QObject(w), window_(w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        window_->cmdCancel->click();
        return true;
    }

private:
    frmShowRate* window_;
};

} // namespace

void clsProgressBar::stopOnEscape()
{
    new EscapeStops(frmRate);
}

// The window gets no Qt parent; the destructor deletes it.
clsProgressBar::clsProgressBar(QObject* parent) : QObject(parent), frmRate(new frmShowRate)
{
    connect(frmRate, &frmShowRate::CancelOper, this, [this] { m_blnInterrupt = true; });
}

clsProgressBar::~clsProgressBar()
{
    // The lock source is re-enabled through its "enabled" property, which also reaches an object
    // that SetLockSource did not disable.
    delete frmRate.data();
    if (m_objLockSource)
        m_objLockSource->setProperty("enabled", true);
}

void clsProgressBar::setClock(Clock c)
{
    progressClock() = std::move(c);
}

float clsProgressBar::Max() const { return frmRate->sngMax(); }
void clsProgressBar::setMax(double value) { frmRate->setMax(float(value)); }
float clsProgressBar::Min() const { return frmRate->sngMin(); }
void clsProgressBar::setMin(double value) { frmRate->setMin(float(value)); }
float clsProgressBar::Value() const { return frmRate->sngValue(); }
void clsProgressBar::setValue(double value) { frmRate->setValue(float(value)); }

QString clsProgressBar::strRemainText(qint64 elapsed, float max, float value)
{
    qint64 remaining = 0;
    if (value > 0 && elapsed > 0) {
        // Remaining is elapsed × (max − value) / value, rounded. For example, 30 s elapsed at
        // value 25 of 100 gives 90 s, shown as "00:01:30". A zero value or zero elapsed time gives
        // 00:00:00, and so does a result not above 0 or not below 1e12.
        const double r = std::nearbyint(double(elapsed) * (double(max) - double(value)) / double(value));
        remaining = r > 0 && r < 1e12 ? qint64(r) : 0;
    }
    return QStringLiteral("%1:%2:%3")
        .arg(remaining / 3600, 2, 10, QLatin1Char('0'))
        .arg(remaining / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(remaining % 60, 2, 10, QLatin1Char('0'));
}

QString clsProgressBar::strCountText(float max, float value)
{
    return QStringLiteral("总计 ") + shortest(max) + QStringLiteral("条") + QStringLiteral(", 现 ") + shortest(value)
           + QStringLiteral("条");
}

void clsProgressBar::ValueAdd(short step)
{
    const float sum = Value() + float(step);
    // Clamped to Max, so repeated steps never carry the value past the end.
    setValue(sum >= Max() ? Max() : sum);
    // Whole seconds since Show, never below 0 (the clock includes the date).
    const qint64 elapsed = m_dtStart.isValid() ? std::max<qint64>(0, m_dtStart.secsTo(now())) : 0;
    frmRate->lblRemain->setText(strRemainText(elapsed, Max(), Value()));
    frmRate->lblCount->setText(strCountText(Max(), Value()));
}

void clsProgressBar::TopMost(bool on)
{
    const bool shown = frmRate->isVisible();
    // Changing a window flag hides a visible window, so it is shown again. Turning the flag off
    // also lowers the window behind the others.
    frmRate->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        frmRate->show();
    if (!on)
        frmRate->lower();
}

QString clsProgressBar::Title() const { return frmRate->windowTitle(); }
void clsProgressBar::setTitle(const QString& title) { frmRate->setWindowTitle(title); }

void clsProgressBar::Show()
{
    frmRate->show();
    // The start time is taken only here, so a ValueAdd before Show finds it invalid and counts 0
    // seconds elapsed.
    m_dtStart = now();
}

void clsProgressBar::SetLockSource(QObject* obj)
{
    m_objLockSource = obj;
    // Only a top-level widget is disabled here; any other object is just stored.
    if (auto* w = qobject_cast<QWidget*>(obj); w && w->isWindow())
        w->setEnabled(false);
}
