/*
 * Turns typed text into a control's value and holds the one set of hooks that the controls share.
 * A control with its own onTextEntry gets the raw text; for the others the text is parsed, clamped
 * to the control's limits, stored and announced through Update.
 */
#include "host/controls/Control.h"
#include "host/controls/ControlPlatform.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {
ControlHooks g_hooks;
} // namespace

ControlHooks& GetControlHooks()
{
    return g_hooks;
}

bool ParseEntryNumber(const char* text, float* out)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Only plain decimal numbers: no "inf", "nan" or hexadecimal forms.
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    if (!std::isdigit((unsigned char)*q) && !(*q == '.' && std::isdigit((unsigned char)q[1])))
        return false;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))
        return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12 dB" is taken as 12.
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v))
        return false;
    // 1e300 is finite as a double but does not fit a float, so the narrowed number is checked
    // again.
    float f = (float)v;
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}

bool ApplyValueEntryText(CControl* control, const char* text)
{
    if (!control || !text)
        return false;
    if (control->onTextEntry) {
        control->onTextEntry(control, text);
        // True here means the text was handed over, whatever the callback made of it.
        return true;
    }
    float v = 0.0f;
    if (!ParseEntryNumber(text, &v))
        return false;
    if (v < control->minValue)
        v = control->minValue;
    if (v > control->maxValue)
        v = control->maxValue;
    if (control->value)
        *control->value = v;
    control->Update(true, true);
    return control->value != nullptr;
}
