// Vx::Uix::Window: the top-level window of the toolkit.
//
// One host window (toolkit/host/HostWindow) with its renderer, one root view filling the
// content area inside the border (and below the menu bar, when one is plugged in), the
// window's own drawing context, and the machinery that the view tree leans on:
// - input: handleInput drains the host queue without waiting, translates nothing itself (the
//   host record hands over toolkit events) and dispatches keys to the focused view, Tab
//   traversal and the root, mouse events to the listeners, the capturing view, the pressed
//   view or the root, and keeps the hover chain up to date;
// - painting: repaint requests only raise flags; when the drain finds the queue empty it paints
//   the marked views into an offscreen bitmap and copies only the rectangles the views report
//   (merged into a short list) to the window, then presents;
// - focus, mouse capture, press and hover chains, window-wide mouse and focus listeners;
// - the main-thread queue, the one operation meant for other threads (postToMainThread);
// - the clipboard, host display queries and the menu strip handed to the menu bar.
//
// An exception thrown while one host event is dispatched is dropped and the drain goes on; a
// failing paint is reported once per process; an exception from a posted runnable passes to
// the caller of pumpMainThreadTasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Mutex.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/PixelMetrics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/view/FocusChangedListener.h"
#include "toolkit/view/Insets.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/Rectangle.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewContextImpl.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/WindowMenuBar.h"

namespace Vx::Uix {

class HostWindow;
struct HostWindowEvent;

class Window : public Lang::Object {
    VX_OBJECT(Window, "Vx.Uix.Window", Lang::Object)
public:
    using FocusHandler = Lang::Function<void(const Ref<View>&, const Ref<View>&)>;
    using ViewList = Collections::List<Ref<View>>;

    // The dirty list collapses into one rectangle when it would grow past maxDirtyRects - 1.
    static constexpr int32_t maxDirtyRects = 16;

    Window();
    ~Window() override;

    Lang::Function<void()> onCloseRequested;

    // Opening and closing.
    // The second argument is accepted and not used.
    static Ref<Window> openWindow(const Ref<Screen>& screen, const Ref<Lang::Object>& unused,
                                  double x, double y, double width, double height);
    // The steps of openWindow after the object exists (for windows of a subclass).
    void open(const Ref<Screen>& screen, double x, double y, double width, double height);
    bool isOpen() const noexcept;
    void handleInput();
    void close();
    // The window's close box: onCloseRequested when set (it closes the window itself when it
    // decides to, perhaps after asking), else close.
    void onCloseButtonClick();
    void dispose();

    // Root view, geometry and titles.
    void setRootView(const Ref<View>& view);
    const Ref<View>& getRootView() const noexcept { return rootView; }
    void layout();
    void onResize(double x, double y, double width, double height);
    void setBorder(double left, double top, double right, double bottom);
    const Ref<Insets>& getBorder() const noexcept { return border; }
    void setTitle(const Ref<Lang::String>& text);
    void setScreenTitle(const Ref<Lang::String>& text);
    const Ref<Lang::String>& getTitle() const noexcept { return title; }
    const Ref<Lang::String>& getScreenTitle() const noexcept { return screenTitle; }
    const Ref<Screen>& getScreen() const noexcept { return screen; }
    void setBackgroundPen(uint8_t pen);
    void setFillBackground(bool flag);
    uint8_t getBackgroundPen() const noexcept { return backgroundPen; }
    const Ref<LayerGraphics>& getGraphics() const noexcept { return graphics; }
    // A given font is set on the window's graphics first and stays set.
    double calculateStringWidth(const Ref<Font>& font, const Ref<Lang::String>& text);
    uint8_t getCurrentFontSize();
    double getScaledX(double value) const;
    double getScaledY(double value) const;
    const Ref<PixelMetrics>& getPixelMetrics();
    double getLastMouseX() const noexcept { return lastMouseX; }
    double getLastMouseY() const noexcept { return lastMouseY; }
    // The top-left corner of the content area in window coordinates: the border's left and
    // top insets, and below the menu bar's reserved height.
    double contentLeft() const;
    double contentTop() const;

    // Dispatch entry points (window coordinates); other code may call them to inject events.
    // A key goes to the focused view first when it is the key-first view or the key is a Ctrl
    // letter the view claims (View::claimsControlKey), then to the menu bar, the focused view,
    // Tab traversal and the root, or instead of the root the view that keeps the focused
    // view's keys inside it (View::keepsKeysInside, a dialog).
    void onKeyboardEvent(int32_t type, int32_t code, int32_t character);
    void onMouseEvent(int32_t type, int32_t button, double x, double y);
    void onMouseWheel(double delta, double x, double y);

