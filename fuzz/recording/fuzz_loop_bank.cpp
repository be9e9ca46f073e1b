// The loops bank reader on any bytes: it never reads past them, every text it keeps ends inside
// its field, and a bank it reads builds back to the same bank.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/engine/LoopBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The exact size, so that reading one byte too far is caught.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<CLoopSlot> slots(kLoopPrograms);
    LoopBankRead r = ParseLoopBank(bytes.data(), bytes.size(), slots.data());
    for (const CLoopSlot& s : slots) {
        if (!std::memchr(s.name, 0, sizeof s.name))
            std::abort();
        for (const auto& p : s.paths)
            if (!std::memchr(p, 0, sizeof p))
                std::abort();
    }
    if (r == LoopBankRead::Read) {
        std::vector<uint8_t> again = BuildLoopBank(slots.data());
        std::vector<CLoopSlot> back(kLoopPrograms);
        if (ParseLoopBank(again.data(), again.size(), back.data()) != LoopBankRead::Read)
            std::abort();
        if (BuildLoopBank(back.data()) != again)
            std::abort();
    }
    return 0;
}
