// RiDir::RegistryRenewal: keeps the signed-in registry session alive while the IDE runs.
//
// Before the access token runs out the refresh token is exchanged for a replacement account
// (on the registry worker, never blocking the main thread), which is then installed. Each
// attempt is written to the account file before it is sent; one whose outcome is unsettled
// (a failure that proves nothing, a crash, an exit during the request) is retried only within
// a grace window of 90 s, after which renewal stops until the user signs in again. A registry
// that cannot be reached pauses renewal for five minutes; a rejected refresh token ends it.
//
// A timer thread ("Dovra session timer") posts a tick to the window about every ten seconds;
// it sleeps on a condition that stop signals, so it ends at once. Ticks, results and every
// account change run on the main thread. The process that does not own the account file only
// re-reads it at each tick and asks for the lock again.
//
// stop (at exit, and from the process's exit steps when the main object ended early) ends the
// timer, waits at most 25 s for a refresh in flight (each request has its own shorter limit)
// and stores a replacement whose storing had failed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Thread.h"
#include "ide/account/RegistryAccount.h"

namespace Vx::Uix {
class Window;
}

namespace RiDir {

class RegistryRenewal : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(RegistryRenewal, "RiDir.RegistryRenewal", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    explicit RegistryRenewal(Vx::Ref<Vx::Uix::Window> window);

    // Makes the service, runs its first tick (which normally takes the account lock) and
    // starts the timer thread. Main thread.
    static void start(const Vx::Ref<Vx::Uix::Window>& window);
    // Ends the timer, waits for a refresh in flight, stores a pending replacement and forgets
    // the service; nothing when none runs. Main thread.
    static void stop();
    // Ends that session at the registry on the registry worker; nothing for an empty token.
    static void endRemote(const StringRef& refreshToken);

    // One renewal step (main thread).
    void tick();
    // Applies the outcome of a refresh (main thread).
    void completed(uint32_t generation, const StringRef& refreshToken, const Vx::Ref<RegistryAccount>& replacement,
                   const StringRef& error, bool recovery);
    bool isStopped();
    // The timer thread's body.
    void run() override;

    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<Vx::Threading::Thread> timer;
    bool refreshing = false;
    uint64_t nextCheckAt = 0;
    Vx::Ref<RegistryAccount> pendingReplacement;
    uint32_t pendingGeneration = 0;

    static inline Vx::Ref<RegistryRenewal> service;

    // Between two ticks of the timer.
    static inline int64_t tickEveryMs = 10000;
    // Least time between two ticks that do work.
    static constexpr uint64_t minCheckGapMs = 10000;
    // How long an unsettled attempt may be retried.
    static constexpr uint64_t graceMs = 90000;
    // The pause after the registry could not be reached.
    static constexpr uint64_t unavailablePauseMs = 300000;
    // The longest wait at stop for a refresh in flight.
    static inline int64_t stopWaitMs = 25000;

private:
    // Called on the registry worker once a refresh result is posted.
    void notePosted();

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopped = false;
    // Set when a refresh result has been posted and stop has not yet seen it.
    bool resultPosted = false;
};

}  // namespace RiDir
