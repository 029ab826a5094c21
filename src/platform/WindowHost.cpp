// The main window over Qt Widgets: one widget per host, a mutex-guarded screen image that the
// widget only copies to the display, Qt events turned into window messages for the handler.
#include "platform/WindowHost.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define KESTROVA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTROVA_THREAD_SANITIZER 1
#endif
#endif
#ifdef KESTROVA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace
{

// Qt's event queue hands a posted event from the posting thread to the window thread under a
// lock of its own, which the thread sanitizer cannot see because Qt is not instrumented. The
// two marks tell it about that hand-off, so what a worker wrote before posting counts as seen
// by the handler, as it is; in other builds they are nothing.
void PostEvent(QObject* receiver, QEvent* e)
{
#ifdef KESTROVA_THREAD_SANITIZER
    __tsan_release(e);
#endif
    // Qt takes ownership here and deletes the event after delivery, so it must come from new and
    // must not be touched after this call: the window thread may already have handled and freed
    // it.
    QCoreApplication::postEvent(receiver, e);
}

// Called for whatever event reaches the widget, before its payload is read. Qt's own events pass
// through too, and for them the mark has no counterpart.
void MarkEventReceived([[maybe_unused]] QEvent* e)
{
#ifdef KESTROVA_THREAD_SANITIZER
    __tsan_acquire(e);
#endif
}

// HostWidget::event picks the cast from the type number alone, so each number must stay distinct
// and keep to its class. The waiting mouse type shares PostedMessage with the ordinary posts.
const QEvent::Type kPostedType = static_cast<QEvent::Type>(QEvent::User + 100);
const QEvent::Type kSentType = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kWaitingMouseType = static_cast<QEvent::Type>(QEvent::User + 102);
const QEvent::Type kUpdateType = static_cast<QEvent::Type>(QEvent::User + 103);

// A repaint of part of the widget (all of it when null) asked from any thread.
class UpdateRequest : public QEvent
{
  public:
    explicit UpdateRequest(const QRect& r) : QEvent(kUpdateType), area(r) {}
    QRect area;
};

// The type argument decides how the message is accounted for: kPostedType is counted in
// postedWaiting, kWaitingMouseType in mouseWaiting. Creating one without raising the matching
// counter would throw that count off.
class PostedMessage : public QEvent
{
  public:
    PostedMessage(uint32_t m, uintptr_t w, intptr_t l, QEvent::Type type = kPostedType)
        : QEvent(type), message(m), wParam(w), lParam(l)
    {
    }
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// What a sending worker waits on; answered when handled or when the event is dropped.
struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    // Guarded by the mutex and tested by the waiting thread, so an answer that comes before the
    // wait begins is not lost and a spurious wake-up is not taken for an answer.
    bool finished = false;
    intptr_t result = 0;
    // The first answer wins. The event's destructor calls this again with 0 after normal handling,
    // and that late call must not replace the handler's result.
    void Finish(intptr_t value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (finished)
            return;
        result = value;
        finished = true;
        done.notify_all();
    }
};

class SentMessage : public QEvent
{
  public:
    SentMessage(uint32_t m, uintptr_t w, intptr_t l, std::shared_ptr<SendState> s)
        : QEvent(kSentType), message(m), wParam(w), lParam(l), state(std::move(s))
    {
    }
    // Qt deletes an event both after delivery and when its receiver goes away. In the second case
    // nobody has answered yet, and this 0 is what lets the sending thread go on.
    ~SentMessage() override { state->Finish(0); }
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    // Shared between the event and the waiting sender, because either can be the last one to use
    // it.
    std::shared_ptr<SendState> state;
};

// Returns 0 for a key without a counterpart. KeyPress then skips WM_KEYDOWN but still delivers the
// text of the key.
int VirtualKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both become VK_TAB, and the handler tells them
    // apart by asking for the Shift state.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Space:
        return 0x20;
    default:
        break;
    }
    // Qt gives letters one code whatever their case, so typing "a" or "A" yields 'A' here; the
    // case is visible only in the text sent as WM_CHAR.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    return 0;
}

// The way back, used for simulated keys. It is not a full inverse: VK_RETURN always becomes
// Key_Return and never Key_Enter, and VK_TAB never becomes Key_Backtab.
int QtKeyOf(int vk)
{
    switch (vk) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_SHIFT:
        return Qt::Key_Shift;
    case VK_CONTROL:
        return Qt::Key_Control;
    case VK_MENU:
        return Qt::Key_Alt;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_DELETE:
        return Qt::Key_Delete;
    case 0x20:
        return Qt::Key_Space;
    default:
        break;
    }
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    // VirtualKeyOf turns this into 0 again, so a simulated key outside the table delivers only its
    // text.
    return Qt::Key_unknown;
}

// Only the left button, Shift and Control are reported; other buttons and Alt leave no trace in
// the flags.
uintptr_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    uintptr_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (mods & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

} // namespace

// Lives on the window thread and turns Qt events into handler messages. Other threads may reach
// only the screen image, under its mutex, and the event queue.
class HostWidget : public QWidget
{
  public:
    explicit HostWidget(WindowHost* host) : host_(host)
    {
        setAttribute(Qt::WA_InputMethodEnabled);
        // Promises Qt that paintEvent covers the whole exposed area, so the background is not
        // erased first. Each path through paintEvent has to fill its rectangle for this to hold.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        // Moves without a button arrive too, so that the look of the control under the
        // pointer can follow it.
        setMouseTracking(true);
    }
    void SetDestroyed() { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    // Last modifiers seen in key and left-button events and merged into WindowHost::IsKeyDown.
    // Simulated events do not change the real keyboard state, so they show up only here.
    Qt::KeyboardModifiers lastModifiers = Qt::NoModifier;

    // The single gate to the handler. It calls straight through on the current thread and yields 0
    // once the window is destroyed, so events still queued at that moment fall silent.
    intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (destroyed_ || host_->handler() == nullptr)
            return 0;
        return host_->handler()->HandleMessage(message, wParam, lParam);
    }

