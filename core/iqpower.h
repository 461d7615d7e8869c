#ifndef IQPOWER_H
#define IQPOWER_H

#include <algorithm>

// Sum and largest value of I*I + Q*Q over blocks of samples; I and Q stand
// stride floats apart from one sample to the next.
struct IqPower
{
  double sum = 0.0;
  float peak = 0.0f;

  void add(const float* i, const float* q, int count, int stride)
  {
    // Partial sums and maxima let the additions run side by side.
    double s0 = 0.0, s1 = 0.0;
    float m0 = peak, m1 = peak;
    int k = 0;
    for (; k + 2 <= count; k += 2) {
      const float* i0 = i + stride * k;
      const float* q0 = q + stride * k;
      const float p0 = i0[0] * i0[0] + q0[0] * q0[0];
      const float p1 = i0[stride] * i0[stride] + q0[stride] * q0[stride];
      s0 += p0;
      s1 += p1;
      m0 = std::max(m0, p0);
      m1 = std::max(m1, p1);
    }
    if (k < count) {
      const float p = i[stride * k] * i[stride * k] + q[stride * k] * q[stride * k];
      s0 += p;
      m0 = std::max(m0, p);
    }
    sum += s0 + s1;
    peak = std::max(m0, m1);
  }
};

#endif
