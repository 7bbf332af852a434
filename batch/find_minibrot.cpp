/*
 * Resolves the batch options to a starting view, searches it for a minibrot and prints the result
 * as four lines. Results go to out and messages to err, so a script can read the one without the
 * other. Sizes and widths are cut to a few digits, while the nucleus is printed in full.
 */
#include "batch/find_minibrot.h"

#include <atomic>
#include <string>

#include "deep/auto_iterations.h"
#include "numbers/deep_text.h"
#include "nav/minibrot.h"

namespace {

// A few significant digits, enough for a width or a size ("7.61e-2").
std::string ShortText(const BigFloat& value) {
    char* text = nullptr;
    mpfr_asprintf(&text, "%.2Re", value.Raw());
    std::string shown(text);
    mpfr_free_str(text);
    // "7.61e-02" reads as "7.61e-2".
    const size_t e = shown.find('e');
    if (e != std::string::npos) {
        // Skips the e and the sign after it. The last digit always stays, so "1.90e+00" becomes
        // "1.90e+0".
        size_t digits = e + 2;
        while (digits + 1 < shown.size() && shown[digits] == '0') shown.erase(digits, 1);
    }
    return shown;
}

// 64 bits are plenty for a width shown with three digits: the subtraction reads the edges at their
// own precision and rounds only the result.
BigFloat WidthOf(const DeepWindow& view) {
    BigFloat width(64);
    mpfr_sub(width.Raw(), view.Cx2.Raw(), view.Cx1.Raw(), MPFR_RNDN);
    return width;
}

}  // namespace

int RunFindMinibrot(const BatchOptions& options, std::ostream& out, std::ostream& err) {
    const int32_t width = options.target.width, height = options.target.height;
    std::string error;
    const std::optional<StartView> start = ResolveStartView(options, width, height, error);
    if (!start) {
        err << "mirokan: " << error << "\n";
        return 1;
    }
    const DeepWindow view = start->deep ? *start->deep : DeepWindowOf(start->view);
    const std::atomic<bool> never{false};
    // With Auto, periods up to the highest limit Auto may choose: no view's picture shows more.
    const int32_t longest = options.autoIterations ? kAutoHighestLimit : start->settings.MaxCount;
    const MinibrotSearch search = FindMinibrot(view, width, height, never, longest);
    if (!search.minibrot) {
        err << "mirokan: no minibrot of period up to " << longest
            << " has its nucleus in the view (a higher --iterations looks for longer periods)\n";
        return 1;
    }
    const Minibrot& found = *search.minibrot;
    // The view comes first because the nucleus is then taken with the digits that this view needs.
    const DeepWindow shown = MinibrotView(found, width, height);
    const BigComplex nucleus = NucleusForView(found, shown);
    const std::string re = DeepFullText(nucleus.re, "."), im = DeepFullText(nucleus.im, ".");
    out << "period " << found.period << "\n"
        << "nucleus " << re << " " << im << "\n"
        << "size " << ShortText(found.Size()) << "\n"
        << "--deep --centre " << re << "," << im << "," << ShortText(WidthOf(shown)) << "\n";
    return 0;
}
