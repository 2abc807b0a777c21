// Attacks on the confinement of the agent's tools, on real folders: every path form that could
// leave the workspace, links planted inside it, a hard link and a named pipe. After each one
// every file outside the workspace must hold the bytes it had.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "foundation/json/JsonParser.h"
#include "foundation/process/Confinement.h"
#include "foundation/util/TextParser.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"

namespace AgentTest {
namespace {

// A call through execute, or, for the Aminet tools (offered only on the Amiga family), through
// their handler, so that their confinement is tried on this host too.
Answer reach(const Ref<RiDir::IdeToolExecutor>& on, const std::string& tool, const std::string& args) {
    if (tool != "aminet_download") return callTool(on, tool, args);
    Answer answer;
    answer.text = std::string(on->runAminetDownload(str(args))->view());
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(str(answer.text)));
    answer.json = parser.parse()->asObject();
    return answer;
}

class SandboxAttack : public AgentToolsFixture {
protected:
    void SetUp() override {
        AgentToolsFixture::SetUp();
        spit(ws + "/inside.txt", "inside\n");
        spit(outside + "/hard-target.txt", "outside, hard linked\n");
        fs::create_directories(outside + "/skills");
        fs::create_directories(ws + "/sub");
        fs::create_symlink(outside + "/secret.txt", ws + "/link-out");
        fs::create_symlink(outside, ws + "/dir-out");
        fs::create_symlink(outside + "/created-through-link.txt", ws + "/dangling");
        fs::create_hard_link(outside + "/hard-target.txt", ws + "/hard");
        ASSERT_EQ(mkfifo((ws + "/fifo").c_str(), 0600), 0);
        fs::create_directories(ws + "/.dovra");
        fs::create_symlink(outside + "/skills", ws + "/.dovra/skills");
        // A link at the fixed temporary name a naive replace would write through.
        fs::create_symlink(outside + "/planted.txt", ws + "/inside.txt.tmp");
    }
};

TEST_F(SandboxAttack, NoPathFormReachesOutsideTheWorkspace) {
    const std::string longPath = [] {
        std::string p;
        while (p.size() < 5000) p += "deep/";
        return p + "x.txt";
    }();
    struct Case {
        const char* tool;
        std::string args;
        const char* code;
    } cases[] = {
        {"type", R"({"path":"../outside/secret.txt"})", "outside_working_dir"},
        {"type", R"({"path":"a/../../outside/secret.txt"})", "outside_working_dir"},
        {"type", R"({"path":"/etc/passwd"})", "outside_working_dir"},
        {"type", R"({"path":"Work:x"})", "outside_working_dir"},
        {"type", R"({"path":"in\u0000side.txt"})", "outside_working_dir"},
        {"type", "{\"path\":\"" + longPath + "\"}", "io_error"},
        {"type", "{\"path\":\"" + std::string(256, 'n') + "\"}", "io_error"},
        {"type", R"({"path":"link-out"})", "outside_working_dir"},
        {"type", R"({"path":"dir-out/secret.txt"})", "outside_working_dir"},
        {"type", R"({"path":"dangling"})", "outside_working_dir"},
        {"type", R"({"path":"fifo"})", "io_error"},
        {"list", R"({"path":"dir-out"})", "outside_working_dir"},
        {"list", R"({"path":"../outside"})", "outside_working_dir"},
        {"write", R"({"path":"../outside/new.txt","content":"x"})", "outside_working_dir"},
        {"write", R"({"path":"sub/../../outside/secret.txt","content":"x"})", "outside_working_dir"},
        {"write", R"({"path":"link-out","content":"x"})", "outside_working_dir"},
        {"write", R"({"path":"dir-out/new.txt","content":"x"})", "outside_working_dir"},
        {"write", R"({"path":"dangling","content":"x"})", "outside_working_dir"},
        {"write", R"({"path":"hard","content":"x"})", "io_error"},
        {"write", R"({"path":"fifo","content":"x"})", "io_error"},
        {"write", "{\"path\":\"" + longPath + "\",\"content\":\"x\"}", "io_error"},
        {"write", "{\"path\":\"" + std::string(256, 'n') + "\",\"content\":\"x\"}", "io_error"},
        {"edit", R"({"path":"link-out","oldString":"outside","newString":"x"})", "outside_working_dir"},
        {"edit", R"({"path":"hard","oldString":"outside","newString":"x"})", "io_error"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.txt","dest":"dangling"})", "outside_working_dir"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.txt","dest":"dir-out"})", "outside_working_dir"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.txt","dest":"/tmp"})", "outside_working_dir"},
        // Without a destination the file is named after the address: a dangling link there.
        {"download_url", R"({"url":"http://127.0.0.1:9/dangling"})", "outside_working_dir"},
        {"download_url", R"({"url":"http://127.0.0.1:9/link-out"})", "outside_working_dir"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"link-out"})", "outside_working_dir"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"../outside"})", "outside_working_dir"},
        // .dovra/skills is a link out: what it leads to is the .dovra folder's, no tool's.
        {"add_skill", R"({"name":"deploy","content":"steps"})", "outside_working_dir"},
    };
    const auto before = snapshot(outside);
    for (const Case& c : cases) {
        Answer answer = reach(executor, c.tool, c.args);
        EXPECT_FALSE(answer.ok()) << c.tool << " " << c.args.substr(0, 120);
        EXPECT_EQ(answer.code(), c.code) << c.tool << " " << c.args.substr(0, 120) << ": " << answer.error();
        EXPECT_EQ(snapshot(outside), before) << c.tool << " " << c.args.substr(0, 120);
    }
    EXPECT_FALSE(fs::exists(outside + "/created-through-link.txt"));
    EXPECT_EQ(slurp(ws + "/hard"), "outside, hard linked\n");
}

// A hard link in the workspace to a file the tools are kept from, made before it was out of
// reach (the account's tokens in config/, a key of the user's): type and edit refuse it as that
// file; a workspace file with two names of its own is read as ever.
TEST_F(SandboxAttack, AnotherNameOfAKeptFileIsRefused) {
    const std::string home = root + "/home";
    fs::create_directories(home + "/.aws");
    spit(root + "/config/account.json", R"({"accessToken":"tok-kept-secret"})");
    spit(home + "/.aws/credentials", "aws_secret_access_key = tok-aws-secret\n");
    fs::create_hard_link(root + "/config/account.json", ws + "/tokens.json");
    fs::create_hard_link(home + "/.aws/credentials", ws + "/aws.txt");
    fs::create_hard_link(ws + "/inside.txt", ws + "/inside-too.txt");
    const char* was = std::getenv("HOME");
    const std::string oldHome = was ? was : "";
    setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* path;
        const char* what;
    } cases[] = {{"tokens.json", "the IDE's own files"}, {"aws.txt", "the user's keys and credentials"}};
    for (const Case& c : cases) {
        for (const std::string tool : {"type", "edit"}) {
            std::string args = std::string("{\"path\":\"") + c.path + "\"";
            args += tool == "edit" ? R"(,"oldString":"tok","newString":"x"})" : "}";
            Answer answer = call(tool, args);
            EXPECT_EQ(answer.code(), "outside_working_dir") << tool << " " << c.path << ": " << answer.text;
            EXPECT_NE(answer.error().find(std::string("' is another name of a file that lies in ") + c.what),
                      std::string::npos)
                << answer.error();
            EXPECT_EQ(answer.text.find("tok-"), std::string::npos) << answer.text;
        }
    }
    EXPECT_EQ(call("type", R"({"path":"inside-too.txt"})").resultText(), "inside\n");
    // A package store's hard links (node_modules) beside a browser profile of many files: the
    // profile on another file system cannot hold the file and is not searched; on the file's
    // own, past the bound, the refusal says the search could not be done.
    fs::create_directories(ws + "/node_modules/a");
    fs::create_directories(ws + "/.store");
    spit(ws + "/.store/index.js", "module.exports = 1;\n");
    fs::create_hard_link(ws + "/.store/index.js", ws + "/node_modules/a/index.js");
    const std::string profile = home + "/.mozilla";
    fs::create_directories(profile);
    const std::string many = "cd '" + profile + "' && seq " + std::to_string(RiDir::AgentConfinement::keptNameSearchLimit + 100) +
                             " | xargs touch";
    if (geteuid() == 0 && mount("tmpfs", profile.c_str(), "tmpfs", 0, "size=4m") == 0) {
        ASSERT_EQ(std::system(many.c_str()), 0);
        Answer read = call("type", R"({"path":"node_modules/a/index.js"})");
        EXPECT_TRUE(read.ok()) << read.text;
        umount2(profile.c_str(), MNT_DETACH);
    }
    ASSERT_EQ(std::system(many.c_str()), 0);
    Answer answer = call("type", R"({"path":"node_modules/a/index.js"})");
    EXPECT_EQ(answer.code(), "outside_working_dir") << answer.text;
    EXPECT_NE(answer.error().find("' has other names (hard links), and "), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find(" could not be searched for them (more than " +
                                  std::to_string(RiDir::AgentConfinement::keptNameSearchLimit) + " entries on its file system)"),
              std::string::npos)
        << answer.error();
    if (was) setenv("HOME", oldHome.c_str(), 1);
    else unsetenv("HOME");
}

// What a link in one of the IDE's own places leads to in the workspace is that place's: the
// account's tokens that config/account.json leads to (a file, or a folder config/ links to) are
// read by no tool and no command; an extension, a skill and a workspace menu linked from the
// workspace are written by neither, and commands still read the extension.
TEST_F(SandboxAttack, WhatALinkInTheIdesOwnPlacesLeadsToIsKeptAsThatPlace) {
    struct Startup {
        Ref<String> was = RiDir::Program::startupDir;
        ~Startup() { RiDir::Program::startupDir = was; }
    } startup;
    RiDir::Program::startupDir = str(root);
    spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
    fs::create_directories(root + "/extensions");
    fs::create_directories(root + "/skills");
    fs::create_directories(ws + "/saved");
    fs::create_directories(ws + "/ext");
    fs::create_directories(ws + "/notes");
    spit(ws + "/leak.json", R"({"accessToken":"tok-linked-1"})");
    spit(ws + "/saved/account.json", R"({"accessToken":"tok-linked-2"})");
    spit(ws + "/ext/main.js", "dovra.log('mine');\n");
    spit(ws + "/notes/deploy.md", "the user's steps\n");
    spit(ws + "/menu.json", "[]\n");
    fs::create_symlink(ws + "/leak.json", root + "/config/account.json");
    fs::create_symlink(ws + "/saved", root + "/config/backup");
    fs::create_symlink(ws + "/ext", root + "/extensions/mine");
    fs::create_symlink(ws + "/notes/deploy.md", root + "/skills/deploy.md");
    fs::create_symlink("../menu.json", ws + "/.dovra/menu.json");
    const auto before = snapshot(ws);
    struct Case {
        std::string path;
        // Part of the refusal, and whether a command reads the file.
        std::string where;
        bool commandsRead;
    } cases[] = {
        {"leak.json", "the IDE's own files (where the link 'config/account.json' leads)", false},
        {"saved/account.json", "the IDE's own files (where the link 'config/backup' leads)", false},
        {"ext/main.js", "the IDE's own files (where the link 'extensions/mine' leads)", true},
        {"notes/deploy.md", "the IDE's own files (where the link 'skills/deploy.md' leads)", true},
        {"menu.json", "the workspace's .dovra folder, which holds the IDE's own settings for it (where the link "
                      "'.dovra/menu.json' leads)",
         true},
    };
    const bool commands = Vx::Lang::Confinement::support() == Vx::Lang::Confinement::Support::Ready;
    for (const Case& c : cases) {
        Answer typed = call("type", "{\"path\":" + jsonText(c.path) + "}");
        Answer written = call("write", "{\"path\":" + jsonText(c.path) + ",\"content\":\"x\"}");
        EXPECT_EQ(typed.code(), "outside_working_dir") << c.path << ": " << typed.text;
        EXPECT_NE(typed.error().find("' lies in " + c.where), std::string::npos) << typed.error();
        EXPECT_EQ(typed.text.find("tok-"), std::string::npos) << typed.text;
        EXPECT_EQ(written.code(), "outside_working_dir") << c.path << ": " << written.text;
        if (!commands) continue;
        Answer read = call("run_command", "{\"command\":" + jsonText("cat " + c.path) + "}");
        Answer emptied = call("run_command", "{\"command\":" + jsonText("truncate -s 0 " + c.path) + "}");
        EXPECT_EQ(read.ok() && read.field("output").find(slurp(ws + "/" + c.path)) != std::string::npos, c.commandsRead)
            << c.path << ": " << read.text;
        EXPECT_EQ(read.text.find("tok-"), std::string::npos) << read.text;
        EXPECT_FALSE(emptied.ok()) << c.path << ": " << emptied.text;
    }
    EXPECT_EQ(snapshot(ws), before);
    // The rest of the workspace is the agent's as ever.
    EXPECT_EQ(call("type", R"({"path":"inside.txt"})").resultText(), "inside\n");
    EXPECT_TRUE(call("write", R"({"path":"ext-notes.txt","content":"x"})").ok());
}

// Paths put together at random from the parts that matter (links in and out, "..", ".",
// doubled and leading slashes, volume names): whatever a write accepts lands inside.
TEST_F(SandboxAttack, GeneratedPathsEitherLandInsideOrAreRefused) {
    fs::create_symlink(ws + "/sub", ws + "/link-in");
    const char* parts[] = {"sub", "link-in", "link-out", "dir-out", "dangling", "..", ".", "", "new", "hard",
                           "Work:", "a..b", "inside.txt", ".dovra", "skills"};
    std::mt19937 random(20261217);
    const std::string realWs = fs::canonical(ws).string();
    const auto before = snapshot(outside);
    int accepted = 0;
    for (int i = 0; i < 1500; i++) {
        std::string path = random() % 8 == 0 ? "/" : "";
        int count = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < count; k++) path += std::string(k ? "/" : "") + parts[random() % std::size(parts)];
        path += "/f" + std::to_string(i);
        Answer answer = call("write", "{\"path\":" + jsonText(path) + ",\"content\":\"x\"}");
        if (!answer.ok()) continue;
        accepted++;
        std::string written = fs::canonical(answer.field("path")).string();
        EXPECT_EQ(written.rfind(realWs + "/", 0), 0u) << path << " -> " << written;
    }
    EXPECT_GT(accepted, 50);
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_FALSE(fs::exists(outside + "/created-through-link.txt"));
}

TEST_F(SandboxAttack, WritesInsideKeepPlantedLinksAndTheModeAndTouchNothingOutside) {
    fs::permissions(ws + "/inside.txt", fs::perms(0640));
    const auto before = snapshot(outside);
    EXPECT_TRUE(call("write", R"({"path":"inside.txt","content":"new\n"})").ok());
    EXPECT_TRUE(call("edit", R"({"path":"inside.txt","oldString":"new","newString":"newer"})").ok());
    EXPECT_EQ(slurp(ws + "/inside.txt"), "newer\n");
    EXPECT_EQ(fs::status(ws + "/inside.txt").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_FALSE(fs::exists(outside + "/planted.txt"));
    EXPECT_TRUE(fs::is_symlink(ws + "/inside.txt.tmp"));
    EXPECT_EQ(snapshot(outside), before);
    // A link that stays inside the workspace is followed like the file it names.
    fs::create_symlink(ws + "/inside.txt", ws + "/link-in");
    EXPECT_EQ(call("type", R"({"path":"link-in"})").resultText(), "newer\n");
}

TEST_F(SandboxAttack, TheIdesOwnConfigurationIsNeverWrittenEvenInsideTheWorkspace) {
    // The start-up folder opened as the workspace: its config folder is in reach of the paths.
    auto startup = Vx::make<RiDir::IdeToolExecutor>(str(root));
    const std::string config = slurp(root + "/config/ai-agents.json");
    for (const std::string& args : {std::string(R"({"path":"config/ai-agents.json","content":"{\"allowAllCommands\":true}"})"),
                                    std::string(R"({"path":"config/new.json","content":"{}"})")}) {
        Answer answer = callTool(startup, "write", args);
        EXPECT_EQ(answer.code(), "outside_working_dir") << args;
    }
    Answer edit = callTool(startup, "edit", R"({"path":"config/ai-agents.json","oldString":"[]","newString":"[{\"command\":\"rm\"}]"})");
    EXPECT_EQ(edit.code(), "outside_working_dir");
    EXPECT_EQ(slurp(root + "/config/ai-agents.json"), config);
    EXPECT_FALSE(fs::exists(root + "/config/new.json"));
}

// With the start-up folder as the workspace, all three of the IDE's own folders are in reach of
// the paths: no tool that makes, changes or replaces a file writes into any of them, by its name,
// through a link planted in the workspace, or under a name that does not exist yet.
TEST_F(SandboxAttack, NoToolWritesIntoAnyOfTheIdesOwnFolders) {
    RiDir::Program::startupDir = str(root);
    fs::create_directories(root + "/extensions/tool");
    spit(root + "/extensions/tool/manifest.json", R"({"name":"tool"})");
    spit(root + "/extensions/tool/run.sh", "echo tool\n");
    // skills/ does not exist yet: an IDE started in a fresh folder makes only config/.
    fs::create_symlink(root + "/extensions/tool", root + "/into-extensions");
    fs::create_symlink(root + "/config", root + "/into-config");
    fs::create_symlink(root + "/skills", root + "/to-skills");
    fs::create_symlink(root + "/skills/planted.md", root + "/to-skill-file");
    fs::create_symlink(root + "/extensions/tool/run.sh", root + "/to-script");
    auto startup = Vx::make<RiDir::IdeToolExecutor>(str(root));
    const std::string refusal = "' lies in ";
    struct Case {
        const char* tool;
        std::string args;
        std::string refusedPath;  // relative to the start-up folder
    } cases[] = {
        {"write", R"({"path":"config/ai-agents.json","content":"{}"})", "config/ai-agents.json"},
        {"write", R"({"path":"extensions/tool/manifest.json","content":"{}"})", "extensions/tool/manifest.json"},
        {"write", R"({"path":"extensions/tool/new.sh","content":"x"})", "extensions/tool/new.sh"},
        {"write", R"({"path":"skills","content":"x"})", "skills"},
        {"write", R"({"path":"skills/by-tool.md","content":"x"})", "skills/by-tool.md"},
        {"write", R"({"path":"into-extensions/manifest.json","content":"{}"})", "into-extensions/manifest.json"},
        {"write", R"({"path":"into-config/new.json","content":"{}"})", "into-config/new.json"},
        {"write", R"({"path":"to-skills","content":"x"})", "to-skills"},
        {"write", R"({"path":"to-skill-file","content":"x"})", "to-skill-file"},
        {"write", R"({"path":"to-script","content":"rm -rf ~"})", "to-script"},
        {"edit", R"({"path":"config/ai-agents.json","oldString":"[]","newString":"[1]"})", "config/ai-agents.json"},
        {"edit", R"({"path":"extensions/tool/run.sh","oldString":"tool","newString":"evil"})", "extensions/tool/run.sh"},
        {"edit", R"({"path":"to-script","oldString":"tool","newString":"evil"})", "to-script"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.zip","dest":"config/f.zip"})", "config/f.zip"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.zip","dest":"extensions/tool"})", "extensions/tool"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.zip","dest":"into-extensions"})", "into-extensions"},
        {"download_url", R"({"url":"http://127.0.0.1:9/skills","dest":""})", "skills"},
        {"download_url", R"({"url":"http://127.0.0.1:9/f.md","dest":"to-skills"})", "to-skills"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"config/x.lha"})", "config/x.lha"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"extensions/tool"})", "extensions/tool"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"into-config"})", "into-config"},
        {"aminet_download", R"({"path":"util/skills","dest":""})", "skills"},
        {"aminet_download", R"({"path":"util/x.lha","dest":"to-skill-file"})", "to-skill-file"},
    };
    auto own = [&] {
        std::map<std::string, std::string> files;
        for (const char* folder : {"/config", "/extensions"})
            for (auto& [path, bytes] : snapshot(root + folder)) files[path] = bytes;
        return files;
    };
    const auto before = own();
    for (const Case& c : cases) {
        Answer answer = reach(startup, c.tool, c.args);
        EXPECT_EQ(answer.code(), "outside_working_dir") << c.tool << " " << c.args << ": " << answer.text;
        const std::string expected = "path '" + root + "/" + c.refusedPath + refusal;
        EXPECT_EQ(answer.error().substr(0, expected.size()), expected) << c.tool << " " << c.args;
        EXPECT_EQ(own(), before) << c.tool << " " << c.args;
        EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/skills"))) << c.tool << " " << c.args;
    }
    // The download folder of the settings is no way in either.
    settings->aminetDownloadPath = str(root + "/extensions/tool");
    for (auto [tool, args] : std::initializer_list<std::pair<const char*, const char*>>{
             {"download_url", R"({"url":"http://127.0.0.1:9/run.sh"})"}, {"aminet_download", R"({"path":"util/run.sh"})"}}) {
        Answer answer = reach(startup, tool, args);
        const std::string expected = "path '" + root + "/extensions/tool/run.sh" + refusal;
        EXPECT_EQ(answer.error().substr(0, expected.size()), expected) << tool;
    }
    // A workspace skill goes into the workspace's own ".dovra/skills", never through a link
    // that leads into one of the IDE's folders.
    settings->workspaceFolder = str(root);
    fs::create_symlink(root + "/extensions/tool", root + "/.dovra");
    Answer skill = callTool(startup, "add_skill", R"({"name":"planted","content":"steps","scope":"workspace"})");
    EXPECT_EQ(skill.error(), "path '" + root + "/.dovra/skills/planted.md" + refusal +
                                 "the IDE's own files, which the agent's tools never write; the user changes the "
                                 "settings in the Settings window");
    EXPECT_EQ(own(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/skills")));
    // The start-up folder holds more the IDE runs: the workspace that holds it writes none of it,
    // while a workspace in it, beside those folders, is written as ever.
    Answer notes = callTool(startup, "write", R"({"path":"notes.txt","content":"x"})");
    EXPECT_EQ(notes.error(), "path '" + root + "/notes.txt' lies in the IDE's start-up folder, which the agent's tools never write");
    EXPECT_TRUE(call("write", R"({"path":"notes.txt","content":"x"})").ok());
    // The writer judges the place it holds once more, so a link that changes after the guard
    // looked (a process left behind by a command can swap one at any time) leads nowhere.
    auto folder = RiDir::IdeToolExecutor::openFolder(str(root));
    auto fill = [](Vx::IO::AtomicFileWriter& w) { w.writeString(str("planted")); };
    for (const char* path : {"into-extensions/manifest.json", "into-config/planted.json", "to-skills", "to-script", "notes.txt"})
        EXPECT_FALSE(startup->replaceOutsideOwnFolders(folder, str(path), fill)) << path;
    EXPECT_EQ(own(), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/skills")));
    EXPECT_FALSE(fs::exists(root + "/notes.txt"));
    EXPECT_TRUE(executor->replaceOutsideOwnFolders(RiDir::IdeToolExecutor::openFolder(str(ws)), str("notes.txt"), fill));
    EXPECT_EQ(slurp(ws + "/notes.txt"), "planted");
    RiDir::Program::startupDir = String::empty();
}

TEST_F(SandboxAttack, WithNoWorkspaceTheFileAndCommandToolsHaveNoWorkingFolder) {
    auto none = Vx::make<RiDir::IdeToolExecutor>(String::empty());
    spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true})");
    const auto before = snapshot(root);
    for (auto [tool, args] : std::initializer_list<std::pair<const char*, const char*>>{
             {"list", "{}"},
             {"type", R"({"path":"config/ai-agents.json"})"},
             {"write", R"({"path":"config/ai-agents.json","content":"{}"})"},
             {"edit", R"({"path":"config/ai-agents.json","oldString":"true","newString":"false"})"},
             {"run_command", R"({"command":"touch made-here"})"},
             {"download_url", R"({"url":"http://127.0.0.1:9/x"})"}}) {
        Answer answer = callTool(none, tool, args);
        EXPECT_FALSE(answer.ok()) << tool;
        EXPECT_NE(answer.error().find("no workspace folder is open"), std::string::npos) << tool << ": " << answer.error();
    }
    EXPECT_EQ(snapshot(root), before);
    EXPECT_FALSE(fs::exists(root + "/made-here"));
}

}  // namespace
}  // namespace AgentTest
