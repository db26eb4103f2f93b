/*
 * Turns the samples of one stroke into smooth output points. After start, each add puts a sample
 * into a sliding window, and once the window is full every accepted sample yields a fit of all of
 * it, so successive outputs overlap. fetch cuts an output at the place where the next window takes
 * over and sets the width that the next one continues from. finish delivers what is left, and
 * fitQuadratic stands apart and uses none of the stroke's state.
 */
#include "CVloBezier.h"

#include "VloBSpline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float kFarAway = 1000.0f;   // start of every nearest-point search
constexpr unsigned kCornerSample = 8; // float index of the window's third sample

float distance(float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Direction of a segment in eighths of a turn (y grows downward).
int directionOctant(float dx, float dy)
{
    // The numbers rise clockwise on screen: (3, -1) gives 3, (3, 1) gives 4 and (1, 3) gives 5.
    if (dx > 0.0f && dy > 0.0f) {
        return dy < dx ? 4 : 5;
    }
    if (dx > 0.0f) {
        return -dy < dx ? 3 : 2;
    }
    if (dx < 0.0f && dy <= 0.0f) {
        return -dy < -dx ? 8 : 1;
    }
    return dy < -dx ? 7 : 6;
}

float* allocateFloats(unsigned count)
{
    // At least one float is requested, because malloc may return null for a size of 0.
    return static_cast<float*>(std::malloc(sizeof(float) * (count > 0 ? count : 1)));
}

} // namespace

CVloBezierController* newBezierController()
{
    return new CVloBezier;
}

void deleteBezierController(CVloBezierController* controller)
{
    // The cast is needed because the base destructor is protected and not virtual; the pointer
    // must come from newBezierController.
    delete static_cast<CVloBezier*>(controller);
}

void CVloBezier::start(float x, float y, float width, float pressure)
{
    m_count = 0;
    // A last width of 0 makes the width model begin with its starting formula. Old samples may
    // stay in the window, as only the first m_count floats count.
    m_lastWidth = 0.0f;
    m_lastKept[0] = m_lastKept[1] = 0.0f;
    m_maxDistance = 0.0f;
    m_bWindowShifted = false;
    m_bStartPressure = pressure >= 0.0f;

    m_window[0] = x;
    m_window[1] = y;
    m_window[2] = pressure;
    m_window[3] = 0.0f;
    m_count = kSampleFloats;
    m_strokeWidth = width;
}

unsigned CVloBezier::findCorner() const
{
    const float* q = m_window;
    const int c1 = directionOctant(q[4] - q[0], q[5] - q[1]);
    const int c2 = directionOctant(q[8] - q[4], q[9] - q[5]);
    const int c3 = directionOctant(q[12] - q[8], q[13] - q[9]);
    const int turn = std::abs(c1 - c2);
    // The octants form a ring, so a difference of 5 is 3 the other way round, while 6 and 7 are
    // slight turns. The segment after the turn must keep its direction, or a single stray sample
    // would pass for a corner.
    return (turn >= 3 && turn <= 5 && c3 == c2) ? kCornerSample : 0;
}

