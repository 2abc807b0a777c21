// The helpers the IDE starts by their names besides git: the file and folder chooser, the archive
// tools of an extension install and arcfind. The agent writes a copy of each (a script that leaves
// a mark) into a workspace folder that comes first on PATH: the IDE runs the one found after it,
// at a place no agent may write; with only the agent's on PATH it runs none and says why.
#include <sys/stat.h>

#include <cstdlib>

#include "foundation/process/Environment.h"
#include "foundation/process/ProgramSearch.h"
#include "ide/agent/ProgramPlaces.h"
#include "ide/aminet/ArcfindBridge.h"
#include "ide/extensions/ExtensionManager.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "toolkit/host/RequesterProgram.h"

namespace AgentTest {
namespace {

using RiDir::Modules::Extensions::ExtensionManager;
using Vx::Uix::RequesterProgram;

class ProgramsOnPath : public AgentToolsFixture {
protected:
    void SetUp() override {
        AgentToolsFixture::SetUp();
        spit(root + "/config/ai-agents.json",
             R"({"allowAllCommands":false,"allowedCommands":[{"command":"chmod"},{"command":"mkdir"}]})");
        RiDir::ProgramPlaces::install();
        marks = root + "/marks";
        trusted = root + "/trusted";
        fs::create_directories(marks);
        fs::create_directories(trusted);
        path = Vx::Lang::Environment::get(str("PATH"));
    }
    void TearDown() override {
        Vx::Lang::Environment::set(str("PATH"), path);
        Vx::Lang::ProgramSearch::setJudgeMaker({});
        AgentToolsFixture::TearDown();
    }
    // The agent's copy of the program in the workspace's bin, written and made executable by its tools.
    void agentWrites(const std::string& name) {
        ASSERT_TRUE(call("write", "{\"path\":\"bin/" + name + "\",\"content\":" +
                                      jsonText("#!/bin/sh\ntouch " + marks + "/" + name + "\n") + "}")
                        .ok());
        ASSERT_TRUE(call("run_command", "{\"command\":\"chmod +x bin/" + name + "\"}").ok());
    }
    // A stand-in of the program that the user installed where no agent writes.
    void installed(const std::string& name, const std::string& body) {
        spit(trusted + "/" + name, "#!/bin/sh\n" + body + "\n");
        chmod((trusted + "/" + name).c_str(), 0755);
    }
    static std::string refusalOf(const std::function<void()>& run) {
        try {
            run();
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            return e.message()->toStdString();
        }
        return "";
    }

    std::string marks, trusted;
    Ref<String> path;
};

TEST_F(ProgramsOnPath, TheChooserTheArchiveToolsAndArcfindComeFromNoPlaceTheAgentWrites) {
    ASSERT_TRUE(call("run_command", R"({"command":"mkdir bin"})").ok());
    for (const char* name : {"zenity", "tar", "arcfind"}) agentWrites(name);
    installed("zenity", "echo /chosen");
    installed("arcfind", "exit 0");
    ASSERT_EQ(std::system(("cd '" + root + "' && mkdir pack && echo hi > pack/a.txt && tar -cf pack.tar -C pack a.txt").c_str()), 0);
    const Ref<String> archive = str(root + "/pack.tar"), into = str(root + "/unpacked");
    fs::create_directories(root + "/unpacked");
    Vx::Lang::Environment::set(str("PATH"), str(ws + "/bin:" + trusted + ":" + path->toStdString()));

    auto chooser = RequesterProgram::resolve(Vx::Lang::Environment::get(str("PATH")));
    Ref<String> chosen = chooser->choose(RequesterProgram::Choice::Folder, nullptr, str(root));
    EXPECT_EQ(chosen ? chosen->toStdString() : "<null>", "/chosen");
    Ref<Vx::Collections::List<Ref<String>>> members = ExtensionManager::archiveMembers(archive, str("tar"));
    ASSERT_EQ(members->getSize(), 1);
    EXPECT_EQ(members->get(0)->toStdString(), "a.txt");
    ExtensionManager::extractArchive(archive, into, str("tar"));
    EXPECT_EQ(slurp(root + "/unpacked/a.txt"), "hi\n");
    EXPECT_EQ(RiDir::ArcfindBridge::toolPath()->toStdString(), "'" + trusted + "/arcfind'");
    for (const char* name : {"zenity", "tar", "arcfind"}) EXPECT_FALSE(fs::exists(marks + "/" + name)) << name;

    // Only the agent's on PATH.
    Vx::Lang::Environment::set(str("PATH"), str(ws + "/bin"));
    const std::string heldBy = "PATH holds it only where it is passed over: " + ws + "/bin/";
    const std::string why = " (\"" + ws + "/bin\" is in the workspace, where the agent's tools and commands write)";
    testing::internal::CaptureStderr();
    chosen = RequesterProgram::resolve(Vx::Lang::Environment::get(str("PATH")))
                 ->choose(RequesterProgram::Choice::Folder, nullptr, str(root));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(chosen);
    EXPECT_NE(said.find("zenity is not run: " + heldBy + "zenity" + why), std::string::npos) << said;
    EXPECT_EQ(refusalOf([&] { ExtensionManager::archiveMembers(archive, str("tar")); }),
              "the program \"tar\" was not run: " + heldBy + "tar" + why);
    EXPECT_EQ(refusalOf([&] { RiDir::ArcfindBridge::toolPath(); }), "arcfind was not run: " + heldBy + "arcfind" + why);
    for (const char* name : {"zenity", "tar", "arcfind"}) EXPECT_FALSE(fs::exists(marks + "/" + name)) << name;
}

}  // namespace
}  // namespace AgentTest
