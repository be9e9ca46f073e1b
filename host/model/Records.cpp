/*
 * Copies patterns and balls together with what they own, keeps notes in start order, and builds
 * and frees the contents of a preset. A copy is first gathered in a plain list and then moved into
 * an object that nobody else can see yet, which is why the held-off access to the shared lists is
 * enough.
 */
#include "host/model/Records.h"

#include <cmath>

#include "host/engine/Audio.h"
#include "host/model/Instrument.h"

CPattern::CPattern(const CPattern& source) : stepCount(source.stepCount)
{
    std::vector<CNote*> copy;
    copy.reserve(source.notes.size());
    for (const CNote* n : source.notes.Items())
        copy.push_back(new CNote(*n));
    notes.MutableHeldOff() = std::move(copy); // not published yet
}

int32_t CPattern::AddNote(float start, float length, int32_t key, int32_t velocity)
{
    // The index is looked up before the insertion, so the order by start holds without sorting
    // again.
    int32_t at = FindTimeIndex(notes.Items(), start, false, true);
    notes.Insert((size_t)at, new CNote(start, length, key, velocity));
    return at;
}

CBall* CBall::CopyFrom(const CBall& source)
{
    CBall* ball = new CBall;
    auto copyList = [](const CSwapList<CParamEvent>& from, CSwapList<CParamEvent>& to) {
        std::vector<CParamEvent*> list;
        for (const CParamEvent* p : from.Items())
            list.push_back(CParamEvent::CopyFrom(*p));
        to.MutableHeldOff() = std::move(list);
    };
    copyList(source.horizontalParams, ball->horizontalParams);
    copyList(source.verticalParams, ball->verticalParams);
    ball->x = source.x;
    ball->y = source.y;
    ball->randomRate = source.randomRate;
    ball->randomCountdown = 0;
    ball->midiChannel = source.midiChannel;
    ball->horizontalCc = source.horizontalCc;
    ball->verticalCc = source.verticalCc;
    return ball;
}

int32_t BallRateExponent(float randomRate)
{
    // Written as a negated comparison because every comparison with NaN is false. The two limits
    // also keep the cast in range: 0.5 gives 0, 2.7 gives 2 and 7 gives 5.
    if (!(randomRate >= 1.0f)) // also NaN
        return 0;
    if (randomRate >= 5.0f)
        return 5;
    return (int32_t)randomRate;
}

CPreset::CPreset()
{
    for (CPattern*& p : patterns)
        p = new CPattern;
    CInstrument::CreateMixParams(mixParams, midiParams);
}

CPreset::~CPreset()
{
    // The images are released as arrays, so whoever stores one here must allocate it with new[]
    // and give up ownership.
    delete[] pluginImage;
    delete[] insertImages[0];
    delete[] insertImages[1];
    for (CPattern* p : patterns)
        delete p;
    for (CBall* b : balls)
        delete b;
    for (CParamEvent* p : mixParams)
        delete p;
    for (CParamEvent* p : midiParams)
        delete p;
    for (CParamEvent* p : pluginParams)
        delete p;
}
