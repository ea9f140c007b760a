#include "worker_pool.h"

#include <algorithm>
#include <system_error>

WorkerPool::WorkerPool(int workers) {
    for (int i = 1; i < workers; ++i) {
        try {
            m_threads.emplace_back(&WorkerPool::serve, this);
        } catch (const std::system_error&) {
            break;  // the threads that started, and the caller, do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    try {
        wait();
    } catch (...) {
        // what a started call threw has nobody left to go to
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

// Takes ranges of the work (read under the lock by the caller) until none
// is left; only the next item is shared.
void WorkerPool::take_items(const std::function<void(int64_t, int64_t)>* work, int64_t count, int64_t chunk) {
    for (;;) {
        const int64_t begin = m_next.fetch_add(chunk);
        if (begin >= count) return;
        try {
            (*work)(begin, std::min(count, begin + chunk));
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_failure) m_failure = std::current_exception();
            m_next = count;  // the rest is not started
        }
    }
}

void WorkerPool::serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    uint64_t seen = 0;
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
        if (m_stop) return;
        seen = m_round;
        ++m_busy;
        const auto work = m_work;
        const int64_t count = m_count, chunk = m_chunk;
        lock.unlock();
        if (work) take_items(work, count, chunk);
        lock.lock();
        if (--m_busy == 0) m_done.notify_all();
    }
}

void WorkerPool::run(int64_t count, const std::function<void(int64_t, int64_t)>& work) {
    if (count <= 0) return;
    wait();
    begin(count, &work);
    wait();
}

void WorkerPool::start(int64_t count, std::function<void(int64_t, int64_t)> work) {
    if (count <= 0) return;
    wait();  // before the work it holds is replaced
    m_started = std::move(work);
    begin(count, &m_started);
}

// Called with no work going.
void WorkerPool::begin(int64_t count, const std::function<void(int64_t, int64_t)>* work) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_work = work;
    m_count = count;
    m_next = 0;
    // Ranges small enough to even out, large enough that taking them costs little.
    m_chunk = std::max<int64_t>(1, count / (int64_t(size()) * 4));
    m_failure = nullptr;
    ++m_round;
    m_wake.notify_all();
}

void WorkerPool::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_work) return;
    const auto work = m_work;
    const int64_t count = m_count, chunk = m_chunk;
    ++m_busy;
    lock.unlock();
    take_items(work, count, chunk);
    lock.lock();
    --m_busy;
    m_done.wait(lock, [&] { return m_busy == 0; });
    m_work = nullptr;
    m_count = 0;
    if (m_failure) {
        std::exception_ptr failure = m_failure;
        m_failure = nullptr;
        std::rethrow_exception(failure);
    }
}
