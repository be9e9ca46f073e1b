/*
 * Turns a selector value into a clamped slide number, a bitmap id and the song changes that go
 * with the slide.
 */
#include "host/shell/Tutorial.h"

namespace tutorial {

int SlideIndex(float value)
{
    // The negated test also sends NaN to slide 0.
    if (!(value >= 0.0f))
        return 0;
    if (value >= (float)(kSlideCount - 1))
        return kSlideCount - 1;
    return (int)value;
}

int SlideBitmap(int slide, bool french)
{
    return (french ? kFirstFrenchBitmap : kFirstEnglishBitmap) + SlideIndex((float)slide);
}

SlideAction ActionForSlide(int slide, bool playing)
{
    SlideAction a;
    if (slide != 1)
        return a;
    a.setSong = true;
    a.tempo = 130.0f;
    a.masterLevel = 127.0f;
    a.startPlayback = !playing;
    return a;
}

} // namespace tutorial
