// libcurl bound at its first use instead of at start-up: the library and the thirty-odd libraries
// it pulls in (TLS, Kerberos, LDAP, SSH, ...) cost a noticeable part of the window's start, and the
// window sends nothing before the tester asks. These are the entry points the default transport
// calls; each forwards to libcurl's own, loaded once by its file name. When libcurl cannot be
// loaded, curl_easy_init() gives no handle and the transport reports that the HTTP layer cannot
// start; the other entry points do nothing.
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
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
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
        bind(library, "curl_easy_strerror", entries.easyStrerror);
        bind(library, "curl_slist_append", entries.slistAppend);
        bind(library, "curl_slist_free_all", entries.slistFreeAll);
        entries.complete = entries.globalInit && entries.easyInit && entries.easySetopt &&
                           entries.easyPerform && entries.easyGetinfo && entries.easyCleanup &&
                           entries.easyStrerror && entries.slistAppend && entries.slistFreeAll;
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

} // extern "C"
