/*
 * Resolves host names on separate threads so that a caller can give up while getaddrinfo is still
 * blocked. find joins a lookup under way for the same name or starts one, then waits on the shared
 * PendingLookup until it is finished, stopped or timed out. The lookup thread publishes its answer
 * first and removes the name from the table afterwards. The table lock and a lookup's own lock are
 * never held together, which rules out a deadlock between them.
 */
#include "foundation/net/HostLookup.h"

#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "foundation/threading/Thread.h"

namespace Vx::Net {

namespace {

// The resolver's answer for one name, shared by the thread that asks it and everyone waiting.
struct PendingLookup {
    // Guards finished and addresses; the condition variable waits on it.
    std::mutex lock;
    std::condition_variable answered;
    bool finished = false;
    std::vector<sockaddr_storage> addresses;
};

// Guards the table of names, not the answers in its entries.
std::mutex lookupTableLock;
// The names being looked up now.
std::map<std::string, std::shared_ptr<PendingLookup>>& lookupTable() {
    // Never destroyed, because a lookup thread may still reach it while the process ends.
    static auto* names = new std::map<std::string, std::shared_ptr<PendingLookup>>();
    return *names;
}

// Any resolver failure comes back as an empty list, with the reason dropped.
std::vector<sockaddr_storage> askResolver(const std::string& name, int flags = 0) {
    std::vector<sockaddr_storage> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (!a->ai_addr || (a->ai_family != AF_INET && a->ai_family != AF_INET6)) continue;
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, a->ai_addrlen);
        out.push_back(address);
    }
    freeaddrinfo(found);
    return out;
}

class LookupWork : public Lang::Object, public Lang::Runnable {
    VX_OBJECT(LookupWork, "Vx.Net.HostLookup.Work", Lang::Object)
    VX_IMPLEMENTS()
public:
    LookupWork(std::string name, std::shared_ptr<PendingLookup> pending) : name_(std::move(name)), pending_(std::move(pending)) {}
    void run() override {
        // Asked with no lock held, since this call may block for long.
        std::vector<sockaddr_storage> addresses = askResolver(name_);
        {
            std::lock_guard<std::mutex> hold(pending_->lock);
            pending_->addresses = std::move(addresses);
            pending_->finished = true;
        }
        pending_->answered.notify_all();
        // The next caller asks afresh.
        std::lock_guard<std::mutex> hold(lookupTableLock);
        auto at = lookupTable().find(name_);
        // Compares the record as well as the name, so a thread removes only its own entry.
        if (at != lookupTable().end() && at->second == pending_) lookupTable().erase(at);
    }

private:
    std::string name_;
    std::shared_ptr<PendingLookup> pending_;
};

}  // namespace

HostLookup::Outcome HostLookup::find(const std::string& name, std::vector<sockaddr_storage>& addresses,
                                     const std::function<bool()>& stop, std::chrono::steady_clock::time_point until) {
    std::shared_ptr<PendingLookup> lookup;
    bool threadless = false;
    {
        std::lock_guard<std::mutex> hold(lookupTableLock);
        auto at = lookupTable().find(name);
        if (at != lookupTable().end()) {
            lookup = at->second;
        } else {
            // Joining a lookup under way is still possible at the limit; only a 33rd distinct name
            // is refused.
            if (static_cast<int32_t>(lookupTable().size()) >= maxPending) return Outcome::Busy;
            lookup = std::make_shared<PendingLookup>();
            auto thread = make<Threading::Thread>(make<LookupWork>(name, lookup));
            thread->name = VX_STR("host-lookup");
            // Started under the table lock: even a thread that finishes at once must wait to
            // remove its entry until it has been added below. Otherwise a finished lookup would
            // stay in the table.
            thread->start();
            threadless = !thread->isJoinable();
            // Without a thread nobody would ever answer the entry, and later callers would wait on
            // it in vain.
            if (!threadless) lookupTable()[name] = lookup;
        }
    }
    if (threadless) {
        // No thread to be had: the resolver is asked here, as a plain lookup would, without
        // the table, so that the other lookups go on meanwhile.
        addresses = askResolver(name);
        return addresses.empty() ? Outcome::NotFound : Outcome::Found;
    }
    std::unique_lock<std::mutex> wait(lookup->lock);
    while (!lookup->finished) {
        // The caller's stop runs without the lookup's lock, which the answer and the other
        // callers waiting for it need.
        if (stop) {
            wait.unlock();
            const bool stopped = stop();
            wait.lock();
            if (stopped) return Outcome::Stopped;
            // The answer may have come while the lock was released; its notification is then
            // already past, so the flag is tested again before sleeping.
            if (lookup->finished) break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= until) return Outcome::TimedOut;
        auto slice = std::chrono::milliseconds(pollMillis);
        // Shortens the last wait: with 30 ms left it sleeps 30, not 100. Rounding up turns 0.4 ms
        // into 1 ms, where truncation would give 0 and a busy loop.
        if (until - now < slice) slice = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        lookup->answered.wait_for(wait, slice);
    }
    // Copied and not moved, because other callers may be waiting for the same answer.
    addresses.insert(addresses.end(), lookup->addresses.begin(), lookup->addresses.end());
    return addresses.empty() ? Outcome::NotFound : Outcome::Found;
}

std::vector<sockaddr_storage> HostLookup::literal(const std::string& address) { return askResolver(address, AI_NUMERICHOST); }

// Includes lookups whose callers have all given up, as only the lookup thread removes an entry.
int32_t HostLookup::pending() {
    std::lock_guard<std::mutex> hold(lookupTableLock);
    return static_cast<int32_t>(lookupTable().size());
}

}  // namespace Vx::Net
