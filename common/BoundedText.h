// Bounded text into fixed fields: every copy and every format terminates and never overruns.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Copies at most cap - 1 characters of src and terminates. Returns dst.
inline char* CopyText(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0)
        return dst;
    size_t n = 0;
    if (src) {
        while (n + 1 < cap && src[n])
            ++n;
        std::memmove(dst, src, n);
    }
    dst[n] = 0;
    return dst;
}

template <size_t N>
inline char* CopyText(char (&dst)[N], const char* src)
{
    return CopyText(dst, N, src);
}

// Appends src to the text already in dst, within cap.
inline char* AppendText(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0)
        return dst;
    size_t len = strnlen(dst, cap - 1);
    CopyText(dst + len, cap - len, src);
    return dst;
}

template <size_t N>
inline char* AppendText(char (&dst)[N], const char* src)
{
    return AppendText(dst, N, src);
}

// The file name of a path: what follows its last "\\", "/" or ":".
inline const char* FileNameOfPath(const char* path)
{
    if (!path)
        return "";
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

#if defined(__GNUC__)
#define KOVA_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KOVA_PRINTF(f, a)
#endif

// snprintf that always terminates; returns the characters written (truncated).
inline int FormatText(char* dst, size_t cap, const char* fmt, ...) KOVA_PRINTF(3, 4);
inline int FormatText(char* dst, size_t cap, const char* fmt, ...)
{
    if (!dst || cap == 0)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(dst, cap, fmt, ap);
    va_end(ap);
    if (n < 0) {
        dst[0] = 0;
        return 0;
    }
    return (size_t)n < cap ? n : (int)(cap - 1);
}

template <size_t N, typename... Args>
inline int FormatText(char (&dst)[N], const char* fmt, Args... args)
{
    return FormatText(dst, N, fmt, args...);
}
