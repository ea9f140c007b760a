// Modules: plug-ins and resource modules are shared libraries loaded with
// dlopen. LoadLibraryW runs a module's entry ("DllMain") after the load and
// fails the load when the entry refuses; FreeLibrary runs it again before the
// last unload. Resources come from the table a module exports.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal.h"

struct ZR_Module {
    void* dl = nullptr;
    std::u16string path;
    const ZR_RESOURCE_TABLE* resources = nullptr;
    int references = 0;
    bool has_entry = false;
    // The smallest buffer GetModuleFileNameW cut the path to (0: none).
    std::atomic<DWORD> path_cut_to{0};
};

namespace {

typedef BOOL (*DllEntry)(HINSTANCE, DWORD, LPVOID);

thread_local ZR_LOAD_FAILURE g_load_failure;

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}
std::map<void*, ZR_Module*>& registry() {
    // Never destroyed: records of modules that stay loaded live as long as the process.
    static auto* r = new std::map<void*, ZR_Module*>;
    return *r;
}

std::u16string module_path(void* dl, const char* fallback) {
    std::string native;
    struct link_map* map = nullptr;
    if (dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
        native = map->l_name;
    } else if (fallback) {
        native = fallback;
    }
    if (native.empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) native.assign(buf, size_t(n));
    }
    char resolved[PATH_MAX];
    if (!native.empty() && realpath(native.c_str(), resolved)) native = resolved;
    return ZR_FromUtf8(native);
}

// The record of an already opened library handle, made on first sight
// (modules the program was linked with are known without LoadLibraryW).
ZR_Module* record_for(void* dl, const char* fallback_path) {
    auto& reg = registry();
    auto it = reg.find(dl);
    if (it != reg.end()) return it->second;
    auto* m = new ZR_Module;
    m->dl = dl;
    m->path = module_path(dl, fallback_path);
    m->resources = static_cast<const ZR_RESOURCE_TABLE*>(dlsym(dl, ZR_RESOURCE_SYMBOL));
    m->references = 1;
    reg[dl] = m;
    return m;
}

ZR_Module* main_module() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    static void* self = dlopen(nullptr, RTLD_NOW);
    return record_for(self, nullptr);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR path) {
    g_load_failure = {};
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string native = ZR_NativePath(path);
    // A bare name is looked for in the program's own folder only, never
    // through a library search path.
    if (native.find('/') == std::string::npos) native = ZR_ProgramDir() + "/" + native;
    void* dl = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ZR_Module* m;
    {
        std::lock_guard<std::mutex> lock(registry_mutex());
        auto it = registry().find(dl);
        if (it != registry().end()) {
            it->second->references++;
            dlclose(dl);  // the record keeps the first reference
            return it->second;
        }
        m = record_for(dl, native.c_str());
    }
    auto entry = reinterpret_cast<DllEntry>(dlsym(dl, "DllMain"));
    m->has_entry = entry != nullptr;
    if (entry && !entry(m, DLL_PROCESS_ATTACH, nullptr)) {
        if (const DWORD cut = m->path_cut_to.load()) g_load_failure = {DWORD(m->path.size()), cut};
        {
            std::lock_guard<std::mutex> lock(registry_mutex());
            registry().erase(dl);
        }
        delete m;
        dlclose(dl);
        SetLastError(1114);  // a module's initialisation routine failed
        return nullptr;
    }
    return m;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(registry_mutex());
        if (--module->references > 0) return TRUE;
        registry().erase(module->dl);
    }
    if (module->has_entry) {
        auto entry = reinterpret_cast<DllEntry>(dlsym(module->dl, "DllMain"));
        if (entry) entry(module, DLL_PROCESS_DETACH, nullptr);
    }
    dlclose(module->dl);
    delete module;
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (!module) module = main_module();
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& p = module->path;
    if (p.size() + 1 > size) {
        // Cut to the buffer, terminated, and say so.
        DWORD cut = module->path_cut_to.load();
        while ((cut == 0 || size < cut) && !module->path_cut_to.compare_exchange_weak(cut, size)) {}
        std::memcpy(buffer, p.data(), (size - 1) * sizeof(WCHAR));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, p.data(), p.size() * sizeof(WCHAR));
    buffer[p.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return DWORD(p.size());
}