  protected:
    bool event(QEvent* e) override
    {
        MarkEventReceived(e);
        const int type = static_cast<int>(e->type());
        if (type == kPostedType) {
            auto* m = static_cast<PostedMessage*>(e);
            // The filter call comes first and must happen for each posted event, because it also
            // takes the message off the postedWaiting count.
            if (!host_->FilterPostedMessage(m->message, m->wParam, m->lParam))
                Dispatch(m->message, m->wParam, m->lParam);
            return true;
        }
        if (type == kSentType) {
            auto* m = static_cast<SentMessage*>(e);
            // The sender wakes here with the handler's return value, while the event itself is
            // still alive; its destructor then finds the state finished.
            m->state->Finish(Dispatch(m->message, m->wParam, m->lParam));
            return true;
        }
        if (type == kUpdateType) {
            const QRect& r = static_cast<UpdateRequest*>(e)->area;
            r.isNull() ? update() : update(r);
            return true;
        }
        if (type == kWaitingMouseType) {
            auto* m = static_cast<PostedMessage*>(e);
            // The last argument says the message has been queued once already, which lowers
            // mouseWaiting and lets it pass the queue check.
            host_->DeliverMouse(m->message, m->wParam, m->lParam, true);
            return true;
        }
        switch (e->type()) {
        case QEvent::KeyPress:
            // Every key, Tab and Escape included, reaches the program before Qt's focus
            // handling can take it.
            KeyPress(static_cast<QKeyEvent*>(e));
            return true;
        case QEvent::KeyRelease:
            // A release produces no message. It only refreshes the modifiers, so a released Ctrl
            // stops counting as held.
            lastModifiers = static_cast<QKeyEvent*>(e)->modifiers();
            return true;
        case QEvent::ActivationChange:
            Dispatch(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
            break;
        default:
            break;
        }
        return QWidget::event(e);
    }

    // Two stages: WM_KEYDOWN for a mapped key, then WM_CHAR for its text. A nonzero answer to the
    // first suppresses the second, which is how the handler keeps a shortcut from also typing a
    // character.
    void KeyPress(QKeyEvent* e)
    {
        lastModifiers = e->modifiers();
        const int vk = VirtualKeyOf(e->key());
        if (vk != 0 && Dispatch(WM_KEYDOWN, static_cast<uintptr_t>(vk), 0) != 0)
            return; // swallowed
        // Ctrl and Alt combinations are commands and not text, so they end after WM_KEYDOWN.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return;
        // Text goes out as UTF-8, one WM_CHAR per byte: "é" arrives as 0xC3 and then 0xA9, and the
        // handler has to join them.
        const QByteArray bytes = e->text().toUtf8();
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            // Control bytes are dropped because those keys were already reported by WM_KEYDOWN;
            // Enter's text 0x0D, for example, sends no WM_CHAR. The unsigned cast above keeps
            // bytes from 0x80 up from looking negative and failing this test.
            if (b >= 0x20 && b != 0x7F)
                Dispatch(WM_CHAR, b, 0);
        }
    }

