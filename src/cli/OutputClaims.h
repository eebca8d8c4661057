#pragma once
// The outputs a run may write: none replaces an input of the run, none is
// written twice. Each name's identity is looked up once and kept in hash
// sets, so a run of many inputs costs linear time.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Exceptions.h"
#include "Files.h"

namespace granulon::cli {

// A refusal of one input, raised before anything is written for it.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

// A file written beside the output and the preview: its option as typed
// ("--tilemap") and its name.
struct TSideOutput {
    std::string Option;
    std::string Name;
};

class TOutputClaims {
public:
    explicit TOutputClaims(const std::vector<std::string>& inputs);

    // Raises ERefused when binName, previewName (empty: none) or a side
    // output would replace an input, when two of them are one file, or when
    // binName was already written in this run. Returns the identity to
    // Record once written.
    std::optional<TFileIdentity> Check(const std::string& binName, const std::string& previewName,
                                       const std::vector<TSideOutput>& sides = {}) const;
    void Record(const std::optional<TFileIdentity>& bin);

private:
    // "-" stands for a standard stream; none when that is not a regular file.
    static std::optional<TFileIdentity> Identity(const std::string& name, int stream);
    // refusal: the message, its placeholders the output's name and the input's.
    void CheckNotAnInput(const std::optional<TFileIdentity>& output, const char* refusal,
                         const std::string& name) const;

    std::unordered_map<TFileIdentity, std::string, TFileIdentityHash> inputs_;  // identity -> first name
    std::unordered_set<TFileIdentity, TFileIdentityHash> written_;
};

}  // namespace granulon::cli
