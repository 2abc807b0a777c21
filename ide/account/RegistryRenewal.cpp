/*
 * Renews the session's tokens before they run out, using three threads. The timer thread merely
 * posts ticks; tick, on the main thread, decides whether renewal is due, records the attempt on
 * disk and gives the request to the registry worker, whose result is posted back for completed to
 * settle. The flags stopped and resultPosted are guarded by stopLock, while refreshing,
 * nextCheckAt and the pending replacement have no lock and must stay on the main thread. stop has
 * to run there too, since it pumps that thread's tasks to receive a late result.
 */
#include "ide/account/RegistryRenewal.h"

#include <chrono>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/account/RegistryAuth.h"
#include "ide/account/RegistryRenewalResult.h"
#include "ide/account/RegistryRenewalTick.h"
#include "ide/apps/IdeTasks.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

void renewalSay(const char* line) { String::fromUtf8(line)->println(); }

bool renewalStartsWith(const Ref<String>& text, const char* prefix) {
    return text && text->startsWith(String::fromUtf8(prefix));
}

}  // namespace

RegistryRenewal::RegistryRenewal(Ref<Vx::Uix::Window> window) : window(std::move(window)) {}

void RegistryRenewal::start(const Ref<Vx::Uix::Window>& window) {
    VX_FRAME();
    auto made = Vx::make<RegistryRenewal>(window);
    service = made;
    // The first check runs right here, so a renewal already due at start need not wait for the
    // timer's first interval.
    made->tick();
    made->timer = Vx::make<Vx::Threading::Thread>(Ref<Vx::Lang::Runnable>(made));
    made->timer->name = VX_STR("Dovra session timer");
    made->timer->start();
}

bool RegistryRenewal::isStopped() {
    std::lock_guard<std::mutex> hold(stopLock);
    return stopped;
}

void RegistryRenewal::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(stopLock);
            // True means stopped, so stop ends this wait at once; a timeout gives false and leads
            // to a tick. The notification from notePosted finds stopped still false and the wait
            // goes on. The lock is released before posting.
            if (stopSignal.wait_for(hold, std::chrono::milliseconds(tickEveryMs), [this] { return stopped; })) return;
        }
        window->postToMainThread(Vx::make<RegistryRenewalTick>(Ref<RegistryRenewal>(this)));
    }
}

// The flag stays set until stop takes it, so a result posted before stop begins to wait is not
// missed.
void RegistryRenewal::notePosted() {
    {
        std::lock_guard<std::mutex> hold(stopLock);
        resultPosted = true;
    }
    stopSignal.notify_all();
}

