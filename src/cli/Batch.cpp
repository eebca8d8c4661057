#include "Batch.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "BinConversion.h"
#include "BinDecoding.h"
#include "CharacterSet.h"
#include "Exceptions.h"
#include "Files.h"
#include "FontConversion.h"
#include "FontFormats.h"
#include "FontLookup.h"
#include "FrameConversion.h"
#include "GrayPictureWriter.h"
#include "MemoryBudget.h"
#include "Messages.h"
#include "OptionTable.h"
#include "OrderedWorkers.h"
#include "OutputClaims.h"
#include "Picture.h"
#include "PictureSources.h"
#include "Progress.h"
#include "Refusals.h"
#include "RowPipeline.h"
#include "Targets.h"

namespace granulon::cli {

namespace {

// What a worker makes of one input: the output file's bytes and the
// preview's, encoded there so that the writing thread only writes; with
// --frames, the input's frames, added to the one output in input order.
struct TConverted {
    TBinConversion Conversion;
    TFramesConversion Frames;
    std::vector<std::uint8_t> Preview;
    std::vector<std::string> Notes;  // messages that fail nothing (a font's missing glyphs)
    std::exception_ptr Error;        // the loader's or the conversion's, raised in input order
};

// --decode's picture format: by the output's extension (the options
// checked it), PNG on standard output.
TGrayPictureFormat PictureFormatFor(const std::string& name) {
    return name == kStandardInputName ? TGrayPictureFormat::Png : *GrayPictureFormatOf(name);
}

// A font's missing glyphs on one line: the first few, and how many more
// (a range of the whole of Unicode may miss a million); all with --verbose.
std::string MissingGlyphsList(const std::vector<char32_t>& missing, bool all) {
    constexpr std::size_t kFirstFew = 8;
    const std::size_t shown = all ? missing.size() : std::min(missing.size(), kFirstFew);
    std::string list;
    for (std::size_t i = 0; i < shown; ++i) list.append(i == 0 ? "" : ", ").append(DescribeCodePoint(missing[i]));
    if (shown == missing.size()) return list;
    const auto more = static_cast<unsigned long>(missing.size() - shown);
    return Plural("%s and %s more (--verbose lists them all)", "%s and %s more (--verbose lists them all)", more, list,
                  more);
}

std::string SourceName(const std::string& input) { return input == kStandardInputName ? "standard input" : input; }

// More empty glyphs than this in a GFX font are worth a note: a range that
// reaches past Latin-1 (to the euro sign) pads it with thousands.
constexpr std::size_t kMostQuietEmptyGlyphs = 256;

class TBatch {
public:
    // `jobs`: the threads converting; those that no other input takes share
    // a picture's rows.
    TBatch(const TOptions& options, unsigned jobs, bool fontconfigFoundNone)
        : options_(options), fontconfigFoundNone_(fontconfigFoundNone),
          threadsPerPicture_(
              static_cast<int>(std::max<std::size_t>(jobs / std::max<std::size_t>(options.Inputs.size(), 1), 1))),
          claims_(options.Inputs), progress_(options.Inputs.size()) {
        if (options.Run == TRunKind::Frames) {
            // One output of every input's frames: named after the first.
            framesRequest_ = Request(0);
            std::string& sources = framesRequest_.Description.Source;
            sources.clear();
            for (const std::string& input : options.Inputs)
                sources += (sources.empty() ? "" : ", ") + SourceName(input);
        }
    }

    TConverted Convert(std::size_t index) const {
        TConverted converted;
        try {
            const std::string& input = options_.Inputs[index];
            switch (options_.Run) {
                case TRunKind::Decode:
                case TRunKind::DecodeFrames: converted.Conversion = Decode(input); break;
                case TRunKind::Frames: converted.Frames = ConvertPictureFrames(input, framesRequest_); break;
                case TRunKind::Font: ConvertFont(index, converted); break;
                case TRunKind::Pictures: {
                    converted.Conversion = ConvertPictureFile(input, Request(index));
                    TBinConversion& result = converted.Conversion;
                    if (result.Frames > 1)
                        converted.Notes.push_back(
                            input + ": " + Message("%s frames; the first converted (--frames for all)", result.Frames));
                    if (WatchForNegative() && IsLightPhotograph(result.Tally, options_.Request.Dither))
                        converted.Notes.push_back(
                            input + ": " +
                            Message("this photograph is mostly light, and --target %s lights the dark pixels: it "
                                    "shows as a negative (--invert lights the light ones; --preview shows the panel)",
                                    options_.Target->Name));
                    if (!options_.Preview.empty() && !result.Gray.empty()) {
                        ShowAsPanel(result.Gray);
                        const TMemoryReservation reservation(
                            GrayPictureMemory(PreviewFormat(), result.Width, result.Height));
                        converted.Preview =
                            EncodeGrayPicture(PreviewFormat(), result.Width, result.Height, result.Gray);
                        result.Gray = {};
                    }
                    break;
                }
            }
        } catch (...) {
            converted.Error = std::current_exception();
        }
        return converted;
    }

