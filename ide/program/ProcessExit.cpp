// Program::shutDownProcess: the exit steps that run after the main object, whatever it did.
#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/account/RegistryRenewal.h"
#include "ide/chat/ChatAgentRound.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/Program.h"
#include "ide/steps/StepRunner.h"

namespace RiDir {

void Program::shutDownProcess() {
    // A step still running would hold its worker, and the scheduler's wait below, for as long
    // as it runs: cancelled, it ends with everything it started within the supervisor's grace.
    StepRunner::cancelAll();
    // The same for an agent round, when the main loop ended without a Quit; its command ends
    // within the supervisor's grace.
    ChatAgentRound::stopAll();
    // The main object stops the renewal itself; when it ended early the timer still runs and a
    // refresh may be out, so this stops it within the same bound.
    try {
        RegistryRenewal::stop();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    // Workers blocked in a receive return once their descriptors are shut down, so the
    // scheduler's bounded wait is not spent on them.
    try {
        Vx::Net::Socket::closeAllOpenFds();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    // The scheduler drops what its workers have not begun: the chat's last saves (a reply that
    // came just before the quit) are written first, within a bound.
    if (!ChatSessionStore::waitForWrites(ChatSessionStore::writeWaitMs))
        std::printf("[exit] the chat sessions were still being written after %lld ms\n",
                    static_cast<long long>(ChatSessionStore::writeWaitMs));
    std::fflush(stdout);
    try {
        Vx::Threading::TaskScheduler::stopAll();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
    }
    std::fflush(stdout);
}

}  // namespace RiDir
