// Program::run and Program::shutDownProcess: the process around the main object, and the exit
// steps that run after it, whatever it did.
#include <cstdio>
#include <exception>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/net/Socket.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/account/RegistryRenewal.h"
#include "ide/chat/ChatAgentRound.h"
#include "ide/chat/ChatSessionStore.h"
#include "ide/program/Program.h"
#include "ide/steps/StepRunner.h"
#include "toolkit/host/HostVideo.h"

namespace RiDir {

namespace {

// Says why the IDE ended where the user sees it: a start from a desktop shows no terminal, a
// start from a terminal may have no display.
void tellFailure(const std::string& reason) {
    const std::string said = std::string(Program::mainLoopEntered ? "Ostrel Dovra stopped: " : "Ostrel Dovra could not start: ") +
                             (reason.empty() ? std::string("an unknown failure") : reason);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", Vx::Lang::LogLine::escape(said).c_str());
    std::fflush(stderr);
    Vx::Lang::LogLine::print("[exit] " + said);
    Vx::Uix::HostVideo::showFailure("Ostrel Dovra", said.c_str());
}

}  // namespace

int Program::run() {
    int status = 0;
    try {
        main();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        e.exception()->printWithStackTrace();
        const Vx::Ref<Vx::Lang::String>& message = e.message();
        tellFailure(message ? message->toStdString() : std::string());
        status = 1;
    } catch (std::exception& e) {
        tellFailure(e.what());
        status = 1;
    }
    std::fflush(stdout);
    shutDownProcess();
    return status;
}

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