    // Paint cycle. requestRepaint, requestFullRepaint and forceWake only set flags and may be
    // called from any thread.
    void requestRepaint() noexcept;
    void requestFullRepaint() noexcept;
    void forceWake() noexcept;
    void repaint();
    void paint();
    // `rect` in window coordinates; `view` is the view that asked (may be null).
    void markDirty(const Ref<Rectangle>& rect, View* view);
    void expandDirtyBounds(double x, double y, double w, double h);
    void resetDirtyBounds();
    bool hasDirtyBounds() const;
    const Ref<Collections::List<Ref<Rectangle>>>& getDirtyBounds() const noexcept { return dirtyRects; }
    const Ref<RenderableBitmap>& getOffscreen();
    const Ref<LayerGraphics>& getOffscreenGraphics();
    void flushDirtyBounds(double x, double y, double w, double h);
    // Reads w by h pixels at (x, y) of the offscreen bitmap as ARGB (0xAARRGGBB, row by row)
    // into `out`; false when there is no offscreen texture or the read fails. The demo's
    // --dump and the tests read painted frames with it.
    bool readOffscreenPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out);
    virtual void flushOffscreenRect(double x, double y, double w, double h);

    // Focus, capture, press and hover state, listeners. Views are passed as plain pointers
    // (views hand in `this`); the window keeps its own references.
    void setKeyboardFocus(View* view);
    void clearKeyboardFocus(View* view);
    const Ref<View>& getKeyboardFocus() const noexcept { return keyboardFocus; }
    bool focusFirstIn(View* view);
    bool focusNext();
    bool focusPrev();
    // The nearest view, from the focused view up, that keeps the keys inside it; null when
    // none does.
    View* keyScope() const;
    // The idle ticks of one main-loop pass: the focused view's first, then those of the views
    // that asked for ticks out of the focus (wantIdleTicks) and are in sight.
    void tickFocusedView();
    // When some idle tick next has work (View::nextIdleTickMillis): the focused view's, or that
    // of a view in sight that asked for ticks; -1 for never.
    int64_t nextIdleTickMillis() const;
    // A view with idle work to do while another view may hold the keys (an editor whose colours
    // are still filling in) asks for the idle ticks as well. It gets them in every pass after
    // the focused view, for as long as it is in sight (attached to this window, shown, and so
    // every view above it up to the root) and its nextIdleTickMillis says it has work; then it
    // is dropped, and asks again when it has work again. Asking twice is asking once.
    void wantIdleTicks(View* view);
    void addFocusChangedListener(FocusHandler handler);
    void captureMouse(View* view);
    void releaseMouseCapture();
    const Ref<View>& getCapturedView() const noexcept { return capturedView; }
    bool wasPressed(const View* view) const;
    // While a button press or release is being dispatched (what a click does runs then): the
    // view that held the keyboard focus when the press reached the listeners and views, before
    // any of them acted on it (a field loses the focus to a press elsewhere, a panel takes it);
    // null at any other time or when none held it. What a click opens gives the keys back to it.
    View* getFocusBeforeClick() const noexcept { return inButtonDispatch ? focusBeforePress.get() : nullptr; }
    void exitAll();
    void forgetView(View* view);
    void updateEntered(double x, double y);
    void addMouseEventListener(const Ref<MouseEventListener>& listener);
    void removeMouseEventListener(const Ref<MouseEventListener>& listener);

    // Main-thread queue, clipboard and host queries.
    void postToMainThread(const Ref<Lang::Runnable>& task);
    void pumpMainThreadTasks();
    void copyToClipboard(const Ref<Lang::String>& text);
    Ref<Lang::String> pasteFromClipboard();
    static uint16_t getHostScreenWidth();
    static uint16_t getHostScreenHeight();
    int64_t getUserPortTaskPtr() const noexcept { return 0; }
    int32_t getUserPortSigBit() const noexcept { return 0; }

