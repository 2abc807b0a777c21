// RiDir::Script::HelpWrapper: the host class "Help", the only class the help browser's script
// ("help.vxs" of the help folder, class "HelpPanel") sees. Every method is static:
//
// | Index | Static          | Parameters                                | Returns |
// |-------|-----------------|-------------------------------------------|---------|
// | 0     | topicCount      | ()                                        | Int     |
// | 1     | topicId         | (i: Int)                                  | String  |
// | 2     | topicTitle      | (i: Int)                                  | String  |
// | 3     | topicKeywords   | (i: Int)                                  | String  |
// | 4     | readMarkdown    | (topicId: String)                         | String  |
// | 5     | openInSidebar   | (formPath: String, placement: String)     | Void    |
// | 6     | setContent      | (mvId: String, md: String)                | Void    |
// | 7     | navigate        | (viewName: String)                        | Void    |
// | 8     | log             | (msg: String)                             | Void    |
// | 9     | fieldText       | (fieldId: String)                         | String  |
// | 10    | setTopicVisible | (topicId: String, shown: Bool)            | Void    |
//
// One launch opens one panel, titled by the form document's title, whose buttons and
// single-line fields all call the script's onButtonClick with their id. The topic pages and
// the form are the help folder's own files, named by the IDE's topic list and its script. A
// topic whose file is missing, unreadable or binary reads as "", and the script shows its own
// message for it. Main thread only.
#pragma once

#include "ide/help/HelpContext.h"
#include "script/program/ScriptFunction.h"
#include "script/program/ScriptWrapperClass.h"

namespace RiDir::Script {

class HelpWrapper : public Vx::Script::ScriptWrapperClass {
    VX_OBJECT(HelpWrapper, "RiDir.Script.HelpWrapper", Vx::Script::ScriptWrapperClass)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Args = std::vector<Vx::Script::ScriptValue>;
    using Form = Vx::Ref<Forms::FormBuildResult>;

    explicit HelpWrapper(Vx::Ref<HelpContext> context) noexcept : context(std::move(context)) {}

    Vx::Ref<Vx::Script::ScriptClassDesc> describe() override;
    Vx::Script::ScriptValue invokeStatic(int32_t methodIndex, const Args& args) override;

    StringRef readMarkdown(const StringRef& topicId);
    void openInSidebar(const StringRef& formPath, const StringRef& placement);
    void setContent(const StringRef& mvId, const StringRef& md);
    void navigate(const StringRef& viewName);
    StringRef fieldText(const StringRef& fieldId);
    void setTopicVisible(const StringRef& topicId, bool shown);

    // The title attribute after the first "<Form" (also a later element's), "" when none.
    static StringRef extractTitle(const StringRef& formText);
    // "leftSidebar" 1, "rightSidebar" 2, "topBar" 3, "bottomBar" 4, "window" 5, anything else 2.
    static int32_t parsePlacement(const StringRef& placement);

    void wireButtonClicks(const Form& form);
    void wireFieldSubmits(const Form& form);

    const Vx::Ref<HelpContext> context;

private:
    Vx::Ref<HelpTopicInfo> topicAt(int32_t index) const;
};

}  // namespace RiDir::Script
