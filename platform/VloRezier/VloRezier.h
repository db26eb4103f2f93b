#pragma once

// Stroke curve fitter of the students' live canvases: pen samples in, smoothed points out.

#include <cstdint>

#if defined(VLOREZIER_LIBRARY)
#define VLOREZIER_EXPORT __attribute__((visibility("default")))
#else
#define VLOREZIER_EXPORT
#endif

// One fitted point in pen units. width > 0 while the pen touches; one point with width 0 ends
// the stroke when the pen lifts. index counts the stroke's points from 0; state is the state of
// the sample that produced the point (0 for the lift point).
typedef void (*BezierOutputCallback)(float x, float y, float width, int32_t index, int32_t state, void* user);

// The fitter's virtual table is part of its binary interface: keep the slot order.
class BezierFitter
{
public:
    static constexpr int kStateTouching = 17;

    virtual void setOutputCallback(BezierOutputCallback callback, void* user) = 0;
    // A pen sample; state 0 means lifted, any other value touching. The fitted points are
    // delivered on the calling thread before this returns.
    virtual void addPoint(int x, int y, int pressure, int state) = 0;
    // Forgets an open stroke without delivering its end.
    virtual void reset() = 0;
    virtual float parameter() const = 0;
    // The width of a stroke at medium pressure.
    virtual void setParameter(float width) = 0;

protected:
    ~BezierFitter() = default;
};

// A new fitter (base width 1).
VLOREZIER_EXPORT BezierFitter* getBezier();
// Frees a fitter from getBezier(); null is ignored.
VLOREZIER_EXPORT void destroyBezier(BezierFitter* fitter);