    void paintEvent(QPaintEvent* e) override
    {
        QPainter painter(this);
        QImage copy;
        {
            // Held only while the pixels are copied. The drawing below works on the private copy,
            // so threads calling Present do not wait for the painter.
            std::lock_guard<std::mutex> lock(screenMutex);
            if (screen.empty() || screenWidth <= 0 || screenHeight <= 0) {
                painter.fillRect(e->rect(), Qt::black);
                return;
            }
            // Wraps the buffer without copying it, so it must not be used after the lock is
            // released: a resize replaces the storage under it.
            const QImage view(screen.data(), screenWidth, screenHeight,
                              static_cast<qsizetype>(screenStride), QImage::Format_BGR888);
            copy = view.mirrored(false, true); // rows are stored bottom-up
        }
        // Source and target are the same rectangle, so the exposed part is copied unscaled to its
        // own place.
        painter.drawImage(e->rect(), copy, e->rect());
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // Modifiers are remembered for any button, although only the left one becomes a message.
        lastModifiers = e->modifiers();
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint p = e->position().toPoint();
        host_->DeliverMouse(WM_LBUTTONDOWN, MouseFlags(e->buttons(), e->modifiers()),
                            MakePointParam(p.x(), p.y()), false);
    }
    // The second press of a double click is not a press of its own.
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        lastModifiers = e->modifiers();
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint p = e->position().toPoint();
        host_->DeliverMouse(WM_LBUTTONUP, MouseFlags(e->buttons(), e->modifiers()),
                            MakePointParam(p.x(), p.y()), false);
    }
    // Goes through DeliverMouse like presses and releases, so a nested loop's filter sees the
    // moves and their order with the clicks is kept.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        host_->DeliverMouse(WM_MOUSEMOVE, MouseFlags(e->buttons(), e->modifiers()),
                            MakePointParam(p.x(), p.y()), false);
    }
    void wheelEvent(QWheelEvent* e) override
    {
        const int delta = e->angleDelta().y();
        const QPoint p = e->position().toPoint();
        // The high word holds the signed delta in 16 bits: -120 becomes 0xFF88, giving 0xFF880000
        // plus the flags. Without the 16-bit cast the sign would spread over the upper half of a
        // 64-bit value.
        const uintptr_t w = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) |
                            MouseFlags(e->buttons(), e->modifiers());
        // The point is relative to the window, as in the other mouse messages here, not to the
        // desktop.
        host_->DeliverMouse(WM_MOUSEWHEEL, w, MakePointParam(p.x(), p.y()), false);
        e->accept();
    }
    // Sent directly to the handler, past DeliverMouse, so neither a loop's filter nor the waiting
    // mouse queue affects it.
    void leaveEvent(QEvent*) override { Dispatch(WM_NCMOUSEMOVE, 0, 0); }
    void closeEvent(QCloseEvent* e) override
    {
        // The window goes only through WindowHost::Destroy, which the handler calls when it
        // agrees to close.
        e->ignore();
        if (host_->IsCloseEnabled())
            Dispatch(WM_CLOSE, 0, 0);
    }
    void resizeEvent(QResizeEvent*) override
    {
        // The image is resized before the handler hears of it, so whatever it draws while handling
        // WM_SIZE lands in a buffer of the new size.
        ResizeScreen(width(), height());
        Dispatch(WM_SIZE, isMinimized() ? 1 : 0, MakePointParam(width(), height()));
    }
    // Posts WM_PAINT, so the handler draws its content again after each show, once control is back
    // in the event loop.
    void showEvent(QShowEvent*) override { host_->Invalidate(); }
    // Keeps the message order start, composition, result, end. Preedit "n" sends start and
    // GCS_COMPSTR; a following commit with empty preedit sends GCS_RESULTSTR and then end. A
    // commit with no composition before it sends the result alone.
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        const bool hasPreedit = !e->preeditString().isEmpty();
        if (hasPreedit && !composing_) {
            composing_ = true;
            Dispatch(WM_IME_STARTCOMPOSITION, 0, 0);
        }
        if (hasPreedit)
            Dispatch(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
        if (!e->commitString().isEmpty()) {
            // The message carries no text, so the result must be stored in the host before the
            // handler is told to fetch it.
            host_->SetCompositionResult(e->commitString().toStdString());
            Dispatch(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
        }
        if (!hasPreedit && composing_) {
            composing_ = false;
            Dispatch(WM_IME_ENDCOMPOSITION, 0, 0);
        }
        e->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        // Tells the input method where to put its candidate window: a thin rectangle at the point
        // last given to SetCompositionPoint.
        if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
            const POINT p = host_->GetCompositionPoint();
            return QRect(p.x, p.y, 1, 16);
        }
        if (query == Qt::ImEnabled)
            return true;
        return QWidget::inputMethodQuery(query);
    }

  public:
    // Builds a new zeroed buffer, copies the overlap and swaps it in under the lock. Pointers into
    // the old buffer are dead afterwards. New area comes up black.
    void ResizeScreen(int w, int h)
    {
        std::lock_guard<std::mutex> lock(screenMutex);
        if (w == screenWidth && h == screenHeight)
            return;
        // Rows are padded to a multiple of 4 bytes. For a width of 5: 5 * 24 + 31 = 151, 151 / 32
        // = 4, times 4 = 16 bytes, that is 15 of pixels and 1 of padding.
        const size_t stride = (static_cast<size_t>(std::max(w, 0)) * 24 + 31) / 32 * 4;
        std::vector<uint8_t> fresh(stride * static_cast<size_t>(std::max(h, 0)), 0);
        // Keep what was on the window where the sizes overlap (rows counted from the top).
        const int rows = std::min(h, screenHeight);
        const size_t bytes = std::min(stride, screenStride);
        for (int y = 0; y < rows; ++y) {
            // The top row is stored last, so rows are matched from the end of both buffers.
            // Growing from 2 rows to 3 moves old rows 1 and 0 to new rows 2 and 1 and leaves row
            // 0, the bottom of the window, black.
            std::memcpy(&fresh[static_cast<size_t>(h - 1 - y) * stride],
                        &screen[static_cast<size_t>(screenHeight - 1 - y) * screenStride], bytes);
        }
        screen.swap(fresh);
        screenWidth = w;
        screenHeight = h;
        screenStride = stride;
    }

    // Guards the buffer and its three measures together; they must change as one, since each pixel
    // address is computed from all of them. It is not recursive.
    std::mutex screenMutex;
    // Three bytes per pixel in the order blue, green, red, bottom row first.
    std::vector<uint8_t> screen;
    int screenWidth = 0;
    int screenHeight = 0;
    size_t screenStride = 0;

  private:
    // Not owned. The host owns this widget and resets it in its destructor, so the pointer holds
    // for the widget's whole life.
    WindowHost* host_;
    bool destroyed_ = false;
    // True between the start and end messages of a composition, so that each start is matched by
    // one end.
    bool composing_ = false;
};

struct WindowHost::Impl {
    // Stays in place after Destroy, hidden and silent, until the host itself goes. IsCreated
    // therefore remains true for a destroyed window.
    std::unique_ptr<HostWidget> widget;
    std::map<int, std::unique_ptr<QTimer>> timers;
    // Timers on the window's own clock, in driven mode.
    struct DrivenTimer {
        // Absolute time on the drivenNow clock, not a remaining time.
        long long due = 0;
        int period = 0;
        bool repeat = false;
        bool active = false;
        unsigned long long armed = 0; // arming order: equal due times fire in that order
    };
    bool timersDriven = false;
    long long drivenNow = 0;
    unsigned long long drivenArmings = 0;
    std::map<int, DrivenTimer> driven;
    // Set in Create to the creating thread; Send compares against it to choose between a direct
    // call and waiting.
    QThread* thread = nullptr;
    bool destroyed = false;
    // Sends waiting for an answer; answered with 0 when the window goes first.
    std::mutex sendMutex;
    // Guarded by sendMutex and never cleared: once the window is gone, later sends return 0 at
    // once and do not wait for an answer that cannot come.
    bool refuseSends = false;
    // Weak, so the list does not keep answered sends alive; Send sweeps out the expired ones.
    std::vector<std::weak_ptr<SendState>> pendingSends;
    // Nested loops, innermost last, and the posted messages not yet handled.
    struct NestedLoop {
        QEventLoop loop;
        WindowHost::MessageFilter filter;
        WindowHost::LoopInput input = WindowHost::LoopInput::Posted;
        bool requested = false;
        bool windowGone = false;
    };
    // Points to objects on the stack of RunMessageLoop. An entry must be removed before that call
    // returns.
    std::vector<NestedLoop*> loops;
    // Atomic because any thread may post while the window thread counts down.
    std::atomic<int> postedWaiting{0};
    // Mouse input re-queued behind an ending loop (window thread only); newer input lines up
    // behind it so the order of the gestures holds.
    int mouseWaiting = 0;

