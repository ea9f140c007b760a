// The bound on a job's threads, and the platform's helper threads for the
// work it does beside its caller.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<int> g_thread_limit{0};

// The most helper threads: one fewer than the bound (the caller is one),
// and no more than the blocks an image maps ahead of its writes, which is
// where several pay: the system clears fresh memory on each at once.
constexpr int kMostHelpers = 4;

int most_helpers() {
    const int limit = g_thread_limit;
    return limit == 0 ? kMostHelpers : std::min(limit - 1, kMostHelpers);
}

// Threads started as tasks come while none is free, up to most_helpers(),
// and kept until the library ends; no more of them take tasks at once than
// the bound allows now (one at least, so that a task given before a lower
// bound is still run).
// They end with the library, after the tasks they were given: a file given
// back is given back before the process ends.
class Helper {
public:
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    bool give(std::function<void()> task, uint64_t& ticket) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        const uint64_t next = m_given + 1;
        try {
            m_unfinished.insert(next);
            m_tasks.emplace_back(next, std::move(task));
        } catch (const std::exception&) {
            m_unfinished.erase(next);
            return false;  // no memory: the caller does without
        }
        if (m_idle < int(m_tasks.size()) && int(m_threads.size()) < most_helpers()) {
            try {
                m_threads.emplace_back(&Helper::run, this);
            } catch (const std::exception&) {
                if (m_threads.empty()) {  // no thread at all: the caller does without
                    m_tasks.pop_back();
                    m_unfinished.erase(next);
                    return false;
                }
            }
        }
        ticket = m_given = next;
        m_changed.notify_all();
        return true;
    }

    void wait(uint64_t ticket) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_unfinished.count(ticket); });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_changed.wait(lock, [&] {
                return m_stopping || (!m_tasks.empty() && m_busy < std::max(most_helpers(), 1));
            });
            --m_idle;
            if (m_tasks.empty()) return;
            auto [ticket, task] = std::move(m_tasks.front());
            m_tasks.pop_front();
            ++m_busy;
            lock.unlock();
            task();
            lock.lock();
            --m_busy;
            m_unfinished.erase(ticket);
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<uint64_t, std::function<void()>>> m_tasks;
    std::set<uint64_t> m_unfinished;  // tickets given whose task has not run
    uint64_t m_given = 0;             // the last ticket given
    int m_idle = 0;                   // threads waiting for a task
    int m_busy = 0;                   // threads running one
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

Helper& helper() {
    static Helper h;
    return h;
}

}  // namespace

void ZR_SetThreadLimit(int threads) { g_thread_limit = threads > 0 ? threads : 0; }

bool ZR_GiveToHelper(std::function<void()> task, uint64_t& ticket) {
    if (most_helpers() < 1 || !task) return false;
    return helper().give(std::move(task), ticket);
}

void ZR_WaitForHelper(uint64_t ticket) {
    if (ticket > 0) helper().wait(ticket);
}
