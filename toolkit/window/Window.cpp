/*
 * Ties one host window to a tree of views. handleInput drains host events and turns them into key,
 * mouse, wheel and resize calls, which go to the menu bar, the focused or captured view, or the
 * root. Repaint requests set flags; after a drain, present runs a paint cycle into an offscreen
 * bitmap, copies the dirty rectangles to the window's graphics and hands the bitmap's texture to
 * the host. open must run before a root view is set, because it makes the context that views
 * attach to. Tasks for the main thread wait in a queue with its own mutex.
 */
#include "toolkit/window/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/lang/Double.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/LogLine.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/ClipRect.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/PixelMetrics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/host/HostVideo.h"
#include "toolkit/host/HostWindow.h"
#include "toolkit/host/HostWindowClipboard.h"
#include "toolkit/host/HostWindowEvent.h"
#include "toolkit/view/FocusChangedListener.h"
#include "toolkit/view/Insets.h"
#include "toolkit/view/KeyboardEvent.h"
#include "toolkit/view/KeyboardEventType.h"
#include "toolkit/view/MouseButton.h"
#include "toolkit/view/MouseEvent.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/Rectangle.h"
#include "toolkit/view/ScrollConfig.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewContextImpl.h"
#include "toolkit/window/WindowKeys.h"