ZR_LOAD_FAILURE ZR_LastLoadFailure() { return g_load_failure; }

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module) module = main_module();
    if (!name) return nullptr;
    void* symbol = dlsym(module->dl, name);
    if (!symbol) SetLastError(127);  // the procedure was not found
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE ZR_ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
    void* dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!dl) return nullptr;
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = registry().find(dl);
    if (it != registry().end()) {
        dlclose(dl);
        return it->second;
    }
    return record_for(dl, info.dli_fname);  // keeps the NOLOAD reference
}

const void* ZR_FindResource(HMODULE module, WORD type, WORD id, DWORD* size) {
    if (!module) module = main_module();
    const ZR_RESOURCE_TABLE* table = module->resources;
    if (!table) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    for (DWORD i = 0; i < table->count; ++i) {
        const ZR_RESOURCE& r = table->entries[i];
        if (r.type == type && r.id == id) {
            if (size) *size = r.size;
            return r.data;
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int buffer_max) {
    if (!buffer) return 0;
    DWORD bytes = 0;
    auto text = static_cast<const WCHAR*>(ZR_FindResource(instance, ZR_RT_STRING, WORD(id), &bytes));
    int length = text ? int(bytes / sizeof(WCHAR)) : 0;
    if (buffer_max == 0) {
        // Read-only pointer to the resource text itself.
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return length;
    }
    if (length > buffer_max - 1) length = buffer_max - 1;
    if (text) std::memcpy(buffer, text, size_t(length) * sizeof(WCHAR));
    buffer[length] = 0;
    return length;
}

// ---------------------------------------------------------------------------
// Version information of a module file.

namespace {

// The version block of the module at the path, copied, or false.
bool read_version_block(LPCWSTR path, ZR_VERSION_BLOCK* out) {
    if (!path || !*path) return false;
    std::string native = ZR_NativePath(path);
    void* dl = dlopen(native.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!dl) dl = dlopen(native.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    bool found = false;
    auto table = static_cast<const ZR_RESOURCE_TABLE*>(dlsym(dl, ZR_RESOURCE_SYMBOL));
    for (DWORD i = 0; table && i < table->count; ++i) {
        const ZR_RESOURCE& r = table->entries[i];
        if (r.type == ZR_RT_VERSION && r.size == sizeof(ZR_VERSION_BLOCK)) {
            std::memcpy(out, r.data, sizeof *out);
            found = out->magic == ZR_VERSION_MAGIC && out->translation_count <= 8;
            break;
        }
    }
    dlclose(dl);
    if (!found) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return found;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
    if (handle) *handle = 0;
    ZR_VERSION_BLOCK block;
    return read_version_block(path, &block) ? DWORD(sizeof block) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
    ZR_VERSION_BLOCK block;
    if (!data || size < sizeof block || !read_version_block(path, &block)) {
        if (data && size < sizeof block) SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID data, LPCWSTR sub_block, LPVOID* value, PUINT length) {
    if (!data || !sub_block || !value || !length) return FALSE;
    auto block = static_cast<const ZR_VERSION_BLOCK*>(data);
    if (block->magic != ZR_VERSION_MAGIC || block->translation_count > 8) return FALSE;
    std::u16string key(sub_block);
    if (key == u"\\") {
        *value = const_cast<VS_FIXEDFILEINFO*>(&block->fixed);
        *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (key == u"\\VarFileInfo\\Translation") {
        if (block->translation_count == 0) return FALSE;
        *value = const_cast<DWORD*>(block->translations);
        *length = UINT(block->translation_count * sizeof(DWORD));
        return TRUE;
    }
    return FALSE;
}
