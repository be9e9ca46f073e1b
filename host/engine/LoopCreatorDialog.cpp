/*
 * Turns the dialog's text fields into numbers and stops at the first one that does not fit,
 * returning the message for it. Results gather in a local copy, so the caller's values change only
 * when every check has passed.
 */
#include "host/engine/LoopCreatorDialog.h"

#include <cstdlib>
#include <cstring>

namespace {

// A whole number of at most 7 digits, optionally surrounded by blanks.
bool ParseCount(const char* text, int32_t* out)
{
    while (*text == ' ')
        ++text;
    int digits = 0;
    int32_t v = 0;
    // Reading stops after an eighth digit, so v stays below 100000000 and cannot overflow.
    while (*text >= '0' && *text <= '9' && digits < 8) {
        v = v * 10 + (*text - '0');
        ++text;
        ++digits;
    }
    while (*text == ' ')
        ++text;
    // Text left over also fails, so "12a" and "1 2" are rejected while " 12 " gives 12.
    if (digits == 0 || digits > 7 || *text)
        return false;
    *out = v;
    return true;
}

} // namespace

const char* ValidateLoopCreatorFields(const LoopCreatorFields& f, LoopCreatorValues* values)
{
    LoopCreatorValues v;
    int32_t program = 0;
    if (!ParseCount(f.program, &program) || program < 1 || program > 8)
        return "The program must be a number from 1 to 8.";
    v.program = program - 1;
    const char* loop = f.loop;
    while (*loop == ' ')
        ++loop;
    // "ALL" must end or be followed by a blank, so "ALLX" falls through to the number check and
    // fails.
    if (std::strncmp(loop, "ALL", 3) == 0 && (loop[3] == 0 || loop[3] == ' ')) {
        v.loop = 0;
    } else if (!ParseCount(f.loop, &v.loop) || v.loop < 1 || v.loop > 16) {
        return "The loop must be ALL or a number from 1 to 16.";
    }
    if (!ParseCount(f.mp3Offset, &v.mp3Offset) || v.mp3Offset > 1000000 ||
        !ParseCount(f.mp3Correction, &v.mp3Correction) || v.mp3Correction > 1000000)
        return "The MP3 offset and correction must be numbers of samples from 0 to 1000000.";
    if (!f.bankPath[0])
        return "Choose the bank file first.";
    if (values)
        *values = v;
    return nullptr;
}
