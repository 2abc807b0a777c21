// Views for the view-tree tests that record what reaches them and answer as told.
#pragma once

#include <string>
#include <vector>

#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewContextImpl.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"

namespace VxTest {

// A journal shared by several probes, so that tests can check the order across views.
struct Journal {
    std::vector<std::string> entries;
    void add(const std::string& name, const std::string& what) { entries.push_back(name + ":" + what); }
};

class ProbeView : public Vx::Uix::View {
    VX_OBJECT(ProbeView, "VxTest.ProbeView", Vx::Uix::View)
public:
    explicit ProbeView(std::string name = "v", Journal* journal = nullptr)
        : name(std::move(name)), journal(journal) {}

    void paint(Vx::Uix::Graphics&) override { note("paint"); }
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override {
        note("mouse" + std::to_string(type) + "@" + std::to_string(int(px)) + "," +
             std::to_string(int(py)));
        return answerMouse ? View::onMouseEvent(type, button, px, py) : false;
    }
    bool onMouseWheel(double, double px, double py) override {
        note("wheel@" + std::to_string(int(px)) + "," + std::to_string(int(py)));
        return answerWheel;
    }
    bool onKeyboardEvent(int32_t, int32_t, int32_t) override {
        note("key");
        return answerKey;
    }
    bool isFocusable() override { return focusable; }
    bool isOpaque() override { return opaque; }

    std::string name;
    Journal* journal;
    bool answerMouse = true;
    bool answerWheel = false;
    bool answerKey = false;
    bool focusable = false;
    bool opaque = true;

private:
    void note(const std::string& what) {
        if (journal) journal->add(name, what);
    }
};

class ProbeGroup : public Vx::Uix::ViewGroup {
    VX_OBJECT(ProbeGroup, "VxTest.ProbeGroup", Vx::Uix::ViewGroup)
public:
    explicit ProbeGroup(std::string name = "g", Journal* journal = nullptr)
        : name(std::move(name)), journal(journal) {}

    void paint(Vx::Uix::Graphics&) override {
        if (journal) journal->add(name, "paint");
    }
    double childScrollY() override { return scrollY; }
    bool isFocusable() override { return focusable; }
    bool isOpaque() override { return opaque; }
    bool paintsSelf() override { return selfPainting; }
    void layoutChildren() override {
        layouts++;
        // Stacks the children vertically at their own minimum heights, full width.
        double top = 0.0;
        for (const Vx::Ref<Vx::Uix::View>& child : children) {
            double h = child->minHeight();
            child->layout(0.0, top, width, h);
            top += h;
        }
    }

    std::string name;
    Journal* journal;
    double scrollY = 0.0;
    bool focusable = false;
    bool opaque = true;
    bool selfPainting = true;
    int layouts = 0;
};

// A window that is never opened on the host: its dispatch, press chain and dirty list work
// without a display, which is all the view tree needs of it.
struct UnopenedWindow {
    Vx::Ref<Vx::Uix::Window> window = Vx::make<Vx::Uix::Window>();
    Vx::Ref<Vx::Uix::ViewContextImpl> context = Vx::make<Vx::Uix::ViewContextImpl>();

    UnopenedWindow() {
        context->setWindow(window.get());
        window->viewContext = context;
    }
    ~UnopenedWindow() {
        window->setRootView(nullptr);
        context->setWindow(nullptr);
    }
    UnopenedWindow(const UnopenedWindow&) = delete;
    UnopenedWindow& operator=(const UnopenedWindow&) = delete;
    Vx::Uix::Window* operator->() const { return window.get(); }
};

// A probe placed at (x, y) with the size w × h in its parent's coordinates.
inline Vx::Ref<ProbeView> placed(double x, double y, double w, double h, Journal* journal = nullptr,
                                 const std::string& name = "v") {
    auto v = Vx::make<ProbeView>(name, journal);
    v->x = x;
    v->y = y;
    v->width = w;
    v->height = h;
    return v;
}

}  // namespace VxTest
