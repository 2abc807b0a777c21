// Cores for a benchmark and the tools it compares with: the program and its anchor run on one
// core (the one `taskset -c N` gave, else the first the process may use, taken here, so the
// tools it starts inherit it), and the servers a benchmark starts run on another, so a server's
// work never shares the core with either client.
#pragma once

#include <sched.h>
#include <unistd.h>

namespace VxBench {

// Pins the process to one core when it may run on more; gives that core.
inline int pinToOneCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    int first = -1;
    for (int c = 0; c < CPU_SETSIZE && first < 0; c++)
        if (CPU_ISSET(c, &set)) first = c;
    if (first < 0 || CPU_COUNT(&set) == 1) return first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    sched_setaffinity(0, sizeof set, &set);
    return first;
}

// A core other than `core` for a server: the next one round the machine's cores, or -1 on a
// machine of one core.
inline int serverCore(int core) {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (core < 0 || count < 2) return -1;
    return static_cast<int>((core + 1) % count);
}

// Moves the calling process (a server's child between fork and exec) to `core`.
inline void runOnCore(int core) {
    if (core < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace VxBench
