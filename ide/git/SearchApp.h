// RiDir::SearchApp: the "Search" side bar: a query line, a "Search" button and a status line.
//
// The workspace search itself (worker thread, hit list) arrives with the search subsystem; this
// build says so in the status line instead of pretending to search.
#pragma once

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "ide/apps/App.h"
#include "toolkit/graphics/Font.h"

namespace Vx::Uix {
class WrappedTextView;
class TextField;
class Window;
}

namespace RiDir {

class SearchApp : public App {
    VX_OBJECT(SearchApp, "RiDir.SearchApp", App)
public:
    using PathAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&)>;
    using HitAction = Vx::Lang::Function<bool(const Vx::Ref<Vx::Lang::String>&, int32_t, int32_t)>;

    SearchApp();

    // Makes the page with the pens as set; the app's content.
    void build();
    // The folder the next search walks.
    void setRoot(const Vx::Ref<Vx::Lang::String>& folder);
    const Vx::Ref<Vx::Lang::String>& getRoot() const noexcept { return root; }
    // What the "Search" button does.
    void runSearch();

    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t spinnerPen = 1;
    uint8_t fileRowPen = 1;
    uint8_t statusPen = 1;
    uint8_t hoverPen = 0;
    uint8_t fieldBackgroundPen = 0;
    uint8_t fieldFramePen = 1;
    PathAction openPathAction;
    Vx::Uix::Window* mainWindow = nullptr;
    HitAction goToHitAction;
    Vx::Ref<Vx::Uix::Font> sidebarFont;

    Vx::Ref<Vx::Uix::TextField> queryField;
    Vx::Ref<Vx::Uix::WrappedTextView> statusLabel;

private:
    Vx::Ref<Vx::Lang::String> root;
};

}  // namespace RiDir