    void Write(std::size_t index, TConverted& converted) {
        if (!options_.Quiet)
            for (const std::string& note : converted.Notes) messages_[index].push_back(note);
        try {
            if (options_.Run == TRunKind::Frames) AddFrames(index, converted);
            else WriteOne(index, converted);
        } catch (const std::bad_alloc&) {
            Report(index, Subject(index) + Tr("not enough memory"));
        } catch (const std::exception& error) {
            Report(index, Subject(index) + error.what());
        }
        if (writer_.Full()) Commit();
        else if (filesInGroup_ == 0) ShowMessages();
        progress_.Done(index + 1);
    }

    int Finish() {
        if (options_.Run == TRunKind::Frames && !failed_) {
            const std::size_t tag = options_.Inputs.size();
            try {
                WriteFrames(tag);
            } catch (const std::bad_alloc&) {
                Report(tag, Tr("not enough memory"));
            } catch (const std::exception& error) {
                Report(tag, error.what());
            }
        }
        Commit();
        try {
            writer_.Finish();
        } catch (const std::exception& error) {
            progress_.Clear();
            std::cerr << MessageLine(error.what());
            failed_ = true;
        }
        progress_.Clear();
        return failed_ ? 1 : 0;
    }

private:
    std::string OutputName(const std::string& input) const {
        if (!options_.Output.empty()) return options_.Output;
        if (input == kStandardInputName) return kStandardInputName;
        switch (options_.Run) {
            case TRunKind::Font: return FontOutputName(input);
            case TRunKind::Decode:
            case TRunKind::DecodeFrames: return ChangeFileExt(input, ".png");
            case TRunKind::Pictures:
            case TRunKind::Frames: break;
        }
        return ChangeFileExt(input, std::string(OutputFormatRow(options_.Request.Format).Extension));
    }

    // Fonts live in system folders: the output goes to the working folder,
    // named after the font and the size asked ("DejaVuSans-16px.h").
    std::string FontOutputName(const std::string& font) const {
        std::string base = std::filesystem::path(font).filename().string();
        if (LowerGraphicExtension(base) == "gz") base = ChangeFileExt(base, "");
        base = ChangeFileExt(base, "");
        if (options_.FontSize != 0) base.append("-").append(std::to_string(options_.FontSize)).append("px");
        return base.append(OutputFormatRow(options_.Request.Format).Extension);
    }

    // --font: the font's file and sheet, and a line summing up the
    // characters it has no glyph for; with --strict those fail the run.
    void ConvertFont(std::size_t index, TConverted& converted) const {
        const std::string& input = options_.Inputs[index];
        TFontRequest request;
        request.Conversion = Request(index);
        request.PixelSize = options_.FontSize;
        request.Characters = options_.Characters;
        TFontConversion font;
        try {
            font = ConvertFontFile(input, request);
        } catch (const EFOpenError& error) {
            if (!fontconfigFoundNone_) throw;
            throw EFOpenError(Message("%s; fontconfig finds no font of that name either", error.what()));
        }
        if (!font.Missing.empty()) {
            const auto count = static_cast<unsigned long>(font.Missing.size());
            const std::string listed = MissingGlyphsList(font.Missing, options_.Verbose);
            if (options_.Strict)
                throw Exception(Plural("%s character has no glyph (--strict): %s; nothing written",
                                       "%s characters have no glyph (--strict): %s; nothing written", count, count,
                                       listed));
            // The input named as in front of an error (Subject).
            converted.Notes.push_back(input + ": " +
                                      Plural("%s character has no glyph, kept as an empty glyph: %s",
                                             "%s characters have no glyph, kept as empty glyphs: %s", count, count,
                                             listed));
        }
        // A C header that is not the Adafruit font the README's example
        // shows, and a GFX font padded with thousands of empty glyphs, are
        // said, not left to be found on the board.
        if (options_.Request.Format == TOutputFormat::CHeader && !font.GfxFont && options_.Request.Levels.Count == 4 &&
            !options_.Target)
            converted.Notes.push_back(input + ": " +
                                      Tr("wrote a Granulon font table in four shades (docs/formats.md); --bw writes an "
                                         "Adafruit GFX font instead"));
        if (font.GfxEmptyGlyphs > kMostQuietEmptyGlyphs)
            converted.Notes.push_back(
                input + ": " +
                Message("%s of the GFX font's glyphs are empty: it holds every code point from %s to %s; a narrower "
                        "--chars leaves them out",
                        static_cast<unsigned long>(font.GfxEmptyGlyphs), CodePointText(font.First),
                        CodePointText(font.Last)));
        converted.Conversion.File.assign(font.File.begin(), font.File.end());
        if (request.Conversion.KeepGray)
            converted.Preview =
                EncodeGrayPicture(PreviewFormat(), font.Sheet.Width, font.Sheet.Height, font.Sheet.Gray);
    }

