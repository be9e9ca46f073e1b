// Resource ids of KovaDrums.
#pragma once

#define IDD_DRUM_PROGRESS 124
#define IDC_DRUM_PROGRESS_TEXT 1000
