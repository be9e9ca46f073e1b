// Text typed into the value-entry dialog: whatever it is, the bound value stays finite and in
// its range, and text that is no number leaves it alone.
#include "host/controls/Control.h"
#include "host/controls/ControlPlatform.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size > 600 ? 600 : size);
    text = text.c_str(); // the dialog hands over a terminated string
    float value = 5.0f;
    CControl control(nullptr, nullptr, nullptr, 0, 0, 10, 10, &value);
    control.minValue = -10.0f;
    control.maxValue = 240.0f;
    float parsed = 0.0f;
    bool number = ParseEntryNumber(text.c_str(), &parsed);
    ApplyValueEntryText(&control, text.c_str());
    if (!std::isfinite(value) || value < control.minValue || value > control.maxValue)
        std::abort();
    if (!number && value != 5.0f)
        std::abort();
    if (number && !std::isfinite(parsed))
        std::abort();
    return 0;
}