bool CVloBezier::appendPoint(float x, float y, float pressure, unsigned* corner)
{
    const float d = m_count == 0 ? 0.0f : distance(m_window[m_count - 4], m_window[m_count - 3], x, y);
    // A pressed sample within the stroke width of the last one adds nothing but noise.
    if (pressure > 0.0f && d <= m_strokeWidth) {
        return false;
    }
    // A full window loses its oldest sample, going from 24 floats to 20, before the new one is
    // written. The corner is looked for only here, so the first fit of a stroke has none.
    if (m_count == kWindowFloats) {
        std::memmove(m_window, m_window + kSampleFloats, sizeof(float) * (kWindowFloats - kSampleFloats));
        m_count -= kSampleFloats;
        m_bWindowShifted = true;
        *corner = findCorner();
    }
    // The largest distance of the whole stroke, not of the window; the width model divides by it
    // to get a speed of at most 1.
    if (d > m_maxDistance) {
        m_maxDistance = d;
    }
    float* sample = m_window + m_count;
    sample[0] = x;
    sample[1] = y;
    sample[2] = pressure;
    sample[3] = d;

    // Spacing filter: a distance that is a strict local minimum or maximum between its
    // neighbours becomes their mean.
    if (m_count >= 2 * kSampleFloats) {
        // Distances of 4, 10 and 6 in a row turn the 10 into 5. Only the stored distance changes,
        // never the position.
        const float d0 = m_window[m_count - 5];
        float& d1 = m_window[m_count - 1];
        const float d2 = d;
        if ((d2 > d1 && d0 > d1) || (d2 < d1 && d0 < d1)) {
            d1 = (d2 + d0) / 2.0f;
        }
    }
    m_count += kSampleFloats;
    return true;
}

float* CVloBezier::add(float x, float y, float pressure, unsigned* outCount)
{
    unsigned corner = 0;
    // A null result, for a sample dropped or a window not yet full, leaves outCount unwritten,
    // which is why addWithPressure tests the pointer first.
    if (!appendPoint(x, y, pressure, &corner)) {
        return nullptr;
    }
    return fitWindow(outCount, corner);
}

float* CVloBezier::addWithPressure(float x, float y, float pressure, unsigned* outCount)
{
    float* points = add(x, y, pressure, outCount);
    if (points && *outCount > 0) {
        applyWidthModel(points, *outCount);
    }
    return points;
}

float* CVloBezier::fitWindow(unsigned* outCount, unsigned corner)
{
    if (m_count < kWindowFloats) {
        return nullptr;
    }
    const unsigned samples = kWindowSamples;
    // The curve is computed from this copy, so pulling samples below changes later fits but not
    // this output.
    std::vector<double> control(2 * samples);
    for (unsigned i = 0; i < samples; ++i) {
        control[2 * i] = m_window[i * kSampleFloats];
        control[2 * i + 1] = m_window[i * kSampleFloats + 1];
    }
    // Six samples give three cubic segments of four control points, 12 in all. Neighbouring
    // segments repeat their joint, so at most 10 points, or 40 floats, are left after the loop
    // drops repeats.
    const std::vector<double> bezier = VloBSpline(3, std::move(control)).toBeziers();
    const unsigned total = static_cast<unsigned>(bezier.size() / 2);
    std::vector<float> bx(total), by(total);
    for (unsigned j = 0; j < total; ++j) {
        bx[j] = static_cast<float>(bezier[2 * j]);
        by[j] = static_cast<float>(bezier[2 * j + 1]);
    }

    float* out = allocateFloats(total * 4);
    unsigned emitted = 0;
    unsigned idx = 1;
    float minDist = kFarAway;
    for (unsigned j = 0; j < total; ++j) {
        while (j + 1 < total && bx[j + 1] == bx[j] && by[j + 1] == by[j]) {
            ++j;
        }
        // Pull the inner samples 1 to 3 halfway toward the curve at the control point where the
        // curve has passed its nearest point to the sample.
        if (j != 0 && idx < samples - 2) {
            float* sample = m_window + idx * kSampleFloats;
            if (corner != 0 && idx * kSampleFloats == corner) {
                ++idx;
            } else {
                const float dist = distance(sample[0], sample[1], bx[j], by[j]);
                if (dist < minDist) {
                    minDist = dist;
                } else if (dist > minDist) {
                    // Growing distance alone does not settle it: a curve that bends back may come
                    // nearer again, and the sample then waits for that point.
                    bool closerLater = false;
                    for (unsigned k = j + 1; k < total && !closerLater; ++k) {
                        closerLater = distance(sample[0], sample[1], bx[k], by[k]) < minDist;
                    }
                    if (!closerLater) {
                        sample[0] = (sample[0] + bx[j]) / 2.0f;
                        sample[1] = (sample[1] + by[j]) / 2.0f;
                        ++idx;
                    }
                }
            }
        }
        float* point = out + emitted * 4;
        point[0] = bx[j];
        point[1] = by[j];
        point[2] = m_strokeWidth;
        point[3] = 0.0f;
        ++emitted;
    }
    *outCount = emitted * 4;
    return out;
}

