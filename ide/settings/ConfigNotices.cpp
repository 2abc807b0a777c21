/*
 * Collects the JSON reader's notices in one mutex-guarded store and hands them over as a single
 * alert. The handler installed by showIn appends each text and, if none is pending, posts an
 * applier to the window; that applier runs showWaiting, which empties the store.
 */
#include "ide/settings/ConfigNotices.h"

#include <mutex>
#include <string>
#include <vector>

#include "foundation/json/JsonFileReading.h"
#include "foundation/lang/Runnable.h"
#include "ide/program/Program.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

struct Waiting {
    std::mutex lock;
    std::vector<std::string> texts;
    Ref<Vx::Uix::Window> window;
    // An alert is on its way to the main thread: later notices join it.
    bool posted = false;
};

Waiting& waiting() {
    static Waiting* all = new Waiting();
    return *all;
}

class ConfigNoticeApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(ConfigNoticeApplier, "RiDir.ConfigNoticeApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void run() override { ConfigNotices::showWaiting(); }
};

}  // namespace

void ConfigNotices::showIn(const Ref<Vx::Uix::Window>& window) {
    {
        std::lock_guard<std::mutex> guard(waiting().lock);
        waiting().window = window;
    }
    Vx::Json::JsonFileReading::setNoticeHandler([](const Ref<String>& text) {
        Waiting& all = waiting();
        std::lock_guard<std::mutex> guard(all.lock);
        all.texts.push_back(text->toStdString());
        // Three notices arriving before the applier runs leave three texts but one posted applier.
        // Without a window the text just stays stored.
        if (all.posted || !all.window) return;
        all.posted = true;
        all.window->postToMainThread(Vx::make<ConfigNoticeApplier>());
    });
}

void ConfigNotices::stop() {
    Vx::Json::JsonFileReading::setNoticeHandler(nullptr);
    std::lock_guard<std::mutex> guard(waiting().lock);
    waiting().window = nullptr;
    // An applier posted to the old window may not run any more; a flag left true would keep later
    // notices from posting to the next window.
    waiting().posted = false;
}

void ConfigNotices::showWaiting() {
    VX_FRAME();
    std::string text;
    {
        std::lock_guard<std::mutex> guard(waiting().lock);
        waiting().posted = false;
        for (const std::string& notice : waiting().texts) text += (text.empty() ? "" : "\n\n") + notice;
        waiting().texts.clear();
    }
    // The lock is released by now, so a notice raised while the alert is shown can enter the
    // handler without deadlocking.
    if (!text.empty()) Program::showAlert(String::fromUtf8(text));
}

}  // namespace RiDir