    // --invert as the user gave it, whatever the target's own.
    bool UserInverts() const {
        return options_.Target && options_.Request.Layout.Invert != options_.Target->Layout.Invert;
    }

    // A picture going without --invert to a panel that shows it as its
    // negative (a one-bit OLED, which lights the dark pixels) is watched for
    // a light photograph, which would show as one (IsLightPhotograph).
    bool WatchForNegative() const {
        return options_.Run == TRunKind::Pictures && !options_.Quiet && options_.Target && !UserInverts() &&
               PanelShowsNegative(*options_.Target, false);
    }

    // With a target, the preview is the panel as it will look: an OLED's
    // lit pixels light on the dark panel, a negative included.
    void ShowAsPanel(std::span<std::uint8_t> gray) const {
        if (options_.Target && PanelShowsNegative(*options_.Target, UserInverts()))
            NegativeGrays(gray, options_.Request.Levels.Count);
    }

    TConversionRequest Request(std::size_t index) const {
        const std::string& input = options_.Inputs[index];
        const std::string output = OutputName(input);
        TConversionRequest request = options_.Request;
        request.KeepGray = !options_.Preview.empty();
        request.Tally = WatchForNegative();
        request.Threads = threadsPerPicture_;
        if (OutputFormatRow(request.Format).NamesArray) {
            // The array is named after the file that holds it.
            const std::string named = output == kStandardInputName ? input : output;
            request.Description.Name = CIdentifier(std::filesystem::path(named).stem().string());
            request.Description.Source = SourceName(input);
        }
        return request;
    }

    TGrayPictureFormat PreviewFormat() const {
        return GrayPictureFormatOf(options_.Preview) == TGrayPictureFormat::Png ? TGrayPictureFormat::Png
                                                                                : TGrayPictureFormat::Bmp;
    }

    // What a message about input `tag` starts with; nothing for the frames'
    // output (tagged past the inputs), whose messages name it.
    std::string Subject(std::size_t tag) const {
        return tag < options_.Inputs.size() ? options_.Inputs[tag] + ": " : std::string();
    }

    // --decode: the picture that the input's bytes hold, as the output's file.
    TBinConversion Decode(const std::string& input) const {
        const TGrayPictureFormat format = PictureFormatFor(OutputName(input));
        const TLayout layout = OutputLayout(options_.Request);
        const int width = options_.Decode->Width, height = options_.Decode->Height;
        TBinConversion result;
        if (const auto kind = LvglFileKind(options_.Request.Format)) {
            // An LVGL image says its own size, which a given one must match.
            const TLvglDecoded decoded = DecodeLvglFile(input, kind->Version, width, height);
            result.Width = decoded.Width;
            result.Height = decoded.Height;
            const TMemoryReservation reservation(GrayPictureMemory(format, decoded.Width, decoded.Height));
            const std::vector<std::uint8_t> file =
                EncodeGrayPicture(format, decoded.Width, decoded.Height, decoded.Gray);
            result.File.assign(file.begin(), file.end());
            return result;
        }
        if (options_.Run == TRunKind::DecodeFrames) {
            // The frames side by side, as a preview of them shows them.
            std::size_t count = 0;
            const std::vector<std::uint8_t> frames =
                DecodeFramesFile(input, layout, width, height, options_.Request.Compression, count);
            CheckFrameSheet(count, width, height);
            const TFrameSheetSize size = FrameSheetSize(count, width, height);
            const TMemoryReservation reservation(
                static_cast<std::uint64_t>(size.Width * size.Height) +
                GrayPictureMemory(format, static_cast<int>(size.Width), static_cast<int>(size.Height)));
            const TFrameSheet sheet = FramesSideBySide(frames, count, width, height);
            result.Width = sheet.Width;
            result.Height = sheet.Height;
            const std::vector<std::uint8_t> file = EncodeGrayPicture(format, sheet.Width, sheet.Height, sheet.Gray);
            result.File.assign(file.begin(), file.end());
        } else {
            result.Width = width;
            result.Height = height;
            const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
            // The file read, the gray picture, and the picture file made of it.
            const TMemoryReservation reservation(pixels + pixels + GrayPictureMemory(format, width, height));
            const std::vector<std::uint8_t> file =
                EncodeGrayPicture(format, width, height, DecodeLayoutFile(input, layout, width, height));
            result.File.assign(file.begin(), file.end());
        }
        return result;
    }

