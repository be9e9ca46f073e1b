// Resource ids of KovaSampler.
#pragma once

#define IDD_SAMPLER_MP3_PROGRESS 125
#define IDC_SAMPLER_MP3_TEXT 1001
