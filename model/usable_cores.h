#pragma once
// The cores this process may run on: fewer than the machine's under taskset, which
// std::thread::hardware_concurrency does not see. Every pool of workers sizes itself by it.
#include <sched.h>

#include <algorithm>
#include <thread>

inline unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1u, static_cast<unsigned>(CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}