    // Takes sendMutex first and each state's mutex inside Finish. Send takes a state's mutex only
    // after letting go of sendMutex, so the two cannot block each other.
    void AnswerPendingSends()
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        refuseSends = true;
        for (auto& weak : pendingSends)
            if (auto state = weak.lock())
                state->Finish(0);
        pendingSends.clear();
    }
};

WindowHost::WindowHost() : impl_(std::make_unique<Impl>()) {}

WindowHost::~WindowHost()
{
    // Sending threads are released first, then the timers go, because their timeout slots use the
    // widget that is deleted last.
    impl_->AnswerPendingSends();
    impl_->timers.clear();
    impl_->widget.reset(); // pending sends are answered with 0 as their events go
}

bool WindowHost::Create(WindowHandler* handler, const char* title, int width, int height)
{
    // A host creates its window once, and Qt cannot make a widget without a QApplication; either
    // way nothing is changed and the caller gets false.
    if (impl_->widget || !WindowApplication::WidgetsAvailable())
        return false;
    handler_ = handler;
    impl_->thread = QThread::currentThread();
    impl_->widget = std::make_unique<HostWidget>(this);
    impl_->widget->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    SetTitle(title);
    SetClientSize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        HostWidget* w = impl_->widget.get();
        // The widget is the context object of the connection, so Qt drops the connection when the
        // widget is deleted and the captured pointer is not used after that.
        QObject::connect(screen, &QScreen::geometryChanged, w,
                         [w](const QRect&) { w->Dispatch(WM_DISPLAYCHANGE, 0, 0); });
    }
    return true;
}

// Ends the window without deleting the widget, because this usually runs inside a handler call
// that came from the widget's own event function. A second call after completion does nothing.
void WindowHost::Destroy()
{
    if (!impl_->widget || impl_->destroyed)
        return;
    // Must come before the destroyed marks are set, since Dispatch delivers nothing afterwards.
    impl_->widget->Dispatch(WM_DESTROY, 0, 0);
    impl_->destroyed = true;
    impl_->widget->SetDestroyed();
    impl_->AnswerPendingSends();
    impl_->timers.clear();
    impl_->driven.clear();
    impl_->widget->hide();
    // All nested loops are told to end, not just the innermost, so the whole stack of
    // RunMessageLoop calls unwinds and each returns WindowGone.
    for (Impl::NestedLoop* nested : impl_->loops) {
        nested->windowGone = true;
        nested->loop.exit(0);
    }
    if (quitOnDestroy_)
        QuitEventLoop(0);
}

bool WindowHost::IsCreated() const
{
    return impl_->widget != nullptr;
}
bool WindowHost::IsDestroyed() const
{
    return impl_->destroyed;
}

void WindowHost::SetTitle(const char* title)
{
    if (impl_->widget)
        impl_->widget->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

std::string WindowHost::GetTitle() const
{
    return impl_->widget ? impl_->widget->windowTitle().toStdString() : std::string();
}

void WindowHost::SetIcon(const char* pictureFile)
{
    if (impl_->widget && pictureFile)
        impl_->widget->setWindowIcon(QIcon(QString::fromUtf8(pictureFile)));
}

void WindowHost::Show()
{
    if (impl_->widget && !impl_->destroyed)
        impl_->widget->show();
}

void WindowHost::Hide()
{
    if (impl_->widget)
        impl_->widget->hide();
}

bool WindowHost::IsVisible() const
{
    return impl_->widget && impl_->widget->isVisible();
}

void WindowHost::SetClientSize(int width, int height)
{
    if (!impl_->widget || width <= 0 || height <= 0)
        return;
    impl_->widget->setFixedSize(width, height);
    // Sizes the image right away, so that drawing works before the window is first shown. When
    // Qt's resize event follows with the same size, the image is left as it is and only WM_SIZE
    // goes out.
    impl_->widget->ResizeScreen(width, height);
}

SIZE WindowHost::GetClientSize() const
{
    if (!impl_->widget)
        return {};
    return {impl_->widget->width(), impl_->widget->height()};
}

void WindowHost::Move(int left, int top)
{
    if (impl_->widget)
        impl_->widget->move(left, top);
}

POINT WindowHost::GetPosition() const
{
    if (!impl_->widget)
        return {};
    return {impl_->widget->x(), impl_->widget->y()};
}

SIZE WindowHost::GetDesktopSize() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, callers still get a usable size to compute positions from.
    if (screen == nullptr)
        return {1024, 768};
    const QRect r = screen->geometry();
    return {r.width(), r.height()};
}

