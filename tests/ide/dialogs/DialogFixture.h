// An offscreen main window for the dialog tests: a root layered pane with a content layer at
// depth 0 that records the button events reaching it, stored as the program's root pane, and
// helpers that find a dialog's views by their text and click them through the window.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/Pens.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/graphics/Screen.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/view/ViewGroup.h"

namespace DialogTest {

using Vx::make;
using Vx::Ref;

class ContentLayer : public Vx::Uix::View {
public:
    void paint(Vx::Uix::Graphics& g) override {
        g.setForegroundPen(RiDir::Pens::resolvePen(RiDir::AppPen::editorBg));
        g.fillRect(0, 0, width - 1, height - 1);
    }
    bool onMouseEvent(int32_t type, int32_t, double, double) override {
        if (type != Vx::Uix::MouseEventType::Move) events.push_back(type);
        return true;
    }
    std::vector<int32_t> events;
};

inline std::string text(const Ref<Vx::Lang::String>& s) { return s ? s->cString() : "<null>"; }

// Visits the view and everything below it, panels' children included, in painting order.
inline void walk(Vx::Uix::View* view, const std::function<void(Vx::Uix::View*)>& visit) {
    if (!view) return;
    visit(view);
    if (auto* group = dynamic_cast<Vx::Uix::ViewGroup*>(view)) {
        for (const auto& child : *group->getChildren()) walk(child.get(), visit);
    } else if (auto* panel = dynamic_cast<Vx::Uix::Panel*>(view)) {
        walk(panel->getChild().get(), visit);
    } else if (auto* scroll = dynamic_cast<Vx::Uix::ScrollView*>(view)) {
        walk(scroll->getChild().get(), visit);
    }
}

template <class T>
std::vector<T*> findAll(Vx::Uix::View* root) {
    std::vector<T*> found;
    walk(root, [&](Vx::Uix::View* v) {
        if (auto* t = dynamic_cast<T*>(v)) found.push_back(t);
    });
    return found;
}

struct MainWindow {
    Ref<Vx::Uix::Window> window;
    Ref<Vx::Uix::LayeredPane> pane = make<Vx::Uix::LayeredPane>();
    Ref<ContentLayer> content = make<ContentLayer>();

    explicit MainWindow(int width = 1000, int height = 700,
                        const Ref<Vx::Uix::Screen>& screen = nullptr) {
        window = VxTest::Headless::openWindow(width, height, screen);
        window->font = Vx::Uix::Font::loadFont(VX_STR("DejaVu Sans"), 13);
        pane->addLayer(content, RiDir::Program::contentLayerDepth);
        RiDir::Program::setRootLayerPane(pane);
        window->setRootView(pane);
        window->layout();
        RiDir::Program::openDialogCount = 0;
        RiDir::Program::nextDialogDepth = RiDir::Program::firstDialogDepth;
    }
    ~MainWindow() {
        RiDir::Program::rootLayerPane = nullptr;
        RiDir::Program::openDialogCount = 0;
        window->close();
    }

    // The dialog layers, lowest first.
    std::vector<RiDir::ModalDialog*> dialogs() const {
        std::vector<RiDir::ModalDialog*> out;
        for (const auto& layer : *pane->getChildren())
            if (auto* d = dynamic_cast<RiDir::ModalDialog*>(layer.get())) out.push_back(d);
        return out;
    }
    RiDir::ModalDialog* top() const {
        auto all = dialogs();
        return all.empty() ? nullptr : all.back();
    }

    static Vx::Uix::Button* button(Vx::Uix::View* root, const std::string& label) {
        for (auto* b : findAll<Vx::Uix::Button>(root))
            if (text(b->text) == label) return b;
        return nullptr;
    }
    static Vx::Uix::Label* label(Vx::Uix::View* root, const std::string& value) {
        for (auto* l : findAll<Vx::Uix::Label>(root))
            if (text(l->text) == value) return l;
        return nullptr;
    }
    // The texts of the buttons, left to right.
    static std::vector<std::string> buttonTexts(Vx::Uix::View* root) {
        std::vector<std::string> out;
        for (auto* b : findAll<Vx::Uix::Button>(root)) out.push_back(text(b->text));
        return out;
    }
    // The title bar's labels: title, then the icons ("_" and "X" while the icon strip is not
    // loaded, as in these tests).
    static std::vector<std::string> titleRow(RiDir::ModalDialog* dialog) {
        std::vector<std::string> out;
        uint8_t bar = RiDir::Pens::resolvePen(RiDir::AppPen::statusBg);
        for (auto* l : findAll<Vx::Uix::Label>(dialog))
            if (l->backgroundPen == bar) out.push_back(text(l->text));
        return out;
    }
    static std::string message(RiDir::ModalDialog* dialog) {
        auto views = findAll<Vx::Uix::WrappedTextView>(dialog);
        return views.empty() ? "<none>" : text(views.front()->text);
    }

    void clickView(Vx::Uix::View* view) {
        ASSERT_NE(view, nullptr);
        Ref<Vx::Uix::Rectangle> r = view->computeWindowRect();
        VxTest::Headless::click(*window, int(r->x + r->width / 2), int(r->y + r->height / 2));
    }
};

}  // namespace DialogTest
