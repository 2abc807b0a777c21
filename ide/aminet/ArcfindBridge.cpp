#include "ide/aminet/ArcfindBridge.h"

#include <algorithm>

#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Runtime.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/util/TextParser.h"
#include "ide/cli/CommandPath.h"

namespace RiDir {

bool ArcfindBridge::isAmigaFamily() { return isAmigaFamily(Vx::Lang::Runtime::getPlatform()); }

bool ArcfindBridge::isAmigaFamily(const Vx::Ref<Vx::Lang::String>& platform) {
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

void ArcfindBridge::log(const Vx::Ref<Vx::Lang::String>& line) {
    VX_FRAME();
    try {
        auto stream = Vx::make<Vx::IO::FileStream>(Vx::make<Vx::IO::File>(VX_STR("aminet-bridge.log")),
                                                   Vx::IO::FileAccess::APPEND);
        std::string_view text = line ? line->view() : std::string_view();
        Vx::Lang::Array<uint8_t> bytes(static_cast<uint32_t>(text.size() + 1));
        std::copy(text.begin(), text.end(), bytes.begin());
        bytes.data()[text.size()] = '\n';
        stream->write(bytes, 0, bytes.length());
        stream->close();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
}

Vx::Ref<Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>> ArcfindBridge::toolCommand() {
    VX_FRAME();
    using Vx::Lang::String;
    Vx::Ref<String> configured = Vx::Lang::Environment::getOrDefault(VX_STR("ARCFIND"), String::empty())->trim();
    if (!configured->isEmpty()) {
        Vx::Ref<Vx::Lang::Array<Vx::Ref<String>>> parts = configured->split(' ');
        uint32_t words = 0;
        for (uint32_t i = 0; i < parts->length(); i++)
            if (!parts->data()[i]->trim()->isEmpty()) words++;
        auto out = Vx::make<Vx::Lang::Array<Vx::Ref<String>>>(words);
        uint32_t at = 0;
        for (uint32_t i = 0; i < parts->length(); i++)
            if (!parts->data()[i]->trim()->isEmpty()) out->data()[at++] = parts->data()[i]->trim();
        return out;
    }
    auto out = Vx::make<Vx::Lang::Array<Vx::Ref<String>>>(1u);
    Vx::IO::File local(VX_STR("arcfind"));
    if (local.exists() || local.isSymbolicLink())
        out->data()[0] = isAmigaFamily() ? VX_STR("arcfind") : VX_STR("./arcfind");
    else
        out->data()[0] = CommandPath::resolveCommand(VX_STR("arcfind"));
    return out;
}

Vx::Ref<Vx::Lang::String> ArcfindBridge::runToolSync(const Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>& args) {
    VX_FRAME();
    using Vx::Lang::String;
    Vx::Ref<Vx::Lang::Array<Vx::Ref<String>>> tool = toolCommand();
    auto argv = Vx::make<Vx::Lang::Array<Vx::Ref<String>>>(tool->length() + args.length() + 1);
    uint32_t at = 0;
    Vx::Lang::StringBuilder line;
    line.add("run(sync):");
    for (uint32_t i = 0; i < tool->length(); i++) argv->data()[at++] = tool->data()[i];
    for (uint32_t i = 0; i < args.length(); i++) argv->data()[at++] = args.data()[i];
    argv->data()[at++] = VX_STR("--json");
    for (uint32_t i = 0; i < argv->length(); i++) line.add(" ").add(Vx::Lang::Process::shellQuote(argv->data()[i]));
    log(line.toString());
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    run->run();
    if (run->exitStatus != 0)
        VX_FAIL(String::concat({VX_STR("arcfind exited with code ").get(), String::fromUtf8(std::to_string(run->exitStatus)).get()}));
    if (run->outputBytes.empty()) VX_FAIL(VX_STR("arcfind produced no output"));
    return run->outputText();
}

Vx::Ref<Vx::Json::JsonObject> ArcfindBridge::parseReply(const Vx::Ref<Vx::Lang::String>& text) {
    VX_FRAME();
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    Vx::Ref<Vx::Json::JsonObject> reply = parser.parse()->asObject();
    if (reply->has(VX_STR("ok")) && reply->getBool(VX_STR("ok"))) return reply;
    if (reply->has(VX_STR("error"))) VX_FAIL(reply->getString(VX_STR("error")));
    VX_FAIL(VX_STR("arcfind failed"));
}

Vx::Ref<AminetSearchResult> ArcfindBridge::listFromJson(const Vx::Ref<Vx::Json::JsonObject>& reply) {
    VX_FRAME();
    auto result = Vx::make<AminetSearchResult>();
    result->page = reply->getInt(VX_STR("page"));
    result->totalPages = reply->getInt(VX_STR("totalPages"));
    result->totalCount = reply->getInt(VX_STR("totalCount"));
    Vx::Ref<Vx::Json::JsonArray> files = reply->getArray(VX_STR("files"));
    for (int32_t i = 0; i < files->size(); i++) {
        Vx::Ref<Vx::Json::JsonObject> entry = files->getJsonObject(i);
        auto file = Vx::make<AminetFile>();
        file->name = entry->getString(VX_STR("name"));
        file->path = entry->getString(VX_STR("path"));
        file->size = entry->getString(VX_STR("size"));
        file->description = entry->getString(VX_STR("description"));
        file->version = entry->getString(VX_STR("version"));
        file->date = entry->getString(VX_STR("date"));
        file->arch = entry->getString(VX_STR("arch"));
        file->downloads = entry->getInt(VX_STR("downloads"));
        result->files->add(file);
    }
    return result;
}

}  // namespace RiDir
