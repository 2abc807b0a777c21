// What the account tests share: a fake registry for the account and issue endpoints on
// 127.0.0.1, a scratch start-up folder whose settings point at it, a clock the tests move, and
// a second IDE process (this test program run again in a child mode) for the single-owner
// lock and for a process killed in the middle of a refresh.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/lang/Exception.h"
#include "foundation/lang/String.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/RegistryRenewal.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/net/TestServer.h"

extern char** environ;

namespace AccountTest {

using Vx::Ref;
using Vx::Lang::String;

inline Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
inline std::string text(const Ref<String>& s) { return s ? s->toStdString() : "<null>"; }

// The message a step fails with; "" when it does not fail.
inline std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        return text(e.exception()->getMessage());
    }
    return "";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The permission bits of a file, -1 when it is missing.
inline int modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A token reply as the registry sends it on log-in, verification and refresh.
inline std::string tokens(const std::string& access, const std::string& refresh, long expiresIn = 3600,
                          const std::string& extra = "") {
    std::string body = "{\"accessToken\":\"" + access + "\",\"expiresIn\":" + std::to_string(expiresIn);
    if (!refresh.empty()) body += ",\"refreshToken\":\"" + refresh + "\"";
    return body + extra + "}";
}

// The registry's account and issue endpoints. Each route ("POST /users/login") answers with
// its reply, or with what its handler makes of the request; unknown routes answer 404.
class FakeRegistry {
public:
    using Handler = std::function<VxTest::ScriptedReply(const std::string& request)>;

    FakeRegistry() : server_([this](const std::string& request) { return route(request); }) {}

    void on(const std::string& route, VxTest::ScriptedReply reply) {
        std::lock_guard<std::mutex> hold(lock_);
        handlers_[route] = [reply](const std::string&) { return reply; };
    }
    void on(const std::string& route, Handler handler) {
        std::lock_guard<std::mutex> hold(lock_);
        handlers_[route] = std::move(handler);
    }
    std::string url() const {
        std::string u = server_.url("");
        return u;
    }
    // The requests that reached a route, in order.
    std::vector<std::string> requestsTo(const std::string& route) {
        std::vector<std::string> out;
        for (const std::string& r : server_.requests())
            if (routeOf(r) == route) out.push_back(r);
        return out;
    }
    std::vector<std::string> routes() {
        std::vector<std::string> out;
        for (const std::string& r : server_.requests()) out.push_back(routeOf(r));
        return out;
    }

    static std::string routeOf(const std::string& request) {
        std::string line = VxTest::requestLine(request);
        size_t end = line.rfind(' ');
        return end == std::string::npos ? line : line.substr(0, end);
    }

private:
    VxTest::ScriptedReply route(const std::string& request) {
        Handler handler;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto found = handlers_.find(routeOf(request));
            if (found != handlers_.end()) handler = found->second;
        }
        return handler ? handler(request) : VxTest::httpReply(404, "{}");
    }

    std::mutex lock_;
    std::map<std::string, Handler> handlers_;
    VxTest::TestServer server_;
};

// Points the settings at an address, as the Settings window would.
inline void useRegistry(const std::string& url) {
    auto settings = Vx::make<RiDir::Settings>(String::empty());
    settings->registryBaseUrl = str(url);
    RiDir::Settings::current = settings;
}

// A fresh process's account state in a scratch start-up folder, a clock that stands still
// until a test moves it, and the settings pointing at the fake registry.
class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        RiDir::RegistryAccount::forgetSession();
        now = 1'800'000'000'000ULL;
        RiDir::RegistryAccount::clock = [this] { return now; };
        useRegistry(registry.url());
    }
    void TearDown() override {
        RiDir::RegistryRenewal::stop();
        RiDir::RegistryAccount::forgetSession();
        RiDir::RegistryAccount::clock = nullptr;
        RiDir::Settings::current = nullptr;
        folder.reset();
    }

    static std::string accountFile() { return "config/account.json"; }
    // A signed-in account on disk and in memory, as a log-in leaves it.
    Ref<RiDir::RegistryAccount> signIn(const std::string& access = "a1", const std::string& refresh = "r1",
                                       uint64_t lifetimeSeconds = 3600) {
        auto account = Vx::make<RiDir::RegistryAccount>();
        account->username = str("u");
        account->displayName = str("User One");
        account->email = str("u@example.com");
        account->accessToken = str(access);
        account->refreshToken = str(refresh);
        account->expiresAt = now + lifetimeSeconds * 1000;
        account->refreshExpiresAt = now + 31536000000ULL;
        account->renewAt = now + lifetimeSeconds * 500;
        account->install();
        return account;
    }

    FakeRegistry registry;
    std::optional<VxTest::ScratchFolder> folder;
    uint64_t now = 0;
};

// This test program run again as a second IDE process in the scratch folder: "hold" takes the
// account lock and waits; "refresh" takes it, starts a refresh against the registry address
// and waits (the parent kills it). It ends when its parent kills it.
class ChildIde {
public:
    ChildIde(const std::string& mode, const std::string& folder, const std::string& registryUrl) {
        std::vector<std::string> env;
        for (char** e = environ; *e; e++) env.emplace_back(*e);
        env.push_back("ACCOUNT_CHILD_MODE=" + mode);
        env.push_back("ACCOUNT_CHILD_FOLDER=" + folder);
        env.push_back("ACCOUNT_CHILD_REGISTRY=" + registryUrl);
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=AccountChild.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, self.c_str(), &quiet, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&quiet);
    }
    ~ChildIde() { kill(); }
    ChildIde(const ChildIde&) = delete;
    ChildIde& operator=(const ChildIde&) = delete;

    bool started() const { return pid_ > 0; }
    // SIGKILL and reap, as a crash ends an IDE.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Whether some process holds the lock on the file now (tested with a description of our own,
// which conflicts with every other one, and let go at once).
inline bool lockHeldElsewhere(const std::string& lockPath) {
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace AccountTest
