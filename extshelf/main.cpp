// The extshelf process: runs Program::main, then the process's exit steps. A failed command
// ends the process at once with status 1; everything else ends with status 0, an escaped
// exception (only the console lets one out) printed with its stack.
#include <cstdio>

#include "extshelf/ConsoleInput.h"
#include "extshelf/Program.h"
#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"

int main(int argc, char** argv) {
    Vx::Net::Socket::captureMainSocketBase();
    int status = 0;
    try {
        auto args = Vx::make<Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>>(static_cast<uint32_t>(argc > 0 ? argc - 1 : 0));
        for (int i = 1; i < argc; i++) args->set(static_cast<uint32_t>(i - 1), Vx::Lang::String::fromUtf8(argv[i]));
        status = Extshelf::Program::main(args);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    if (status != 0) Extshelf::ConsoleInput::finish(status);
    std::fflush(stdout);
    try {
        Vx::Net::Socket::closeAllOpenFds();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    std::fflush(stdout);
    return 0;
}
