// Program::launchHelp: the product menu's Help. It reads the topic list "topics.json" of the
// start-up folder's "help/" and starts the help browser, the script "help.vxs" of that folder
// with its class "HelpPanel" and the one host class Help over a fresh context. The session
// reaches the context only once the constructor has run; onOpen opens the panel.
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/util/TextParser.h"
#include "ide/program/Program.h"
#include "ide/help/HelpContext.h"
#include "ide/help/HelpWrapper.h"
#include "ide/script/ScriptExtensionHost.h"

namespace RiDir {

using Vx::Ref;
using Vx::Json::JsonObject;
using Vx::Lang::String;

namespace {

constexpr const char* helpFolder = "help/";
constexpr const char* helpClass = "HelpPanel";

// The key's text; "" when it is absent or null. Another kind of value raises.
Ref<String> topicText(const Ref<JsonObject>& object, const char* key) {
    Ref<String> name = String::fromUtf8(key);
    if (!object->has(name) || object->getValue(name)->isNull()) return String::empty();
    return String::orEmpty(object->getValue(name)->asString());
}

void readHelpTopics(const Ref<String>& path, std::vector<Ref<Script::HelpTopicInfo>>& topics) {
    try {
        Ref<String> text = Vx::IO::readFromFile(path);
        if (String::isNullOrEmpty(text)) return;
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<JsonObject> root = parser.parse()->asObject();
        if (!root->has(VX_STR("topics")) || !root->getValue(VX_STR("topics"))->isArray()) return;
        Ref<Vx::Json::JsonArray> list = root->getValue(VX_STR("topics"))->asArray();
        for (int32_t i = 0; i < list->size(); i++) {
            Ref<JsonObject> entry = list->getValue(i)->asObject();
            auto topic = Vx::make<Script::HelpTopicInfo>(topicText(entry, "id"), topicText(entry, "title"),
                                                        topicText(entry, "file"), topicText(entry, "summary"),
                                                        topicText(entry, "keywords"));
            if (!topic->id->isEmpty() && !topic->file->isEmpty()) topics.push_back(topic);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // The topics read before the fault stay.
        Vx::Lang::LogLine::print(
            String::concat({VX_STR("[help] topics.json parse failed: ").get(), e.message().get()}));
    }
}

}  // namespace

void Program::launchHelp(const Ref<Vx::Uix::Window>& window, const Ref<Vx::Uix::VStack>& leftSlot,
                         const Ref<Vx::Uix::VStack>& rightSlot, const Ref<Vx::Uix::VStack>& topSlot,
                         const Ref<Vx::Uix::VStack>& bottomSlot, const Ref<Vx::Uix::HStack>& appBar) {
    VX_FRAME();
    Ref<String> folder = String::fromUtf8(helpFolder);
    Ref<String> topicsPath = folder + "topics.json";
    if (!Vx::IO::File(topicsPath).exists()) {
        Vx::Lang::LogLine::print(String::concat({VX_STR("[help] topics.json not found at ").get(), topicsPath.get()}));
        return;
    }
    auto context = Vx::make<Script::HelpContext>();
    readHelpTopics(topicsPath, context->topics);
    context->baseDir = folder;
    context->window = window;
    context->leftSlot = leftSlot;
    context->rightSlot = rightSlot;
    context->topSlot = topSlot;
    context->bottomSlot = bottomSlot;
    context->appButtonRow = appBar;
    context->className = String::fromUtf8(helpClass);
    Script::ScriptExtensionHost::HostClasses classes = {Vx::make<Script::HelpWrapper>(context)};
    Ref<Script::ScriptEditorSession> session =
        Script::ScriptExtensionHost::runScript(context->className, folder + "help.vxs", folder, classes);
    if (!session) {
        context->release();
        return;
    }
    if (!context->released) {
        context->runtime = session->runtime;
        context->program = session->program;
        context->instance = session->instance;
    }
    Script::ScriptExtensionHost::runOnOpen(session, context->className);
    // Without a panel nothing can call the script again.
    if (!context->panelKept) context->release();
}

}  // namespace RiDir
