// RiDir::IdeAgentTools: what an agent-mode request tells the model: the tool declarations
// (names, descriptions, argument schemas), the system prompt and the user's instructions.
//
// Everything is built anew at every call from the platform, the settings and the AI settings
// file as they stand, so a command allowed a moment ago is offered at the next request. The
// texts are the model's whole picture of the tools, so they state the result shapes and the
// failure codes the executor really gives.
#pragma once

#include "foundation/collections/List.h"
#include "foundation/lang/String.h"
#include "ide/ai/AiAgentsConfig.h"
#include "ide/ai/ToolSpec.h"

namespace RiDir {

class IdeAgentTools : public Vx::Lang::Object {
    VX_OBJECT(IdeAgentTools, "RiDir.IdeAgentTools", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using SpecList = Vx::Collections::List<Vx::Ref<Modules::ChatGpt::ToolSpec>>;

    // The declarations in their order: 15 on Linux, 16 when a command may run; the Aminet
    // tools join on AmigaOS and MorphOS.
    static Vx::Ref<SpecList> specs();
    static StringRef runCommandDescription(const Vx::Ref<AiAgentsConfig>& config);
    static StringRef downloadFolderPhrase();

    static StringRef systemPromptForAgent(const StringRef& workingDir);
    // The settings' instructions and the file "config/ai-instructions.<key>.md", a blank line
    // between them; "" when there are none.
    static StringRef userInstructionsForAgent();

    static StringRef platformName();
    static StringRef platformLabel();
    static StringRef platformFileKey();
};

}  // namespace RiDir
