// A process that swaps folders of the workspace for links to the outside, as fast as it can,
// while the agent's write and download tools, dovra.fs.write, the script host's Fs.writeText
// and a form list's append write into such a folder, add_skill into the workspace's skills,
// and get_skill, the list's reload and the script hosts (a form, a form's picture, a bitmap's
// source) read from them: whatever each write meets, nothing outside changes, and whatever each read meets, it
// reads the file inside or is refused, never the look-alike outside, by the kernel's resolver
// and by the walk of our own alike. The ordinary run races for 2 s; the suite labelled "long"
// for 20 s.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/json/JsonArray.h"
#include "ide/forms/ListBinding.h"
#include "ide/js/DovraFsHost.h"
#include "ide/script/ScriptFolderPath.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/ide/js/ExtensionReads.h"
#include "tests/support/net/TestServer.h"

namespace AgentTest {
namespace {

class ConfinementRace : public AgentToolsFixture {
protected:
    void race(std::chrono::seconds length) {
        fs::create_directories(ws + "/box");
        fs::create_directories(outside + "/deep");
        spit(outside + "/deep/kept.txt", "kept\n");
        VxTest::ExtensionReads::plant(ws + "/box", "inside");
        VxTest::ExtensionReads::plant(outside, "outside");
        fs::create_symlink(outside, ws + "/swap");
        fs::create_symlink("../outside", ws + "/swapRel");
        fs::create_directories(ws + "/.dovra/skills");
        fs::create_directories(outside + "/skills");
        spit(ws + "/.dovra/skills/race.md", "inside skill");
        spit(outside + "/skills/race.md", "outside skill");
        spit(outside + "/list.json", R"([{"n":"outside"}])");
        fs::create_symlink(outside + "/skills", ws + "/.dovra/swapSkills");
        const auto before = snapshot(outside);

        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread racer([&] {
            const std::string box = ws + "/box", swap = ws + "/swap", swapRel = ws + "/swapRel";
            const std::string skills = ws + "/.dovra/skills", swapSkills = ws + "/.dovra/swapSkills";
            auto exchange = [](const std::string& a, const std::string& b) {
                return syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
            };
            while (!stop) {
                bool relative = swaps % 2 != 0;
                if (exchange(box, relative ? swapRel : swap)) swaps++;
                exchange(skills, swapSkills);
            }
        });
        VxTest::TestServer server([](const std::string&) { return VxTest::httpReply(200, "raced", "text/plain"); });
        const std::string download = "{\"url\":\"" + server.url("/dl.txt") + "\",\"dest\":\"box/dl.txt\"}";

        auto fsHost = Vx::make<RiDir::Js::DovraFsHost>(str(ws));
        auto list = Vx::make<RiDir::Forms::ListBinding>();
        list->sourcePath = str(ws + "/box/list.json");
        list->extensionName = str("racer");  // granted nothing: no write may land outside
        list->extensionFolder = Vx::make<Vx::IO::ConfinedFolder>(str(ws));
        list->pathInFolder = str("box/list.json");
        list->data = Vx::make<Vx::Json::JsonArray>();
        // Granted nothing either: a read that leads out is refused.
        VxTest::ExtensionReads reads(ws, "racer");
        std::map<std::string, long> readsOutside;

        long writes = 0;
        // Fs says each refusal on the standard output.
        testing::internal::CaptureStdout();
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            // Every other round resolves by the walk alone, as under a filter without openat2.
            Vx::IO::ConfinedFolder::useResolver(writes % 2 ? Vx::IO::ConfinedFolder::Resolver::Walk
                                                           : Vx::IO::ConfinedFolder::Resolver::Kernel);
            for (const char* path : {"box/a.txt", "swap/a.txt", "box/secret.txt"})
                call("write", std::string(R"({"path":")") + path + R"(","content":"raced"})");
            call("download_url", download);
            call("add_skill", R"({"name":"race","content":"inside skill"})");
            Answer skill = call("get_skill", R"({"name":"race.md"})");
            if (skill.ok() && skill.resultText() != "inside skill") readsOutside["get_skill"]++;
            try {
                fsHost->invokeMethod(str("write"), {Vx::Js::JsValue::fromString(str("box/b.txt")),
                                                   Vx::Js::JsValue::fromString(str("raced"))});
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
            RiDir::Script::ScriptFolderPath::writeText(str(ws), str("box/c.txt"), str("raced"), "Fs");
            auto entry = Vx::make<Vx::Json::JsonObject>();
            entry->putString(str("n"), str(std::to_string(writes)));
            if (!list->append(entry)) list->data = Vx::make<Vx::Json::JsonArray>();
            if (list->data->size() > 8) list->data = Vx::make<Vx::Json::JsonArray>();
            try {
                if (list->reload() && list->data->toJsonString()->indexOf(str("outside")) >= 0) readsOutside["list"]++;
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
            list->loadError = nullptr;
            if (!list->data) list->data = Vx::make<Vx::Json::JsonArray>();
            for (auto [host, read] : {std::pair{"form", reads.form("box/form.xml")}, {"image", reads.image("box/pic.png")},
                                      {"bitmap", reads.bitmap("box/pic.png")}})
                if (read == "outside") readsOutside[host]++;
            writes++;
        }
        stop = true;
        racer.join();
        Vx::IO::ConfinedFolder::useResolver(Vx::IO::ConfinedFolder::Resolver::Kernel);
        testing::internal::GetCapturedStdout();
        EXPECT_GT(swaps.load(), 0);
        EXPECT_GT(writes, 0);
        EXPECT_EQ(snapshot(outside), before) << "after " << writes << " rounds of writes and " << swaps << " swaps";
        EXPECT_TRUE(readsOutside.empty()) << "reads outside: form " << readsOutside["form"] << ", image "
                                          << readsOutside["image"] << ", bitmap " << readsOutside["bitmap"]
                                          << ", get_skill " << readsOutside["get_skill"] << ", list "
                                          << readsOutside["list"] << " of " << writes;
    }
};

TEST_F(ConfinementRace, FolderSwappedForALinkWhileToolsWrite) { race(std::chrono::seconds(2)); }

class LongConfinementRace : public ConfinementRace {};

TEST_F(LongConfinementRace, FolderSwappedForALinkWhileToolsWrite) { race(std::chrono::seconds(20)); }

}  // namespace
}  // namespace AgentTest
