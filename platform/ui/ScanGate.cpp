#include "platform/ui/ScanGate.h"

#include "platform/ui/CommandEnd.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QWidget>

namespace ui {

namespace {

const char* const kTakesScansProperty = "takesScans";

// What the gate posts itself to give held keys back as a command of their own.
const QEvent::Type kGiveBack = static_cast<QEvent::Type>(QEvent::registerEventType());

std::function<qint64()>& clockSlot() {
    static std::function<qint64()> clock;
    return clock;
}

bool isModifier(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

bool isPress(const QKeyEvent& key) {
    return key.type() == QEvent::KeyPress;
}
bool endsLine(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}
bool isTab(const QKeyEvent& key) {
    return key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier);
}
bool isText(const QKeyEvent& key) {
    return !key.text().isEmpty() && key.text().at(0).isPrint();
}
// Alt, Ctrl or the Meta key held: a worker's key, never a scanner's.
bool isChord(const QKeyEvent& key) {
    return key.modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
}

bool inside(const QWidget* widget, const QWidget* window) {
    return widget && window && (widget == window || window->isAncestorOf(widget));
}

// Input other than keys that a guarded window's modality drops: while one is
// about to show, it is dropped before it shows.
bool droppedBeforeAGuardedWindow(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The text of a line of keys: what its presses typed.
QString lineText(const std::vector<std::unique_ptr<QKeyEvent>>& keys) {
    QString text;
    for (const auto& k : keys)
        if (isPress(*k) && isText(*k)) text += k->text();
    return text.trimmed();
}

} // namespace

void setTakesScans(QWidget* field, bool takes) {
    if (field) field->setProperty(kTakesScansProperty, takes);
}

bool takesScans(const QWidget* widget) {
    return widget && widget->property(kTakesScansProperty).toBool();
}

// ---- the burst -------------------------------------------------------------------------

bool ScanGate::Burst::continues(unsigned long at) const {
    return any && at >= last && at - last <= static_cast<unsigned long>(kBurstGapMs);
}

void ScanGate::Burst::feed(const QKeyEvent& key) {
    const unsigned long at = key.timestamp();
    if (!continues(at)) {
        presses = 0;
        text.clear();
    }
    last = at;
    any = true;
    if (!isPress(key)) return;
    ++presses;
    if (isText(key)) text += key.text();
}

// ---- the gate ----------------------------------------------------------------------------

ScanGate::ScanGate() {
    alone_.setSingleShot(true);
    connect(&alone_, &QTimer::timeout, this, &ScanGate::aloneTimeUp);
}

ScanGate& ScanGate::instance() {
    // Made on the window's thread with its first event; it lives as long as
    // the program (its timer outlives no loop that could run it).
    static ScanGate* gate = new ScanGate;
    return *gate;
}

void ScanGate::setClock(std::function<qint64()> clock) {
    clockSlot() = std::move(clock);
}

qint64 ScanGate::now() const {
    if (clockSlot()) return clockSlot()();
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QWidget* ScanGate::topGuarded() const {
    for (auto it = guarded_.rbegin(); it != guarded_.rend(); ++it)
        if (it->window) return it->window;
    return nullptr;
}

bool ScanGate::inFirstMoment() const {
    return !guarded_.empty() && now() - guarded_.back().since < kFirstMomentMs;
}

// A key that is not for the guarded window on top, or queues behind keys
// held for the window below.
bool ScanGate::forBelow(QWidget* widget) const {
    if (preparing_ > 0) return true;
    if (QWidget* top = topGuarded()) return !inside(widget, top);
    return !held_.empty();
}

bool ScanGate::quiet() const {
    return guarded_.empty() && preparing_ == 0 && inbox_.empty() && waiting_.empty() && held_.empty();
}

bool ScanGate::takes(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return preparing_ > 0 && receiver->isWidgetType() && takesOtherInput(event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!receiver->isWidgetType() || delivering_.contains(event) || key->timestamp() == 0 ||
        isModifier(key->key()) || DatabaseWait::holdsInput())
        return false;
    auto* widget = static_cast<QWidget*>(receiver);
    if (type == QEvent::ShortcutOverride) {
        if (!takesOverride(widget, key)) return false;
        // Taken: no shortcut acts on it; the key itself follows and is judged.
        key->accept();
        return true;
    }
    if (quiet()) return takesQuietly(widget, key);
    inbox_.push_back({widget, std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key->clone()))});
    work();
    return true;
}

bool ScanGate::takesOtherInput(QEvent* event) const {
    if (event->type() == QEvent::Close && event->spontaneous()) {
        // The window stays; it may be closed again once the box has shown.
        event->ignore();
        return true;
    }
    return droppedBeforeAGuardedWindow(event->type());
}

bool ScanGate::takesOverride(QWidget* widget, QKeyEvent* key) {
    if (quiet()) return false;
    if (!isChord(*key)) return true;
    if (!inbox_.empty() || forBelow(widget) || inFirstMoment()) return true;
    // A worker's Alt or Ctrl key, after keys that waited: they go first,
    // then its shortcut acts.
    letWaitingGo();
    return false;
}

// Nothing held or guarded: the key goes where it was typed; only a scanner's
// Tab in a scan field is taken.
bool ScanGate::takesQuietly(QWidget* widget, QKeyEvent* key) {
    burst_.feed(*key);
    const auto fate = fates_.find(key->key());
    if (!isPress(*key)) {
        const bool dropped = fate != fates_.end() && fate->second == Fate::Dropped;
        if (fate != fates_.end()) fates_.erase(fate);
        return dropped;
    }
    if (!tabEndsScan(widget, key)) {
        if (fate != fates_.end()) fates_.erase(fate);
        return false;
    }
    fates_[key->key()] = Fate::Dropped;
    return true;
}

// A Tab ending a scanner's burst in a scan field: the code acts on nothing
// (Enter is what acts), so it is taken out of the field and said.
bool ScanGate::tabEndsScan(QWidget* widget, QKeyEvent* key) {
    if (!isTab(*key) || isChord(*key) || !takesScans(widget) || !burst_.scan() || burst_.text.isEmpty())
        return false;
    if (auto* field = qobject_cast<QLineEdit*>(widget)) field->clear();
    tabEnded_ << burst_.text.trimmed();
    return true;
}

// Decides on the keys taken, in the order they came. A key given to its
// window may run a command that handles later keys meanwhile (a box of its
// own): those are taken from the front of the same line, so the order holds.
void ScanGate::work() {
    while (!inbox_.empty()) {
        const QKeyEvent& next = *inbox_.front().event;
        if (!waiting_.empty() && !burst_.continues(next.timestamp())) {
            // The keys that waited were alone (or a worker's few): they go
            // to their window before the next one is judged.
            letWaitingGo();
            continue;
        }
        Key key = std::move(inbox_.front());
        inbox_.pop_front();
        decide(std::move(key));
    }
}

void ScanGate::decide(Key key) {
    QKeyEvent& e = *key.event;
    burst_.feed(e);
    Fate fate = Fate::Passed;
    if (!isPress(e)) {
        const auto it = fates_.find(e.key());
        if (it != fates_.end()) {
            fate = it->second;
            fates_.erase(it);
        }
    } else {
        fate = pressFate(qobject_cast<QWidget*>(key.receiver.data()), e);
        fates_[e.key()] = fate;
    }
    switch (fate) {
    case Fate::Passed:
        deliver(key);
        break;
    case Fate::Held:
        held_.push_back(std::move(key));
        break;
    case Fate::Waiting:
        wait(std::move(key));
        break;
    case Fate::Dropped:
        break;
    }
}

ScanGate::Fate ScanGate::pressFate(QWidget* widget, QKeyEvent& key) {
    if (!widget) return Fate::Dropped;
    if (forBelow(widget) || inFirstMoment()) return isChord(key) ? Fate::Dropped : Fate::Held;
    if (topGuarded()) {
        if (burst_.scan()) {
            holdWaiting();
            return Fate::Held;
        }
        return isChord(key) && waiting_.empty() ? Fate::Passed : Fate::Waiting;
    }
    return tabEndsScan(widget, &key) ? Fate::Dropped : Fate::Passed;
}

void ScanGate::deliver(Key& key) {
    if (!key.receiver) return;
    QKeyEvent* e = key.event.get();
    delivering_ << e;
    QCoreApplication::sendEvent(key.receiver, e);
    delivering_.removeOne(e);
}

void ScanGate::wait(Key key) {
    waiting_.push_back(std::move(key));
    lastWaitingAt_ = now();
    alone_.start(int(kAloneAfterMs));
}

// A burst that turned out a scan: what of it waited is held for the window below.
void ScanGate::holdWaiting() {
    alone_.stop();
    for (Key& k : waiting_) {
        if (isPress(*k.event)) fates_[k.event->key()] = Fate::Held;
        held_.push_back(std::move(k));
    }
    waiting_.clear();
}

void ScanGate::letWaitingGo() {
    alone_.stop();
    std::vector<Key> keys = std::move(waiting_);
    waiting_.clear();
    for (Key& k : keys) {
        const auto it = fates_.find(k.event->key());
        if (isPress(*k.event) && it != fates_.end() && it->second == Fate::Waiting) it->second = Fate::Passed;
    }
    for (Key& k : keys)
        deliver(k);
}

void ScanGate::aloneTimeUp() {
    if (waiting_.empty()) return;
    const qint64 waited = now() - lastWaitingAt_;
    if (waited < kAloneAfterMs) {
        alone_.start(int(kAloneAfterMs - waited));
        return;
    }
    letWaitingGo();
}

// ---- guarded windows ---------------------------------------------------------------------

ScanGate::Guard::Guard(QDialog* window) : window_(window) {
    ScanGate& gate = instance();
    // The window the keys held go back to: the one active below the first
    // guarded window (the last one known while the window system has not
    // given any the focus back yet).
    if (QWidget* active = QApplication::activeWindow();
        active && gate.guarded_.empty() && gate.preparing_ == 0)
        gate.below_ = active;
    // What waits to be handled was typed before the window: it is taken
    // aside now, while the window below still takes it.
    ++gate.preparing_;
    QCoreApplication::processEvents();
    --gate.preparing_;
    gate.guarded_.push_back({window, gate.now()});
    window->setAttribute(Qt::WA_ShowModal, true);
    window->show();
    gate.awaitFocus(window);
}

// Until `window` has the focus the window system's input waits where it
// is: a key the window system sent to the window below before the focus
// moved would be dropped there.
void ScanGate::awaitFocus(QWidget* window) {
    const QPointer<QWidget> shown(window);
    const QDeadlineTimer bound(kFocusWaitMs);
    ++awaitingFocus_;
    while (shown && shown->isVisible() && QGuiApplication::focusWindow() != shown->windowHandle() &&
           !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    --awaitingFocus_;
}

ScanGate::Guard::~Guard() {
    instance().guardEnded(window_);
}

bool ScanGate::Guard::closed() const {
    return !window_ || !window_->isVisible();
}

void ScanGate::guardEnded(QWidget* window) {
    for (auto it = guarded_.rbegin(); it != guarded_.rend(); ++it) {
        if (it->window != window) continue;
        guarded_.erase(std::next(it).base());
        break;
    }
    // Keys that waited for a window now gone were not for what lies below:
    // held, only their text is given back.
    holdWaiting();
}

// ---- giving back -------------------------------------------------------------------------

ScanGate::Delivery::Delivery(QObject* receiver, QEvent* event) {
    // A key is judged where it reaches a widget; one on its way to the
    // window's focus is judged there.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return;
    if (!receiver->isWidgetType()) return;
    event_ = event;
    instance().delivering_ << event;
}

ScanGate::Delivery::~Delivery() {
    if (event_) instance().delivering_.removeOne(event_);
}

void ScanGate::commandEnded() {
    if (posted_ || !guarded_.empty() || preparing_ > 0 || (held_.empty() && tabEnded_.isEmpty())) return;
    posted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kGiveBack));
}

