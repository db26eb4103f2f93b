// Feeds one million samples of synthetic handwriting through the stroke fitter the way the
// stroke layer does (add or addWithPressure, fetch, free; finish at each stroke's end) and
// prints the cost per sample.

#include "CVloBezier.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Sample
{
    float x, y, pressure;
};

// Cursive-like strokes: a baseline drift with loops of varying size, sampled at a pen's rate, so
// consecutive samples lie 1 to 12 pixels apart; a few samples repeat a position.
std::vector<std::vector<Sample>> makeStrokes(size_t totalSamples, bool withPressure, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<Sample>> strokes;
    size_t made = 0;
    while (made < totalSamples) {
        const size_t length = 40 + static_cast<size_t>(unit(random) * 260.0f);
        const float x0 = 100.0f + unit(random) * 1600.0f;
        const float y0 = 100.0f + unit(random) * 800.0f;
        const float loop = 8.0f + unit(random) * 30.0f;
        const float speed = 0.08f + unit(random) * 0.25f;
        std::vector<Sample> stroke;
        for (size_t i = 0; i < length && made < totalSamples; ++i, ++made) {
            const float t = static_cast<float>(i) * speed;
            const float jitter = (unit(random) - 0.5f) * 0.8f;
            Sample s;
            s.x = x0 + 3.0f * t + loop * std::sin(t) + jitter;
            s.y = y0 + loop * 0.8f * std::cos(1.3f * t) + jitter;
            s.pressure = withPressure ? 0.3f + 0.6f * unit(random) : 1.0f;
            stroke.push_back(s);
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

double run(const std::vector<std::vector<Sample>>& strokes, bool withPressure, size_t* outputs)
{
    CVloBezier fitter;
    const auto begin = std::chrono::steady_clock::now();
    for (const auto& stroke : strokes) {
        fitter.start(stroke[0].x, stroke[0].y, 1.5f, withPressure ? stroke[0].pressure : -1.0f);
        for (size_t i = 1; i < stroke.size(); ++i) {
            unsigned count = 0;
            float* out = withPressure
                             ? fitter.addWithPressure(stroke[i].x, stroke[i].y, stroke[i].pressure, &count)
                             : fitter.add(stroke[i].x, stroke[i].y, 1.0f, &count);
            if (out && count >= 4) {
                unsigned drawn = 0;
                fitter.fetch(out, count, false, &drawn);
                *outputs += drawn / 4;
            }
            std::free(out);
        }
        unsigned count = 0;
        std::free(fitter.finish(&count));
        *outputs += count / 4;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - begin).count();
}

} // namespace

int main()
{
    const size_t samples = 1000000;
    for (const bool withPressure : {false, true}) {
        const auto strokes = makeStrokes(samples, withPressure, 42);
        size_t outputs = 0;
        run(strokes, withPressure, &outputs); // warm-up
        outputs = 0;
        const double ns = run(strokes, withPressure, &outputs);
        std::printf("%s: %zu samples in %zu strokes, %.1f ms, %.0f ns per sample, %zu points drawn\n",
                    withPressure ? "pen with pressure (addWithPressure)" : "mouse (add)", samples,
                    strokes.size(), ns / 1e6, ns / static_cast<double>(samples), outputs);
    }
    return 0;
}
