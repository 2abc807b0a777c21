// RiDir::App: a tool app, the record that says what a panel hosts and where.
//
// An app is a plain record: subclasses (the command line, the chat, the settings page, ...) set
// the fields in their own constructors and add their own state; whoever opens the app may still
// change any field before handing it to Program::openApp, which wraps `content` in an AppPanel
// and docks it in a slot or floats it on the overlay layer.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/view/View.h"

namespace RiDir {

class App : public Vx::Lang::Object {
    VX_OBJECT(App, "RiDir.App", Vx::Lang::Object)
public:
    App();

    // Panel header caption, app-bar button caption and the key of a singleton app.
    Vx::Ref<Vx::Lang::String> title;
    // An AppPlacement value.
    int32_t placement;
    // The view the panel hosts; it must be set before the app is opened.
    Vx::Ref<Vx::Uix::View> content;
    // Floats on the overlay layer instead of docking in a slot.
    bool overlay = false;
    // At most one open panel per title; opening it again shows the open one.
    bool singleton = false;
    // The panel's width for the side placements, its height for the top and bottom ones.
    double preferredSize = 300.0;
    // Above 0: that share of the screen replaces preferredSize.
    double percentOfScreen = 0.0;
    // Takes the keyboard focus when the panel is pressed from outside; null: the panel itself.
    Vx::Ref<Vx::Uix::View> focusView;
};

}  // namespace RiDir
