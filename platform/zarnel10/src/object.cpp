#include <zarnel10.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> g_fail_after{-1};  // -1: no failure armed
std::atomic<long> g_allocations{0};
std::atomic<long> g_live{0};
}  // namespace

ZT_Object::~ZT_Object() = default;

void* ZT_Object::operator new(std::size_t size) noexcept {
    long armed = g_fail_after.load();
    while (armed >= 0) {
        if (g_fail_after.compare_exchange_weak(armed, armed - 1)) {
            if (armed == 0) return nullptr;
            break;
        }
    }
    void* p = std::malloc(size ? size : 1);
    if (p) {
        ++g_allocations;
        ++g_live;
    }
    return p;
}

void ZT_Object::operator delete(void* p) noexcept {
    if (!p) return;
    --g_live;
    std::free(p);
}

void ZT_Object::release() const {
    if (--m_references <= 0) delete this;
}

void ZR_FailObjectAllocation(long skip) { g_fail_after = skip < 0 ? 0 : skip; }
void ZR_ClearObjectAllocationFailure() { g_fail_after = -1; }
long ZR_ObjectAllocations() { return g_allocations; }
long ZR_LiveObjects() { return g_live; }
