#pragma once
// The names of every choice an option offers, each written once, here: the
// command line parses them, its help, completion and messages list them and
// the web page's selects offer them, all from these tables. Adding a value
// to a choice is adding its row.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Dithering.h"
#include "Frames.h"
#include "GeometryChoices.h"
#include "OutputFormats.h"
#include "Reduction.h"
#include "Targets.h"

namespace granulon {

template <class E>
struct TChoice {
    std::string_view Name;
    E Value;
    std::string_view Help = {};  // a few words for the help, after the name; may be empty
    bool Default = false;        // what the option stands for when it is not given
};

template <class E>
using TChoices = std::span<const TChoice<E>>;

template <class E>
std::optional<E> ChoiceByName(TChoices<E> choices, std::string_view name) {
    for (const TChoice<E>& choice : choices)
        if (choice.Name == name) return choice.Value;
    return std::nullopt;
}

template <class E>
std::string_view ChoiceName(TChoices<E> choices, E value) {
    for (const TChoice<E>& choice : choices)
        if (choice.Value == value) return choice.Name;
    return {};
}

// A choice as the front ends show it, whatever its value's type.
struct TChoiceText {
    std::string_view Name;
    std::string_view Help;
    bool Default = false;
};

template <class E>
std::vector<TChoiceText> ChoiceTexts(TChoices<E> choices) {
    std::vector<TChoiceText> texts;
    for (const TChoice<E>& choice : choices) texts.push_back({choice.Name, choice.Help, choice.Default});
    return texts;
}

// The names joined by `separator`: "none, floyd-steinberg, atkinson, bayer".
std::string JoinChoiceNames(const std::vector<TChoiceText>& choices, std::string_view separator = ", ");

TChoices<int> LevelChoices();  // the gray levels: 2, 4, 16 or 256
TChoices<DitherMethod> DitherChoices();
TChoices<TGrayRule> GrayChoices();
TChoices<TFit> FitChoices();
TChoices<TResample> ResampleChoices();
TChoices<int> RotateChoices();  // clockwise degrees
TChoices<TFlip> FlipChoices();
TChoices<TCompression> CompressionChoices();  // those --compress offers: none is not one

// The formats' and the targets' names are their tables' (OutputFormats.h,
// Targets.h); these give them as choices.
std::vector<TChoiceText> FormatChoiceTexts();
std::vector<TChoiceText> TargetChoiceTexts();

}  // namespace granulon
