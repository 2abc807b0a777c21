// PipeWatchdog: a named pipe for the tests of code that must never wait on one, and the guard
// that ends such a wait should the code wait after all.
//
// `run` calls the code on the calling thread while a second thread watches: a call that has not
// returned within the grace (a second) is taken to be waiting on the pipe, and the watchdog lets
// it go by opening the pipe for reading and writing at once (which gives a waiting open its
// other end), taking in whatever is written meanwhile and closing it again (which ends a waiting
// read), as often as it takes. So a fault fails the test instead of hanging it. The pipe may
// have other names (hard links) that the code under test meets it by. Afterwards `waited` says whether the
// watchdog had to step in and `received` holds the bytes that reached the pipe while it held it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace VxTest {

class PipeWatchdog {
public:
    static constexpr int graceMillis = 1000;

    // Makes the named pipe at path (which must not exist yet).
    explicit PipeWatchdog(std::string path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0644) == 0; }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Whether the path is still that named pipe.
    bool stillAPipe() const {
        struct stat st {};
        return lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    template <class Call>
    void run(Call&& call) {
        waited = false;
        received.clear();
        // A writer let go after the watchdog closed its end must not end the test program.
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        std::thread watcher([&] {
            std::unique_lock<std::mutex> hold(lock);
            if (changed.wait_for(hold, std::chrono::milliseconds(graceMillis), [&] { return done; })) return;
            waited = true;
            // Again and again until the call returns: code that waits once may wait twice.
            while (!done) {
                hold.unlock();
                int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                for (int round = 0; fd >= 0 && round < 20; round++) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    char chunk[4096];
                    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<size_t>(n));
                }
                if (fd >= 0) ::close(fd);
                hold.lock();
                changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return done; });
            }
        });
        call();
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        changed.notify_all();
        watcher.join();
        sigaction(SIGPIPE, &before, nullptr);
    }

    bool waited = false;
    std::string received;

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace VxTest