    // --tilemap and --attrmap, the files given.
    std::vector<TSideOutput> TileMaps() const {
        std::vector<TSideOutput> maps;
        if (!options_.Tilemap.empty()) maps.push_back({Dashed(TOptionId::Tilemap), options_.Tilemap});
        if (!options_.Attrmap.empty()) maps.push_back({Dashed(TOptionId::Attrmap), options_.Attrmap});
        return maps;
    }

    void WriteOne(std::size_t index, TConverted& converted) {
        const std::string outputName = OutputName(options_.Inputs[index]);
        const auto identity = claims_.Check(outputName, options_.Preview, TileMaps());
        if (converted.Error) std::rethrow_exception(converted.Error);
        const TBinConversion& result = converted.Conversion;
        // The program shows such a picture as empty; as a .bin it would only
        // replace a good file with nothing.
        if (options_.Run != TRunKind::Font && (result.Width == 0 || result.Height == 0))
            throw ERefused(Tr("the picture is empty: it has no pixels"));
        if (!options_.Preview.empty()) Add(index, options_.Preview, converted.Preview);
        if (result.SizeRefusal) throw Exception(SizeRefusalMessage(options_, *result.SizeRefusal));
        // The maps before the output, in its group: a map that cannot be
        // written stops the output too.
        if (!options_.Tilemap.empty()) Add(index, options_.Tilemap, result.TileMap);
        if (!options_.Attrmap.empty()) Add(index, options_.Attrmap, result.Attributes);
        if (outputName == kStandardInputName) WriteStandardOutput(result.File);
        else Add(index, outputName, result.File);
        claims_.Record(identity);
    }

    // --frames: the input's frames join the one output's, which all share
    // the size of the first input's.
    void AddFrames(std::size_t index, TConverted& converted) {
        if (converted.Error) std::rethrow_exception(converted.Error);
        TFramesConversion& result = converted.Frames;
        TFrameSet& frames = result.Frames;
        if (frames.Width() == 0 || frames.Height() == 0) throw ERefused(Tr("the picture is empty: it has no pixels"));
        if (result.SizeRefusal) throw Exception(SizeRefusalMessage(options_, *result.SizeRefusal));
        if (!firstFrames_) {
            firstFrames_ = index;
            frames_ = TFrameSet(frames.Width(), frames.Height(), frames.FrameBytes(), frames.Compression());
        } else if (frames.Width() != frames_.Width() || frames.Height() != frames_.Height()) {
            throw ERefused(
                Message("its frames are %s pixels, not %s as those of %s: all frames must be one size "
                        "(--size makes them so)",
                        SizeText(frames.Width(), frames.Height()), SizeText(frames_.Width(), frames_.Height()),
                        options_.Inputs[*firstFrames_]));
        }
        if (frames_.Count() + frames.Count() > kMaxFrames)
            throw EOutOfResources(Message("more than %s frames in all: more than an output may hold", kMaxFrames));
        // What the one output gathers stays within the budget too (each
        // input's frames were, while it was converted).
        const std::uint64_t gathered = frames_.Data().size() + gray_.size() + frames.Data().size() + result.Gray.size();
        if (gathered > TMemoryBudget::Process().Capacity())
            throw EOutOfResources(Message("the frames of all the inputs need more than the memory limit of %s MiB",
                                          TMemoryBudget::Process().Capacity() >> 20));
        frames_.Append(std::move(frames));
        gray_.insert(gray_.end(), result.Gray.begin(), result.Gray.end());
    }

