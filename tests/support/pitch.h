// Pitch of a sampled tone near an expected frequency, by autocorrelation: first the single period
// near the expected one, then the exact lag of many periods near that.
// Test-only: plain floating point over a finished sample buffer.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

// Normalised correlation of the buffer with itself `lag` samples later, over the first n samples.
inline double pitch_correlation(const std::vector<int16_t> &s, long lag, size_t n) {
  double a = 0, e1 = 0, e2 = 0;
  for (size_t i = 0; i < n; i++) {
    a += (double)s[i] * s[i + lag];
    e1 += (double)s[i] * s[i];
    e2 += (double)s[i + lag] * s[i + lag];
  }
  return e1 > 0 && e2 > 0 ? a / std::sqrt(e1 * e2) : 0.0;
}

// The best lag in [lo, hi], refined between samples by a parabola through its neighbours.
inline double pitch_best_lag(const std::vector<int16_t> &s, long lo, long hi, size_t n) {
  std::vector<double> c(hi - lo + 1);
  long best = lo;
  for (long lag = lo; lag <= hi; lag++) {
    c[lag - lo] = pitch_correlation(s, lag, n);
    if (c[lag - lo] > c[best - lo]) best = lag;
  }
  if (best == lo || best == hi) return (double)best;
  const double y0 = c[best - lo - 1], y1 = c[best - lo], y2 = c[best - lo + 1], d = y0 - 2 * y1 + y2;
  return d != 0 ? best + 0.5 * (y0 - y2) / d : (double)best;
}

// Hz of the tone; looks for its period between 3/4 and 4/3 of the expected one.
inline double pitch_by_autocorrelation(const std::vector<int16_t> &s, double rate, double expected) {
  const double t0 = rate / expected;
  const long coarse_hi = (long)(t0 * 4 / 3) + 1;
  if ((size_t)coarse_hi * 4 >= s.size()) return 0;
  const double t1 = pitch_best_lag(s, (long)(t0 * 3 / 4), coarse_hi, s.size() / 2);
  const int periods = (int)((double)(s.size() / 2) / t1);
  const double lag = periods * t1;
  const double fine = pitch_best_lag(s, (long)(lag - t1 / 2), (long)(lag + t1 / 2) + 1, s.size() - (size_t)(lag + t1) - 1);
  return rate * periods / fine;
}
