#include "foundation/net/OpenDescriptorTable.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Vx::Net {

namespace {

struct Entry {
    int32_t fd;
    uint64_t owner;
    int32_t users;  // calls to the system that hold the descriptor now
    bool closing;   // shut down; the last user closes it
};

struct Table {
    std::mutex lock;
    std::condition_variable left;  // a closing entry's last user has closed it
    Entry entries[OpenDescriptorTable::capacity];
    int32_t count = 0;
    int32_t closing = 0;  // entries waiting for their last user
};

// Never destroyed: sockets may close on other threads while the process ends.
Table& table() {
    static Table* const shared = new Table();
    return *shared;
}

// The index of the entry, or -1. The caller holds the lock.
int32_t find(const Table& t, int32_t fd, uint64_t owner) {
    for (int32_t i = 0; i < t.count; i++)
        if (t.entries[i].fd == fd && t.entries[i].owner == owner) return i;
    return -1;
}

void removeAt(Table& t, int32_t i) {
    t.entries[i] = t.entries[t.count - 1];
    t.count--;
}

// Shuts the entry's descriptor down and leaves its closing to the last user. Under the lock.
void handToLastUser(Table& t, Entry& e) {
    if (e.closing) return;
    e.closing = true;
    t.closing++;
    ::shutdown(e.fd, SHUT_RDWR);
}

}  // namespace

bool OpenDescriptorTable::registerFd(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.count >= capacity) return false;
    t.entries[t.count++] = Entry{fd, owner, 0, false};
    return true;
}

bool OpenDescriptorTable::unregisterFd(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    int32_t i = find(t, fd, owner);
    if (i < 0) return false;
    Entry& e = t.entries[i];
    if (e.users > 0) {
        handToLastUser(t, e);
        return false;
    }
    if (e.closing) return false;
    removeAt(t, i);
    return true;
}

bool OpenDescriptorTable::contains(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    int32_t i = find(t, fd, owner);
    return i >= 0 && !t.entries[i].closing;
}

bool OpenDescriptorTable::enter(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    int32_t i = find(t, fd, owner);
    if (i < 0 || t.entries[i].closing) return false;
    t.entries[i].users++;
    return true;
}

void OpenDescriptorTable::leave(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        int32_t i = find(t, fd, owner);
        if (i < 0) return;
        Entry& e = t.entries[i];
        if (--e.users > 0 || !e.closing) return;
        removeAt(t, i);
        t.closing--;
    }
    // Closed outside the lock (a lingering close may wait); the number is still ours until then.
    ::close(fd);
    t.left.notify_all();
}

int32_t OpenDescriptorTable::count() noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.count - t.closing;
}

int32_t OpenDescriptorTable::fdAt(int32_t index) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return index >= 0 && index < t.count ? t.entries[index].fd : -1;
}

void OpenDescriptorTable::closeAll() noexcept {
    Table& t = table();
    int32_t taken[capacity];
    int32_t n = 0;
    std::unique_lock<std::mutex> hold(t.lock);
    for (int32_t i = 0; i < t.count;) {
        Entry& e = t.entries[i];
        if (e.users > 0 || e.closing) {
            handToLastUser(t, e);
            i++;
        } else {
            taken[n++] = e.fd;
            removeAt(t, i);
        }
    }
    hold.unlock();
    for (int32_t i = 0; i < n; i++) {
        ::shutdown(taken[i], SHUT_RDWR);
        ::close(taken[i]);
    }
    // A shut-down descriptor wakes its calls at once; the bound only keeps exit from hanging
    // on a call that is not in the network.
    hold.lock();
    t.left.wait_for(hold, std::chrono::seconds(5), [&] { return t.closing == 0; });
}

}  // namespace Vx::Net
