// The agent's tools on real folders: a scratch start-up folder (the working folder of the
// process, holding "config" and "skills"), a workspace folder "ws" in it that is the open
// workspace and the executor's working folder, and a folder "outside" with files the tools must
// never change. Calls go through execute as the agent loop makes them; answers come back parsed.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/IdeToolExecutor.h"
#include "ide/ai/ToolCall.h"
#include "ide/cli/CommandPath.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"

namespace AgentTest {

namespace fs = std::filesystem;
using Vx::Ref;
using Vx::Lang::String;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What the first command's answer of an executor says about where commands may write, where
// Landlock holds every write right.
inline const std::string writablePlacesNote =
    "(note: commands may write in the workspace and in a temporary folder of their own, which TMPDIR names (a new one "
    "for each command, removed when it ends) and which holds the caches programs keep (XDG_CACHE_HOME, "
    "npm_config_cache, YARN_CACHE_FOLDER, PIP_CACHE_DIR, GOCACHE, COMPOSER_CACHE_DIR, "
    "BUN_INSTALL_CACHE_DIR, DENO_DIR name folders in it); elsewhere, the user's home folder and its caches included, "
    "they can change nothing)\n";

// A JSON string literal of the text (for building arguments).
inline std::string jsonText(const std::string& text) {
    auto o = Vx::make<Vx::Json::JsonObject>();
    o->putString(str("v"), str(text));
    std::string all(o->toJsonString()->view());
    return all.substr(5, all.size() - 6);
}

// One tool answer: the envelope's fields, and the raw text for exact checks.
struct Answer {
    std::string text;
    Ref<Vx::Json::JsonObject> json;
    bool ok() const { return json && json->has(str("ok")) && json->getBool(str("ok")); }
    std::string code() const { return json && json->has(str("code")) ? std::string(json->getString(str("code"))->view()) : ""; }
    std::string error() const { return json && json->has(str("error")) ? std::string(json->getString(str("error"))->view()) : ""; }
    Ref<Vx::Json::JsonObject> result() const { return json->getObject(str("result")); }
    std::string resultText() const { return std::string(json->getString(str("result"))->view()); }
    std::string field(const char* key) const { return std::string(result()->getString(str(key))->view()); }
};

// One call through execute, as the agent loop makes it.
inline Answer callTool(const Ref<RiDir::IdeToolExecutor>& on, const std::string& name, const std::string& args) {
    auto toolCall = Vx::make<RiDir::Modules::ChatGpt::ToolCall>(str("call-1"), str(name), str(args));
    Answer answer;
    answer.text = std::string(on->execute(toolCall)->view());
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(str(answer.text)));
    answer.json = parser.parse()->asObject();
    return answer;
}

class AgentToolsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.emplace();
        ASSERT_TRUE(scratch->ready());
        root = scratch->path();
        ws = root + "/ws";
        outside = root + "/outside";
        fs::create_directories(ws);
        fs::create_directories(outside);
        fs::create_directories(root + "/config");
        spit(outside + "/secret.txt", "outside secret\n");
        spit(root + "/config/ai-agents.json", "{\"allowedCommands\":[]}");
        settings = Vx::make<RiDir::Settings>(str(ws));
        settings->aminetDownloadPath = String::empty();
        RiDir::Settings::current = settings;
        executor = Vx::make<RiDir::IdeToolExecutor>(str(ws));
        RiDir::CommandPath::forcedPlatform = str("linux-x64");
    }
    void TearDown() override {
        RiDir::Settings::current = nullptr;
        RiDir::CommandPath::forcedPlatform = nullptr;
        executor = nullptr;
        scratch.reset();
    }

    Answer call(const std::string& name, const std::string& args) { return callTool(executor, name, args); }
    // Every regular file under the folder with its bytes, links not followed.
    static std::map<std::string, std::string> snapshot(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().string()] = slurp(entry.path().string());
        return files;
    }

    std::optional<VxTest::ScratchFolder> scratch;
    std::string root, ws, outside;
    Ref<RiDir::Settings> settings;
    Ref<RiDir::IdeToolExecutor> executor;
};

}  // namespace AgentTest
