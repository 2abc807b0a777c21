// LookupNamespace: runs the calling test again in a process of its own whose network, mounts
// and (when the test is not run as root) user are namespaces of its own, so that host name
// lookups meet a name server the test controls and nothing of the machine's:
//   - the loopback device is up and is the only network;
//   - /etc/resolv.conf names 127.0.0.1 as the one name server, with the resolver's longest
//     time-outs (a lookup it never answers waits minutes);
//   - /etc/hosts knows "answers.test" as 127.0.0.1, and /etc/nsswitch.conf asks the files,
//     then the name server (no cache daemon, no other service).
// A test begins with VX_IN_LOOKUP_NAMESPACE(): in the outer process that runs the test inside
// and passes or fails with it (the inner run's output shows above), or skips it where the
// system allows no such namespaces; inside, the test goes on, and SilentNameServer plays the
// name server.
#pragma once

#include <fcntl.h>
#include <linux/limits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>

extern char** environ;

namespace VxTest {

class LookupNamespace {
public:
    enum class Where { Inside, RanInside, Unavailable };
    static constexpr const char* variable = "VX_LOOKUP_NAMESPACE";

    static Where enter(std::string& why) {
        if (std::getenv(variable)) return Where::Inside;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        char self[PATH_MAX] = {};
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0) {
            why = "cannot find the test program";
            return Where::Unavailable;
        }
        self[length] = '\0';
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-lookup-XXXXXX";
        if (!mkdtemp(folder.data())) {
            why = "cannot make a folder for the namespace's files";
            return Where::Unavailable;
        }
        std::ofstream(folder + "/resolv.conf") << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
        std::ofstream(folder + "/hosts") << "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 answers.test\n";
        std::ofstream(folder + "/nsswitch.conf") << "hosts: files dns\n";
        // Everything the child needs is made before the fork: after it, only system calls.
        const std::vector<std::pair<std::string, std::string>> binds = {{folder + "/resolv.conf", "/etc/resolv.conf"},
                                                                        {folder + "/hosts", "/etc/hosts"},
                                                                        {folder + "/nsswitch.conf", "/etc/nsswitch.conf"}};
        std::string marker = std::string(variable) + "=1";
        std::vector<char*> envp;
        for (char** e = environ; *e; e++) envp.push_back(*e);
        envp.push_back(marker.data());
        envp.push_back(nullptr);
        std::string argv0 = self;
        std::vector<char*> argv = {argv0.data(), filter.data(), nullptr};
        uid_t uid = getuid();
        gid_t gid = getgid();
        std::string uidMap = "0 " + std::to_string(uid) + " 1";
        std::string gidMap = "0 " + std::to_string(gid) + " 1";
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            int flags = CLONE_NEWNS | CLONE_NEWNET | (uid != 0 ? CLONE_NEWUSER : 0);
            if (unshare(flags) != 0) _exit(77);
            if (uid != 0 && (!writeAll("/proc/self/setgroups", "deny") || !writeAll("/proc/self/uid_map", uidMap.c_str()) ||
                             !writeAll("/proc/self/gid_map", gidMap.c_str())))
                _exit(77);
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
            for (const auto& [from, onto] : binds)
                if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(77);
            // A cache daemon would answer from the machine's own resolver.
            for (const char* cache : {"/var/run/nscd", "/run/nscd"})
                if (access(cache, F_OK) == 0 && mount("tmpfs", cache, "tmpfs", 0, nullptr) != 0) _exit(77);
            int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) _exit(77);
            request.ifr_flags |= IFF_UP | IFF_RUNNING;
            if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) _exit(77);
            close(fd);
            execve(argv0.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        bool waited = child > 0 && waitpid(child, &status, 0) == child;
        std::system(("rm -rf '" + folder + "'").c_str());
        if (waited && WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            why = "the system allows no network, mount and user namespaces of a test's own";
            return Where::Unavailable;
        }
        EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the test failed in its own namespaces (its output is above); status " << status;
        return Where::RanInside;
    }

private:
    static bool writeAll(const char* path, const char* text) {
        int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        size_t size = std::strlen(text);
        bool ok = write(fd, text, size) == static_cast<ssize_t>(size);
        close(fd);
        return ok;
    }
};

// The name server at 127.0.0.1:53 inside a LookupNamespace: it reads every query and answers
// none, until answerAll(), from which on it answers every query, held or new, with "no such
// name". Its queries() counts what it read.
class SilentNameServer {
public:
    SilentNameServer() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ready_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (ready_) thread_ = std::thread([this] { serve(); });
    }
    ~SilentNameServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    bool ready() const { return ready_; }
    void answerAll() { answering_ = true; }
    int queries() const { return queries_; }

private:
    struct Query {
        sockaddr_storage from{};
        socklen_t length = 0;
        std::string bytes;
    };
    // "No such name" for the query: its header with the answer bits set, and its question.
    static std::string noSuchName(const std::string& query) {
        if (query.size() < 12) return {};
        size_t at = 12;
        while (at < query.size() && query[at] != 0) at += 1 + static_cast<unsigned char>(query[at]);
        std::string reply = query.substr(0, std::min(query.size(), at + 5));
        reply[2] = static_cast<char>((query[2] | 0x80) & ~0x04);
        reply[3] = static_cast<char>(0x80 | 3);
        for (int i = 6; i < 12; i++) reply[i] = 0;
        return reply;
    }
    void serve() {
        std::vector<Query> held;
        while (!stop_) {
            if (answering_) {
                for (const Query& q : held) send(q);
                held.clear();
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            Query q;
            q.length = sizeof q.from;
            char buffer[1500];
            ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&q.from), &q.length);
            if (got <= 0) continue;
            q.bytes.assign(buffer, static_cast<size_t>(got));
            queries_++;
            held.push_back(q);
        }
    }
    void send(const Query& q) const {
        std::string reply = noSuchName(q.bytes);
        if (!reply.empty()) sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&q.from), q.length);
    }

    int fd_ = -1;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> answering_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

// The threads of this process now.
inline int threadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

}  // namespace VxTest

// See LookupNamespace: the test's body runs in its own namespaces.
#define VX_IN_LOOKUP_NAMESPACE()                                                         \
    do {                                                                                 \
        std::string vxLookupWhy;                                                         \
        switch (VxTest::LookupNamespace::enter(vxLookupWhy)) {                           \
            case VxTest::LookupNamespace::Where::Inside: break;                          \
            case VxTest::LookupNamespace::Where::RanInside: return;                      \
            case VxTest::LookupNamespace::Where::Unavailable: GTEST_SKIP() << vxLookupWhy; \
        }                                                                                \
    } while (0)