void RegistryRenewal::tick() {
    VX_FRAME();
    // One request at a time: a second one would send the same refresh token again while the first
    // is still out.
    if (isStopped() || refreshing) return;
    uint64_t now = RegistryAccount::nowMillis();
    if (now < nextCheckAt) return;
    nextCheckAt = now + minCheckGapMs;

    // A renewed session that could not be saved comes before anything else, as the current account
    // still holds the tokens it replaces. If the generation has moved on, the user signed out or
    // in meanwhile, and the replacement is ended at the registry instead of installed.
    if (pendingReplacement) {
        if (RegistryAccount::generation == pendingGeneration) {
            try {
                pendingReplacement->install();
                pendingReplacement = nullptr;
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
                renewalSay("[account] Could not save renewed session; retrying storage.");
            }
        } else {
            endRemote(pendingReplacement->refreshToken);
            pendingReplacement = nullptr;
        }
        return;
    }

    if (!RegistryAccount::ownSession()) {
        RegistryAccount::reloadSharedSession();
        return;
    }
    Ref<RegistryAccount> account = RegistryAccount::current();
    if (!account->renewalDue(now)) return;
    bool recovery = false;
    if (account->refreshAttemptAt == 0) {
        // On disk before anything is sent: a crash during the request leaves it recorded.
        account->refreshAttemptAt = now;
        try {
            account->save();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // Nothing was sent, so the next check must see a fresh start and not an attempt to
            // recover.
            account->refreshAttemptAt = 0;
            renewalSay("[account] Cannot save renewal state; no request sent.");
            return;
        }
    } else if (now < account->refreshAttemptAt || now - account->refreshAttemptAt >= graceMs) {
        // The attempt is older than the grace window, or lies in the future because the clock was
        // set back and its age cannot be told. Either way the token is not sent again.
        account->renewalBlocked = true;
        try {
            account->save();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        renewalSay("[account] Renewal could not be recovered in time. Please sign in again.");
        return;
    } else {
        // An earlier attempt has no known outcome. The same token goes out again, and the old time
        // stays, so the grace window still counts from the first attempt.
        recovery = true;
    }

    refreshing = true;
    Ref<RegistryRenewal> self(this);
    // Token and generation are copied here because the worker must not read the account; completed
    // compares both with the then current account.
    Ref<String> token = account->refreshToken;
    uint32_t generation = RegistryAccount::generation;
    Vx::Threading::TaskScheduler::schedule(IdeTasks::REGISTRY, [self, token, generation, recovery] {
        Ref<RegistryAccount> replacement;
        Ref<String> error;
        try {
            replacement = RegistryAuth::refresh(token);
        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
            error = e.exception()->getMessage();
        } catch (...) {
            // Whatever went wrong, a result goes back, or renewal would wait for it for good.
            error = VX_STR("Renewal failed.");
        }
        // Posting comes before notePosted: stop wakes on that flag and pumps the queue, which must
        // already hold the result.
        self->window->postToMainThread(
            Vx::make<RegistryRenewalResult>(self, generation, token, replacement, error, recovery));
        self->notePosted();
    });
}

void RegistryRenewal::completed(uint32_t generation, const Ref<String>& sentToken, const Ref<RegistryAccount>& replacement,
                                const Ref<String>& error, bool recovery) {
    VX_FRAME();
    // Cleared before any return below, or later ticks would do nothing.
    refreshing = false;
    Ref<RegistryAccount> account = RegistryAccount::current();
    bool sameToken = account->refreshToken && sentToken && account->refreshToken->equals(sentToken.get());
    if (generation != RegistryAccount::generation || !sameToken) {
        // Signed out or in meanwhile: the new session belongs to nobody.
        if (replacement) endRemote(replacement->refreshToken);
        return;
    }
    if (replacement) {
        // The refresh reply is read without a fallback name and without e-mail address or display
        // name, so these carry over from the account being replaced.
        if (replacement->username->isEmpty()) replacement->username = account->username;
        replacement->email = account->email;
        replacement->displayName = account->displayName;
        try {
            replacement->install();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // The new tokens exist just in memory now; tick, and at the latest stop, tries to
            // install them again.
            pendingReplacement = replacement;
            pendingGeneration = generation;
            renewalSay("[account] Session renewed; saving the replacement will be retried.");
        }
        return;
    }
    if (renewalStartsWith(error, "[refresh-rejected]")) {
        account->refreshToken = String::empty();
        account->renewalBlocked = true;
        try {
            account->save();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        renewalSay("[account] Session renewal rejected. Please sign in again.");
        return;
    }
    // Tested before the unreachable case: the first attempt may have got through, and clearing its
    // time would restart the grace window with each failure.
    if (recovery) {
        renewalSay("[account] Renewal temporarily failed; retrying within the grace window.");
        return;
    }
    // In these cases the token is taken as not used up: no connection came about, or the registry
    // answered 429 or 503. Other failures, such as a lost reply, leave that open and keep the
    // attempt recorded.
    bool unreachable = error && (error->equals(VX_STR("Unable to resolve host").get()) ||
                                 error->equals(VX_STR("Unable to connect to host").get()) ||
                                 renewalStartsWith(error, "[refresh-unavailable]"));
    if (unreachable) {
        account->refreshAttemptAt = 0;
        try {
            account->save();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
        }
        // Replaces the shorter gap that tick had set.
        nextCheckAt = RegistryAccount::nowMillis() + unavailablePauseMs;
        renewalSay("[account] Registry unavailable; retrying renewal in five minutes.");
        return;
    }
    renewalSay("[account] Renewal temporarily failed; retrying within the grace window.");
}

void RegistryRenewal::endRemote(const Ref<String>& refreshToken) {
    VX_FRAME();
    if (!refreshToken || refreshToken->isEmpty()) return;
    Ref<String> token = refreshToken;
    // The task captures the token alone, so it neither keeps the service alive nor touches the
    // account.
    Vx::Threading::TaskScheduler::schedule(IdeTasks::REGISTRY, [token] {
        try {
            RegistryAuth::logout(token);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            renewalSay("[account] Remote logout failed; local session is signed out.");
        }
    });
}

void RegistryRenewal::stop() {
    VX_FRAME();
    // This reference keeps the service alive to the end, after the static one is dropped.
    Ref<RegistryRenewal> running = service;
    if (!running) return;
    {
        std::lock_guard<std::mutex> hold(running->stopLock);
        running->stopped = true;
    }
    running->stopSignal.notify_all();
    // Once joined, the thread posts no more ticks, and those still queued return early because
    // stopped is set.
    if (running->timer) running->timer->join();
    // The thread held the service through its work; without the link the two can go.
    running->timer = nullptr;

    // One deadline covers the whole loop, however often it wakes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs);
    while (running->refreshing) {
        // refreshing is cleared by completed, which needs the main thread that this loop occupies,
        // so the queue has to be pumped here. A flag left over from an earlier renewal costs one
        // extra pass.
        if (running->window) running->window->pumpMainThreadTasks();
        if (!running->refreshing) break;
        std::unique_lock<std::mutex> hold(running->stopLock);
        if (!running->stopSignal.wait_until(hold, deadline, [&] { return running->resultPosted; })) break;
        running->resultPosted = false;
    }
    // A refresh still out now is abandoned; its attempt stays on disk for the next start.

    if (running->pendingReplacement && RegistryAccount::generation == running->pendingGeneration) {
        // Last chance to store a replacement, including one that completed set aside during the
        // loop above.
        try {
            running->pendingReplacement->install();
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            renewalSay("[account] Session save still failed during shutdown; sign in again if needed.");
        }
    }
    running->pendingReplacement = nullptr;
    service = nullptr;
}

}  // namespace RiDir