void WindowHost::CenterOnDesktop()
{
    const SIZE desk = GetDesktopSize();
    const SIZE me = GetClientSize();
    // An 800 by 600 window on a 1920 by 1080 desktop goes to (560, 240). A window larger than the
    // desktop would get a negative position and is held at 0, which keeps its top left corner
    // visible.
    Move(std::max(0, (desk.cx - me.cx) / 2), std::max(0, (desk.cy - me.cy) / 2));
}

void WindowHost::SetCaption(bool on)
{
    if (!impl_->widget || caption_ == on)
        return;
    caption_ = on;
    // Read before the flag changes, because afterwards the widget is hidden and its earlier state
    // is lost.
    const bool visible = impl_->widget->isVisible();
    impl_->widget->setWindowFlag(Qt::FramelessWindowHint, !on);
    if (visible)
        impl_->widget->show(); // changing the flags re-creates the native window hidden
}

bool WindowHost::IsMinimized() const
{
    return impl_->widget && impl_->widget->isMinimized();
}

void WindowHost::RequestClose()
{
    // Takes the same path as the user's close button, through closeEvent, so it is a request: the
    // handler may refuse, and nothing happens while closing is disabled.
    if (impl_->widget && !impl_->destroyed)
        impl_->widget->close();
}

// Copies pixels without scaling: src gives the size and dst only the position. The source has the
// same layout as the screen image, three bytes per pixel and bottom row first. May be called from
// any thread.
void WindowHost::Present(const uint8_t* pixels, int width, int height, size_t stride,
                         const RECT& dst, const RECT& src, const RECT* clip)
{
    if (!impl_->widget || pixels == nullptr || width <= 0 || height <= 0)
        return;
    HostWidget& w = *impl_->widget;
    RECT area{};
    {
        std::lock_guard<std::mutex> lock(w.screenMutex);
        // Destination rectangle, clipped to the window, the clip and the source's extent.
        int left = dst.left, top = dst.top;
        int right = dst.left + (src.right - src.left), bottom = dst.top + (src.bottom - src.top);
        if (clip) {
            left = std::max(left, clip->left);
            top = std::max(top, clip->top);
            right = std::min(right, clip->right);
            bottom = std::min(bottom, clip->bottom);
        }
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, w.screenWidth);
        bottom = std::min(bottom, w.screenHeight);
        // Offsets from window to source coordinates: source x = window x + dx. With dst.left 100
        // and src from 20 to 70, dx is -80 and the window span is 100 to 150; a source only 60
        // wide cuts it to 60 + 80 = 140, so columns 20 to 59 are copied.
        const int dx = src.left - dst.left, dy = src.top - dst.top;
        left = std::max(left, -dx);
        top = std::max(top, -dy);
        right = std::min(right, width - dx);
        bottom = std::min(bottom, height - dy);
        // Nothing visible remains, so no repaint is asked for.
        if (right <= left || bottom <= top)
            return;
        for (int y = top; y < bottom; ++y) {
            // Both buffers count rows from the bottom, but with different heights, so each needs
            // its own flip of the row number.
            const uint8_t* from = pixels + static_cast<size_t>(height - 1 - (y + dy)) * stride +
                                  static_cast<size_t>(left + dx) * 3;
            uint8_t* to = &w.screen[static_cast<size_t>(w.screenHeight - 1 - y) * w.screenStride +
                                    static_cast<size_t>(left) * 3];
            std::memcpy(to, from, static_cast<size_t>(right - left) * 3);
        }
        area = {left, top, right, bottom};
    }
    const QRect r(area.left, area.top, area.right - area.left, area.bottom - area.top);
    // Widget updates belong to the window thread, so the repaint is asked for through an event.
    // Only the clipped area is named.
    PostEvent(&w, new UpdateRequest(r));
}

// The callback runs with the screen mutex held: it must not call Present, ScreenPixel or this
// method again, which would deadlock, and must not keep the image pointer, which a later resize
// makes invalid. Without a dirty rectangle the whole window is repainted.
void WindowHost::DrawOnScreen(const std::function<void(ScreenImage&)>& draw, const RECT* dirty)
{
    if (!impl_->widget)
        return;
    HostWidget& w = *impl_->widget;
    {
        std::lock_guard<std::mutex> lock(w.screenMutex);
        ScreenImage image{w.screen.data(), w.screenWidth, w.screenHeight, w.screenStride};
        draw(image);
    }
    QRect r = dirty ? QRect(dirty->left, dirty->top, dirty->right - dirty->left,
                            dirty->bottom - dirty->top)
                    : QRect();
    PostEvent(&w, new UpdateRequest(r));
}

uint32_t WindowHost::ScreenPixel(int x, int y) const
{
    if (!impl_->widget)
        return 0;
    HostWidget& w = *impl_->widget;
    std::lock_guard<std::mutex> lock(w.screenMutex);
    if (x < 0 || y < 0 || x >= w.screenWidth || y >= w.screenHeight)
        return 0;
    const uint8_t* p = &w.screen[static_cast<size_t>(w.screenHeight - 1 - y) * w.screenStride +
                                 static_cast<size_t>(x) * 3];
    // Packs the pixel as 0xRRGGBB: stored bytes 0x10, 0x20, 0x30 give 0x302010. A point outside
    // the image gives 0, the same value as black.
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

void WindowHost::Invalidate()
{
    // Asks the handler to draw; it does not repaint the widget itself. Requests are not merged, so
    // two calls lead to two WM_PAINT messages.
    Post(WM_PAINT, 0, 0);
}

void WindowHost::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!impl_->widget)
        return;
    // Counted before posting, because the window thread may handle the event and count it down
    // before this thread runs again. The other order could show a negative count.
    impl_->postedWaiting.fetch_add(1);
    PostEvent(impl_->widget.get(), new PostedMessage(message, wParam, lParam));
}

