// A process that swaps a folder of the workspace for a link to the outside, as fast as it can,
// while the agent's write tool, dovra.fs.write, the script host's Fs.writeText and a form list's
// append write into that folder:
// whatever each write meets, nothing outside changes. The ordinary run races for 2 s; the
// suite labelled "long" for 20 s.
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

namespace AgentTest {
namespace {

class ConfinementRace : public AgentToolsFixture {
protected:
    void race(std::chrono::seconds length) {
        fs::create_directories(ws + "/box");
        fs::create_directories(outside + "/deep");
        spit(outside + "/deep/kept.txt", "kept\n");
        fs::create_symlink(outside, ws + "/swap");
        fs::create_symlink("../outside", ws + "/swapRel");
        const auto before = snapshot(outside);

        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
        std::thread racer([&] {
            const std::string box = ws + "/box", swap = ws + "/swap", swapRel = ws + "/swapRel";
            while (!stop) {
                bool relative = swaps % 2 != 0;
                if (syscall(SYS_renameat2, AT_FDCWD, box.c_str(), AT_FDCWD, (relative ? swapRel : swap).c_str(),
                            RENAME_EXCHANGE) == 0)
                    swaps++;
            }
        });

        auto fsHost = Vx::make<RiDir::Js::DovraFsHost>(str(ws));
        auto list = Vx::make<RiDir::Forms::ListBinding>();
        list->sourcePath = str(ws + "/box/list.json");
        list->extensionName = str("racer");  // granted nothing: no write may land outside
        list->extensionFolder = Vx::make<Vx::IO::ConfinedFolder>(str(ws));
        list->pathInFolder = str("box/list.json");
        list->data = Vx::make<Vx::Json::JsonArray>();

        long writes = 0;
        // Fs says each refusal on the standard output.
        testing::internal::CaptureStdout();
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            for (const char* path : {"box/a.txt", "swap/a.txt", "box/secret.txt"})
                call("write", std::string(R"({"path":")") + path + R"(","content":"raced"})");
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
            writes++;
        }
        stop = true;
        racer.join();
        testing::internal::GetCapturedStdout();
        EXPECT_GT(swaps.load(), 0);
        EXPECT_GT(writes, 0);
        EXPECT_EQ(snapshot(outside), before) << "after " << writes << " rounds of writes and " << swaps << " swaps";
    }
};

TEST_F(ConfinementRace, FolderSwappedForALinkWhileToolsWrite) { race(std::chrono::seconds(2)); }

class LongConfinementRace : public ConfinementRace {};

TEST_F(LongConfinementRace, FolderSwappedForALinkWhileToolsWrite) { race(std::chrono::seconds(20)); }

}  // namespace
}  // namespace AgentTest
