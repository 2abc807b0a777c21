// vxprobe pty COMMAND: runs the command on a pseudo-terminal and prints what it wrote.
// vxprobe capture COMMAND: runs the command with its output captured, prints the output and
// then the line "exit status N".
#include <cstdio>
#include <ctime>

#include "foundation/process/Process.h"
#include "tools/vxprobe/Probe.h"

namespace {

using namespace Vx;
using namespace Vx::Lang;

int cmdPty(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vxprobe pty COMMAND\n");
        return 2;
    }
    Ref<RunningProcess> child = Process::start(String::fromUtf8(args[0]), nullptr);
    while (child->isAlive()) {
        Ref<Array<uint8_t>> bytes = child->tryReadOutputBytes();
        if (bytes->length() > 0) {
            std::fwrite(bytes->data(), 1, bytes->length(), stdout);
        } else {
            struct timespec pause {0, 5000000L};
            nanosleep(&pause, nullptr);
        }
    }
    std::fflush(stdout);
    child->close();
    return 0;
}

int cmdCapture(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vxprobe capture COMMAND\n");
        return 2;
    }
    auto argv = Array<Ref<String>>::create(3);
    argv->set(0, VX_STR("/bin/sh"));
    argv->set(1, VX_STR("-c"));
    argv->set(2, String::fromUtf8(args[0]));
    Ref<CapturedOutput> captured = Process::captureProgram(argv, nullptr);
    const Ref<String>& output = captured->output;
    std::fwrite(output->bytes(), 1, static_cast<size_t>(output->byteLength()), stdout);
    if (output->byteLength() > 0 && output->bytes()[output->byteLength() - 1] != '\n')
        std::fputc('\n', stdout);
    std::printf("exit status %d\n", captured->exitStatus);
    return 0;
}

}  // namespace

VXPROBE_COMMAND("pty", "COMMAND", cmdPty);
VXPROBE_COMMAND("capture", "COMMAND", cmdCapture);
