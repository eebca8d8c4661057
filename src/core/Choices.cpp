/*
 * Holds the fixed tables that tie each option's name to the value it stands for, with an optional
 * help text and a mark on one entry of some tables. The accessors hand out these tables unchanged,
 * so a new option value needs only a row here. Formats and targets have no table of their own:
 * their name lists are built on each call from OutputFormats() and Targets().
 */
#include "Choices.h"

namespace granulon {

namespace {

// The name is the number as text, so both have to be changed together.
constexpr TChoice<int> kLevels[] = {
    {"2", 2, "black and white"},
    {"4", 4, "four shades", true},
    {"16", 16, "16 grays, 4 bits a pixel"},
    {"256", 256, "256 grays, 8 bits a pixel: the gray itself"},
};

constexpr TChoice<DitherMethod> kDither[] = {
    {"none", DitherMethod::None, {}, true},
    {"floyd-steinberg", DitherMethod::FloydSteinberg},
    {"atkinson", DitherMethod::Atkinson},
    {"bayer", DitherMethod::Bayer},
};

// The weights of each rule add up to its divisor, so white stays 255. By these formulas pure green
// of 255 gives 85, 182 and 149.
constexpr TChoice<TGrayRule> kGray[] = {
    {"mean", TGrayRule::Mean, "(blue + green + red) / 3, remainder dropped", true},
    {"luma", TGrayRule::Luma,
     "(2126 R + 7152 G + 722 B + 5000) / 10000, remainder dropped: 0.2126 R + 0.7152 G + 0.0722 B rounded to the "
     "nearest, halves up"},
    {"rec601", TGrayRule::Rec601,
     "(306 R + 601 G + 117 B) / 1024, remainder dropped: Rec. 601's 0.299 R + 0.587 G + 0.114 B, as luma.oled's "
     "gray OLEDs weigh it (the gray OLED targets' rule)"},
};

constexpr TChoice<TFit> kFit[] = {
    {"contain", TFit::Contain, "scaled to fit inside, centred, bands around", true},
    {"cover", TFit::Cover, "scaled to fill, centred, the overflow cut"},
    {"stretch", TFit::Stretch, "scaled to W x H, the aspect not kept"},
    {"none", TFit::None, "not scaled, centred, padded or cut"},
};

constexpr TChoice<TResample> kResample[] = {
    {"auto", TResample::Auto,
     "area average when shrinking or enlarging a whole number of times, else lanczos, each side by itself", true},
    {"box", TResample::Box, "area average"},
    {"nearest", TResample::Nearest},
    {"lanczos", TResample::Lanczos, "3 lobes"},
};

// No entry is marked and 0 is not offered; the flip and compression tables have no marked entry
// either.
constexpr TChoice<int> kRotate[] = {
    {"90", 90},
    {"180", 180},
    {"270", 270},
};

constexpr TChoice<TFlip> kFlip[] = {
    {"h", TFlip::Horizontal, "left and right"},
    {"v", TFlip::Vertical, "top and bottom"},
};

constexpr TChoice<TCompression> kCompression[] = {
    {"packbits", TCompression::PackBits, "each frame packed with PackBits, with a table of where each starts"},
    {"rle", TCompression::Rle, "an LVGL image in LVGL's run-length scheme"},
    {"lz4", TCompression::Lz4, "an LVGL image as an LZ4 block"},
};

}  // namespace

// The separator goes in front of every name but the first, so there is none at the end: "none" and
// "bayer" with ", " give "none, bayer". An empty list gives an empty string.
std::string JoinChoiceNames(const std::vector<TChoiceText>& choices, std::string_view separator) {
    std::string names;
    for (const TChoiceText& choice : choices) {
        if (!names.empty()) names += separator;
        names += choice.Name;
    }
    return names;
}

TChoices<int> LevelChoices() { return kLevels; }
TChoices<DitherMethod> DitherChoices() { return kDither; }
TChoices<TGrayRule> GrayChoices() { return kGray; }
TChoices<TFit> FitChoices() { return kFit; }
TChoices<TResample> ResampleChoices() { return kResample; }
TChoices<int> RotateChoices() { return kRotate; }
TChoices<TFlip> FlipChoices() { return kFlip; }
TChoices<TCompression> CompressionChoices() { return kCompression; }

std::vector<TChoiceText> FormatChoiceTexts() {
    std::vector<TChoiceText> texts;
    // Formats that exist only for targets are left out, and Bin is the one that gets the mark.
    for (const TOutputFormatRow& row : OutputFormats())
        if (!row.TargetOnly) texts.push_back({row.Name, row.Help, row.Format == TOutputFormat::Bin});
    return texts;
}

std::vector<TChoiceText> TargetChoiceTexts() {
    std::vector<TChoiceText> texts;
    // Targets are listed by name alone, with an empty help text, in the order Targets() gives
    // them.
    for (const TTarget& target : Targets()) texts.push_back({target.Name, {}});
    return texts;
}

}  // namespace granulon
