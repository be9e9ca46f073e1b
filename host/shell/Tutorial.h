// The quick-start slide show's rules: which bitmap a slide is, and what choosing a slide does
// to the song. Choosing applies a slide's action once; repainting only shows it.
#pragma once

namespace tutorial {

constexpr int kSlideCount = 21;
constexpr int kFirstEnglishBitmap = 359;
constexpr int kFirstFrenchBitmap = 319;

// The slide of a selector value, within 0..20.
int SlideIndex(float value);
int SlideBitmap(int slide, bool french);

// What choosing a slide does: slide 2 sets up the song (tempo, master level, playback).
struct SlideAction {
    bool setSong = false;
    float tempo = 0.0f;
    float masterLevel = 0.0f;
    bool startPlayback = false;
};
SlideAction ActionForSlide(int slide, bool playing);

} // namespace tutorial