bool ScanGate::event(QEvent* event) {
    if (event->type() != kGiveBack) return QObject::event(event);
    posted_ = false;
    // Only as a command of its own, with no guarded window up: otherwise the
    // end of the command under way posts it again.
    if (guarded_.empty() && preparing_ == 0 && handlingCommand()) giveBack();
    return true;
}

bool ScanGate::scanFieldReady(QWidget* widget) {
    if (!takesScans(widget) || !widget->isEnabled() || !widget->isVisible() ||
        QApplication::activeModalWidget())
        return false;
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    return !line || !line->isReadOnly();
}

void ScanGate::giveBack() {
    if (!tabEnded_.isEmpty()) {
        const QStringList codes = std::exchange(tabEnded_, {});
        say(QStringLiteral("扫描的条码以 Tab 键结束，没有处理：%1\n扫描枪应设为以回车（Enter）结束条码；"
                           "请设置后重新扫描，或输入条码后按回车。")
                .arg(codes.join(QStringLiteral("、"))));
        return;
    }
    if (held_.empty()) return;
    // The field with the focus in the window below the box, whether or not
    // the window system has given that window the focus back yet.
    QWidget* window = below_ ? below_.data() : QApplication::activeWindow();
    QWidget* field = window ? window->focusWidget() : nullptr;
    if (scanFieldReady(field)) {
        if (!window->isActiveWindow()) window->activateWindow();
        giveBackLine(field);
        return;
    }
    const QStringList codes = heldCodes();
    held_.clear();
    fates_.clear();
    if (!codes.isEmpty())
        say(QStringLiteral("扫描的条码没有处理，请重新扫描：%1").arg(codes.join(QStringLiteral("、"))));
}

