/*
 * Runs shell commands and programs in two ways. The waiting calls prepare a ChildLaunch, fork, let
 * the child exec and return once it has been reaped; those that want its output drain a pipe
 * first. The start calls configure a RunningProcess, start it and hand it back while the child
 * runs. The two quoting functions build words for command lines, and captureInDir uses shellQuote
 * for its folder.
 */
#include "foundation/io/File.h"
#include "foundation/process/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/process/ChildLaunch.h"

namespace Vx::Lang {

namespace {

VX_FILE_CLASS("Vx.Lang.Process")

struct Captured {
    std::string bytes;
    int status = -1;
};

// Runs the prepared child with its standard output on a pipe and collects all of it.
Captured capture(Detail::ChildLaunch& launch, const char* routine) {
    // Done before the fork, since the child of a threaded process may make only async-signal-safe
    // calls until it execs.
    launch.prepare();
    int fds[2];
    // Close-on-exec keeps a child started by another thread from inheriting the write end, which
    // would hold off the end of file awaited below.
    if (pipe2(fds, O_CLOEXEC) != 0) raiseNative("Failed to execute command", routine);
    pid_t pid = fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        raiseNative("Failed to execute command", routine);
    }
    if (pid == 0) {
        ::close(fds[0]);
        // If standard output was closed, the pipe itself may have got that descriptor. dup2 onto
        // the same number would leave close-on-exec set and the exec would close it, so the flag
        // is cleared instead.
        if (fds[1] == STDOUT_FILENO)
            fcntl(STDOUT_FILENO, F_SETFD, 0);
        else
            dup2(fds[1], STDOUT_FILENO);
        // Must not return, or the child would go on into the parent's reading code below.
        launch.execInChild();
    }
    ::close(fds[1]);
    Captured result;
    bool outOfMemory = false;
    char chunk[65536];
    // Running out of memory must not skip the close and the wait below, so it is only noted here
    // and raised once the child is reaped.
    try {
        result.bytes.reserve(4096);
        while (true) {
            // End of file comes when the last copy of the write end closes, so a background
            // process that keeps standard output open prolongs the loop. An interrupted read is
            // retried; another error ends the output with what has arrived.
            ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n > 0)
                result.bytes.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        // Swapping with an empty string gives the buffer back, where clear() could keep its
        // capacity.
        std::string().swap(result.bytes);
    }
    ::close(fds[0]);
    // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
    result.status = Detail::waitForExit(pid);
    if (outOfMemory) raiseNative("Out of memory", routine);
    return result;
}

// Command output is read a line at a time in chunks of at most 1023 bytes, and a zero byte
// ends the text of its chunk.
Ref<String> textOfChunks(const std::string& bytes) {
    std::string text;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = std::min(bytes.size(), at + 1023);
        const void* newline = std::memchr(bytes.data() + at, '\n', end - at);
        // The line feed belongs to its chunk. A line of 2000 bytes is split into chunks of 1023
        // and 977.
        if (newline) end = static_cast<const char*>(newline) - bytes.data() + 1;
        // For "ab", a zero byte, "cd", a line feed and "ef", the first chunk is 6 bytes and keeps
        // 2, losing its line feed too; the result is "abef".
        size_t kept = strnlen(bytes.data() + at, end - at);
        text.append(bytes, at, kept);
        at = end;
    }
    return String::fromUtf8(text);
}

// The folder is entered by the shell itself, as in cd 'dir' && command. Only the text is returned;
// the exit status is dropped.
Ref<String> captureInDir(const Ref<String>& command, const Ref<String>& dir, const char* routine,
                         ChildEnvironment environment = ChildEnvironment::Whole) {
    VX_FRAME();
    if (!command) Failures::nullReference("command");
    Ref<String> line = command;
    if (dir && !dir->isEmpty())
        line = String::concat({VX_STR("cd ").get(), Process::shellQuote(dir).get(),
                               VX_STR(" && ").get(), command.get()});
    auto launch = Detail::ChildLaunch::shell(line);
    launch.useEnvironment(environment);
    return textOfChunks(capture(launch, routine).bytes);
}

Ref<RunningProcess> startProgramOn(const Ref<Array<Ref<String>>>& args, const Ref<String>& dir,
                                   bool binary) {
    VX_FRAME();
    auto process = make<RunningProcess>();
    // The mode is chosen before the start, as in startBinary.
    if (binary) process->enableBinaryMode();
    process->startProgramNative(args, dir);
    return process;
}

}  // namespace

// A failed fork is reported as -1 here, where the capturing calls raise an exception.
int32_t Process::run(const Ref<String>& command, ChildEnvironment environment) {
    VX_FRAME();
    auto launch = Detail::ChildLaunch::shell(command);
    launch.useEnvironment(environment);
    launch.prepare();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) launch.execInChild();
    return Detail::waitForExit(pid);
}

