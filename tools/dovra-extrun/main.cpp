// dovra-extrun: runs one JavaScript file of an extension outside the IDE's window, as the
// Extensions menu would, for tests and for authors.
//
//   dovra-extrun [--grant KEY,KEY...] [--workspace DIR] [--time-limit SECONDS] EXTENSION_DIR SCRIPT
//
// The run gets a start-up folder of its own (made under $TMPDIR, removed afterwards) holding a
// copy of the extension under "extensions/<localName>/" (the manifest's "localName", else the
// folder's name), a catalog with that one extension, and a grant of exactly the permissions
// named with --grant. Console lines and the host's diagnostics go to standard output, as in
// the IDE. It waits for what the script left running (a step run's onDone) at most 60 s.
// Status: 0 when the script ran to its end, 1 when it threw or was stopped, 2 for a usage
// error or an extension that cannot be set up.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/util/TextParser.h"
#include "ide/js/ConfinedPath.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/settings/Settings.h"

namespace {

using Vx::Ref;
using Vx::Lang::String;
using RiDir::Modules::Extensions::Extension;

int usage() {
    std::fputs("usage: dovra-extrun [--grant KEY,KEY...] [--workspace DIR] [--time-limit SECONDS] EXTENSION_DIR SCRIPT\n",
               stderr);
    return 2;
}

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

std::string localNameOf(const std::string& folder) {
    std::string manifest = folder + "/extension.json";
    if (Vx::make<Vx::IO::File>(str(manifest))->exists()) {
        try {
            auto parser = Vx::make<Vx::Json::JsonParser>(
                Vx::make<Vx::Util::Parsers::Text::TextParser>(Vx::IO::readFromFile(str(manifest))));
            Ref<Vx::Json::JsonValue> value = parser->parse();
            Ref<Extension> ext = value ? RiDir::Modules::Extensions::ExtensionCatalog::parseExtension(value->asObject()) : nullptr;
            if (ext && !String::isNullOrEmpty(ext->localName)) return ext->localName->toStdString();
        } catch (Vx::RaisedBase& e) {
            std::fprintf(stderr, "dovra-extrun: %s: %s\n", manifest.c_str(), e.message()->toStdString().c_str());
        }
    }
    std::string real = RiDir::Js::ConfinedPath::realPathOf(folder);
    size_t slash = real.find_last_of('/');
    return slash == std::string::npos ? real : real.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string grants, workspace;
    int64_t limitSeconds = RiDir::Settings::defaultScriptTimeLimitSeconds;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "--grant") == 0) grants = argv[++i];
        else if (std::strcmp(argv[i], "--workspace") == 0) workspace = RiDir::Js::ConfinedPath::realPathOf(argv[++i]);
        else if (std::strcmp(argv[i], "--time-limit") == 0) limitSeconds = std::atoll(argv[++i]);
        else return usage();
    }
    if (argc - i != 2) return usage();
    const std::string source = RiDir::Js::ConfinedPath::realPathOf(argv[i]);
    const std::string script = argv[i + 1];
    if (!Vx::make<Vx::IO::File>(str(source))->isDirectory()) {
        std::fprintf(stderr, "dovra-extrun: not a folder: %s\n", argv[i]);
        return 2;
    }
    const std::string localName = localNameOf(source);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dovra-extrun-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("dovra-extrun: mkdtemp");
        return 2;
    }
    const std::string startup = pattern;
    int status = 2;
    try {
        if (::chdir(startup.c_str()) != 0) VX_FAIL("cannot enter the start-up folder");
        Vx::IO::File::createDirectories(VX_STR("config"));
        Vx::IO::File::createDirectories(VX_STR("extensions"));
        Ref<String> installed = str("extensions/" + localName);
        if (!Vx::make<Vx::IO::File>(str(source))->copyRecursive(installed)) VX_FAIL("cannot copy the extension");

        auto keys = Vx::make<Extension::TextList>();
        for (size_t at = 0; at < grants.size();) {
            size_t comma = grants.find(',', at);
            std::string key = grants.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (!key.empty()) keys->add(str(key));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        auto ext = Vx::make<Extension>();
        ext->name = str(localName);
        ext->localName = str(localName);
        ext->permissions = keys;
        auto catalog = Vx::make<RiDir::Modules::Extensions::ExtensionCatalog>();
        catalog->entries->add(ext);
        RiDir::Modules::Extensions::ExtensionGrants::grant(ext->localName, keys);
        RiDir::Modules::Extensions::ExtensionPermissionChecker::setCatalog(catalog);

        auto settings = Vx::make<RiDir::Settings>(str(workspace));
        settings->scriptTimeLimitSeconds = static_cast<int32_t>(limitSeconds);
        RiDir::Settings::current = settings;

        Ref<String> root = str("extensions/" + localName + "/");
        Ref<String> path = root + str(script);
        Ref<String> text = RiDir::Js::JsExtensionHost::readScript(path);
        if (text) {
            Ref<Vx::Js::JsRuntime> runtime = RiDir::Js::JsExtensionHost::makeRuntime(
                root, ext->localName, nullptr, str(workspace), nullptr, false);
            bool ok = RiDir::Js::JsExtensionHost::runIn(runtime, text, path, nullptr);
            // Whatever the script left running holds the runtime too; serve the main-thread
            // queue until nothing does.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (runtime->vxRefCount() > 1 && std::chrono::steady_clock::now() < until) {
                if (Vx::Threading::TaskScheduler::handleMainTasks() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            status = ok ? 0 : 1;
        } else {
            status = 1;
        }
    } catch (Vx::RaisedBase& e) {
        std::fprintf(stderr, "dovra-extrun: %s\n", e.message()->toStdString().c_str());
        status = 2;
    }
    std::fflush(stdout);
    if (::chdir("/") == 0) Vx::make<Vx::IO::File>(str(startup))->deleteRecursive();
    Vx::Threading::TaskScheduler::stopAll();
    return status;
}
