// An extension "demo" in a scratch start-up folder, run as the Extensions menu runs its ".vxs"
// items but without a window: Program::runExtensionVxsScript with no window or containers. The
// script's printed lines are the result; the compiled-script cache goes to a folder of the
// test's ($XDG_CACHE_HOME).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ide/program/Program.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/script/PanelContext.h"
#include "ide/settings/Settings.h"
#include "tests/ide/script/ScriptTestText.h"
#include "tests/support/ScratchFolder.h"

namespace ScriptHostTest {

class HeadlessScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ready());
        cache.emplace("XDG_CACHE_HOME", scratch.path() + "/cache");
        settings = Vx::make<RiDir::Settings>(Vx::Lang::String::empty());
        RiDir::Settings::current = settings;
        fs::create_directories("extensions/demo");
        fs::create_directories("ws");
        grant("[]");
    }
    void TearDown() override {
        Extensions::ExtensionPermissionChecker::setCatalog(nullptr);
        Extensions::ExtensionGrants::reload();
        RiDir::Settings::current = nullptr;
        cache.reset();
    }

    // The extension's installed manifest asks for and is granted `permissions` (a JSON array).
    void grant(const std::string& permissions) {
        fs::create_directories("config");
        std::ofstream("extensions/demo/extension.json")
            << R"({"name":"Demo","localName":"demo","permissions":)" + permissions + "}";
        std::ofstream("extensions/demo/.installed") << "1.0.0";
        std::ofstream("config/extension-grants.json") << R"({"demo":)" + permissions + "}";
        Extensions::ExtensionGrants::reload();
        loadCatalog();
    }
    // The installed extensions as the Extensions menu's rebuild reads them.
    static void loadCatalog() {
        auto catalog = Vx::make<Extensions::ExtensionCatalog>();
        catalog->loadInstalled(Extensions::ExtensionManager::extensionsDir());
        Extensions::ExtensionPermissionChecker::setCatalog(catalog);
    }
    void write(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path("extensions/demo/" + name).parent_path());
        std::ofstream("extensions/demo/" + name, std::ios::binary) << bytes;
    }

    // Runs `source` as extensions/demo/main.vxs; answers what was printed, cache lines included.
    std::string runRaw(const std::string& source, const std::string& file = "main.vxs") {
        write(file, source);
        testing::internal::CaptureStdout();
        context = RiDir::Program::runExtensionVxsScript(str("extensions/demo/" + file), str("extensions/demo/"),
                                                        str("demo"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, str(scratch.path() + "/ws"));
        return testing::internal::GetCapturedStdout();
    }
    // The same without the lines about the cache.
    std::string run(const std::string& source) { return withoutCacheLines(runRaw(source)); }
    // A script whose onOpen holds `body`, with the helpers `say` (a log line) and `b`, `i` (texts).
    std::string runBody(const std::string& body) {
        return run("class Extension {\n"
                   "    static fun say(text: String) { Dovra.log(text) }\n"
                   "    static fun b(v: Bool): String { return v.toString() }\n"
                   "    static fun i(v: Int): String { return v.toString() }\n"
                   "    fun onOpen() {\n" +
                   body + "\n    }\n}\n");
    }

    static Vx::Ref<Vx::Lang::String> str(const std::string& s) { return Vx::Lang::String::fromUtf8(s); }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    VxTest::ScratchFolder scratch;
    std::optional<ScopedVariable> cache;
    Vx::Ref<RiDir::Settings> settings;
    Vx::Ref<RiDir::Script::PanelContext> context;
};

}  // namespace ScriptHostTest