    // --frames: the one output, and the preview of every frame.
    void WriteFrames(std::size_t tag) {
        const std::string outputName = OutputName(options_.Inputs.front());
        const auto identity = claims_.Check(outputName, options_.Preview);
        const int width = frames_.Width(), height = frames_.Height();
        if (!options_.Preview.empty()) {
            CheckFrameSheet(frames_.Count(), width, height);
            const TFrameSheetSize size = FrameSheetSize(frames_.Count(), width, height);
            const TMemoryReservation reservation(
                static_cast<std::uint64_t>(size.Width * size.Height) +
                GrayPictureMemory(PreviewFormat(), static_cast<int>(size.Width), static_cast<int>(size.Height)));
            ShowAsPanel(gray_);
            const TFrameSheet sheet = FramesSideBySide(gray_, frames_.Count(), width, height);
            gray_ = {};
            Add(tag, options_.Preview, EncodeGrayPicture(PreviewFormat(), sheet.Width, sheet.Height, sheet.Gray));
        }
        TOutputDescription description = framesRequest_.Description;
        description.Width = width;
        description.Height = height;
        description.Levels = OutputLayout(options_.Request).Levels;
        CheckFormatSize(options_.Request.Format, description);
        const std::vector<std::uint8_t> file = FramesFile(options_.Request.Format, description, frames_);
        if (outputName == kStandardInputName) WriteStandardOutput(file);
        else Add(tag, outputName, file);
        claims_.Record(identity);
    }

    static std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

    void Add(std::size_t index, const std::string& name, std::span<const std::uint8_t> bytes) {
        writer_.Add(index, name, bytes);
        ++filesInGroup_;
    }

    void Report(std::size_t index, const std::string& text) {
        messages_[index].push_back(text);
        failed_ = true;
    }

    void Commit() {
        for (const TFileGroupWriter::TFailure& failure : writer_.Commit())
            Report(failure.Tag, Subject(failure.Tag) + failure.Message);
        filesInGroup_ = 0;
        ShowMessages();
    }

    void ShowMessages() {
        if (messages_.empty()) return;
        progress_.Clear();
        for (const auto& [index, texts] : messages_)
            for (const std::string& text : texts) std::cerr << MessageLine(text);
        messages_.clear();
    }

    const TOptions& options_;
    const bool fontconfigFoundNone_;
    const int threadsPerPicture_;
    TOutputClaims claims_;
    TFileGroupWriter writer_;
    TProgress progress_;
    std::size_t filesInGroup_ = 0;
    std::map<std::size_t, std::vector<std::string>> messages_;  // by input, until their group is on disk
    bool failed_ = false;
    // --frames: what every input's conversion asks for, and the frames so far.
    TConversionRequest framesRequest_;
    std::optional<std::size_t> firstFrames_;  // the input whose frames' size all must have
    TFrameSet frames_;
    std::vector<std::uint8_t> gray_;  // with a preview, every frame's grays
};

}  // namespace

namespace {

// `fontconfigFoundNone`: the font, named without a folder and not here, is
// none fontconfig knows either, which its failure to open says.
int RunBatch(const TOptions& options, bool fontconfigFoundNone) {
    const unsigned jobs = options.Jobs != 0 ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
    TBatch batch(options, jobs, fontconfigFoundNone);
    ForEachInOrder<TConverted>(
        options.Inputs.size(), jobs, [&](std::size_t i) { return batch.Convert(i); },
        [&](std::size_t i, TConverted& converted) { batch.Write(i, converted); });
    return batch.Finish();
}

}  // namespace

int ConvertAll(const TOptions& options) {
    if (options.Run != TRunKind::Font || !options.Inputs.empty()) return RunBatch(options, false);
    // The font is the run's one input; one named without a folder that is
    // not here is looked up where fontconfig finds the system's fonts.
    TOptions fontRun = options;
    fontRun.Inputs = {options.Font};
    TFontLookup found;
    if (FontToLookUp(options.Font)) found = LookUpFont(options.Font);
    if (!found.File.empty()) {
        if (!options.Quiet)
            std::cerr << MessageLine(
                Message("%s: not in this folder; fontconfig finds it at %s", options.Font, found.File));
        fontRun.Inputs = {found.File};
    }
    return RunBatch(fontRun, found.Asked && found.File.empty());
}

}  // namespace granulon::cli
