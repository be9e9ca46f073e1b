// The waveform view of the sample editors: the sample's min/max outline, the play range
// between two markers, a scroll and zoom strip, and the play cursor.
#pragma once

#include "plugins/framework/editor/KovaControls.h"
#include "plugins/framework/editor/KovaWaveModel.h"

#include <atomic>

class COffscreenContext;

class CKovaWave : public CKovaControl {
public:
    static constexpr int32_t kScrollButtonsBitmap = 20101;
    static constexpr int32_t kThumbBitmap = 20100;
    static constexpr int32_t kZoomButtonsBitmap = 20102;

    // source: the sample shown, shared with the loader; it outlives the view.
    CKovaWave(const CRect& size, CControlListener* listener, int32_t tag, KovaSampleHandOff* source);
    ~CKovaWave() override;
    bool isTypeOf(const char* name) const override { return isClass(name, "CKovaWave"); }
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;

    // Redraws the outline from the sample (GUI thread); when the sample is being changed it is
    // done at the next draw.
    void RenderWaveform();

    void SetMarkers(float begin, float end);
    float Begin() const { return geometry.begin; }
    float End() const { return geometry.end; }
    // The frame the voice plays (-1: none); any thread.
    void SetPlayCursor(int32_t frame);
    int32_t PlayCursor() const { return playCursor.load(std::memory_order_relaxed); }
    // Follow: the view scrolls to a play cursor outside the part shown.
    bool follow = false;
    void ResetZoom();

    const KovaWaveGeometry& Geometry() const { return geometry; }

private:
    void RenderLocked();
    void DrawStrip(COffscreenContext* buffer);
    void FollowCursor();

    KovaSampleHandOff* source;
    KovaWaveGeometry geometry;
    COffscreenContext* viewBuffer = nullptr;
    COffscreenContext* waveBuffer = nullptr;
    CBitmap* scrollButtons = nullptr;
    CBitmap* thumbBitmap = nullptr;
    CBitmap* zoomButtons = nullptr;
    std::atomic<int32_t> playCursor{-1};
    bool renderPending = true;
};
