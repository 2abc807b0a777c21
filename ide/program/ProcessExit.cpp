// Program::shutDownProcess: the exit steps that run after the main object, whatever it did.
#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/program/Program.h"

namespace RiDir {

void Program::shutDownProcess() {
    // Workers blocked in a receive return once their descriptors are shut down, so the
    // scheduler's bounded wait is not spent on them.
    try {
        Vx::Net::Socket::closeAllOpenFds();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    std::fflush(stdout);
    try {
        Vx::Threading::TaskScheduler::stopAll();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    std::fflush(stdout);
}

}  // namespace RiDir