// The first line held (up to the Enter or Tab that ends it, with the releases
// of its keys that follow) goes to `field` as typed there now: its text and
// its Enter. A line a scanner ended with Tab is said instead.
void ScanGate::giveBackLine(QWidget* field) {
    std::vector<std::unique_ptr<QKeyEvent>> line;
    bool ended = false, tabbed = false;
    while (!held_.empty()) {
        QKeyEvent& e = *held_.front().event;
        if (ended && isPress(e)) break;
        if (isPress(e) && (endsLine(e) || isTab(e))) {
            ended = true;
            tabbed = isTab(e);
        }
        line.push_back(std::move(held_.front().event));
        held_.erase(held_.begin());
    }
    if (tabbed) {
        if (const QString text = lineText(line); !text.isEmpty()) tabEnded_ << text;
        return;
    }
    const QPointer<QWidget> to(field);
    for (const auto& e : line) {
        if (!to) break;
        if (isChord(*e) || (!isText(*e) && !endsLine(*e))) continue;
        delivering_ << e.get();
        QCoreApplication::sendEvent(to, e.get());
        delivering_.removeOne(e.get());
    }
}

void ScanGate::say(const QString& text) {
    BoxRequest box;
    box.icon = BoxIcon::Warning;
    box.beep = true;
    box.title = title_.isEmpty() ? QApplication::applicationDisplayName() : title_;
    box.text = text;
    DialogService::current().showBox(box);
}

// ---- for tests ---------------------------------------------------------------------------

bool ScanGate::idle() const {
    return inbox_.empty() && waiting_.empty() && held_.empty() && tabEnded_.isEmpty() && !posted_;
}

void ScanGate::forget() {
    alone_.stop();
    inbox_.clear();
    waiting_.clear();
    held_.clear();
    fates_.clear();
    tabEnded_.clear();
    burst_ = Burst();
}

QStringList ScanGate::heldCodes() const {
    QStringList codes;
    std::vector<std::unique_ptr<QKeyEvent>> line;
    for (const Key& k : held_) {
        line.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(k.event->clone())));
        if (!isPress(*k.event) || !(endsLine(*k.event) || isTab(*k.event))) continue;
        if (const QString text = lineText(line); !text.isEmpty()) codes << text;
        line.clear();
    }
    if (const QString text = lineText(line); !text.isEmpty()) codes << text;
    return codes;
}

} // namespace ui
