#include "foundation/net/OpenDescriptorTable.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace Vx::Net {

namespace {

struct Entry {
    int32_t fd;
    uint64_t owner;
};

struct Table {
    std::mutex lock;
    Entry entries[OpenDescriptorTable::capacity];
    int32_t count = 0;
};

// Never destroyed: sockets may close on other threads while the process ends.
Table& table() {
    static Table* const shared = new Table();
    return *shared;
}

}  // namespace

bool OpenDescriptorTable::registerFd(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.count >= capacity) return false;
    t.entries[t.count++] = Entry{fd, owner};
    return true;
}

bool OpenDescriptorTable::unregisterFd(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int32_t i = 0; i < t.count; i++) {
        if (t.entries[i].fd == fd && t.entries[i].owner == owner) {
            t.entries[i] = t.entries[t.count - 1];
            t.count--;
            return true;
        }
    }
    return false;
}

bool OpenDescriptorTable::contains(int32_t fd, uint64_t owner) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int32_t i = 0; i < t.count; i++)
        if (t.entries[i].fd == fd && t.entries[i].owner == owner) return true;
    return false;
}

int32_t OpenDescriptorTable::count() noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.count;
}

int32_t OpenDescriptorTable::fdAt(int32_t index) noexcept {
    Table& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return index >= 0 && index < t.count ? t.entries[index].fd : -1;
}

void OpenDescriptorTable::closeAll() noexcept {
    Table& t = table();
    int32_t taken[capacity];
    int32_t n;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        n = t.count;
        for (int32_t i = 0; i < n; i++) taken[i] = t.entries[i].fd;
        t.count = 0;
    }
    for (int32_t i = 0; i < n; i++) {
        ::shutdown(taken[i], SHUT_RDWR);
        ::close(taken[i]);
    }
}

}  // namespace Vx::Net
