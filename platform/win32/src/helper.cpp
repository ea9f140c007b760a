// The bound on a job's threads, and the platform's one helper thread for
// the work it does beside its caller.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> g_thread_limit{0};

// One thread, started with the first task, runs the tasks in the order they
// came. It ends with the library, after the tasks it was given: a file it
// gives back is given back before the process ends.
class Helper {
public:
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    bool give(std::function<void()>& task, uint64_t& ticket) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        try {
            if (!m_thread.joinable()) m_thread = std::thread(&Helper::run, this);
            m_tasks.push_back(std::move(task));
        } catch (const std::exception&) {
            return false;  // no thread or no memory: the caller does without
        }
        ticket = ++m_given;
        m_changed.notify_all();
        return true;
    }

    void wait(uint64_t ticket) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done >= ticket; });
    }

    bool has_run(uint64_t ticket) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done >= ticket;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            ++m_done;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    uint64_t m_given = 0, m_done = 0;  // tasks given, and run, so far
    bool m_stopping = false;
    std::thread m_thread;
};

Helper& helper() {
    static Helper h;
    return h;
}

}  // namespace

void ZR_SetThreadLimit(int threads) { g_thread_limit = threads > 0 ? threads : 0; }

bool ZR_GiveToHelper(std::function<void()> task, uint64_t& ticket) {
    if (g_thread_limit == 1 || !task) return false;
    return helper().give(task, ticket);
}

void ZR_WaitForHelper(uint64_t ticket) {
    if (ticket > 0) helper().wait(ticket);
}

bool ZR_HelperHasRun(uint64_t ticket) { return ticket == 0 || helper().has_run(ticket); }
