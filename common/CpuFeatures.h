#pragma once

// Whether this processor and the operating system run AVX instructions (the wider registers are
// saved on a thread switch); kernels built for AVX are chosen only when this says yes.
inline bool CpuHasAvx()
{
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}
