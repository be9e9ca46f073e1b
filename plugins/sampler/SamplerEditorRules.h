// What KovaSampler's editor decides without a window: its tag map and the slot it selects
// after adding or removing a slot. Platform-free.
#pragma once

#include <cstdint>

namespace sampler {

class SamplerEngine;

// Tags 0..18 edit the selected slot's parameter of that kind; every other tag has none (-1).
int32_t SamplerTagToParameter(int32_t tag, int32_t selectedSlot);

// Adds a slot; the slot to select: the new one, or selected when all sixteen are in use.
int32_t AddSlotAndSelect(SamplerEngine& engine, int32_t selected);
// Removes the selected slot; the slot to select: the last one in use, or selected when nothing
// was removed (a single slot). removed tells whether a slot went.
int32_t RemoveSlotAndSelect(SamplerEngine& engine, int32_t selected, bool& removed);

} // namespace sampler
