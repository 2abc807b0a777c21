// The IDE process: runs Program::main and then the process's own exit steps.
//
// The IDE reads no command-line arguments. Whatever happens in main, the exit steps run and the
// status is 0: an escaped exception is printed with its stack, every registered socket is
// closed, the task scheduler's workers are stopped (waiting a bounded time for them), and the
// process ends.
#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "ide/program/Program.h"

int main() {
    Vx::Net::Socket::captureMainSocketBase();
    try {
        RiDir::Program::main();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    std::fflush(stdout);
    RiDir::Program::shutDownProcess();
    return 0;
}