// Returns true when the innermost loop's filter has consumed the message. Outside nested loops it
// only does the counting and leaves delivery to the caller.
bool WindowHost::FilterPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    impl_->postedWaiting.fetch_sub(1);
    if (impl_->loops.empty() || impl_->destroyed)
        return false;
    // The filter may run a loop of its own or end this one; it works on a copy.
    const MessageFilter filter = impl_->loops.back()->filter;
    return filter && filter(message, wParam, lParam);
}

// Decides for each mouse message between three ways: back into the queue, to the innermost loop's
// filter, or to the handler. Loops that read only posted messages let the mouse go straight to the
// handler.
void WindowHost::DeliverMouse(uint32_t message, uintptr_t wParam, intptr_t lParam, bool waited)
{
    Impl& d = *impl_;
    // Counted down before anything else, even for a destroyed window; the message is added again
    // below if it has to wait once more.
    if (waited)
        --d.mouseWaiting;
    if (!d.widget || d.destroyed)
        return;
    Impl::NestedLoop* loop = d.loops.empty() ? nullptr : d.loops.back();
    const bool taking = loop != nullptr && loop->input == LoopInput::PostedAndMouse;
    // Qt hands over every queued event of a round even after a loop was told to end: what
    // that loop did not read must stay queued for whoever reads next.
    if ((!waited && d.mouseWaiting > 0) || (taking && !loop->loop.isRunning())) {
        // Say a press ends the reading loop while a release is queued: the release goes back with
        // the count at 1, and a new move then lines up behind it at 2. They come off in that
        // order. A waited message skips the count test, or it would be queued forever.
        ++d.mouseWaiting;
        PostEvent(d.widget.get(), new PostedMessage(message, wParam, lParam, kWaitingMouseType));
        return;
    }
    if (taking) {
        // The filter may run a loop of its own or end this one; it works on a copy.
        const MessageFilter filter = loop->filter;
        if (filter && filter(message, wParam, lParam))
            return;
    }
    d.widget->Dispatch(message, wParam, lParam);
}

// Blocks in a nested loop until a move, left press or left release arrives, and returns it.
// Returns 0 with the point untouched when the loop ends another way, because the window went or
// the application quits. Other messages still reach the handler meanwhile.
uint32_t WindowHost::ReadMouseMessage(POINT* point)
{
    uint32_t read = 0;
    POINT where{};
    RunMessageLoop(
        [&](uint32_t message, uintptr_t, intptr_t lParam) {
            // Ending the loop does not stop it at once, so the filter can be called again; the
            // first message read must not be overwritten.
            if (read != 0 ||
                (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP))
                return false;
            read = message;
            where = {PointParamX(lParam), PointParamY(lParam)};
            EndMessageLoop();
            return true;
        },
        LoopInput::PostedAndMouse);
    if (read != 0 && point != nullptr)
        *point = where;
    return read;
}

// Handles events in place until EndMessageLoop, the end of the window or an application quit. It
// runs on the window thread, usually inside a handler call, and the handler can be entered again
// while it waits.
WindowHost::LoopEnd WindowHost::RunMessageLoop(const MessageFilter& filter, LoopInput input)
{
    if (!impl_->widget || impl_->destroyed)
        return LoopEnd::WindowGone;
    Impl::NestedLoop nested;
    nested.filter = filter;
    nested.input = input;
    impl_->loops.push_back(&nested);
    // Messages already queued behind the one being handled now must not wait for a new post
    // to wake the loop.
    if (QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher())
        dispatcher->wakeUp();
    nested.loop.exec();
    impl_->loops.erase(std::find(impl_->loops.begin(), impl_->loops.end(), &nested));
    // The end of the window outranks a requested end, so a caller is never told to carry on with a
    // window that is gone.
    if (nested.windowGone || impl_->destroyed)
        return LoopEnd::WindowGone;
    // Neither flag set means the loop was ended from outside, as QuitEventLoop does for all loops
    // of the application thread.
    return nested.requested ? LoopEnd::Requested : LoopEnd::Quit;
}

// Ends only the innermost loop, and only marks it: the code after this call still runs, and
// RunMessageLoop returns once control is back in its loop.
void WindowHost::EndMessageLoop()
{
    if (impl_->loops.empty())
        return;
    impl_->loops.back()->requested = true;
    impl_->loops.back()->loop.exit(0);
}

int WindowHost::MessageLoopDepth() const
{
    return static_cast<int>(impl_->loops.size());
}

bool WindowHost::HasPostedMessage() const
{
    // Counts messages from Post alone. Sends, repaint requests and mouse input do not show here.
    return impl_->postedWaiting.load() > 0;
}

// Delivers a message and waits for the handler's result. From another thread this blocks until the
// window thread gets to the event, so the window thread must not be waiting for that caller at the
// same time.
intptr_t WindowHost::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!impl_->widget)
        return 0;
    // Waiting here would block the very thread that has to answer.
    if (IsWindowThread())
        return impl_->widget->Dispatch(message, wParam, lParam);
    auto state = std::make_shared<SendState>();
    {
        // Covers the check, the registration and the posting together. AnswerPendingSends
        // therefore either finds this send in the list or has already made it return 0; none can
        // slip in between and wait forever.
        std::lock_guard<std::mutex> lock(impl_->sendMutex);
        if (impl_->refuseSends)
            return 0;
        auto& pending = impl_->pendingSends;
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [](const std::weak_ptr<SendState>& w) { return w.expired(); }),
                      pending.end());
        pending.push_back(state);
        PostEvent(impl_->widget.get(), new SentMessage(message, wParam, lParam, state));
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    return state->result;
}

bool WindowHost::IsWindowThread() const
{
    return QThread::currentThread() == impl_->thread;
}

