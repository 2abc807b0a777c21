// RiDir::AminetApp: the "Aminet" overlay in the right side bar. Only AmigaOS and MorphOS builds
// offer it; the browser view arrives with the Aminet subsystem, so its page tells what it is.
#pragma once

#include "ide/apps/App.h"
#include "ide/settings/Settings.h"

namespace Vx::Uix {
class Label;
}

namespace RiDir {

class AminetApp : public App {
    VX_OBJECT(AminetApp, "RiDir.AminetApp", App)
public:
    explicit AminetApp(const Vx::Ref<Settings>& settings);

    // Restyles the page from the ten pens.
    void applyTheme();

    // The ten theme pens, in the order the Aminet factory fills them.
    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t mutedPen = 1;
    uint8_t linkPen = 1;
    uint8_t sizePen = 1;
    uint8_t selectionPen = 0;
    uint8_t headerBackgroundPen = 0;
    uint8_t datePen = 1;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;

    Vx::Ref<Settings> settings;
    Vx::Ref<Vx::Uix::Label> page;
};

}  // namespace RiDir
