#pragma once
// The choices of the three rendering settings, held once: the menu's submenus, the tool
// window's lists, the command line's checks and its usage text are all built from here. An
// index is at once the item's position in its submenu and in its list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "deep/auto_iterations.h"

class SettingChoices {
public:
    // values[i] is the setting's value for choice i, shown as its item text.
    template <size_t N>
    constexpr explicit SettingChoices(const std::array<int32_t, N>& values)
        : values_(values.data()), labels_(nullptr), count_(static_cast<int>(N)) {}
    // The same with labels[i] as the item text (UTF-8).
    template <size_t N>
    constexpr SettingChoices(const std::array<int32_t, N>& values,
                             const std::array<const char*, N>& labels)
        : values_(values.data()), labels_(labels.data()), count_(static_cast<int>(N)) {}
    // The first count values of a longer list: the choices of one mode of a list that
    // another mode continues.
    template <size_t N>
    constexpr SettingChoices(const std::array<int32_t, N>& values, int count)
        : values_(values.data()), labels_(nullptr), count_(count) {}

    constexpr int Count() const { return count_; }
    constexpr int32_t Value(int index) const { return values_[index]; }
    std::string Label(int index) const {
        if (labels_) return labels_[index];
        return values_[index] == kAutoChoiceValue ? "Auto" : std::to_string(values_[index]);
    }
    // The value of the choice "Auto": the value is chosen for each view.
    static constexpr int32_t kAutoChoiceValue = 0;
    // The choice that has this value, if any.
    constexpr std::optional<int> IndexOf(int64_t value) const {
        for (int i = 0; i < count_; ++i)
            if (values_[i] == value) return i;
        return std::nullopt;
    }
    // The values for a message: "1, 2, 4, 8, 16 or 32"; a long list is cut in the middle:
    // "256, 512, 1024, ..., 131072".
    std::string OneOf() const {
        auto number = [this](int i) { return std::to_string(values_[i]); };
        if (count_ == 1) return number(0);
        std::string text;
        if (count_ > 6) {
            for (int i = 0; i < 3; ++i) text += number(i) + ", ";
            return text + "..., " + number(count_ - 1);
        }
        for (int i = 0; i < count_ - 1; ++i) text += (i > 0 ? ", " : "") + number(i);
        return text + " or " + number(count_ - 1);
    }

private:
    const int32_t* values_;
    const char* const* labels_;
    int count_;
};

namespace settings_detail {
template <size_t N>
constexpr std::array<int32_t, N> Doublings(int32_t first) {
    std::array<int32_t, N> values{};
    for (size_t i = 0; i < N; ++i) values[i] = first << i;
    return values;
}
// The deep zoom's limits continue the normal ones, doubling up to 16,777,216.
inline constexpr std::array<int32_t, 17> kIterationLimits = Doublings<17>(256);
inline constexpr int kNormalIterationLimits = 10;
// In deep zoom "Auto" comes first, then the limits.
constexpr std::array<int32_t, kIterationLimits.size() + 1> AutoThenLimits() {
    std::array<int32_t, kIterationLimits.size() + 1> values{SettingChoices::kAutoChoiceValue};
    for (size_t i = 0; i < kIterationLimits.size(); ++i) values[i + 1] = kIterationLimits[i];
    return values;
}
inline constexpr auto kDeepIterationLimits = AutoThenLimits();
inline constexpr std::array<int32_t, 6> kThinDivisors = Doublings<6>(1);
// The pattern's value is its number of colour ramps; its index is ColKind.
inline constexpr std::array<int32_t, 2> kPatternColours = {4, 8};
inline constexpr std::array<const char*, 2> kPatternLabels = {"4色", "8色"};
}  // namespace settings_detail

// Num of Calculation: MaxCount, 256 to 131072.
inline constexpr SettingChoices kIterationChoices(settings_detail::kIterationLimits,
                                                  settings_detail::kNormalIterationLimits);
// The same in deep zoom: "Auto" (the limit of each view chosen by the Auto rule), then 256 to
// 16,777,216. A deep view's limit may also be any whole number from 1 up to the last of these
// (published deep places give limits such as 100000).
inline constexpr SettingChoices kDeepIterationChoices(settings_detail::kDeepIterationLimits);
inline constexpr int kAutoIterationChoice = 0;
inline constexpr int32_t kDeepMostIterations = settings_detail::kIterationLimits.back();
// Auto chooses among the same limits: its highest is the deep zoom's highest.
static_assert(kAutoHighestLimit == kDeepMostIterations);

// The iteration choices of a mode.
constexpr const SettingChoices& IterationChoices(bool deep) {
    return deep ? kDeepIterationChoices : kIterationChoices;
}
// Color Pattern: ColKind is the index.
inline constexpr SettingChoices kPatternChoices(settings_detail::kPatternColours,
                                                settings_detail::kPatternLabels);
// Thin Color: Thin, 1 to 32.
inline constexpr SettingChoices kThinChoices(settings_detail::kThinDivisors);