namespace Vx::Uix {

namespace {

constexpr const char* prefix = "[vx-ui/linux-x64] ";
// Bounds the walks up parentView, so that even a parent chain that loops back on itself ends.
constexpr int32_t maxAncestors = 256;
constexpr int32_t reportedFrames = 30;

// Views in the chains compare with equals (identity unless a view overrides it).
bool sameView(const View* a, const View* b) {
    // Also makes two nulls equal, so clearing a focus or root that is already null counts as no
    // change.
    if (a == b) return true;
    return a && b && a->equals(b);
}

int32_t indexOfView(const Window::ViewList& list, const View* view) {
    for (int32_t i = 0; i < list.getSize(); i++)
        if (sameView(list.get(i).get(), view)) return i;
    // Callers test for a negative result to mean "not in the list".
    return -1;
}

void removeEvery(Window::ViewList& list, const View* view) {
    // Runs from the end, so a removal shifts only entries that were already checked.
    for (int32_t i = list.getSize() - 1; i >= 0; i--)
        if (sameView(list.get(i).get(), view)) list.removeAt(i);
}

// Side lengths are truncated to whole numbers before they are multiplied, in 64 bits.
int64_t area(double width, double height) {
    // The first factor is widened before the product: 10.9 by 4.2 gives 10 * 4 = 40, and 65536 by
    // 65536 does not overflow.
    return static_cast<int64_t>(Lang::Double::toInt(width)) * Lang::Double::toInt(height);
}

// Undoes the paint cycle's translation and clip pushes when a view's paint throws, so that
// the next cycle starts from a clean drawing context.
class PaintStateGuard {
public:
    // Records the translation and clip depth at entry; the graphics object must outlive the guard,
    // since only a reference is kept.
    explicit PaintStateGuard(Graphics& g)
        : g_(g), translateX_(g.translateX), translateY_(g.translateY),
          clipDepth_(g.clipStack->getSize()) {}
    ~PaintStateGuard() {
        // After done() the paint cycle has already balanced its own pushes and translations, so
        // nothing is restored.
        if (done_) return;
        g_.translateX = translateX_;
        g_.translateY = translateY_;
        while (g_.clipStack->getSize() > clipDepth_) g_.popClipRect();
    }
    void done() noexcept { done_ = true; }

private:
    Graphics& g_;
    double translateX_;
    double translateY_;
    int32_t clipDepth_;
    bool done_ = false;
};

}  // namespace

// The lists used without a null check elsewhere are all made here. mouseListeners is made by the
// first addMouseEventListener, and the host window by open().
Window::Window()
    : border(make<Insets>(0.0, 0.0, 0.0, 0.0)),
      title(Lang::String::empty()),
      screenTitle(Lang::String::empty()),
      dirtyRects(make<Collections::List<Ref<Rectangle>>>()),
      enteredViews(make<ViewList>()),
      hoverScratch(make<ViewList>()),
      pressChain(make<ViewList>()),
      focusListeners(make<Collections::List<Ref<FocusChangedListener>>>()),
      idleViews(make<ViewList>()),
      mainThreadTasks(make<Collections::List<Ref<Lang::Runnable>>>()),
      queueLock(make<Threading::Mutex>()),
      installedItems_(make<Collections::List<Ref<MenuItem>>>()) {}

Window::~Window() {
    // The context holds a plain pointer to this window, which must be cleared before the window
    // goes. contextForViews_ is used because dispose() may have nulled viewContext.
    if (contextForViews_) contextForViews_->setWindow(nullptr);
    // The menu bar can outlive the window through other references, so its link back is cut too.
    if (menuBar) menuBar->attachToWindow(nullptr);
    // Bitmaps and graphics go before the renderer they were made with.
    offscreenGraphics = nullptr;
    offscreen = nullptr;
    graphics = nullptr;
    host_.reset();
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

Ref<Window> Window::openWindow(const Ref<Screen>& screen, const Ref<Lang::Object>&, double x,
                               double y, double width, double height) {
    VX_FRAME();
    auto window = make<Window>();
    window->open(screen, x, y, width, height);
    return window;
}

// Builds the context first, then the host window, and last the graphics, which need the host's
// renderer.
void Window::open(const Ref<Screen>& onScreen, double atX, double atY, double w, double h) {
    VX_FRAME();
    viewContext = make<ViewContextImpl>();
    viewContext->setWindow(this);
    contextForViews_ = viewContext;
    x = atX;
    y = atY;
    fillBackground = true;
    border = make<Insets>(0.0, 0.0, 0.0, 0.0);
    width = w;
    height = h;
    screen = onScreen;
    host_ = HostWindow::open(this, atX, atY, w, h);
    if (host_->hasRenderer()) {
        border = make<Insets>(0.0, 0.0, 0.0, 0.0);
        // The renderer's real output size replaces the requested one. It also sets x and y to 0,
        // so atX and atY serve only to place the host window.
        onResize(0, 0, static_cast<uint16_t>(host_->outputWidth),
                 static_cast<uint16_t>(host_->outputHeight));
    }
    graphics = LayerGraphics::fromWindow(this, host_->renderer);
}

// Turns false as soon as closing is requested, even while the host window still exists.
bool Window::isOpen() const noexcept {
    return host_ && host_->hasWindow() && !host_->closeRequested;
}

void Window::close() {
    VX_FRAME();
    // The host record itself stays until the destructor; only its window is destroyed here, before
    // the views are detached.
    if (host_) host_->destroy();
    setRootView(nullptr);
}

void Window::onCloseButtonClick() {
    VX_FRAME();
    if (onCloseRequested) {
        // Called through a copy, so the handler may replace or clear onCloseRequested while it
        // runs. With a handler set, the window closes only if the handler sees to it.
        Lang::Function<void()> ask = onCloseRequested;
        ask();
        return;
    }
    close();
}

// contextForViews_ keeps the context reachable for the destructor. After this call, attaching a
// root view or measuring text raises, because both need what is dropped here.
void Window::dispose() {
    viewContext = nullptr;
    graphics = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The event drain

void Window::handleInput() {
    VX_FRAME();
    if (!host_ || !host_->hasWindow()) return;
    // Comes before the events, so that shortcuts and clicks in this drain act on the current
    // strip.
    rebuildMenuBarIfChanged();
    host_->drainEvents(Lang::Function<void(const HostWindowEvent&)>(
        [this](const HostWindowEvent& event) {
            try {
                dispatchHostEvent(event);
            } catch (RaisedBase&) {
                // One failing event must not stop the ones queued behind it.
            }
        }));
    // The flag is cleared before painting, so a request raised during the paint survives until the
    // next drain.
    if (host_->redrawRequested.exchange(false)) present();
}

void Window::dispatchHostEvent(const HostWindowEvent& event) {
    VX_FRAME();
    using Kind = HostWindowEvent::Kind;
    switch (event.kind) {
        case Kind::Quit:
            // The host record has raised closeRequested already: the process is asked to end.
            break;
        case Kind::Close:
            // Without a handler only the flag is raised: isOpen() turns false, but the host window
            // is not destroyed here.
            if (onCloseRequested)
                onCloseButtonClick();
            else if (host_)
                host_->closeRequested = true;
            break;
        case Kind::Exposed:
            // The display lost what it showed: paint and present every pixel again.
            requestFullRepaint();
            break;
        case Kind::Resized:
            onResize(0, 0, event.width, event.height);
            // What the larger window uncovers was never painted, and the views moved by the
            // new layout mark only their own old and new places.
            requestFullRepaint();
            break;
        case Kind::KeyDown:
        case Kind::KeyUp: {
            WindowKeys::Key key;
            // A key that has no translation is dropped.
            if (!WindowKeys::translateKey(event.symbol, event.mods, key)) break;
            onKeyboardEvent(event.kind == Kind::KeyDown ? KeyboardEventType::KeyDown
                                                        : KeyboardEventType::KeyUp,
                            key.code, key.character);
            break;
        }
        case Kind::Text:
            // Typed text arrives as one KeyDown per character, with no matching KeyUp.
            WindowKeys::translateText(
                event.text, event.mods, Lang::Function<void(int32_t)>([this](int32_t character) {
                    try {
                        onKeyboardEvent(KeyboardEventType::KeyDown, KeyboardEvent::Text,
                                        character);
                    } catch (RaisedBase&) {
                        // Each character is an event of its own.
                    }
                }));
            break;
        case Kind::MouseMove:
            onMouseEvent(MouseEventType::Move, MouseButton::None, event.x, event.y);
            break;
        case Kind::ButtonDown:
        case Kind::ButtonUp: {
            // Whatever is neither left nor right counts as the middle button.
            int32_t button = event.button == HostWindowEvent::Button::Left    ? MouseButton::Left
                             : event.button == HostWindowEvent::Button::Right ? MouseButton::Right
                                                                              : MouseButton::Middle;
            onMouseEvent(event.kind == Kind::ButtonDown ? MouseEventType::ButtonDown
                                                        : MouseEventType::ButtonUp,
                         button, event.x, event.y);
            break;
        }
        case Kind::Wheel:
            onMouseWheel(event.delta, event.x, event.y);
            break;
    }
}

// Paints, then shows the result. A paint that raises is caught here, so the caller's loop goes on.
void Window::present() {
    VX_FRAME();
    // Static, so one flag serves all windows: a paint that fails again in each cycle is reported
    // once per process.
    static std::atomic<bool> reported{false};
    try {
        paint();
    } catch (RaisedBase& raised) {
        // The failed cycle may have drawn part of the frame already, so the bitmap is still handed
        // to the host.
        changedSincePresent_ = true;
        if (!reported.exchange(true)) {
            const Ref<Lang::Exception>& e = raised.exception();
            // Both the exception and its message may be null, and each is checked before use.
            const Lang::String* message = e ? e->message.get() : nullptr;
            std::fprintf(stderr, "%sf_paint_0 threw for win_id=%u: %s\n", prefix, host_ ? host_->windowId : 0u,
                         message ? Vx::Lang::LogLine::escape(message->view()).c_str() : "(no msg)");
            if (e) {
                auto trace = e->getStackTrace();
                int32_t count = trace ? static_cast<int32_t>(trace->length()) : 0;
                for (int32_t i = 0; i < count && i < reportedFrames; i++) {
                    const Lang::String* frame = trace->get(static_cast<uint32_t>(i)).get();
                    std::fprintf(stderr, "%s  #%d %s\n", prefix, i,
                                 frame ? Vx::Lang::LogLine::escape(frame->view()).c_str() : "(null frame)");
                }
            }
        }
    }
    if (!host_ || !host_->hasRenderer()) return;
    // A cycle that changed no pixels ends here and costs no present.
    if (!changedSincePresent_) return;
    changedSincePresent_ = false;
    SDL_Texture* texture = nullptr;
    if (offscreen && offscreen->getBitmap()) texture = offscreen->getBitmap()->host.texture.texture;
    host_->present(texture);
}

// ---------------------------------------------------------------------------------------------
// Root view, geometry and titles

void Window::setRootView(const Ref<View>& view) {
    VX_FRAME();
    // Setting the same root again neither detaches nor reattaches it.
    if (sameView(view.get(), rootView.get())) return;
    // Hovered views get their onMouseExit while the old tree is still attached.
    exitAll();
    // Pressed and captured views belong to the old tree and must not receive events meant for the
    // new one.
    pressChain->clear();
    releaseMouseCapture();
    // Keeps the old root alive until its onDetach has returned and rootView has moved on.
    Ref<View> old = rootView;
    if (old) {
        old->parentView = nullptr;
        old->onDetach();
    }
    rootView = view;
    if (view) {
        view->parentView = nullptr;
        // The context exists from open() until dispose(); outside that span a view cannot be
        // attached.
        if (!viewContext) Lang::Failures::nullArgument(__LINE__, &vxStaticClass());
        view->onAttach(viewContext);
    }
}

void Window::layout() {
    VX_FRAME();
    // Recorded even without a root, so that rebuildMenuBarIfChanged can tell whether the bar's
    // height differs from the one last laid out.
    laidOutBarHeight_ = menuBarHeight();
    if (!rootView) return;
    double left = border->left;
    double top = contentTop();
    // The root sits at 0, 0 because painting translates by the content origin and mouse events
    // subtract it. With no border and a bar of 24, a window of 800 by 600 gives it 800 by 576.
    rootView->layout(0, 0, width - left - border->right, height - top - border->bottom);
}

void Window::onResize(double atX, double atY, double w, double h) {
    VX_FRAME();
    x = atX;
    y = atY;
    width = w;
    height = h;
    layout();
}

void Window::setBorder(double left, double top, double right, double bottom) {
    // Neither lays out nor repaints: the root keeps its size until the next layout().
    border = make<Insets>(left, top, right, bottom);
}

void Window::setTitle(const Ref<Lang::String>& text) {
    title = text;
    if (host_) host_->setTitle(title.get());
}

void Window::setScreenTitle(const Ref<Lang::String>& text) {
    screenTitle = text;
    if (host_) host_->setTitle(title.get());
}

void Window::setBackgroundPen(uint8_t pen) {
    backgroundPen = pen;
    requestRepaint();
}

void Window::setFillBackground(bool flag) {
    fillBackground = flag;
    requestRepaint();
}

double Window::calculateStringWidth(const Ref<Font>& withFont, const Ref<Lang::String>& text) {
    VX_FRAME();
    if (!graphics) Lang::Failures::nullReference("graphics", &vxStaticClass());
    // The font stays set on graphics afterwards; a null withFont measures with whichever font is
    // set there already.
    if (withFont) graphics->setFont(withFont);
    return graphics->calculateStringWidth(text);
}

uint8_t Window::getCurrentFontSize() {
    VX_FRAME();
    if (!graphics) VX_FAIL("Graphics is null");
    return graphics->getCurrentFontSize();
}

// Truncates toward zero: 10.6 at a scale of 1.5 is 15.9 and gives 15, and -10.6 gives -15.
double Window::getScaledX(double value) const { return std::trunc(value * scaleX); }

double Window::getScaledY(double value) const { return std::trunc(value * scaleY); }

const Ref<PixelMetrics>& Window::getPixelMetrics() {
    // Made on first use from the scales at that moment, then kept.
    if (!pixelMetrics) pixelMetrics = make<PixelMetrics>(scaleX, scaleY);
    return pixelMetrics;
}

double Window::menuBarHeight() const {
    if (!menuBar) return 0.0;
    double reserved = menuBar->getReservedHeight();
    // A negative height counts as no bar, so the content never moves up into the border.
    return reserved > 0 ? reserved : 0.0;
}

double Window::contentLeft() const { return border ? border->left : 0.0; }

// The distance from the window's top edge to the root view: border first, then the menu bar.
double Window::contentTop() const { return (border ? border->top : 0.0) + menuBarHeight(); }

// ---------------------------------------------------------------------------------------------
// Dispatch

bool Window::offerKeyToFocus(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    // The local reference keeps the view alive if its handler moves the focus or detaches it.
    Ref<View> focus = keyboardFocus;
    return focus && focus->onKeyboardEvent(type, code, character);
}

// Offers a key in turn to the focused view if it has a prior claim, the menu bar, the focused view
// otherwise, Tab navigation, and last the dialog or root. The first to take it ends the search.
void Window::onKeyboardEvent(int32_t type, int32_t code, int32_t character) {
    VX_FRAME();
    // Remembers that the focused view has already declined this key, so it is not offered the same
    // key twice.
    bool focusAsked = false;
    // A text widget's own Ctrl keys (copy, paste, undo ...) are its to act on; only the keys
    // it leaves alone reach the menu bar's shortcuts.
    const bool controlLetter = (code == KeyboardEvent::Text || code == KeyboardEvent::CtrlShift) &&
                               character >= 1 && character <= 26;
    Ref<View> focus = keyboardFocus;
    // Two cases let the focus go ahead of the bar: it is the key-first view, or it claims this
    // control character. Ctrl+C, for example, arrives as character 3.
    if (focus && ((keyFirstView && sameView(keyFirstView.get(), focus.get())) ||
                  (controlLetter && focus->claimsControlKey(code, character)))) {
        if (offerKeyToFocus(type, code, character)) return;
        focusAsked = true;
    }
    if (menuBar) {
        Ref<WindowMenuBar> bar = menuBar;
        if (bar->onKeyboardEvent(type, code, character)) return;
    }
    if (!focusAsked && offerKeyToFocus(type, code, character)) return;
    // Tab moves the focus only when the focused view left the key alone, and only on the way down,
    // so one press moves one step.
    if (type == KeyboardEventType::KeyDown) {
        if (character == KeyboardEvent::TabChar) {
            // With nothing to focus, focusNext returns false and the key goes on to the dialog or
            // root.
            if (focusNext()) return;
        } else if (code == KeyboardEvent::Tab && character == KeyboardEvent::ShiftHeld) {
            if (focusPrev()) return;
        }
    }
    // Inside a dialog the rest of the tree never sees what the dialog's views leave: the keys
    // would otherwise reach views behind it.
    if (Ref<View> scope{keyScope()}) {
        scope->onKeyboardEvent(type, code, character);
        return;
    }
    if (Ref<View> root = rootView) root->onKeyboardEvent(type, code, character);
}

void Window::onMouseEvent(int32_t type, int32_t button, double wx, double wy) {
    VX_FRAME();
    // From here wx and wy are window coordinates and cx and cy are relative to the root view. With
    // a content top of 24, a wy of 100 becomes a cy of 76.
    double cx = wx - contentLeft();
    double cy = wy - contentTop();
    lastMouseX = cx;
    lastMouseY = cy;

    // The menu bar stands for the system's menu bar, whose clicks a window never sees: what it
    // takes reaches no listener, so picking Edit > Copy leaves the focused text field focused.
    if (menuBar && !capturedView && !buttonHeld) {
        // The bar works in window coordinates. It is passed over while a view holds the capture or
        // a button is down, so a drag across it stays with the view.
        Ref<WindowMenuBar> bar = menuBar;
        if (bar->onMouseEvent(type, button, wx, wy)) {
            // The pointer is over the bar (or the bar holds it): no view stays hovered.
            if (type == MouseEventType::Move) updateEntered(cx, cy);
            return;
        }
    }

    // Saved before listeners and views see the press, since any of them may move the focus.
    if (type == MouseEventType::ButtonDown) focusBeforePress = keyboardFocus;
    struct ButtonDispatch {
        bool& flag;
        bool was;
        // Runs on every way out, including an exception, and puts back the earlier value, so a
        // nested dispatch does not clear the outer one's flag.
        ~ButtonDispatch() { flag = was; }
    } dispatch{inButtonDispatch, inButtonDispatch};
    if (type == MouseEventType::ButtonDown || type == MouseEventType::ButtonUp) inButtonDispatch = true;
    if (mouseListeners && mouseListeners->getSize() > 0) {
        // The listeners as they stand now: one added or removed by a listener takes part from
        // the next event on.
        std::vector<Ref<MouseEventListener>> listeners(mouseListeners->begin(),
                                                       mouseListeners->end());
        // Listeners receive window coordinates, unlike the views below, which get content or view
        // coordinates.
        auto event = make<MouseEvent>(type, button, wx, wy);
        for (const Ref<MouseEventListener>& listener : listeners) {
            if (!listener || !listener->handler) continue;
            // A listener that raises is logged, and the remaining listeners and the views still
            // get the event.
            try {
                listener->handler(event);
            } catch (RaisedBase& raised) {
                const Lang::String* message = raised.message().get();
                std::printf("Window: mouse listener threw: %s\n",
                            message ? Vx::Lang::LogLine::escape(message->view()).c_str() : "null");
                std::fflush(stdout);
            }
        }
    }

    if (Ref<View> captured = capturedView) {
        if (type == MouseEventType::Move) {
            // Taken afresh for each move, since the view may have moved during the drag; the
            // subtraction gives the position inside the view, which may be negative or beyond its
            // size.
            Ref<Rectangle> r = captured->computeWindowRect();
            captured->onMouseEvent(type, button, cx - r->x, cy - r->y);
            return;
        }
        // Released before the root gets the button-up, so a handler that captures again there
        // keeps its new capture. A button-down leaves the capture as it is.
        if (type == MouseEventType::ButtonUp) releaseMouseCapture();
    }

    if (type == MouseEventType::Move) {
        // While a button is down without a capture, moves go to the deepest pressed view alone and
        // the hover state is frozen.
        if (buttonHeld) {
            if (pressChain->getSize() > 0) {
                Ref<View> deepest = pressChain->getLast();
                Ref<Rectangle> r = deepest->computeWindowRect();
                deepest->onMouseEvent(type, button, cx - r->x, cy - r->y);
            }
            return;
        }
        updateEntered(cx, cy);
    } else if (type == MouseEventType::ButtonDown) {
        buttonHeld = true;
        // The chain is replaced at each press and not cleared at release, so wasPressed still
        // answers while the button-up is handled.
        pressChain->clear();
        if (Ref<View> root = rootView) {
            try {
                root->buildHitTree(pressChain, cx, cy);
            } catch (RaisedBase&) {
                // If the hit test fails, the root does not get this press. buttonHeld stays set
                // until the button-up.
                return;
            }
        }
    } else if (type == MouseEventType::ButtonUp) {
        buttonHeld = false;
    }

    if (Ref<View> root = rootView) root->onMouseEvent(type, button, cx, cy);
    // Catches up with the hover changes held back while the button was down.
    if (type == MouseEventType::ButtonUp) updateEntered(cx, cy);
}

void Window::onMouseWheel(double delta, double wx, double wy) {
    VX_FRAME();
    if (Ref<View> root = rootView)
        root->onMouseWheel(ScrollConfig::applyWheel(delta), wx - contentLeft(), wy - contentTop());
}

// ---------------------------------------------------------------------------------------------
// Paint cycle

void Window::requestRepaint() noexcept {
    // Merges requests: until a cycle clears repaintPending, further calls cost one exchange and do
    // not wake the loop again.
    if (repaintPending.exchange(true)) return;
    // Set before the wake, so the woken loop finds the request.
    if (host_) host_->redrawRequested = true;
    // The main loop may be asleep waiting for events (a request from another thread).
    HostWindow::wakeMainLoop();
}

void Window::requestFullRepaint() noexcept {
    // Must precede requestRepaint, or a cycle started by the request could miss it.
    repaintAll = true;
    requestRepaint();
}

// Skips the check for a pending request, so the loop is woken even when requestRepaint would
// return early.
void Window::forceWake() noexcept {
    repaintPending = true;
    if (host_) host_->redrawRequested = true;
    HostWindow::wakeMainLoop();
}

void Window::repaint() {
    VX_FRAME();
    // Paints at once but does not present; the changed frame is shown by a later present().
    paint();
}

void Window::paint() {
    VX_FRAME();
    // A paint asked for from within a paint becomes a request for the next cycle instead of
    // recursing.
    if (painting) {
        requestRepaint();
        return;
    }
    painting = true;
    try {
        paintCycle();
    } catch (...) {
        painting = false;
        throw;
    }
    painting = false;
}

void Window::ensureOffscreen() {
    VX_FRAME();
    // As large as the display, and at least as large as the window, so that no part of a
    // window bigger than the first display goes unpainted; remade only when the window grows
    // past it.
    int32_t needW = std::max<int32_t>(getHostScreenWidth(), host_ ? host_->outputWidth : 0);
    // A display of 1920 by 1080 with a window output of 2560 by 1000 needs 2560 by 1080. Without a
    // host the display size alone counts.
    int32_t needH = std::max<int32_t>(getHostScreenHeight(), host_ ? host_->outputHeight : 0);
    if (offscreen && offscreen->host.width >= needW && offscreen->host.height >= needH &&
        offscreenGraphics)
        return;
    if (offscreen) {
        // Neither side shrinks when the bitmap is remade, even if only the other one was too
        // small.
        needW = std::max<int32_t>(needW, offscreen->host.width);
        needH = std::max<int32_t>(needH, offscreen->host.height);
        // The new bitmap holds none of the old pixels, so the cycle must draw everything.
        repaintAll = true;
    }
    // The graphics object goes before the bitmap it draws on is replaced.
    offscreenGraphics = nullptr;
    // Capped because the sizes are passed in 16 bits, where 65536 would wrap to 0.
    offscreen = RenderableBitmap::empty(this, static_cast<uint16_t>(std::min(needW, 65535)),
                                        static_cast<uint16_t>(std::min(needH, 65535)));
    offscreenGraphics = offscreen->createGraphics();
}

const Ref<RenderableBitmap>& Window::getOffscreen() {
    VX_FRAME();
    ensureOffscreen();
    // A reference to the member itself: after a later call has remade the bitmap, it names the new
    // one.
    return offscreen;
}

const Ref<LayerGraphics>& Window::getOffscreenGraphics() {
    VX_FRAME();
    ensureOffscreen();
    return offscreenGraphics;
}

void Window::paintCycle() {
    VX_FRAME();
    // Must come before repaintAll is read, since remaking the bitmap sets it.
    ensureOffscreen();
    Ref<LayerGraphics> g = offscreenGraphics;
    bool all = repaintAll;
    // Both flags are cleared before any view paints, so a request made while painting schedules
    // another cycle instead of being lost.
    repaintPending = false;
    repaintAll = false;
    if (all) g->requestRepaintAll();
    // The list describes this cycle alone; rectangles marked before it are dropped.
    dirtyRects->clear();
    if (!rootView && !menuBar) {
        // Even with nothing to draw, a full repaint must present the bitmap again.
        if (all) changedSincePresent_ = true;
        g->finalizeRepaintCycle();
        return;
    }
    if (!border) Lang::Failures::nullReference("border", &vxStaticClass());
    double left = border->left;
    double barTop = border->top;
    double barHeight = menuBarHeight();
    double top = barTop + barHeight;
    double w = width - left - border->right;
    double h = height - top - border->bottom;
    // Covers the pushes and translations below; the local reference g keeps the graphics alive
    // until the guard has run.
    PaintStateGuard guard(*g);
    if (Ref<View> root = rootView) {
        // A border larger than the window makes w or h negative, so the clip's size is held at 0.
        ClipRect clip{left, top, std::max(w, 0.0), std::max(h, 0.0), left, top, w, h};
        g->pushClipRect(clip);
        if (all && fillBackground) {
            g->setForegroundPen(backgroundPen);
            // The last two arguments are the inclusive far corner: a width of 800 without a border
            // ends at column 799.
            g->fillRect(left, top, width - border->right - 1, height - border->bottom - 1);
            // The fill touched the whole content area, which no view reports by itself.
            expandDirtyBounds(left, top, w, h);
        }
        if (font) g->setFont(font);
        // Views paint relative to the root's corner. The translation is undone before the bar is
        // drawn, as the bar uses window coordinates.
        g->translate(left, top);
        root->paintAll(*g);
        g->translate(-left, -top);
        g->popClipRect();
    }
    // Painted after the views and under its own clip, so neither draws into the other's area.
    if (Ref<WindowMenuBar> bar = menuBar; bar && barHeight > 0) {
        ClipRect clip{left, barTop, std::max(w, 0.0), barHeight, left, barTop, w, barHeight};
        g->pushClipRect(clip);
        bar->paintBar(*g, left, barTop, w, barHeight);
        g->popClipRect();
    }
    guard.done();
    // Tells present() that there is something new to show.
    if (all || dirtyRects->getSize() > 0) changedSincePresent_ = true;
    // The area spans bar and content together: with a bar of 24 and a content height of 576 it is
    // 600 high, starting at barTop.
    flushDirtyBounds(left, barTop, w, h + barHeight);
    g->finalizeRepaintCycle();
}

void Window::markDirty(const Ref<Rectangle>& rect, View* view) {
    VX_FRAME();
    if (!dirtyTracking || !rect) return;
    // Runs for nested calls too, so rectangles that ancestors mark during the propagation are
    // still collected.
    expandDirtyBounds(rect->x, rect->y, rect->width, rect->height);
    // Ancestors told of the change may call markDirty themselves; stopping here keeps that from
    // recursing.
    if (propagatingDirty) return;
    propagatingDirty = true;
    try {
        propagateDirtyFrom(rect, view);
    } catch (...) {
        propagatingDirty = false;
        throw;
    }
    propagatingDirty = false;
}

void Window::propagateDirtyFrom(const Ref<Rectangle>& rect, View* view) {
    VX_FRAME();
    bool opaque = view ? view->isOpaque() : true;
    // Without a view there is no parent chain to inform; the rectangle has already been recorded.
    if (!view) return;
    View* ancestor = view->parentView;
    for (int32_t i = 0; ancestor && i < maxAncestors; i++, ancestor = ancestor->parentView)
        ancestor->propagateDirty(rect, view, opaque);
    if (opaque) return;
    // Whatever lies under a translucent view repaints too, up to the first opaque ancestor.
    ancestor = view->parentView;
    for (int32_t i = 0; ancestor && i < maxAncestors; i++, ancestor = ancestor->parentView) {
        ancestor->invalidateOverlapping(rect);
        // The opaque ancestor is itself invalidated first; whatever lies behind it cannot show
        // through.
        if (ancestor->isOpaque()) break;
    }
}

// Adds a rectangle to the dirty list, merging it with those it meets when the joint box wastes
// little area.
void Window::expandDirtyBounds(double rx, double ry, double rw, double rh) {
    VX_FRAME();
    // Written as a negation so that NaN is rejected along with zero and negative sizes.
    if (!(rw > 0) || !(rh > 0)) return;
    for (const Ref<Rectangle>& r : *dirtyRects) {
        if (rx >= r->x && ry >= r->y && rx + rw <= r->x + r->width && ry + rh <= r->y + r->height)
            return;
    }
    // Kept as edges, since the rectangle grows with each merge and is compared with the next
    // entries at its new size.
    double nl = rx, nt = ry, nr = rx + rw, nb = ry + rh;
    int32_t j = 0;
    while (j < dirtyRects->getSize()) {
        const Ref<Rectangle>& r = dirtyRects->get(j);
        double rl = r->x, rt = r->y, rr = r->x + r->width, rb = r->y + r->height;
        // The comparisons are strict, so rectangles that merely touch still go on to the merge
        // test.
        if (rr < nl || nr < rl || rb < nt || nb < rt) {
            j++;
            continue;
        }
        // The union is worked out before removeAt, because r refers to the list's own slot.
        double ul = std::min(rl, nl), ut = std::min(rt, nt);
        double ur = std::max(rr, nr), ub = std::max(rb, nb);
        // Two 10 by 10 squares side by side cover 200 of a box of 200: 600 is not below 400, so
        // they merge. Touching only at a corner they cover 200 of 400: 600 is below 800, so they
        // stay apart.
        int64_t covered = area(nr - nl, nb - nt) + area(r->width, r->height);
        // Two rectangles that cover less than two thirds of their box stay apart.
        if (covered * 3 < area(ur - ul, ub - ut) * 2) {
            j++;
            continue;
        }
        // The next entry slides into slot j, so j does not advance. Entries passed earlier are not
        // compared again, and rectangles in the list may therefore overlap.
        dirtyRects->removeAt(j);
        nl = ul;
        nt = ut;
        nr = ur;
        nb = ub;
    }
    // One short of the limit, the whole list collapses with the new rectangle into a single box,
    // which bounds the number of copies per cycle.
    if (dirtyRects->getSize() >= maxDirtyRects - 1) {
        for (const Ref<Rectangle>& r : *dirtyRects) {
            nl = std::min(nl, r->x);
            nt = std::min(nt, r->y);
            nr = std::max(nr, r->x + r->width);
            nb = std::max(nb, r->y + r->height);
        }
        dirtyRects->clear();
    }
    dirtyRects->add(make<Rectangle>(nl, nt, nr - nl, nb - nt));
}

void Window::resetDirtyBounds() { dirtyRects->clear(); }

bool Window::hasDirtyBounds() const { return dirtyRects->getSize() > 0; }

void Window::flushDirtyBounds(double cx, double cy, double cw, double ch) {
    VX_FRAME();
    for (int32_t i = 0; i < dirtyRects->getSize(); i++) {
        Ref<Rectangle> r = dirtyRects->get(i);
        // Cuts the rectangle to the given area. One wholly outside gets x2 <= x1 or y2 <= y1 and
        // is skipped.
        double x1 = std::max(r->x, cx), x2 = std::min(r->x + r->width, cx + cw);
        double y1 = std::max(r->y, cy), y2 = std::min(r->y + r->height, cy + ch);
        if (x2 > x1 && y2 > y1) flushOffscreenRect(x1, y1, x2 - x1, y2 - y1);
    }
}

void Window::flushOffscreenRect(double fx, double fy, double fw, double fh) {
    VX_FRAME();
    if (!graphics) Lang::Failures::nullReference("g", &vxStaticClass());
    if (!offscreen) return;
    // The source position is in window coordinates. Taking off the translation that graphics
    // carries makes the target the same spot in the window.
    graphics->blitBitmapRect(offscreen->getBitmap(), fx, fy, fw, fh,
                             fx - graphics->getTranslateX(), fy - graphics->getTranslateY());
}

bool Window::readOffscreenPixels(int32_t px, int32_t py, int32_t w, int32_t h, uint32_t* out) {
    if (!offscreen || !offscreen->getBitmap() || !host_) return false;
    // The sums are formed in 64 bits, so a large px plus w cannot wrap and slip past the size
    // check. On a refusal the output buffer is left untouched.
    if (px < 0 || py < 0 || w <= 0 || h <= 0 || px + static_cast<int64_t>(w) > offscreen->host.width ||
        py + static_cast<int64_t>(h) > offscreen->host.height)
        return false;
    return HostWindow::readTexturePixels(host_->renderer,
                                         offscreen->getBitmap()->host.texture.texture, px, py, w,
                                         h, out);
}

// ---------------------------------------------------------------------------------------------
// Focus, capture, press and hover state, listeners

void Window::setKeyboardFocus(View* view) {
    VX_FRAME();
    // No repaint and no listener call when the focus does not change, which includes clearing an
    // empty focus.
    if (sameView(view, keyboardFocus.get())) return;
    // Both views are held by reference, so they outlive listeners that detach them.
    Ref<View> lost = keyboardFocus;
    Ref<View> gained(view);
    // Assigned before the listeners run, so one that reads keyboardFocus sees the new view.
    keyboardFocus = gained;
    if (lost) lost->requestRepaint();
    if (gained) gained->requestRepaint();
    // The length is read before every call, so a listener added meanwhile is called too.
    for (int32_t i = 0; i < focusListeners->getSize(); i++) {
        Ref<FocusChangedListener> listener = focusListeners->get(i);
        if (listener && listener->handler) listener->handler(lost, gained);
    }
}

void Window::clearKeyboardFocus(View* view) {
    VX_FRAME();
    // Does nothing when another view has the focus, so a view may call it without checking first.
    if (keyboardFocus && sameView(keyboardFocus.get(), view)) setKeyboardFocus(nullptr);
}

bool Window::focusFirstIn(View* view) {
    VX_FRAME();
    if (!view) return false;
    auto list = make<ViewList>();
    view->collectFocusable(list);
    // With nothing focusable inside, the present focus is left alone.
    if (list->getSize() == 0) return false;
    setKeyboardFocus(list->get(0).get());
    return true;
}

View* Window::keyScope() const {
    // Starts at the focused view itself and returns the nearest match, so with nested dialogs the
    // innermost one wins.
    for (View* v = keyboardFocus.get(); v; v = v->parentView)
        if (v->keepsKeysInside()) return v;
    return nullptr;
}

bool Window::advanceFocus(int32_t direction) {
    VX_FRAME();
    if (!rootView) return false;
    auto list = make<ViewList>();
    // Tab stays among the controls of the dialog that holds the focus.
    Ref<View> scope{keyScope()};
    (scope ? scope : rootView)->collectFocusable(list);
    int32_t n = list->getSize();
    if (n == 0) return false;
    int32_t i = keyboardFocus ? indexOfView(*list, keyboardFocus.get()) : -1;
    // Adding n keeps the remainder positive: with three controls, going back from 0 gives (0 - 1 +
    // 3) % 3 = 2, and going on from 2 gives 0. A focus outside the list starts at the first or
    // last control.
    int32_t next = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    setKeyboardFocus(list->get(next).get());
    // True even when a single control gets the focus again, so the Tab key counts as used.
    return true;
}

bool Window::focusNext() { return advanceFocus(1); }

bool Window::focusPrev() { return advanceFocus(-1); }

bool Window::isInSight(const View* view) const {
    // In sight means attached to this window, visible along with all its ancestors, and topped by
    // the current root.
    if (!view || view->getWindow() != this) return false;
    const View* top = view;
    for (int32_t depth = 0; top; depth++) {
        if (!top->visible || depth > maxAncestors) return false;
        if (!top->parentView) break;
        top = top->parentView;
    }
    return top == rootView.get();
}

int64_t Window::nextIdleTickMillis() const {
    // A negative value means that no tick is due.
    int64_t due = -1;
    // The focused view counts without the sight check, matching tickFocusedView, which ticks it
    // regardless.
    if (Ref<View> focus = keyboardFocus) due = focus->nextIdleTickMillis();
    for (const Ref<View>& view : *idleViews) {
        if (!isInSight(view.get())) continue;
        const int64_t next = view->nextIdleTickMillis();
        // Keeps the earliest time: with the focus at -1 and idle views at 40 and 15, the result is
        // 15.
        if (next >= 0 && (due < 0 || next < due)) due = next;
    }
    return due;
}

void Window::tickFocusedView() {
    VX_FRAME();
    Ref<View> focus = keyboardFocus;
    if (focus) focus->onIdleTick();
    if (idleViews->isEmpty()) return;
    // A tick may ask for ticks, move the focus or detach views: the pass ticks the views that
    // asked before it began.
    std::vector<Ref<View>> asked(idleViews->begin(), idleViews->end());
    // A view is ticked only if it is still listed and in sight when its turn comes; the focused
    // view has had its tick already.
    for (const Ref<View>& view : asked)
        if (!sameView(view.get(), focus.get()) && indexOfView(*idleViews, view.get()) >= 0 && isInSight(view.get()))
            view->onIdleTick();
    // Out of sight, a view paints nothing that its ticks could fill in; a view without work
    // would only keep the loop awake.
    for (int32_t i = idleViews->getSize() - 1; i >= 0; i--) {
        View* view = idleViews->get(i).get();
        // A dropped view must call wantIdleTicks again to get further ticks.
        if (!isInSight(view) || view->nextIdleTickMillis() < 0) idleViews->removeAt(i);
    }
}

void Window::wantIdleTicks(View* view) {
    VX_FRAME();
    // Each view is listed once, however often it asks.
    if (!view || indexOfView(*idleViews, view) >= 0) return;
    idleViews->add(Ref<View>(view));
}

void Window::addFocusChangedListener(FocusHandler handler) {
    VX_FRAME();
    focusListeners->add(make<FocusChangedListener>(std::move(handler)));
}

void Window::captureMouse(View* view) { capturedView = Ref<View>(view); }

void Window::releaseMouseCapture() { capturedView = nullptr; }

// Answers for the latest press, also after the button is up, until the next press or a new root.
bool Window::wasPressed(const View* view) const { return indexOfView(*pressChain, view) >= 0; }

void Window::exitAll() {
    VX_FRAME();
    buttonHeld = false;
    // A view may detach itself (and so leave the chain) in its onMouseExit.
    std::vector<Ref<View>> chain(enteredViews->begin(), enteredViews->end());
    // The chain runs from the root inward, so views are left deepest first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->onMouseExit();
    enteredViews->clear();
}

// Drops the window's references to a view so that no later event reaches it through them.
// keyboardFocus is not touched here; clearKeyboardFocus does that.
void Window::forgetView(View* view) {
    VX_FRAME();
    if (!view) return;
    if (capturedView && sameView(capturedView.get(), view)) releaseMouseCapture();
    if (keyFirstView && sameView(keyFirstView.get(), view)) keyFirstView = nullptr;
    if (focusBeforePress && sameView(focusBeforePress.get(), view)) focusBeforePress = nullptr;
    removeEvery(*enteredViews, view);
    removeEvery(*pressChain, view);
    removeEvery(*idleViews, view);
}

void Window::updateEntered(double px, double py) {
    VX_FRAME();
    // Two lists take turns as the current and the next hover chain, so a mouse move does not
    // allocate a new list.
    Ref<ViewList> fresh = hoverScratch;
    Ref<ViewList> old = enteredViews;
    fresh->clear();
    if (Ref<View> root = rootView) root->buildHitTree(fresh, px, py);
    // Both sets are worked out before any callback, so a callback that changes the lists does not
    // disturb the loops.
    std::vector<Ref<View>> leaving;
    for (int32_t i = old->getSize() - 1; i >= 0; i--)
        if (indexOfView(*fresh, old->get(i).get()) < 0) leaving.push_back(old->get(i));
    std::vector<Ref<View>> entering;
    for (int32_t i = 0; i < fresh->getSize(); i++)
        if (indexOfView(*old, fresh->get(i).get()) < 0) entering.push_back(fresh->get(i));
    // Exits come before enters, the deepest view first; enters then run from the outermost inward.
    for (const Ref<View>& view : leaving) view->onMouseExit();
    for (const Ref<View>& view : entering) view->onMouseEnter();
    enteredViews = fresh;
    hoverScratch = old;
}

void Window::addMouseEventListener(const Ref<MouseEventListener>& listener) {
    VX_FRAME();
    if (!mouseListeners) mouseListeners = make<Collections::List<Ref<MouseEventListener>>>();
    mouseListeners->add(listener);
}

void Window::removeMouseEventListener(const Ref<MouseEventListener>& listener) {
    VX_FRAME();
    if (mouseListeners) mouseListeners->remove(listener);
}

// ---------------------------------------------------------------------------------------------
// Main-thread queue, clipboard and host queries

void Window::postToMainThread(const Ref<Lang::Runnable>& task) {
    if (!task) return;
    {
        // Tasks may be posted from other threads. The lock is released before the loop is woken.
        Threading::Mutex::Hold hold(*queueLock);
        mainThreadTasks->add(task);
    }
    requestRepaint();
    // A repaint already pending has woken the loop once; the task must wake it again.
    HostWindow::wakeMainLoop();
}

// Runs tasks in the order posted until none is left, including those that running tasks add.
void Window::pumpMainThreadTasks() {
    VX_FRAME();
    for (;;) {
        Ref<Lang::Runnable> task;
        {
            Threading::Mutex::Hold hold(*queueLock);
            // Taken slots are nulled and the list is emptied once it has been run through, so
            // that taking a task never moves the ones behind it.
            if (taskHead_ >= mainThreadTasks->getSize()) {
                // Reached once every slot has been taken; the head goes back to 0 together with
                // the emptied list.
                mainThreadTasks->clear();
                taskHead_ = 0;
                return;
            }
            task = mainThreadTasks->get(taskHead_);
            // Drops the list's reference, so a finished task is not kept alive until the list is
            // cleared.
            mainThreadTasks->set(taskHead_, nullptr);
            taskHead_++;
        }
        // Runs outside the lock, so a task may post others. If it raises, the head has already
        // moved on and the next pump starts with the task behind it.
        task->run();
    }
}

void Window::copyToClipboard(const Ref<Lang::String>& text) {
    if (!text) return;
    HostWindowClipboard::setText(text->toStdString());
}

Ref<Lang::String> Window::pasteFromClipboard() {
    VX_FRAME();
    std::optional<std::string> text = HostWindowClipboard::getText();
    // Null tells the caller that the clipboard gave no text, as distinct from an empty string.
    if (!text) return nullptr;
    return Lang::String::fromUtf8(*text);
}

uint16_t Window::getHostScreenWidth() {
    int w = 0, h = 0;
    // With 0 as the answer, ensureOffscreen falls back on the window's own output size.
    if (!HostVideo::displaySize(w, h) || w < 0) return 0;
    return static_cast<uint16_t>(w);
}

uint16_t Window::getHostScreenHeight() {
    int w = 0, h = 0;
    if (!HostVideo::displaySize(w, h) || h < 0) return 0;
    return static_cast<uint16_t>(h);
}

// ---------------------------------------------------------------------------------------------
// Menu strip and menu bar

void Window::setMenuStrip(const Ref<MenuStrip>& strip) {
    menuStrip = strip;
    // Lets the same strip be set again after its menus changed and still be noticed. The sum is
    // unsigned because signed overflow is undefined; only a difference matters, not the order.
    menuStripGeneration = static_cast<int32_t>(static_cast<uint32_t>(menuStripGeneration) + 1u);
}

void Window::rebuildMenuBarIfChanged() {
    VX_FRAME();
    if (!host_) return;
    // Nothing to do while both the strip object and its generation match what was last installed.
    if (host_->menuInstalled && host_->installedMenuStrip.get() == menuStrip.get() &&
        host_->installedGeneration == menuStripGeneration)
        return;
    host_->installedMenuStrip = menuStrip;
    host_->installedGeneration = menuStripGeneration;
    host_->menuInstalled = true;
    // The items a pick may run: every item of the strip that is no submenu and no separator.
    installedItems_ = make<Collections::List<Ref<MenuItem>>>();
    if (menuStrip) {
        // Serves as a work list: submenu contents go to its end. File with Open and Recent (A, B),
        // then Edit with Copy, installs Open, Copy, A, B.
        std::vector<Ref<MenuItem>> pending;
        for (const Ref<Menu>& menu : *menuStrip->menus) {
            if (!menu) continue;
            for (const Ref<MenuItem>& item : *menu->items) pending.push_back(item);
        }
        // Goes by index and copies each reference, because push_back inside the loop may move the
        // vector's storage.
        for (size_t i = 0; i < pending.size(); i++) {
            Ref<MenuItem> item = pending[i];
            if (!item || item->separator) continue;
            // An item whose submenu list is empty counts as an ordinary item and can be picked.
            if (item->subItems && item->subItems->getSize() > 0) {
                for (const Ref<MenuItem>& sub : *item->subItems) pending.push_back(sub);
                continue;
            }
            installedItems_->add(item);
        }
    }
    if (Ref<WindowMenuBar> bar = menuBar) {
        bar->rebuild(menuStrip);
        // The content moves only if the bar's height changed, so a rebuild of equal height needs
        // no layout.
        if (menuBarHeight() != laidOutBarHeight_) {
            layout();
            requestFullRepaint();
        }
    }
}

void Window::setMenuBar(const Ref<WindowMenuBar>& bar) {
    VX_FRAME();
    // The old bar is detached before the new one is attached, so it no longer points at this
    // window.
    if (menuBar) menuBar->attachToWindow(nullptr);
    menuBar = bar;
    if (bar) bar->attachToWindow(this);
    // The strip has not changed, but the new bar has not been built from it; this forces a rebuild
    // at the next drain.
    if (host_) host_->menuInstalled = false;
    layout();
    requestFullRepaint();
}

void Window::setKeyFirstView(View* view) { keyFirstView = Ref<View>(view); }

// Runs the click handler of an item in the installed strip. Separators, submenus and items from a
// strip since replaced are not in the list and are ignored.
void Window::menuPicked(const Ref<MenuItem>& item) {
    VX_FRAME();
    int64_t tag = 0;
    if (item) {
        for (int32_t i = 0; i < installedItems_->getSize(); i++) {
            if (installedItems_->get(i).get() == item.get()) {
                // Positions count from 1, so that 0 can stand for "not found".
                tag = i + 1;
                break;
            }
        }
    }
    if (tag == 0) return;
    try {
        item->invokeClick();
    } catch (RaisedBase&) {
        std::fprintf(stderr, "%smenu click handler threw\n", prefix);
    }
}

}  // namespace Vx::Uix
