/*
 * Maps editor tags onto the engine's flat parameter indexes and keeps the selected slot valid when
 * slots are added or removed.
 */
#include "plugins/sampler/SamplerEditorRules.h"

#include "plugins/sampler/SamplerEngine.h"

namespace sampler {

int32_t SamplerTagToParameter(int32_t tag, int32_t selectedSlot)
{
    if (tag < 0 || tag >= kKindCount || selectedSlot < 0 || selectedSlot >= kSlotCount)
        return -1;
    // Nineteen kinds a slot: slot 2, tag 3 gives 2 * 19 + 3 = 41.
    return selectedSlot * kKindCount + tag;
}

int32_t AddSlotAndSelect(SamplerEngine& engine, int32_t selected)
{
    const int32_t added = engine.AddSlot();
    return added >= 0 ? added : selected;
}

int32_t RemoveSlotAndSelect(SamplerEngine& engine, int32_t selected, bool& removed)
{
    removed = engine.RemoveSlot(selected);
    return removed ? engine.SlotsInUse() - 1 : selected;
}

} // namespace sampler
