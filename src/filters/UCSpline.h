// A fixed-point cubic spline through up to ten knots, drawn into 8-bit and 16-bit tables,
// and the interpolation weight functions kept beside it.
#pragma once

#include <cstdint>

class UCSpline
{
  public:
    static constexpr int kMaxKnots = 10;

    // Keeps at most ten knots. Fewer than three knots, or x values that do not strictly
    // increase, leave the spline invalid: it then evaluates to 0 everywhere.
    UCSpline(const int* x, const int* y, int count);
    virtual ~UCSpline();

    bool Valid() const { return m_count >= 3; }
    int Count() const { return m_count; }
    int64_t Evaluate(int64_t x) const;
    int Value8(int64_t x) const;
    int Value16(int64_t x) const;
    void FillTable8(uint8_t* table) const;
    void FillTable16(uint16_t* table) const;

  private:
    int64_t m_x[kMaxKnots] = {};
    int64_t m_y[kMaxKnots] = {}; // y x 1,000,000
    int64_t m_curv[kMaxKnots] = {};
    int16_t m_count = 0;
};

// Interpolation weights at a fraction t: four-point cubic Lagrange, uniform cubic B-spline,
// quadratic B-spline (three weights) and cubic Bernstein.
void UCLagrangeWeights(double t, double* w4);
void UCBSplineWeights(double t, double* w4);
void UCQuadraticWeights(double t, double* w3);
void UCBernsteinWeights(double t, double* w4);
