// The spline's set-up solves the curvature terms with integer arithmetic in the knots' own
// scaled units; its elimination factor is an integer quotient, as the tone curves expect.
#include "filters/UCSpline.h"

#include <new>

namespace
{
// Knot heights are held in millionths so that slopes and curvature terms keep their fractions in
// integer arithmetic; Evaluate divides the scale out again at the end, truncating towards zero.
constexpr int64_t kScale = 1000000;
}

// The early returns leave m_count at 0, which is what Valid() tests, so a half-filled knot array
// is not used by Evaluate. The count is stored as the last step for the same reason.
UCSpline::UCSpline(const int* x, const int* y, int count)
{
    if (!x || !y || count < 3)
        return;
    if (count > kMaxKnots)
        count = kMaxKnots;
    for (int i = 0; i < count; ++i) {
        m_x[i] = x[i];
        m_y[i] = static_cast<int64_t>(y[i]) * kScale;
        if (i > 0 && m_x[i] <= m_x[i - 1])
            return; // equal or falling x would divide by zero below
    }
    int64_t* diag = new (std::nothrow) int64_t[count];
    int64_t* rhs = new (std::nothrow) int64_t[count];
    if (!diag || !rhs) {
        delete[] diag;
        delete[] rhs;
        return;
    }
    // h(i) is the width of the segment from knot i to i + 1, while sl(i) is the scaled slope of
    // the segment that ends at knot i. For knots (0,0), (128,160), (255,255), sl(1) is 1250000 and
    // sl(2) is 748031, so rhs[1] is -501969 and diag[1] is 510.
    auto h = [&](int i) { return m_x[i + 1] - m_x[i]; };
    auto sl = [&](int i) { return (m_y[i] - m_y[i - 1]) / h(i - 1); };
    diag[1] = 2 * (m_x[2] - m_x[0]);
    rhs[1] = sl(2) - sl(1);
    for (int i = 2; i <= count - 2; ++i) {
        const int32_t t = static_cast<int32_t>(h(i - 1) / diag[i - 1]);
        rhs[i] = sl(i + 1) - sl(i) - t * rhs[i - 1];
        diag[i] = 2 * (m_x[i + 1] - m_x[i - 1]) - t * h(i - 1);
    }
    // Both ends get zero curvature, a natural spline. The inner terms follow from right to left
    // because each needs its right neighbour; in the example above m_curv[1] becomes -501969 / 510
    // = -984.
    m_curv[0] = m_curv[count - 1] = 0;
    for (int i = count - 2; i >= 1; --i)
        m_curv[i] = (rhs[i] - h(i) * m_curv[i + 1]) / diag[i];
    delete[] diag;
    delete[] rhs;
    m_count = static_cast<int16_t>(count);
}

UCSpline::~UCSpline() = default;

// Outside the knots the line through the two outermost knots is continued. With first knots (0,0)
// and (10,20), x = -5 gives -10, so callers that need a sample range must clamp.
int64_t UCSpline::Evaluate(int64_t x) const
{
    if (!Valid())
        return 0;
    const int n = m_count;
    if (x < m_x[0])
        return (m_y[0] + (m_y[1] - m_y[0]) * (x - m_x[0]) / (m_x[1] - m_x[0])) / kScale;
    if (x > m_x[n - 1])
        return (m_y[n - 1] +
                (m_y[n - 1] - m_y[n - 2]) * (x - m_x[n - 1]) / (m_x[n - 1] - m_x[n - 2])) /
               kScale;
    // Starting at 1 keeps i = j - 1 a valid index even when x equals the first knot.
    int lo = 1, hi = n - 1; // the first j >= 1 with x(j) >= x
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_x[mid] >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int j = lo, i = j - 1;
    const int64_t dx = x - m_x[i];
    const int64_t h = m_x[j] - m_x[i];
    const int64_t ci = m_curv[i], cj = m_curv[j];
    // The cubic in nested form: m_curv holds a sixth of the second derivative, hence the factor 3
    // on the square term.
    return (m_y[i] +
            dx * (dx * ((cj - ci) * dx / h + 3 * ci) + (m_y[j] - m_y[i]) / h - h * (cj + 2 * ci))) /
           kScale;
}

// The clamp is needed because the curve can overshoot between knots and the end lines run on
// without limit.
int UCSpline::Value8(int64_t x) const
{
    const int64_t v = Evaluate(x);
    return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v);
}

int UCSpline::Value16(int64_t x) const
{
    const int64_t v = Evaluate(x);
    return static_cast<int>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

void UCSpline::FillTable8(uint8_t* table) const
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(Value8(i));
}

void UCSpline::FillTable16(uint16_t* table) const
{
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<uint16_t>(Value16(i));
}

void UCLagrangeWeights(double t, double* w)
{
    w[0] = -t * (t - 1) * (t - 2) * 0.16666;
    w[1] = (t + 1) * (t - 1) * (t - 2) / 2;
    w[2] = -(t + 1) * t * (t - 2) / 2;
    w[3] = (t + 1) * t * (t - 1) * 0.1666;
}

void UCBSplineWeights(double t, double* w)
{
    const double u = 1 - t;
    w[0] = u * u * u * 0.16666;
    w[1] = t * t * t / 2 - t * t + 0.66666;
    w[2] = t * t / 2 - t * t * t / 2 + t / 2 + 0.16666;
    w[3] = t * t * t * 0.16666;
}

// The three weights add up to 1 for every t; t = 0 gives 0.5, 0.5 and 0.
void UCQuadraticWeights(double t, double* w)
{
    w[0] = (1 - t) * (1 - t) / 2;
    w[1] = t * (1 - t) + 0.5;
    w[2] = t * t / 2;
}

void UCBernsteinWeights(double t, double* w)
{
    const double u = 1 - t;
    w[0] = u * u * u;
    w[1] = 3 * t * u * u;
    w[2] = 3 * t * t * u;
    w[3] = t * t * t;
}
