/*
 * Builds a clamped B-spline with evenly spaced knots over x, y pairs and cuts it into Bézier
 * segments without changing its shape. The constructor lays out the knots, and toBeziers inserts
 * further ones into a copy until the segments separate. Input that makes no spline yields an empty
 * result.
 */
#include "VloBSpline.h"

#include <algorithm>
#include <iterator>

VloBSpline::VloBSpline(unsigned degree, std::vector<double> controlPoints)
    : m_degree(degree), m_valid(false), m_points(std::move(controlPoints))
{
    const size_t count = m_points.size() / 2;
    if (degree == 0 || m_points.size() % 2 != 0 || count < degree + 1) {
        return;
    }
    m_valid = true;
    // count + degree + 1 knots: degree + 1 zeros, count - degree - 1 interior knots, degree + 1 ones.
    const size_t spans = count - degree;
    m_knots.assign(degree + 1, 0.0);
    for (size_t j = 1; j < spans; ++j) {
        // Six points of degree 3 have three spans, so the interior knots are 1/3 and 2/3.
        m_knots.push_back(static_cast<double>(j) / static_cast<double>(spans));
    }
    m_knots.insert(m_knots.end(), degree + 1, 1.0);
}

void VloBSpline::insertKnot(double u)
{
    const size_t p = m_degree;
    // k: the last knot not above u, so t[k] <= u < t[k + 1]; s: u's multiplicity so far.
    const auto upper = std::upper_bound(m_knots.begin(), m_knots.end(), u);
    const size_t k = static_cast<size_t>(std::distance(m_knots.begin(), upper)) - 1;
    const size_t s = static_cast<size_t>(std::count(m_knots.begin(), m_knots.end(), u));
    const size_t count = m_points.size() / 2;

    std::vector<double> points(2 * (count + 1));
    for (size_t i = 0; i <= count; ++i) {
        double x, y;
        if (i + p <= k) {
            x = m_points[2 * i];
            y = m_points[2 * i + 1];
        } else if (i + s <= k) {
            // The divisor cannot be 0, as t[i] lies below u and t[i + p] above it here. The first
            // extra 1/3 among those six points copies points 0 and 1, blends 2 and 3 with a = 1/2
            // and 1/3, and shifts the rest.
            const double a = (u - m_knots[i]) / (m_knots[i + p] - m_knots[i]);
            x = (1.0 - a) * m_points[2 * (i - 1)] + a * m_points[2 * i];
            y = (1.0 - a) * m_points[2 * (i - 1) + 1] + a * m_points[2 * i + 1];
        } else {
            x = m_points[2 * (i - 1)];
            y = m_points[2 * (i - 1) + 1];
        }
        points[2 * i] = x;
        points[2 * i + 1] = y;
    }
    m_points.swap(points);
    // The iterator is still valid because only the points have changed so far.
    m_knots.insert(upper, u);
}

std::vector<double> VloBSpline::toBeziers() const
{
    if (!m_valid) {
        return {};
    }
    // Raising every interior knot to multiplicity degree + 1 cuts the curve into its segments.
    VloBSpline split(*this);
    std::vector<double> interior;
    std::copy_if(m_knots.begin(), m_knots.end(), std::back_inserter(interior),
                 [](double t) { return t > 0.0 && t < 1.0; });
    interior.erase(std::unique(interior.begin(), interior.end()), interior.end());
    for (const double u : interior) {
        // Exact comparison works since u is copied from the knots. The last insertion blends
        // nothing and only doubles the joint, so each segment owns degree + 1 points.
        while (static_cast<size_t>(std::count(split.m_knots.begin(), split.m_knots.end(), u)) <
               m_degree + 1) {
            split.insertKnot(u);
        }
    }
    return split.m_points;
}