Ref<String> Process::runAndCaptureOutput(const Ref<String>& command) {
    VX_FRAME();
    return captureInDir(command, nullptr, "in Vx_Lang_Process_runAndCaptureOutput_0");
}

Ref<String> Process::runAndCaptureOutputInDir(const Ref<String>& command, const Ref<String>& dir,
                                              ChildEnvironment environment) {
    VX_FRAME();
    return captureInDir(command, dir, "in Vx_Lang_Process_runAndCaptureOutputInDir_0", environment);
}

Ref<String> Process::captureStdoutInDir(const Ref<String>& command, const Ref<String>& dir) {
    VX_FRAME();
    return runAndCaptureOutputInDir(command, dir);
}

Ref<String> Process::canonicalPath(const Ref<String>& path) {
    if (!path) return path;
    std::string resolved = IO::File::realPathOf(path->toStdString());
    // An empty result from realPathOf means failure, and the caller gets its own path back.
    return resolved.empty() ? path : String::fromUtf8(resolved);
}

Ref<String> Process::getCwd() {
    char buffer[4096];
    // Fails also when the path with its closing NUL does not fit in 4096 bytes.
    if (!getcwd(buffer, sizeof buffer)) return String::empty();
    return String::fromUtf8(buffer);
}

bool Process::setSpawnSearchPath(const Ref<String>&) { return true; }

Ref<RunningProcess> Process::start(const Ref<String>& command, const Ref<String>& dir) {
    VX_FRAME();
    auto process = make<RunningProcess>();
    process->startNative(command, dir);
    return process;
}

Ref<RunningProcess> Process::startWithReportedSize(const Ref<String>& command,
                                                   const Ref<String>& dir, int32_t rows,
                                                   int32_t columns) {
    VX_FRAME();
    return startWithReportedSizeAndStack(command, dir, rows, columns, 0);
}

Ref<RunningProcess> Process::startWithReportedSizeAndStack(const Ref<String>& command,
                                                           const Ref<String>& dir, int32_t rows,
                                                           int32_t columns, int32_t stackBytes) {
    VX_FRAME();
    auto process = make<RunningProcess>();
    // Zero or less leaves the stack size alone, which is how startWithReportedSize asks for no
    // change.
    if (stackBytes > 0) process->setStackSize(stackBytes);
    process->setReportedSize(rows, columns);
    process->startNative(command, dir);
    process->setReportedSize(rows, columns);
    return process;
}

Ref<RunningProcess> Process::startBinary(const Ref<String>& command, const Ref<String>& dir) {
    VX_FRAME();
    auto process = make<RunningProcess>();
    process->enableBinaryMode();
    process->startNative(command, dir);
    return process;
}

Ref<String> Process::shellQuote(const Ref<String>& text) {
    if (!text) Failures::nullReference("text");
    std::string quoted = "'";
    for (char c : text->view()) {
        // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'. Empty text gives '', still one
        // word.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return String::fromUtf8(quoted);
}

Ref<String> Process::amigaShellQuote(const Ref<String>& text) {
    if (!text) Failures::nullReference("text");
    std::string quoted = "\"";
    // The escape character has to be doubled itself, or a '*' in the text would change the meaning
    // of what follows: a*b becomes "a**b".
    for (char c : text->view()) {
        if (c == '*')
            quoted += "**";
        else if (c == '"')
            quoted += "*\"";
        else if (c == '\n')
            quoted += "*N";
        else if (c == '\x1b')
            quoted += "*E";
        else
            quoted += c;
    }
    quoted += '"';
    return String::fromUtf8(quoted);
}

Ref<CapturedOutput> Process::captureProgram(const Ref<Array<Ref<String>>>& args,
                                            const Ref<String>& dir) {
    VX_FRAME();
    if (!args) Failures::nullReference("args");
    auto launch = Detail::ChildLaunch::program(*args);
    // With no shell to run a cd, the folder is handed to the launch, so it needs no quoting.
    launch.setDirectory(dir);
    Captured captured = capture(launch, "in Vx_Lang_Process_captureProgram_0");
    // The bytes skip textOfChunks, so the cut at zero bytes that the shell captures make is not
    // applied here.
    return make<CapturedOutput>(String::fromUtf8(captured.bytes), captured.status);
}

Ref<RunningProcess> Process::startProgram(const Ref<Array<Ref<String>>>& args,
                                          const Ref<String>& dir) {
    VX_FRAME();
    return startProgramOn(args, dir, false);
}

Ref<RunningProcess> Process::startProgramBinary(const Ref<Array<Ref<String>>>& args,
                                                const Ref<String>& dir) {
    VX_FRAME();
    return startProgramOn(args, dir, true);
}

}  // namespace Vx::Lang
