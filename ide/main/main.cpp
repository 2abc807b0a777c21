// The IDE process: runs Program::main and then the process's own exit steps (Program::run).
//
// The IDE reads no command-line arguments. Whatever happens in main, the exit steps run: every
// registered socket is closed, the task scheduler's workers are stopped (waiting a bounded time
// for them), and the process ends. The status is 0, or 1 when a failure left main (it is told
// on standard error, in the log and in a message box).
#include "foundation/net/Socket.h"
#include "ide/program/Program.h"

int main() {
    Vx::Net::Socket::captureMainSocketBase();
    return RiDir::Program::run();
}
