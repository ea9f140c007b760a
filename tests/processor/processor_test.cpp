// The processor count follows the affinity mask the process runs under (as
// `taskset` or a container's CPU set leaves it), not the machine's size, so
// that no more workers start than can run at once.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "processor.h"

namespace {

// The count seen by a thread held to the first `count` processors it may use.
int count_on_first(int count) {
    int seen = -1;
    std::thread([&] {
        cpu_set_t allowed, held;
        CPU_ZERO(&held);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &held);
                ++taken;
            }
        }
        if (pthread_setaffinity_np(pthread_self(), sizeof held, &held) != 0) return;
        seen = machine_processors();
    }).join();
    return seen;
}

TEST(ProcessorCount, IsTheProcessorsTheThreadMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int available = CPU_COUNT(&allowed);
    for (const int count : {1, 2, 3}) {
        if (count > available) continue;
        EXPECT_EQ(count_on_first(count), count) << count << " of " << available;
    }
}

}  // namespace
