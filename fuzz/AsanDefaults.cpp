// AddressSanitizer's defaults for every fuzz target (ASAN_OPTIONS still overrides them). A
// quarantine of 16 MB still holds what an input freed, for the rest of that input and the next
// few, and lets the large buffers a plug-in load zeroes be reused rather than faulted in afresh.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
