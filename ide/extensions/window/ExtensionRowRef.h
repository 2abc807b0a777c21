// RiDir::Extensions::ExtensionRowRef: one card of the Manage extensions list: its extension,
// the card panel and the card's status label.
#pragma once

#include "ide/extensions/Extension.h"
#include "ide/settings/HoverCardPanel.h"
#include "toolkit/text/Label.h"

namespace RiDir::Extensions {

class ExtensionRowRef : public Vx::Lang::Object {
    VX_OBJECT(ExtensionRowRef, "RiDir.Extensions.ExtensionRowRef", Vx::Lang::Object)
public:
    ExtensionRowRef(const Vx::Ref<Modules::Extensions::Extension>& extension, const Vx::Ref<HoverCardPanel>& card,
                    const Vx::Ref<Vx::Uix::Label>& status)
        : extension(extension), card(card), status(status) {}

    Vx::Ref<Modules::Extensions::Extension> extension;
    Vx::Ref<HoverCardPanel> card;
    Vx::Ref<Vx::Uix::Label> status;
};

}  // namespace RiDir::Extensions