void CVloBezier::applyWidthModel(float* points, unsigned count)
{
    if (!points || count == 0) {
        return;
    }
    const float W = m_strokeWidth;
    for (unsigned i = 0; i < count; i += 4) {
        float* point = points + i;
        const float L = m_lastWidth;

        // The window sample this output point falls on, proportionally.
        unsigned k = (i + 2) * m_count / count;
        // Moves k to the pressure slot of its sample, with the distance right behind it. For 40
        // output floats and a window of 24, i = 20 gives k = 13, which becomes 14, the pressure of
        // the fourth sample.
        switch (k % 4) {
        case 3:
            k -= 1;
            break;
        case 0:
            k += 2;
            break;
        case 1:
            k += 1;
            break;
        default:
            break;
        }
        const float p = m_window[k];
        const float d = m_window[k + 1];

        float w;
        if (L <= 0.0f) {
            // Half pressure gives exactly the stroke width: for W = 6 and p = 0.5 it is 1 + 5 * 1
            // = 6.
            w = W / 6.0f + (5.0f * W / 6.0f) * (p + 0.5f);
        } else {
            float s;
            // The speed factor, with limits that grow with pressure. For W = 4 and p = 0.5 they
            // are 30 and 10.5: a distance of 10 gives 10 / 21, about 0.48, one of 20 gives 0.5,
            // and from 30 on it is relative to the longest distance.
            if (d >= 3.0f * W * (3.0f * p + 1.0f)) {
                s = d / m_maxDistance;
            } else if (d >= 1.5f * W * (1.5f * p + 1.0f)) {
                s = 0.5f;
            } else {
                s = d / (3.0f * W * (1.5f * p + 1.0f));
            }
            point[3] = s;
            // Fast parts get thinner and slow ones broader: s = 0.9 gives 0.12 and s = 0.3 gives
            // 1.8.
            const float f = s > 0.6f ? 1.02f - s : (s < 0.5f ? (0.5f - s) + 1.6f : 1.0f);

            bool limited = true;
            if (p <= 0.0f && s < 0.8f) {
                w = 0.0f;
                // The 0 that ends the stroke must skip the limit, which would turn it into a
                // slight narrowing.
                limited = false;
            } else if (p > 0.0f) {
                w = 0.36f * W + 0.68f * W * p * f;
            } else {
                w = L - L / 2.0f;
            }
            // Widths change by a bounded ratio from one point to the next.
            if (limited) {
                float step = 0.018f;
                float ratio;
                if (w > L) {
                    if (f > 1.0f) {
                        step = 0.018f * f;
                    }
                    ratio = 1.0f - L / w;
                } else {
                    if (s > 0.5f) {
                        step = 0.018f - 0.01f * s;
                    }
                    ratio = 1.0f - w / L;
                }
                // From L = 4 towards 2.8 at s = 0.5 the ratio is 0.3, far above the step of 0.018,
                // so the width only falls to 3.928.
                if (ratio > step) {
                    w = w > L ? L + L * step : L - L * step;
                }
            }
        }
        if (w > 0.0f && w < 1.0f) {
            w = 1.1f;
        }
        // Points closer to the last kept one than the mean of both widths are marked to be
        // skipped. They leave the kept position and width alone, so the next point is measured
        // from the last one kept.
        if (i != 0 && w > 0.0f &&
            distance(m_lastKept[0], m_lastKept[1], point[0], point[1]) < (L + w) / 2.0f) {
            w = -1.0f;
        }
        if (w >= 0.0f || i == 0) {
            m_lastKept[0] = point[0];
            m_lastKept[1] = point[1];
            m_lastWidth = w;
        }
        point[2] = w;
    }
}

