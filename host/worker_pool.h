// A few threads that share out the items of one piece of work, the calling
// thread taking its part, or leaving it to them while it does something
// else; used where the rows of an image are made at once.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // `workers` threads in all, the caller's included; fewer when the
    // system gives no more.
    explicit WorkerPool(int workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    int size() const { return int(m_threads.size()) + 1; }
    // Calls work(begin, end) on ranges that together cover 0 to count - 1,
    // each item once, and returns when all are done; what a call throws is
    // thrown here (the first, once every call has ended).
    void run(int64_t count, const std::function<void(int64_t begin, int64_t end)>& work);
    // The same work started on the pool's threads alone: the call returns at
    // once, and wait() ends it, the caller taking what is left, and throws
    // what a call threw. Work started and not waited for is waited for by
    // the next run or start.
    void start(int64_t count, std::function<void(int64_t begin, int64_t end)> work);
    void wait();

private:
    void serve();
    void begin(int64_t count, const std::function<void(int64_t, int64_t)>* work);
    void take_items(const std::function<void(int64_t, int64_t)>* work, int64_t count, int64_t chunk);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int64_t, int64_t)>* m_work = nullptr;  // null: none going
    std::function<void(int64_t, int64_t)> m_started;                 // the work start() holds
    int64_t m_count = 0, m_chunk = 1;
    std::atomic<int64_t> m_next{0};  // the first item not yet taken
    int m_busy = 0;           // threads inside the current work
    uint64_t m_round = 0;     // which piece of work the threads are on
    bool m_stop = false;
    std::exception_ptr m_failure;
};
