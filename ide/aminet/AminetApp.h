// RiDir::AminetApp: the "Aminet" overlay in the right side bar, hosting the Aminet browser.
// Only AmigaOS and MorphOS builds offer it in the Tools menu; its factory sets the nine pens
// from the theme and calls applyTheme.
#pragma once

#include <cstdint>

#include "ide/aminet/AminetView.h"
#include "ide/apps/App.h"
#include "ide/settings/Settings.h"

namespace RiDir {

class AminetApp : public App {
    VX_OBJECT(AminetApp, "RiDir.AminetApp", App)
public:
    explicit AminetApp(const Vx::Ref<Settings>& settings);

    // Hands the nine pens to the view and restyles its search field, row list and scroll
    // bars; the status line keeps the pens it was built with.
    void applyTheme();

    Vx::Ref<Settings> settings;
    uint8_t backgroundPen = 0;
    uint8_t textPen = 1;
    uint8_t mutedPen = 1;
    uint8_t linkPen = 1;
    uint8_t selectionPen = 0;
    uint8_t statusBgPen = 0;
    uint8_t searchBorderPen = 1;
    uint8_t borderPen = 1;
    uint8_t accentPen = 1;
    Vx::Ref<AminetView> aminetView;
};

}  // namespace RiDir
