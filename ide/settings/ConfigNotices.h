// RiDir::ConfigNotices: what the IDE could not read of its configuration and state files, told
// in the main window.
//
// Every reader of those files reads through Vx::Json::JsonFileReading, which says once per run
// which file and which values it could not take (and where it kept the file as it was). From
// start-up on, those notices come here: they wait until a pass of the main loop takes them all
// and shows them in one alert, also when they came from a worker thread; the ones given before
// the window existed (the settings, the fonts) are the first alert.
#pragma once

#include "foundation/lang/Object.h"
#include "toolkit/window/Window.h"

namespace RiDir {

class ConfigNotices {
public:
    // From now on the notices of every file reading go to this window.
    static void showIn(const Vx::Ref<Vx::Uix::Window>& window);
    // The notices wait again, for another window (the window closes).
    static void stop();
    // Shows the notices waiting now as one alert; main thread.
    static void showWaiting();
};

}  // namespace RiDir
