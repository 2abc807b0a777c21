// RiDir::Script::HelpContext: one launch of the help browser. It is a panel run like an
// extension script's (the window, the containers, the session once the constructor has run, the
// form of the one panel, and the release that breaks the context-runtime cycle when the panel's
// app goes), with the topics read from "topics.json" at launch.
#pragma once

#include <vector>

#include "ide/help/HelpTopicInfo.h"
#include "ide/script/PanelContext.h"

namespace RiDir::Script {

class HelpContext : public PanelContext {
    VX_OBJECT(HelpContext, "RiDir.Script.HelpContext", PanelContext)
public:
    std::vector<Vx::Ref<HelpTopicInfo>> topics;
};

}  // namespace RiDir::Script
