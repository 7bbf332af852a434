#pragma once
// The periods of the nuclei a view may hold, by the box method: the orbits of the view's four
// corners are iterated together, and an iteration at which the quadrilateral of their values
// goes round 0 is the period of a nucleus (a centre of a minibrot or of a bulb) in or about
// the view. The lowest such iteration is the lowest period there; the later ones are
// candidates if the nucleus of the first lies outside.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "deep/big_complex.h"
#include "nav/deep_window.h"

class BoxPeriod {
public:
    // The view's corners, their orbits in the given precision (the view's and some more, so
    // that the corners' orbits stay distinct numbers).
    BoxPeriod(const DeepWindow& view, mpfr_prec_t precision);

    // The next iteration, up to longest, at which the corners' values go round 0; nothing after
    // an iteration at which a corner has escaped (the quadrilateral no longer stands for the
    // view's image), at longest, or when cancel is set.
    std::optional<int32_t> Next(int32_t longest, const std::atomic<bool>& cancel);

    int32_t Iterations() const { return iterations_; }

private:
    bool AnyEscaped();
    bool GoesRoundZero() const;


    std::array<BigComplex, 4> c_, z_;
    BigFloat scratch_, magnitude_{64};
    int32_t iterations_ = 0;
    bool escaped_ = false;
};
