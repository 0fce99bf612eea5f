// libcurl bound at its first use instead of at start-up: the library and the thirty-odd libraries
// it pulls in (TLS, Kerberos, LDAP, SSH, ...) cost a noticeable part of the window's start, and the
// window sends nothing before the tester asks. These are the entry points the default transport
// calls (a new one fails to link until it is added here); each forwards to libcurl's own, loaded
// once by its file name. When libcurl cannot be loaded, curl_easy_init() and curl_multi_init() give
// no handle and the transport reports that the HTTP layer cannot start; the rest do nothing.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace {

struct CurlEntryPoints {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;
    bool complete = false;
};

template <class F> void bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
}

const CurlEntryPoints& curl() {
    static CurlEntryPoints entries;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // Kept for the rest of the run: handles may live until the very end.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        bind(library, "curl_global_init", entries.globalInit);
        bind(library, "curl_easy_init", entries.easyInit);
        bind(library, "curl_easy_setopt", entries.easySetopt);
        bind(library, "curl_easy_perform", entries.easyPerform);
        bind(library, "curl_easy_getinfo", entries.easyGetinfo);
        bind(library, "curl_easy_cleanup", entries.easyCleanup);
        bind(library, "curl_easy_reset", entries.easyReset);
        bind(library, "curl_easy_strerror", entries.easyStrerror);
        bind(library, "curl_slist_append", entries.slistAppend);
        bind(library, "curl_slist_free_all", entries.slistFreeAll);
        bind(library, "curl_multi_init", entries.multiInit);
        bind(library, "curl_multi_add_handle", entries.multiAddHandle);
        bind(library, "curl_multi_remove_handle", entries.multiRemoveHandle);
        bind(library, "curl_multi_perform", entries.multiPerform);
        bind(library, "curl_multi_poll", entries.multiPoll);
        bind(library, "curl_multi_info_read", entries.multiInfoRead);
        bind(library, "curl_multi_cleanup", entries.multiCleanup);
        bind(library, "curl_multi_strerror", entries.multiStrerror);
        entries.complete = entries.globalInit && entries.easyInit && entries.easySetopt &&
                           entries.easyPerform && entries.easyGetinfo && entries.easyCleanup &&
                           entries.easyReset && entries.easyStrerror && entries.slistAppend &&
                           entries.slistFreeAll && entries.multiInit && entries.multiAddHandle &&
                           entries.multiRemoveHandle && entries.multiPerform && entries.multiPoll &&
                           entries.multiInfoRead && entries.multiCleanup && entries.multiStrerror;
    });
    return entries;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().complete ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    return curl().complete ? curl().easyInit() : nullptr;
}

// The one argument after the option has the type the option's number range gives it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!curl().complete || !handle)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = curl().easySetopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = curl().easySetopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Function = void (*)();
        rc = curl().easySetopt(handle, option, va_arg(args, Function));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = curl().easySetopt(handle, option, va_arg(args, curl_off_t));
    } else {
        rc = curl().easySetopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().complete ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!curl().complete || !handle)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode rc = curl().easyGetinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return rc;
}

void curl_easy_reset(CURL* handle) {
    if (curl().complete && handle)
        curl().easyReset(handle);
}

void curl_easy_cleanup(CURL* handle) {
    if (curl().complete && handle)
        curl().easyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().complete ? curl().easyStrerror(code) : "libcurl (libcurl.so.4) cannot be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().complete ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().complete)
        curl().slistFreeAll(list);
}

CURLM* curl_multi_init() {
    return curl().complete ? curl().multiInit() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().complete ? curl().multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().complete ? curl().multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return curl().complete ? curl().multiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready) {
    return curl().complete ? curl().multiPoll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return curl().complete ? curl().multiInfoRead(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().complete ? curl().multiCleanup(multi) : CURLM_BAD_HANDLE;
}

const char* curl_multi_strerror(CURLMcode code) {
    return curl().complete ? curl().multiStrerror(code) : "libcurl (libcurl.so.4) cannot be loaded";
}

} // extern "C"
