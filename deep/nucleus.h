#pragma once
// A minibrot's nucleus: the point c of period p whose orbit of 0 comes back to 0 exactly,
// f_c^p(0) = 0, found by Newton's method; whether p is its period and not a multiple of it;
// and the minibrot's size and orientation from the orbit at its nucleus.
#include <atomic>
#include <cstdint>
#include <optional>

#include "deep/big_complex.h"

// Newton's method, c - f_c^p(0) / (d/dc f_c^p(0)), from start in start's precision, until a
// step is shorter than tolerance, and one step more: near the nucleus each step about doubles
// its correct bits, so that one takes it to the last bits of its precision. Nothing when it does not come to that within a bounded
// number of steps, when a step takes it farther than reach from start, or when cancel is set.
std::optional<BigComplex> NewtonNucleus(const BigComplex& start, int32_t period, const BigFloat& tolerance,
                                        const BigFloat& reach, const std::atomic<bool>& cancel);

// Whether p is the nucleus's own period: f_c^q(0) for every proper divisor q of p is far from
// as small as f_c^p(0) (at a nucleus of period q, f_c^p(0) is about f_c^q(0)). False when
// cancel is set.
bool HasExactPeriod(const BigComplex& nucleus, int32_t period, const std::atomic<bool>& cancel);

// The minibrot about the nucleus is, to a close approximation, the whole set scaled by this
// complex factor and turned by its argument, the nucleus where 0 is: its magnitude is the
// minibrot's size (1 for the main cardioid), and its cardioid's cusp lies at nucleus +
// factor / 4. In 64 bits, with MPFR's exponent range. Nothing when cancel is set.
std::optional<BigComplex> MinibrotScale(const BigComplex& nucleus, int32_t period, const std::atomic<bool>& cancel);
