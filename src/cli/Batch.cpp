#include "Batch.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "BinConversion.h"
#include "Exceptions.h"
#include "Files.h"
#include "GrayPictureWriter.h"
#include "Messages.h"
#include "OrderedWorkers.h"
#include "OutputClaims.h"
#include "Progress.h"

namespace granulon::cli {

namespace {

// What a worker makes of one input: the output file's bytes and the
// preview's, encoded there so that the writing thread only writes.
struct TConverted {
    TBinConversion Conversion;
    std::vector<std::uint8_t> Preview;
    std::exception_ptr Error;  // the loader's or the conversion's, raised in input order
};

class TBatch {
public:
    explicit TBatch(const TOptions& options)
        : options_(options), claims_(options.Inputs), progress_(options.Inputs.size()) {}

    TConverted Convert(std::size_t index) const {
        TConverted converted;
        try {
            const std::string& input = options_.Inputs[index];
            if (options_.Decode) {
                converted.Conversion = Decode(input);
            } else {
                converted.Conversion = ConvertPictureFile(input, Request(index));
                TBinConversion& result = converted.Conversion;
                if (!options_.Preview.empty() && !result.Gray.empty()) {
                    const bool png = GrayPictureFormatOf(options_.Preview) == TGrayPictureFormat::Png;
                    converted.Preview = EncodeGrayPicture(png ? TGrayPictureFormat::Png : TGrayPictureFormat::Bmp,
                                                          result.Width, result.Height, result.Gray);
                    result.Gray = {};
                }
            }
        } catch (...) {
            converted.Error = std::current_exception();
        }
        return converted;
    }

    void Write(std::size_t index, TConverted& converted) {
        const std::string& input = options_.Inputs[index];
        try {
            WriteOne(index, converted);
        } catch (const std::bad_alloc&) {
            Report(index, input + ": " + Tr("not enough memory"));
        } catch (const std::exception& error) {
            Report(index, input + ": " + AddFullStop(error.what()));
        }
        if (writer_.Full()) Commit();
        else if (filesInGroup_ == 0) ShowMessages();
        progress_.Done(index + 1);
    }

    int Finish() {
        Commit();
        try {
            writer_.Finish();
        } catch (const std::exception& error) {
            progress_.Clear();
            std::cerr << MessageLine(AddFullStop(error.what()));
            failed_ = true;
        }
        progress_.Clear();
        return failed_ ? 1 : 0;
    }

private:
    std::string OutputName(const std::string& input) const {
        if (!options_.Output.empty()) return options_.Output;
        if (input == kStandardInputName) return kStandardInputName;
        return ChangeFileExt(input, options_.Decode ? ".png" : OutputExtension(options_.Request.Format));
    }

    TConversionRequest Request(std::size_t index) const {
        const std::string& input = options_.Inputs[index];
        const std::string output = OutputName(input);
        TConversionRequest request = options_.Request;
        request.KeepGray = !options_.Preview.empty();
        if (request.Format == TOutputFormat::CHeader || request.Format == TOutputFormat::Xbm) {
            // The array is named after the file that holds it.
            const std::string named = output == kStandardInputName ? input : output;
            request.Description.Name = CIdentifier(std::filesystem::path(named).stem().string());
            request.Description.Source = input == kStandardInputName ? "standard input" : input;
        }
        return request;
    }

    // --decode: the picture that the input's bytes hold, as the output's file.
    TBinConversion Decode(const std::string& input) const {
        const std::string output = OutputName(input);
        const TGrayPictureFormat format =
            output == kStandardInputName ? TGrayPictureFormat::Png : *GrayPictureFormatOf(output);
        TBinConversion result;
        result.Width = options_.Decode->Width;
        result.Height = options_.Decode->Height;
        result.File = EncodeGrayPicture(format, result.Width, result.Height,
                                        DecodeLayoutFile(input, RequestedLayout(options_.Request), result.Width, result.Height));
        return result;
    }

    void WriteOne(std::size_t index, TConverted& converted) {
        const std::string outputName = OutputName(options_.Inputs[index]);
        const auto identity = claims_.Check(outputName, options_.Preview);
        if (converted.Error) std::rethrow_exception(converted.Error);
        const TBinConversion& result = converted.Conversion;
        // The program shows such a picture as empty; as a .bin it would only
        // replace a good file with nothing.
        if (result.Width == 0 || result.Height == 0) throw ERefused(Tr("the picture is empty: it has no pixels"));
        if (!options_.Preview.empty()) Add(index, options_.Preview, converted.Preview);
        if (result.SizeRefusal) throw Exception(SizeRefusalMessage(options_, result.Width, result.Height));
        if (outputName == kStandardInputName) WriteStandardOutput(result.File);
        else Add(index, outputName, result.File);
        claims_.Record(identity);
    }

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
            Report(failure.Tag, options_.Inputs[failure.Tag] + ": " + AddFullStop(failure.Message));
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
    TOutputClaims claims_;
    TFileGroupWriter writer_;
    TProgress progress_;
    std::size_t filesInGroup_ = 0;
    std::map<std::size_t, std::vector<std::string>> messages_;  // by input, until their group is on disk
    bool failed_ = false;
};

}  // namespace

int ConvertAll(const TOptions& options) {
    TBatch batch(options);
    const unsigned jobs = options.Jobs != 0 ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
    ForEachInOrder<TConverted>(
        options.Inputs.size(), jobs, [&](std::size_t i) { return batch.Convert(i); },
        [&](std::size_t i, TConverted& converted) { batch.Write(i, converted); });
    return batch.Finish();
}

}  // namespace granulon::cli
