#pragma once

#include <vector>

// A clamped B-spline in the plane with a uniform knot vector on [0, 1]: the first and the last
// degree + 1 knots are 0 and 1, the interior knots are evenly spaced. Computed in double.
class VloBSpline
{
public:
    // controlPoints holds x, y pairs; at least degree + 1 points make a spline.
    VloBSpline(unsigned degree, std::vector<double> controlPoints);

    bool isValid() const { return m_valid; }
    unsigned degree() const { return m_degree; }
    const std::vector<double>& knots() const { return m_knots; }
    const std::vector<double>& controlPoints() const { return m_points; }

    // The same curve as a sequence of Bézier segments of degree + 1 control points each (x, y
    // pairs), each segment's last point repeated as the next segment's first. Empty when the
    // spline is not valid.
    std::vector<double> toBeziers() const;

private:
    // Boehm's knot insertion: adds the knot u (0 < u < 1) once, keeping the curve.
    void insertKnot(double u);

    unsigned m_degree;
    bool m_valid;
    std::vector<double> m_knots;
    std::vector<double> m_points;
};
