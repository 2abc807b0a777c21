// The tool declarations, the system prompt and the instructions as the model receives them.
// The full texts are golden files (tests/ide/agent/golden); VX_UPDATE_GOLDEN=1 rewrites them.
#include <cstdlib>

#include "ide/agent/IdeAgentTools.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/BuildPaths.h"

namespace AgentTest {
namespace {

using RiDir::IdeAgentTools;

class Declarations : public AgentToolsFixture {
protected:
    std::string names() {
        std::string out;
        for (const auto& spec : IdeAgentTools::specs()) out += (out.empty() ? "" : " ") + spec->name->toStdString();
        return out;
    }
    std::string dump() {
        std::string out;
        for (const auto& spec : IdeAgentTools::specs())
            out += "## " + spec->name->toStdString() + "\n" + spec->description->toStdString() + "\n" +
                   spec->parametersJson->toStdString() + "\n\n";
        return out;
    }
    void expectGolden(const std::string& name, const std::string& text) {
        std::string path = std::string(VX_SOURCE_DIR) + "/tests/ide/agent/golden/" + name;
        if (std::getenv("VX_UPDATE_GOLDEN")) spit(path, text);
        EXPECT_EQ(text, slurp(path)) << name;
    }
};

TEST_F(Declarations, TheListFollowsThePlatformAndTheAllowList) {
    const std::string common = "list type write edit get_skills get_skill add_skill web_request ostrel_help";
    const std::string tail = "new_session add_command edit_command remove_command";
    struct Case {
        const char* platform;
        const char* agents;
        std::string names;
    } cases[] = {
        {"linux-x64", R"({"allowedCommands":[]})", common + " refresh_file_tree download_url " + tail},
        {"linux-x64", R"({"allowedCommands":[{"command":"make"}]})", common + " refresh_file_tree download_url run_command " + tail},
        {"linux-x64", R"({"allowAllCommands":true})", common + " refresh_file_tree download_url run_command " + tail},
        {"aros-x64", R"({})", common + " refresh_file_tree download_url " + tail},
        {"amigaos", R"({})",
         common + " aminet_search refresh_file_tree aminet_recent aminet_download download_url " + tail},
        {"morphos-ppc", R"({"allowAllCommands":true})",
         common + " aminet_search refresh_file_tree aminet_recent aminet_download download_url run_command " + tail},
    };
    for (const Case& c : cases) {
        RiDir::CommandPath::forcedPlatform = str(c.platform);
        spit(root + "/config/ai-agents.json", c.agents);
        EXPECT_EQ(names(), c.names) << c.platform << " " << c.agents;
    }
    // Every schema is JSON the providers can embed.
    for (const auto& spec : IdeAgentTools::specs()) {
        Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(spec->parametersJson));
        EXPECT_NO_THROW(parser.parse()->asObject()) << spec->name->toStdString();
    }
}

TEST_F(Declarations, TheTextsAreTheGoldenOnes) {
    spit(root + "/config/ai-agents.json",
         R"({"allowedCommands":[{"command":"grep"},{"command":"make","description":"build tool"}]})");
    expectGolden("linux-allow-list.txt", dump());
    RiDir::CommandPath::forcedPlatform = str("amigaos");
    settings->aminetDownloadPath = str("RAM:");
    spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true})");
    expectGolden("amigaos-allow-all.txt", dump());
    expectGolden("prompt-amigaos.txt", IdeAgentTools::systemPromptForAgent(str("Work:proj"))->toStdString() + "\n");
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    expectGolden("prompt-linux.txt", IdeAgentTools::systemPromptForAgent(nullptr)->toStdString() + "\n");
}

TEST_F(Declarations, PlatformNamesAndTheInstructionsFile) {
    struct Case {
        const char *platform, *name, *label, *key;
    } cases[] = {
        {"amigaos-sim", "AmigaOS (m68k)", "AmigaOS", "amiga"},   {"morphos-ppc", "MorphOS (PowerPC)", "MorphOS (PowerPC)", "morphos"},
        {"aros-x64", "AROS", "aros-x64", "aros-x64"},            {"macos-arm", "macOS", "macOS", "macos"},
        {"mac-sim", "macOS", "macOS", "macos"},                  {"linux-ppc32", "Linux", "Linux", "linux"},
        {"plan9", "plan9", "plan9", "plan9"},
    };
    for (const Case& c : cases) {
        RiDir::CommandPath::forcedPlatform = str(c.platform);
        EXPECT_EQ(IdeAgentTools::platformName()->toStdString(), c.name) << c.platform;
        EXPECT_EQ(IdeAgentTools::platformLabel()->toStdString(), c.label) << c.platform;
        EXPECT_EQ(IdeAgentTools::platformFileKey()->toStdString(), c.key) << c.platform;
    }
    RiDir::CommandPath::forcedPlatform = str("linux-x64");
    const std::string file = root + "/config/ai-instructions.linux.md";
    struct Instructions {
        const char* settings;
        const char* fileText;  // null: no file
        std::string joined;
    } rows[] = {
        {"", nullptr, ""},
        {"", "  from the file\n", "  from the file\n"},
        {"Be brief. ", "Use make.", "Be brief. \n\nUse make."},
        {" ", nullptr, " "},
    };
    for (const Instructions& r : rows) {
        spit(root + "/config/ai-agents.json", std::string("{\"instructions\":") + jsonText(r.settings) + "}");
        fs::remove(file);
        if (r.fileText) spit(file, r.fileText);
        EXPECT_EQ(IdeAgentTools::userInstructionsForAgent()->toStdString(), r.joined) << r.settings;
    }
    fs::remove(file);
    fs::create_directories(file);
    spit(root + "/config/ai-agents.json", "{}");
    EXPECT_EQ(IdeAgentTools::userInstructionsForAgent()->toStdString(), "");
}

}  // namespace
}  // namespace AgentTest
