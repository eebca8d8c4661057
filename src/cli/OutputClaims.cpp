#include "OutputClaims.h"

#include "BinConversion.h"

namespace granulon::cli {

TOutputClaims::TOutputClaims(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (const auto identity = Identity(input, 0)) inputs_.emplace(*identity, input);
}

std::optional<TFileIdentity> TOutputClaims::Identity(const std::string& name, int stream) {
    if (name == kStandardInputName) return StreamIdentity(stream);
    return FileIdentity(name);
}

void TOutputClaims::CheckNotAnInput(const std::optional<TFileIdentity>& output, const std::string& what,
                                    const std::string& name) const {
    if (!output) return;
    const auto input = inputs_.find(*output);
    if (input != inputs_.end())
        throw ERefused("the " + what + " " + name + " would replace the input " + input->second);
}

std::optional<TFileIdentity> TOutputClaims::Check(const std::string& binName,
                                                  const std::string& previewName) const {
    // Any input of the run, not only this one: "granulon-bin a.bmp a.bin"
    // must not overwrite a.bin before it is looked at.
    const std::optional<TFileIdentity> bin = Identity(binName, 1);
    CheckNotAnInput(bin, "output", binName);
    if (!previewName.empty()) {
        const std::optional<TFileIdentity> preview = Identity(previewName, 1);
        CheckNotAnInput(preview, "preview", previewName);
        if (preview && preview == bin)
            throw ERefused("the preview " + previewName + " and the output " + binName + " are the same file");
    }
    // Two inputs that differ only in their extension must not have the
    // second's output silently replace the first's.
    if (bin && written_.contains(*bin))
        throw ERefused("the output " + binName + " was already written for another input of this run");
    return bin;
}

void TOutputClaims::Record(const std::optional<TFileIdentity>& bin) {
    if (bin) written_.insert(*bin);
}

}  // namespace granulon::cli
