// The effects' factory bank images, as the build makes them, offered through the framework's
// resource finder (plug-in code outside a DLL has no resources).
#pragma once

#include "plugins/framework/KovaPlatform.h"

#include <cstring>

inline const unsigned char kReverbFactoryImage[] = {
#include "ReverbFactory.inc"
};
inline const unsigned char kFlangerFactoryImage[] = {
#include "FlangerFactory.inc"
};

// Which image "PRESETS" 101 gives: the reverb's, the flanger's or none.
enum class FactoryBank { None, Reverb, Flanger };
inline FactoryBank gFactoryBank = FactoryBank::None;

inline bool FindFactoryBank(const char* type, int id, const void** data, size_t* size)
{
    if (std::strcmp(type, "PRESETS") != 0 || id != 101 || gFactoryBank == FactoryBank::None)
        return false;
    if (gFactoryBank == FactoryBank::Reverb) {
        *data = kReverbFactoryImage;
        *size = sizeof kReverbFactoryImage;
    } else {
        *data = kFlangerFactoryImage;
        *size = sizeof kFlangerFactoryImage;
    }
    return true;
}

// Offers one bank while it lives.
struct UseFactoryBank {
    explicit UseFactoryBank(FactoryBank bank)
    {
        gFactoryBank = bank;
        KovaSetResourceFinder(FindFactoryBank);
    }
    ~UseFactoryBank()
    {
        KovaSetResourceFinder(nullptr);
        gFactoryBank = FactoryBank::None;
    }
};