// Starting an id that already runs restarts it with the new time and mode. Negative times count as
// 0.
void WindowHost::SetTimer(int id, int milliseconds, bool repeat)
{
    if (!impl_->widget || impl_->destroyed)
        return;
    if (impl_->timersDriven) {
        Impl::DrivenTimer& t = impl_->driven[id];
        t.period = std::max(0, milliseconds);
        t.due = impl_->drivenNow + t.period;
        t.repeat = repeat;
        t.active = true;
        // A fresh number on each start puts a restarted timer behind others with the same due
        // time.
        t.armed = ++impl_->drivenArmings;
        return;
    }
    auto& slot = impl_->timers[id];
    // The slot is connected once per id and the QTimer is reused after that; connecting on every
    // start would send several WM_TIMER messages per timeout.
    if (!slot) {
        slot = std::make_unique<QTimer>();
        QObject::connect(slot.get(), &QTimer::timeout, impl_->widget.get(), [this, id] {
            impl_->widget->Dispatch(WM_TIMER, static_cast<uintptr_t>(id), 0);
        });
    }
    slot->setSingleShot(!repeat);
    slot->start(std::max(0, milliseconds));
}

// Stops the timer in whichever map holds it. The entries stay, ready for the next SetTimer.
void WindowHost::KillTimer(int id)
{
    auto it = impl_->timers.find(id);
    if (it != impl_->timers.end())
        it->second->stop();
    auto d = impl_->driven.find(id);
    if (d != impl_->driven.end())
        d->second.active = false;
}

bool WindowHost::IsTimerActive(int id) const
{
    if (impl_->timersDriven) {
        auto d = impl_->driven.find(id);
        return d != impl_->driven.end() && d->second.active;
    }
    auto it = impl_->timers.find(id);
    return it != impl_->timers.end() && it->second->isActive();
}

// One-way switch from real time to the window's own clock, which moves only in AdvanceTimers. A
// timer with 40 of 100 ms left at clock 0 becomes due at 40 and, if it repeats, next at 140.
void WindowHost::DriveTimers()
{
    if (impl_->timersDriven)
        return;
    impl_->timersDriven = true;
    // Timers already running go over to the window's clock with the time they had left.
    for (auto& [id, timer] : impl_->timers) {
        if (!timer->isActive())
            continue;
        Impl::DrivenTimer& t = impl_->driven[id];
        t.period = timer->interval();
        // A coarse timer may report a little more than its interval left.
        t.due = impl_->drivenNow + std::clamp(timer->remainingTime(), 0, t.period);
        t.repeat = !timer->isSingleShot();
        t.active = true;
        t.armed = ++impl_->drivenArmings;
        // Only after its remaining time is read; left running, it would keep firing beside its
        // driven copy.
        timer->stop();
    }
}

// Fires what falls due in the given span, in order of time. With a repeating timer of 30 ms and a
// single one of 50 ms both started at 0, advancing by 100 fires at 30, 50, 60 and 90 and leaves
// the clock at 100.
void WindowHost::AdvanceTimers(int milliseconds)
{
    if (!impl_->timersDriven)
        return;
    const long long until = impl_->drivenNow + std::max(0, milliseconds);
    for (;;) {
        // Tested anew each round, because the handler may destroy the window from within a timer
        // message.
        if (!impl_->widget || impl_->destroyed)
            break;
        int next = 0;
        const Impl::DrivenTimer* first = nullptr;
        // Searched from the start each round, since the handler may have set or stopped timers.
        // One set during a message can fire within this same call if its due time still fits.
        for (const auto& [id, t] : impl_->driven) {
            if (!t.active || t.due > until)
                continue;
            if (first == nullptr || t.due < first->due ||
                (t.due == first->due && t.armed < first->armed)) {
                first = &t;
                next = id;
            }
        }
        if (first == nullptr)
            break;
        Impl::DrivenTimer& t = impl_->driven[next];
        // The clock stands at the due time while the handler runs, so a timer it starts counts
        // from there and not from the end of the span.
        impl_->drivenNow = t.due;
        // The timer is moved on before the handler is called, so a KillTimer or SetTimer for the
        // same id inside the handler has the last word.
        if (t.repeat)
            t.due += std::max(1, t.period); // a repeating timer of 0 ms still lets time pass
        else
            t.active = false;
        impl_->widget->Dispatch(WM_TIMER, static_cast<uintptr_t>(next), 0);
    }
    impl_->drivenNow = until;
}

long long WindowHost::DrivenTime() const
{
    return impl_->drivenNow;
}

void WindowHost::SetCapture()
{
    // Only a flag. Qt by itself keeps sending moves to the widget where a button was pressed until
    // it is released.
    capture_ = true;
}
void WindowHost::ReleaseCapture()
{
    capture_ = false;
}

