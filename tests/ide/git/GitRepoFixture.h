// Real git repositories in a scratch folder: HOME and GIT_CONFIG_GLOBAL point into it and the
// system configuration is off, so nothing of the machine's own git set-up reaches a test.
// Settings name "git" as the git program; sh runs set-up lines in the scratch folder. A
// GitDaemon serves the folder's repositories over git:// on 127.0.0.1, as a remote that is no
// repository on this computer (the IDE's own git refuses those).
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "ide/git/GitHelper.h"
#include "ide/git/RepoRegistry.h"
#include "ide/settings/Settings.h"
#include "tests/support/ScratchFolder.h"

namespace GitTest {

inline Vx::Ref<Vx::Lang::String> str(const std::string& text) { return Vx::Lang::String::fromUtf8(text); }

// HOME, GIT_CONFIG_GLOBAL and GIT_CONFIG_NOSYSTEM pointed into a folder (with a user and
// "main" as the first branch) while it lives; the old values come back afterwards.
class GitEnvironment {
public:
    explicit GitEnvironment(const std::string& home) {
        for (const char* name : {"HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM"}) {
            Vx::Ref<Vx::Lang::String> old = Vx::Lang::Environment::get(str(name));
            saved.emplace_back(name, old ? std::optional<std::string>(old->toStdString()) : std::nullopt);
        }
        Vx::Lang::Environment::set(str("HOME"), str(home));
        Vx::Lang::Environment::set(str("GIT_CONFIG_GLOBAL"), str(home + "/gitconfig"));
        Vx::Lang::Environment::set(str("GIT_CONFIG_NOSYSTEM"), str("1"));
        std::ofstream(home + "/gitconfig", std::ios::binary)
            << "[user]\n\tname = Tester\n\temail = t@example.com\n[init]\n\tdefaultBranch = main\n"
               "[advice]\n\tdetachedHead = false\n[pull]\n\trebase = false\n";
    }
    ~GitEnvironment() {
        for (auto& [name, value] : saved) {
            if (value)
                Vx::Lang::Environment::set(str(name), str(*value));
            else
                Vx::Lang::Environment::unset(str(name));
        }
    }
    GitEnvironment(const GitEnvironment&) = delete;
    GitEnvironment& operator=(const GitEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// git's own daemon serving every repository below a folder, pushes included, until it goes.
class GitDaemon {
public:
    explicit GitDaemon(const std::string& base) : pidFile_(base + "/daemon.pid") {
        port_ = freePort();
        std::string line = "git daemon --detach --reuseaddr --listen=127.0.0.1 --port=" + std::to_string(port_) +
                           " --base-path=" + Vx::Lang::Process::shellQuote(str(base))->toStdString() +
                           " --export-all --enable=receive-pack --pid-file=" +
                           Vx::Lang::Process::shellQuote(str(pidFile_))->toStdString();
        if (port_ <= 0 || Vx::Lang::Process::run(str(line)) != 0) return;
        // Up once it takes a connection; a slow machine gets a generous while.
        for (int i = 0; i < 3000 && !ready_; i++) {
            ready_ = connects();
            if (!ready_) usleep(10000);
        }
    }
    ~GitDaemon() {
        std::ifstream in(pidFile_);
        pid_t pid = 0;
        if (in >> pid && pid > 0) kill(pid, SIGTERM);
    }
    GitDaemon(const GitDaemon&) = delete;
    GitDaemon& operator=(const GitDaemon&) = delete;

    bool ready() const { return ready_; }
    std::string url(const std::string& repo) const { return "git://127.0.0.1:" + std::to_string(port_) + "/" + repo; }

private:
    static int freePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = -1;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0) close(fd);
        return port;
    }
    bool connects() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        bool up = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return up;
    }

    std::string pidFile_;
    int port_ = -1;
    bool ready_ = false;
};

class GitRepoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder.emplace();
        ASSERT_TRUE(folder->ready());
        root = Vx::Lang::Process::canonicalPath(str(folder->path()))->toStdString();
        environment.emplace(root);
        RiDir::Settings::current = Vx::make<RiDir::Settings>(Vx::Lang::String::empty());
        RiDir::Settings::current->gitPath = str("git");
        RiDir::GitHelper::platformOverride = nullptr;
        RiDir::RepoRegistry::cachedRepos = nullptr;
        RiDir::RepoRegistry::loadedRoot = str("");
    }
    void TearDown() override {
        RiDir::Settings::current = nullptr;
        RiDir::GitHelper::platformOverride = nullptr;
        RiDir::GitHelper::remoteTimeoutMillis = 120000;
        RiDir::RepoRegistry::cachedRepos = nullptr;
        RiDir::RepoRegistry::loadedRoot = str("");
        environment.reset();
        folder.reset();
    }

    std::string path(const std::string& relative) const { return root + "/" + relative; }

    void write(const std::string& relative, const std::string& bytes) {
        std::string full = path(relative);
        size_t slash = full.rfind('/');
        Vx::Lang::Process::run(str("mkdir -p " + Vx::Lang::Process::shellQuote(str(full.substr(0, slash)))->toStdString()));
        std::ofstream(full, std::ios::binary) << bytes;
    }

    std::string read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Set-up lines of the test's own, run by the shell in the scratch folder; true on success.
    bool sh(const std::string& line, const std::string& in = ".") {
        std::string dir = Vx::Lang::Process::shellQuote(str(path(in)))->toStdString();
        return Vx::Lang::Process::run(str("cd " + dir + " && (" + line + ") >/dev/null 2>&1")) == 0;
    }

    // What a shell line prints (standard output only).
    std::string out(const std::string& line, const std::string& in = ".") {
        return Vx::Lang::Process::runAndCaptureOutputInDir(str(line), str(path(in)))->toStdString();
    }

    // A repository with one commit of the file "a.txt".
    void makeRepo(const std::string& name) {
        ASSERT_TRUE(sh("mkdir -p " + name + " && cd " + name + " && git init -q . && printf 'one\\n' > a.txt && git add a.txt && git commit -qm first"));
    }

    std::optional<VxTest::ScratchFolder> folder;
    std::string root;
    std::optional<GitEnvironment> environment;
};

}  // namespace GitTest
