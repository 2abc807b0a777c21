#include "ide/extensions/AminetToolDownloader.h"

#include <string>

#include "foundation/io/File.h"
#include "foundation/io/PrivateTempFolder.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramSearch.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/util/TextParser.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"

namespace RiDir::Modules::Extensions {

using Vx::Ref;
using Vx::IO::File;
using Vx::Lang::String;

Ref<String> AminetToolDownloader::toolPath() {
    Ref<String> fromEnvironment = Vx::Lang::Environment::get(VX_STR("ARCFIND"));
    if (fromEnvironment && !fromEnvironment->trim()->isEmpty()) return fromEnvironment->trim();
    File local(VX_STR("arcfind"));
    if (local.exists() && !local.isDirectory())
        return ExtensionManager::isAmigaFamily() ? VX_STR("arcfind") : VX_STR("./arcfind");
    if (ExtensionManager::isAmigaFamily()) return VX_STR("arcfind");
    // By its absolute path, from a place of PATH that no agent may write.
    Vx::Lang::ProgramSearch::Result found = Vx::Lang::ProgramSearch::find("arcfind");
    if (!found.refusal.empty()) VX_FAIL(String::fromUtf8("arcfind was not run: " + found.refusal));
    return found.program.empty() ? VX_STR("arcfind") : ExtensionManager::shellQuote(String::fromUtf8(found.program));
}

Ref<String> AminetToolDownloader::replyFile() {
    VX_FRAME();
    if (!ExtensionManager::isAmigaFamily()) return Vx::IO::PrivateTempFolder::newPath("ostrel-ext-dl-", ".json");
    runCounter++;
    Ref<String> made = File::createTempFileInternal(String::fromUtf8("T:ostrel-ext-dl-" + std::to_string(runCounter)),
                                                    VX_STR(".json"));
    if (!made) VX_FAIL("arcfind download: cannot make a reply file in T:");
    return made;
}

void AminetToolDownloader::releaseReplyFile(const Ref<String>& path) {
    if (ExtensionManager::isAmigaFamily())
        File::deleteFile(path);
    else
        Vx::IO::PrivateTempFolder::remove(path);
}

void AminetToolDownloader::downloadBlocking(const Ref<String>& identifier, const Ref<String>& target,
                                           const std::function<bool()>& stopRequested, int64_t timeLimitMillis) {
    VX_FRAME();
    Ref<String> id = identifier ? identifier : String::empty();
    // Each reaches the tool as one argument; one that begins with "-" would be an option.
    if (id->startsWith(VX_STR("-"))) VX_FAIL(VX_STR("arcfind download: the Aminet path begins with '-': ") + id);
    if (!target || target->startsWith(VX_STR("-")))
        VX_FAIL(VX_STR("arcfind download: the target begins with '-': ") + ExtensionCatalog::safeString(target));
    if (!id->endsWith(VX_STR(".lha"))) id = id + ".lha";
    Ref<String> tool = toolPath();
    Ref<String> reply = replyFile();
    // The reply file goes once it has been read, or when the run fails, whatever happens.
    struct Release {
        Ref<String> path;
        ~Release() { releaseReplyFile(path); }
    } release{reply};
    Ref<String> command = String::concat({tool.get(), VX_STR(" download ").get(), ExtensionManager::shellQuote(id).get(),
                                          VX_STR(" ").get(), ExtensionManager::shellQuote(target).get(),
                                          VX_STR(" --json > ").get(), ExtensionManager::shellQuote(reply).get()});
    // The shell reads the line (ARCFIND may carry words of its own); the run is bounded and
    // can be stopped, and a tool that hangs is ended with whatever it started.
    auto argv = Vx::make<Vx::Lang::Array<Ref<String>>>(3u);
    argv->data()[0] = VX_STR("/bin/sh");
    argv->data()[1] = VX_STR("-c");
    argv->data()[2] = command;
    auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
    // The line's own programs come from the trusted places of PATH, as arcfind itself does.
    run->search = Vx::Lang::ProgramSearch::Where::AtTrustedPlaces;
    run->timeoutMillis = timeLimitMillis;
    run->stopRequested = stopRequested;
    run->run();
    if (run->stopped) VX_FAIL("arcfind download was stopped");
    if (run->timedOut)
        VX_FAIL(String::fromUtf8("arcfind download did not finish within " + std::to_string(timeLimitMillis / 1000) +
                                 " s and was stopped"));
    int32_t status = run->exitStatus;
    if (status != 0) VX_FAIL(String::fromUtf8("arcfind exited with code " + std::to_string(status)));
    // The reply is the tool's, so it is read within a bound.
    if (File(reply).getSize() > maxReplyBytes)
        VX_FAIL(String::fromUtf8("arcfind's reply is larger than " + std::to_string(maxReplyBytes) + " bytes and was dropped"));
    Ref<String> text = Vx::IO::readBoundedText(reply, maxReplyBytes);
    checkReply(text, tool);
}

void AminetToolDownloader::checkReply(const Ref<String>& text, const Ref<String>& tool) {
    VX_FRAME();
    if (!text || text->trim()->isEmpty())
        VX_FAIL(VX_STR("arcfind produced no output (is '") + (tool ? tool : String::empty()) +
                "' installed next to the IDE?)");
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
    Ref<Vx::Json::JsonObject> reply = parser.parse()->asObject();
    Ref<Vx::Json::JsonValue> ok = reply->has(VX_STR("ok")) ? reply->getValue(VX_STR("ok")) : nullptr;
    if (ok && ok->isBool() && ok->asBool()) return;
    Ref<Vx::Json::JsonValue> error = reply->has(VX_STR("error")) ? reply->getValue(VX_STR("error")) : nullptr;
    if (error && error->isString()) VX_FAIL(error->asString());
    VX_FAIL("arcfind download failed");
}

}  // namespace RiDir::Modules::Extensions
