#pragma once

#include <fstream>
#include <string>

// This process's resident memory in KiB, as the kernel counts it; -1 when
// it cannot be read.
inline long long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string slowo;
    while (status >> slowo)
        if (slowo == "VmRSS:") {
            long long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}