void WindowHost::SetCursor(WindowCursor cursor)
{
    cursor_ = cursor;
    if (impl_->widget)
        impl_->widget->setCursor(cursor == WindowCursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

// Answers for Control, Shift and Alt only and gives false for other keys. The live keyboard state
// and the last event's modifiers are joined, so a key counts as held when either says so.
bool WindowHost::IsKeyDown(int virtualKey) const
{
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    if (impl_->widget)
        mods |= impl_->widget->lastModifiers;
    switch (virtualKey) {
    case VK_CONTROL:
        return (mods & Qt::ControlModifier) != 0;
    case VK_SHIFT:
        return (mods & Qt::ShiftModifier) != 0;
    case VK_MENU:
        return (mods & Qt::AltModifier) != 0;
    default:
        return false;
    }
}

std::string WindowHost::ClipboardText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text().toStdString() : std::string();
}

void WindowHost::SetClipboardText(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

void WindowHost::SetCompositionPoint(POINT point)
{
    compositionPoint_ = point;
    // Makes the input method ask again, and inputMethodQuery then answers with the point just
    // stored.
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void WindowHost::ResetInputMethod()
{
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->reset();
}

struct WindowApplication::Impl {
    // Stays null when an application object already existed, so that one is neither replaced nor
    // deleted here.
    std::unique_ptr<QApplication> app;
};

// QApplication keeps referring to argc and argv, so both must outlive this object.
WindowApplication::WindowApplication(int& argc, char** argv, const char* desktopEntry)
    : impl_(std::make_unique<Impl>())
{
    if (QApplication::instance() == nullptr)
        impl_->app = std::make_unique<QApplication>(argc, argv);
    // Closing or hiding the last window must not end the program; it ends through QuitEventLoop.
    QApplication::setQuitOnLastWindowClosed(false);
    if (desktopEntry != nullptr)
        QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopEntry));
}

WindowApplication::~WindowApplication() = default;

bool WindowApplication::WidgetsAvailable()
{
    // The cast also fails for a QCoreApplication or QGuiApplication, which exist without widget
    // support.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int WindowApplication::Run()
{
    return QApplication::exec();
}

void QuitEventLoop(int code)
{
    // Ends nested loops as well as the main one; a RunMessageLoop in progress then returns Quit.
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
}

// The condition is tested first, so one that already holds succeeds without handling any event.
// The timeout is checked only between rounds, so a slow handler can stretch the wait beyond it.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        QThread::yieldCurrentThread();
    }
    return true;
}

void ProcessPendingEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace
{
QWidget* WidgetOf(WindowHost& host)
{
    return host.impl() ? host.impl()->widget.get() : nullptr;
}

// Follows Qt's convention that buttons holds the state after the event: left on a press, none on a
// release. leftHeld matters only for moves, where no button is named as the cause.
std::unique_ptr<QMouseEvent> MakeMouseEvent(QWidget* w, SimulatedMouse kind, int x, int y,
                                            bool leftHeld)
{
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local.toPoint());
    QEvent::Type type = QEvent::MouseButtonPress;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::MouseButtons buttons = Qt::LeftButton;
    switch (kind) {
    case SimulatedMouse::Press:
        break;
    case SimulatedMouse::DoubleClick:
        type = QEvent::MouseButtonDblClick;
        break;
    case SimulatedMouse::Release:
        type = QEvent::MouseButtonRelease;
        buttons = Qt::NoButton;
        break;
    case SimulatedMouse::Move:
        type = QEvent::MouseMove;
        button = Qt::NoButton;
        buttons = leftHeld ? Qt::LeftButton : Qt::NoButton;
        break;
    }
    return std::make_unique<QMouseEvent>(type, local, global, button, buttons, Qt::NoModifier);
}
} // namespace

void SimulateMouse(WindowHost& host, SimulatedMouse kind, int x, int y, bool leftHeld)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    const auto e = MakeMouseEvent(w, kind, x, y, leftHeld);
    // Handled before this returns, unlike the queued variant, so the event can be owned here.
    QCoreApplication::sendEvent(w, e.get());
}

void QueueSimulatedMouse(WindowHost& host, SimulatedMouse kind, int x, int y, bool leftHeld)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    // The queue takes over the event and deletes it after delivery, hence release().
    QCoreApplication::postEvent(w, MakeMouseEvent(w, kind, x, y, leftHeld).release());
}

void QueueSimulatedLeave(WindowHost& host)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    QCoreApplication::postEvent(w, new QEvent(QEvent::Leave));
}

// Sends a press and a release straight to the widget, so no keyboard focus is needed. With ctrl
// set the text is ignored, as for a real key.
void SimulateKey(WindowHost& host, int virtualKey, const char* text, bool ctrl, bool shift)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (ctrl)
        mods |= Qt::ControlModifier;
    if (shift)
        mods |= Qt::ShiftModifier;
    const QString t = QString::fromUtf8(text ? text : "");
    QKeyEvent press(QEvent::KeyPress, QtKeyOf(virtualKey), mods, t);
    QCoreApplication::sendEvent(w, &press);
    // Carries no modifiers, so the remembered ones are cleared and a simulated Ctrl does not stay
    // held for the next event.
    QKeyEvent release(QEvent::KeyRelease, QtKeyOf(virtualKey), Qt::NoModifier, t);
    QCoreApplication::sendEvent(w, &release);
}

void SimulateWheel(WindowHost& host, int delta, int x, int y)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    const QPointF local(x, y);
    // The delta goes into the angle, which is what wheelEvent reads; the pixel delta stays empty.
    QWheelEvent e(local, w->mapToGlobal(local.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// One event carries both parts. Preedit text alone starts or continues a composition; a later call
// with empty preedit and a commit delivers the result and ends it.
void SimulateCommitText(WindowHost& host, const char* preedit, const char* commit)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    QInputMethodEvent e(QString::fromUtf8(preedit ? preedit : ""), {});
    if (commit)
        e.setCommitString(QString::fromUtf8(commit));
    QCoreApplication::sendEvent(w, &e);
}

void SimulateActivation(WindowHost& host, bool active)
{
    QWidget* w = WidgetOf(host);
    if (w == nullptr)
        return;
    if (active) {
        w->activateWindow();
    }
    // Sent by hand so that WM_ACTIVATE reaches the handler before this returns, without waiting
    // for the window system. Its parameter comes from isActiveWindow() at that moment.
    QEvent e(QEvent::ActivationChange);
    QCoreApplication::sendEvent(w, &e);
}

void WindowBeep()
{
    if (QApplication::instance())
        QApplication::beep();
}