    // Menu strip and the menu bar drawn inside the window.
    void setMenuStrip(const Ref<MenuStrip>& strip);
    const Ref<MenuStrip>& getMenuStrip() const noexcept { return menuStrip; }
    int32_t getMenuStripGeneration() const noexcept { return menuStripGeneration; }
    // Plugs a menu bar in (null takes it out); the window lays out again, repaints whole and
    // rebuilds the bar from the strip at the next drain.
    void setMenuBar(const Ref<WindowMenuBar>& bar);
    const Ref<WindowMenuBar>& getMenuBar() const noexcept { return menuBar; }
    // A view that takes key events before the menu bar's key equivalents while it holds the
    // focus (a terminal running a child program wants its Ctrl keys); null for none.
    void setKeyFirstView(View* view);
    const Ref<View>& getKeyFirstView() const noexcept { return keyFirstView; }
    // Runs a picked menu item on behalf of the menu bar: writes the pick diagnostics, runs
    // invokeClick and reports and drops an exception from it. Items that are not part of the
    // strip the bar was last built from do not run.
    void menuPicked(const Ref<MenuItem>& item);

    // The host half; null until opened.
    HostWindow* getHost() const noexcept { return host_.get(); }

    // Input, geometry and titles.
    Ref<View> rootView;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    Ref<Screen> screen;
    Ref<ViewContextImpl> viewContext;
    Ref<LayerGraphics> graphics;
    Ref<Insets> border;
    uint8_t backgroundPen = 0;
    bool fillBackground = false;
    uint8_t scaleX = 1;
    uint8_t scaleY = 1;
    Ref<PixelMetrics> pixelMetrics;
    Ref<Lang::String> title;
    Ref<Lang::String> screenTitle;
    double lastMouseX = 0.0;
    double lastMouseY = 0.0;

    // Paint cycle.
    std::atomic<bool> repaintPending{false};
    std::atomic<bool> repaintAll{true};
    Ref<RenderableBitmap> offscreen;
    Ref<LayerGraphics> offscreenGraphics;
    Ref<Collections::List<Ref<Rectangle>>> dirtyRects;
    // Off until the owner switches it on after setting the root view; markDirty does nothing
    // while it is off.
    bool dirtyTracking = false;
    Ref<Font> font;
    bool propagatingDirty = false;
    bool painting = false;
    // Whether a paint cycle changed the picture (or could not tell, after a failure) since the
    // last present: a present that would show the same frame again is skipped, so posted work
    // that repaints nothing (a timer tick) costs no copy of the whole bitmap to the display.
    bool changedSincePresent_ = true;

    // Focus, capture, press and hover state, listeners.
    Ref<Collections::List<Ref<MouseEventListener>>> mouseListeners;
    Ref<ViewList> enteredViews;
    Ref<ViewList> hoverScratch;
    Ref<View> capturedView;
    Ref<ViewList> pressChain;
    bool buttonHeld = false;
    Ref<View> keyboardFocus;
    Ref<View> focusBeforePress;
    bool inButtonDispatch = false;
    Ref<Collections::List<Ref<FocusChangedListener>>> focusListeners;
    // The views that asked for idle ticks out of the focus, in the order they asked.
    Ref<ViewList> idleViews;

    // Main-thread queue, guarded by queueLock.
    Ref<Collections::List<Ref<Lang::Runnable>>> mainThreadTasks;
    Ref<Threading::Mutex> queueLock;

    // Menu strip.
    Ref<MenuStrip> menuStrip;
    int32_t menuStripGeneration = 0;
    Ref<WindowMenuBar> menuBar;
    Ref<View> keyFirstView;

private:
    void dispatchHostEvent(const HostWindowEvent& event);
    void rebuildMenuBarIfChanged();
    void present();
    void paintCycle();
    void propagateDirtyFrom(const Ref<Rectangle>& rect, View* view);
    bool advanceFocus(int32_t direction);
    // Whether the view is attached to this window and it and every view above it, up to the
    // root view, are shown.
    bool isInSight(const View* view) const;
    bool offerKeyToFocus(int32_t type, int32_t code, int32_t character);
    void ensureOffscreen();
    double menuBarHeight() const;

    // The context handed to the views; kept after dispose so that the window can unbind it
    // when it goes, and views that outlive it find no window.
    Ref<ViewContextImpl> contextForViews_;
    // The menu bar's reserved height at the last layout.
    double laidOutBarHeight_ = 0.0;
    // The next task to take from mainThreadTasks (guarded by queueLock).
    int32_t taskHead_ = 0;
    std::unique_ptr<HostWindow> host_;
    // The items of the strip the menu bar was last built from, for menuPicked.
    Ref<Collections::List<Ref<MenuItem>>> installedItems_;
};

}  // namespace Vx::Uix