void CVloBezier::fetch(const float* points, unsigned count, bool hover, unsigned* outCount)
{
    if (!points || count == 0) {
        return;
    }
    *outCount = 0;
    float minDist = kFarAway;
    // The second sample is the first of the next window, so the output up to it is final and the
    // rest will be fitted again.
    const float refX = m_window[kSampleFloats];
    const float refY = m_window[kSampleFloats + 1];
    for (unsigned i = 0; i < count; i += 4) {
        if (*outCount == 0) {
            const float dist = distance(refX, refY, points[i], points[i + 1]);
            if (dist < minDist) {
                minDist = dist;
            } else if (dist > minDist) {
                // The previous point was the nearest: the cut keeps the points before it. Unsigned
                // arithmetic: when already the first point lies beyond the search start the cut
                // wraps and the whole output is kept (the bound below).
                *outCount = i - 4;
                // The width model has already run past the cut; the next output must continue from
                // the width at the cut, not from the end of this one. When hovering, the search
                // goes on for a zero width and keeps the output through that point.
                if (!hover) {
                    for (unsigned j = *outCount; j < count; j += 4) {
                        if (points[j + 2] > 0.0f) {
                            m_lastWidth = points[j + 2];
                            break;
                        }
                    }
                    break;
                }
            }
        } else if (points[i + 2] == 0.0f) {
            *outCount = i + 4;
            break;
        }
    }
    if (*outCount > count) {
        *outCount = count;
    }
}

float* CVloBezier::finish(unsigned* outCount)
{
    if (m_count == 0) {
        return nullptr;
    }
    float* result = nullptr;
    // Up to six samples the window has never shifted, and the samples themselves become the output
    // below. The caller must pass outCount as 0, since it is read there without having been
    // written.
    if (m_bWindowShifted) {
        result = fitWindow(outCount, 0);
        if (m_bStartPressure && *outCount > 0) {
            applyWidthModel(result, *outCount);
        }
    }
    if (*outCount == 0) {
        std::free(result);
        result = allocateFloats(m_count);
        const float width = m_lastWidth > 0.0f ? m_lastWidth : m_strokeWidth;
        for (unsigned i = 0; i < m_count; i += kSampleFloats) {
            result[i] = m_window[i];
            result[i + 1] = m_window[i + 1];
            result[i + 2] = width;
            result[i + 3] = 0.0f;
        }
        *outCount = m_count;
    }
    return result;
}

float* CVloBezier::fitQuadratic(const float* points, unsigned count, unsigned* outCount)
{
    // An odd last float is ignored. Output points here are bare x, y pairs: four control points
    // give two segments sharing a joint, so five points or 10 floats.
    const unsigned controlCount = points ? count / 2 : 0;
    if (controlCount < 3) {
        *outCount = 0;
        return nullptr;
    }
    std::vector<double> control(points, points + 2 * controlCount);
    const std::vector<double> bezier = VloBSpline(2, std::move(control)).toBeziers();
    const unsigned total = static_cast<unsigned>(bezier.size() / 2);
    float* out = allocateFloats(total * 2);
    unsigned written = 0;
    for (unsigned j = 0; j < total; ++j) {
        const bool repeated =
            j + 1 < total && bezier[2 * j + 2] == bezier[2 * j] && bezier[2 * j + 3] == bezier[2 * j + 1];
        if (!repeated) {
            out[written++] = static_cast<float>(bezier[2 * j]);
            out[written++] = static_cast<float>(bezier[2 * j + 1]);
        }
    }
    *outCount = written;
    return out;
}

const float* CVloBezier::getPoints(unsigned* outCount)
{
    *outCount = m_count;
    // This is the window itself, not a copy: the caller must not free it, and later samples change
    // it.
    return m_window;
}
