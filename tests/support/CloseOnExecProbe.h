// CloseOnExecProbe: whether every descriptor that the code under test opens is closed on exec
// from the moment it exists.
//
// The test program's own definitions of socket, accept, accept4, fopen, open and openat stand
// in front of the C library's: they pass each call on and, while a probe is active on the calling thread,
// look at the new descriptor's close-on-exec flag at once, before the caller can do anything
// else with it. A descriptor without the flag at that moment is one that a child process,
// started by another thread just then, would inherit.
//
// The definitions are not inline: include this header from exactly one source of a test
// program.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/socket.h>

#include <mutex>
#include <string>
#include <vector>

namespace VxTest {

class CloseOnExecProbe {
public:
    CloseOnExecProbe() { active() = this; }
    ~CloseOnExecProbe() { active() = nullptr; }
    CloseOnExecProbe(const CloseOnExecProbe&) = delete;
    CloseOnExecProbe& operator=(const CloseOnExecProbe&) = delete;

    // The calls seen, each named with "(inherited)" when its descriptor lacked the flag.
    std::vector<std::string> seen;
    // The calls whose descriptor a child would have inherited.
    std::vector<std::string> leaks() const {
        std::vector<std::string> out;
        for (const std::string& call : seen)
            if (call.find("(inherited)") != std::string::npos) out.push_back(call);
        return out;
    }

    static void note(const char* call, int fd) {
        CloseOnExecProbe* probe = active();
        if (!probe || fd < 0) return;
        int flags = fcntl(fd, F_GETFD);
        probe->seen.push_back(std::string(call) + ((flags >= 0 && (flags & FD_CLOEXEC)) ? "" : " (inherited)"));
    }

    template <class Function>
    static Function next(const char* name) {
        return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    }

private:
    static CloseOnExecProbe*& active() {
        thread_local CloseOnExecProbe* probe = nullptr;
        return probe;
    }
};

}  // namespace VxTest

extern "C" int socket(int domain, int type, int protocol) noexcept {
    static auto real = VxTest::CloseOnExecProbe::next<int (*)(int, int, int)>("socket");
    int fd = real(domain, type, protocol);
    VxTest::CloseOnExecProbe::note("socket", fd);
    return fd;
}

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
    static auto real = VxTest::CloseOnExecProbe::next<int (*)(int, sockaddr*, socklen_t*)>("accept");
    int accepted = real(fd, address, length);
    VxTest::CloseOnExecProbe::note("accept", accepted);
    return accepted;
}

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    static auto real = VxTest::CloseOnExecProbe::next<int (*)(int, sockaddr*, socklen_t*, int)>("accept4");
    int accepted = real(fd, address, length, flags);
    VxTest::CloseOnExecProbe::note("accept", accepted);
    return accepted;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    static auto real = VxTest::CloseOnExecProbe::next<FILE* (*)(const char*, const char*)>("fopen");
    FILE* file = real(path, mode);
    if (file) VxTest::CloseOnExecProbe::note((std::string("fopen ") + path).c_str(), fileno(file));
    return file;
}

namespace VxTest {

// The mode argument of an open that creates a file.
inline mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace VxTest

extern "C" int open(const char* path, int flags, ...) {
    static auto real = VxTest::CloseOnExecProbe::next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = VxTest::modeArgument(flags, arguments);
    va_end(arguments);
    int fd = real(path, flags, mode);
    VxTest::CloseOnExecProbe::note((std::string("open ") + path).c_str(), fd);
    return fd;
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    static auto real = VxTest::CloseOnExecProbe::next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = VxTest::modeArgument(flags, arguments);
    va_end(arguments);
    int fd = real(dir, path, flags, mode);
    VxTest::CloseOnExecProbe::note((std::string("openat ") + path).c_str(), fd);
    return fd;
}
