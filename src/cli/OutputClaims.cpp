/*
 * Refuses an output that would overwrite an input of the run, another output of the same input or
 * an output written earlier. Files are compared by TFileIdentity, not by the spelling of their
 * names. The constructor fills inputs_ once and Check only reads; the identity Check returns has
 * to be passed to Record after the write, or a later Check cannot see that the file is taken.
 */
#include "OutputClaims.h"

#include "PictureSources.h"

namespace granulon::cli {

TOutputClaims::TOutputClaims(const std::vector<std::string>& inputs) {
    // An input without an identity is left out, so no output is refused on its account. emplace
    // keeps the first entry, so when two names lead to one file the messages quote the earlier
    // one.
    for (const std::string& input : inputs)
        if (const auto identity = Identity(input, 0)) inputs_.emplace(*identity, input);
}

std::optional<TFileIdentity> TOutputClaims::Identity(const std::string& name, int stream) {
    // The stream number counts only for this name: 0 where an input is meant, 1 where an output
    // is.
    if (name == kStandardInputName) return StreamIdentity(stream);
    return FileIdentity(name);
}

void TOutputClaims::CheckNotAnInput(const std::optional<TFileIdentity>& output, const char* refusal,
                                    const std::string& name) const {
    if (!output) return;
    const auto input = inputs_.find(*output);
    if (input != inputs_.end()) throw ERefused(Message(refusal, name, input->second));
}

std::optional<TFileIdentity> TOutputClaims::Check(const std::string& binName, const std::string& previewName,
                                                  const std::vector<TSideOutput>& sides) const {
    // Any input of the run, not only this one: "granulon-bin a.bmp a.bin"
    // must not overwrite a.bin before it is looked at.
    const std::optional<TFileIdentity> bin = Identity(binName, 1);
    CheckNotAnInput(bin, N_("the output %s would replace the input %s"), binName);
    std::optional<TFileIdentity> preview;
    if (!previewName.empty()) {
        preview = Identity(previewName, 1);
        CheckNotAnInput(preview, N_("the preview %s would replace the input %s"), previewName);
        // Two empty optionals compare equal, so preview is tested first; without that, two names
        // that have no identity would be refused as one file.
        if (preview && preview == bin)
            throw ERefused(Message("the preview %s and the output %s are the same file", previewName, binName));
    }
    std::vector<std::optional<TFileIdentity>> earlier;
    for (const TSideOutput& side : sides) {
        const std::optional<TFileIdentity> identity = Identity(side.Name, 1);
        // Below this line identity holds a value, so an empty bin or preview cannot compare equal
        // to it.
        if (!identity) continue;
        if (const auto input = inputs_.find(*identity); input != inputs_.end())
            throw ERefused(Message("%s %s would replace the input %s", side.Option, side.Name, input->second));
        if (identity == bin)
            throw ERefused(Message("%s %s and the output %s are the same file", side.Option, side.Name, binName));
        if (identity == preview)
            throw ERefused(Message("%s %s and the preview %s are the same file", side.Option, side.Name, previewName));
        for (std::size_t i = 0; i < earlier.size(); ++i)
            if (identity == earlier[i])
                throw ERefused(Message("%s %s and %s %s are the same file", side.Option, side.Name, sides[i].Option,
                                       sides[i].Name));
        earlier.push_back(identity);
    }
    // Two inputs that differ only in their extension must not have the
    // second's output silently replace the first's.
    if (bin && written_.contains(*bin))
        throw ERefused(Message("the output %s was already written for another input of this run", binName));
    return bin;
}

void TOutputClaims::Record(const std::optional<TFileIdentity>& bin) {
    if (bin) written_.insert(*bin);
}

}  // namespace granulon::cli
