// Preloaded into a program (LD_PRELOAD), counts the threads it has: every
// thread started through pthread_create, and the most at once, the main
// thread included in both. A thread counts from the moment it is asked for
// until it ends. At exit the counts go to the file named by
// $ZR_THREAD_COUNT_FILE as "threads T most M".
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> g_threads{1}, g_alive{1}, g_most{1};
pthread_key_t g_counted;

void ended(void*) { g_alive.fetch_sub(1); }

void count_key() { pthread_key_create(&g_counted, &ended); }

struct Start {
    void* (*routine)(void*);
    void* argument;
};

void* counted_start(void* p) {
    const Start start = *static_cast<Start*>(p);
    std::free(p);
    // Its end is counted when it returns or exits, by the key's destructor.
    pthread_setspecific(g_counted, reinterpret_cast<void*>(1));
    return start.routine(start.argument);
}

struct Report {
    ~Report() {
        const char* path = std::getenv("ZR_THREAD_COUNT_FILE");
        if (!path) return;
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "threads %d most %d\n", g_threads.load(), g_most.load());
            std::fclose(f);
        }
    }
} g_report;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, count_key);
    auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
    if (!start) return EAGAIN;
    *start = Start{routine, argument};
    const int alive = g_alive.fetch_add(1) + 1;
    for (int most = g_most.load(); alive > most && !g_most.compare_exchange_weak(most, alive);) {
    }
    const int failed = real(thread, attributes, counted_start, start);
    if (failed) {
        g_alive.fetch_sub(1);
        std::free(start);
    } else {
        g_threads.fetch_add(1);
    }
    return failed;
}
