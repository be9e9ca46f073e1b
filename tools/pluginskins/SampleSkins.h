// The skins of the two sample editors (KovaDrums, KovaSampler), in the look of the others.
#pragma once

#include "Canvas.h"

#include <functional>
#include <string>

using SkinSink = std::function<void(int id, const std::string& name, const Image& image)>;

void DrumSkins(Fonts& fonts, const SkinSink& add);
void SamplerSkins(Fonts& fonts, const SkinSink& add);
