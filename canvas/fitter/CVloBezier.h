#pragma once

#include "CVloBezierController.h"

// Smooths the samples of one stroke: a window of the last six samples is fitted with a clamped
// cubic B-spline whose Bézier control points become the output, and the window's inner samples
// are pulled halfway toward the curve so that later fits start smoother. Spacing spikes are
// evened out, sharp corners are kept in place, and pens with pressure get a width per point from
// pressure and speed. Single precision, as the samples come; the spline itself runs in double.
class CVloBezier final : public CVloBezierController
{
public:
    static constexpr unsigned kSampleFloats = 4; // x, y, pressure, distance to the sample before
    static constexpr unsigned kWindowSamples = 6;
    static constexpr unsigned kWindowFloats = kSampleFloats * kWindowSamples;

    CVloBezier() = default;
    ~CVloBezier() = default;

    void start(float x, float y, float width, float pressure) override;
    float* fitQuadratic(const float* points, unsigned count, unsigned* outCount) override;
    const float* getPoints(unsigned* outCount) override;
    float* finish(unsigned* outCount) override;
    float* add(float x, float y, float pressure, unsigned* outCount) override;
    float* addWithPressure(float x, float y, float pressure, unsigned* outCount) override;
    void fetch(const float* points, unsigned count, bool hover, unsigned* outCount) override;

private:
    bool appendPoint(float x, float y, float pressure, unsigned* corner);
    unsigned findCorner() const;
    float* fitWindow(unsigned* outCount, unsigned corner);
    void applyWidthModel(float* points, unsigned count);

    float m_window[kWindowFloats] = {};
    unsigned m_count = 0;
    float m_strokeWidth = 0.0f;
    float m_lastWidth = 0.0f;
    float m_lastKept[2] = {};
    float m_maxDistance = 0.0f;
    bool m_bWindowShifted = false;
    // The stroke began with a pressure (0 or more): only then does its end get the width model,
    // which would give a stroke without pressure zero widths and cut its last part off.
    bool m_bStartPressure = false;
};
