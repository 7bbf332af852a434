#pragma once
// A complex number of two BigFloats, and the few steps of an orbit in place, for the loops
// that look for a minibrot: each step works on the numbers' own storage, with no temporary
// per operation, every result rounded to its destination's precision.
#include <mpfr.h>

#include "numbers/big_float.h"

struct BigComplex {
    BigFloat re, im;
    explicit BigComplex(mpfr_prec_t precision) : re(precision), im(precision) {}
    BigComplex(const BigFloat& real, const BigFloat& imaginary, mpfr_prec_t precision)
        : re(precision), im(precision) {
        mpfr_set(re.Raw(), real.Raw(), MPFR_RNDN);
        mpfr_set(im.Raw(), imaginary.Raw(), MPFR_RNDN);
    }
};

// z = z^2 + c; scratch holds one number of z's precision.
inline void SquareAdd(BigComplex& z, const BigComplex& c, BigFloat& scratch) {
    mpfr_mul(scratch.Raw(), z.re.Raw(), z.im.Raw(), MPFR_RNDN);
    mpfr_fmms(z.re.Raw(), z.re.Raw(), z.re.Raw(), z.im.Raw(), z.im.Raw(), MPFR_RNDN);
    mpfr_add(z.re.Raw(), z.re.Raw(), c.re.Raw(), MPFR_RNDN);
    mpfr_mul_2ui(z.im.Raw(), scratch.Raw(), 1, MPFR_RNDN);
    mpfr_add(z.im.Raw(), z.im.Raw(), c.im.Raw(), MPFR_RNDN);
}

// a = 2 a b (the derivative's product along an orbit); scratch holds one number of a's precision.
inline void TwiceProduct(BigComplex& a, const BigComplex& b, BigFloat& scratch) {
    mpfr_fmms(scratch.Raw(), a.re.Raw(), b.re.Raw(), a.im.Raw(), b.im.Raw(), MPFR_RNDN);
    mpfr_fmma(a.im.Raw(), a.re.Raw(), b.im.Raw(), a.im.Raw(), b.re.Raw(), MPFR_RNDN);
    mpfr_mul_2ui(a.re.Raw(), scratch.Raw(), 1, MPFR_RNDN);
    mpfr_mul_2ui(a.im.Raw(), a.im.Raw(), 1, MPFR_RNDN);
}

// out = a b, at out's precision (out is neither a nor b).
inline void Product(BigComplex& out, const BigComplex& a, const BigComplex& b) {
    mpfr_fmms(out.re.Raw(), a.re.Raw(), b.re.Raw(), a.im.Raw(), b.im.Raw(), MPFR_RNDN);
    mpfr_fmma(out.im.Raw(), a.re.Raw(), b.im.Raw(), a.im.Raw(), b.re.Raw(), MPFR_RNDN);
}

// |z|^2 into out, at out's precision.
inline void SquaredMagnitude(const BigComplex& z, BigFloat& out) {
    mpfr_fmma(out.Raw(), z.re.Raw(), z.re.Raw(), z.im.Raw(), z.im.Raw(), MPFR_RNDN);
}

// q = a / b, at q's precision; scratch holds two numbers.
inline void Quotient(BigComplex& q, const BigComplex& a, const BigComplex& b, BigFloat& s1, BigFloat& s2) {
    SquaredMagnitude(b, s1);
    mpfr_fmma(s2.Raw(), a.re.Raw(), b.re.Raw(), a.im.Raw(), b.im.Raw(), MPFR_RNDN);
    mpfr_fmms(q.im.Raw(), a.im.Raw(), b.re.Raw(), a.re.Raw(), b.im.Raw(), MPFR_RNDN);
    mpfr_div(q.re.Raw(), s2.Raw(), s1.Raw(), MPFR_RNDN);
    mpfr_div(q.im.Raw(), q.im.Raw(), s1.Raw(), MPFR_RNDN);
}
