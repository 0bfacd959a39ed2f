// libcurl, opened at the first transfer (see ondemandlibrary.h).
// The option functions are forwarded as plain declarations, without the type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "ondemandlibrary.h"

#include <cstdarg>

namespace {
constexpr const char* Curl = "libcurl.so.4";
}

// The option and information numbers before the values are enums of int's size, which libcurl
// itself reads its values after in the same way.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

ORVIK_ON_DEMAND(Curl, CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
ORVIK_ON_DEMAND(Curl, CURL*, curl_easy_init, (), (), nullptr)
ORVIK_ON_DEMAND(Curl, void, curl_easy_cleanup, (CURL * easy), (easy), )
ORVIK_ON_DEMAND(Curl, CURLcode, curl_easy_perform, (CURL * easy), (easy), CURLE_FAILED_INIT)
ORVIK_ON_DEMAND(Curl, const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl is missing")
ORVIK_ON_DEMAND(Curl, CURLM*, curl_multi_init, (), (), nullptr)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy),
                CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy),
                CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
                CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_poll,
                (CURLM * multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready),
                (multi, extra, count, timeoutMs, ready), CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left), nullptr)
ORVIK_ON_DEMAND(Curl, CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
ORVIK_ON_DEMAND(Curl, const char*, curl_multi_strerror, (CURLMcode code), (code), "libcurl is missing")
ORVIK_ON_DEMAND(Curl, curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text),
                nullptr)
ORVIK_ON_DEMAND(Curl, void, curl_slist_free_all, (curl_slist * list), (list), )

// The value's type follows from the option's number, as libcurl reads it.
extern "C" CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    static const auto target =
        reinterpret_cast<decltype(&curl_easy_setopt)>(platform::OnDemandSymbol(Curl, "curl_easy_setopt"));
    if (!target)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = target(easy, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = target(easy, option, va_arg(values, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = target(easy, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = target(easy, option, va_arg(values, curl_off_t));
    else
        code = target(easy, option, va_arg(values, void*));
    va_end(values);
    return code;
}

// Every information item is read into a place the caller passes.
extern "C" CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    static const auto target =
        reinterpret_cast<decltype(&curl_easy_getinfo)>(platform::OnDemandSymbol(Curl, "curl_easy_getinfo"));
    if (!target)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, info);
    void* place = va_arg(values, void*);
    va_end(values);
    return target(easy, info, place);
}
