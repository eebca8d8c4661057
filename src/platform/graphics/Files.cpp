/*
 * Swaps file extensions, hashes file identities and writes one file as a group of one through
 * TFileGroupWriter.
 */
#include "Files.h"

#include <string>
#include <vector>

#include "Exceptions.h"

namespace granulon {

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t dot = fileName.rfind('.');
    // A dot before the name's start belongs to a folder: "a.b/c" with ".bmp" gives "a.b/c.bmp".
    if (dot != std::string::npos && dot >= NameStart(fileName)) return fileName.substr(0, dot) + extension;
    return fileName + extension;
}

std::size_t TFileIdentityHash::operator()(const TFileIdentity& identity) const {
    const std::size_t h = std::hash<std::uint64_t>{}(identity.Device) * 31 + std::hash<std::uint64_t>{}(identity.Inode);
    return h * 131 + std::hash<std::string>{}(identity.Name);
}

void WriteFileAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    TFileGroupWriter writer;
    writer.Add(0, fileName, bytes);
    const std::vector<TFileGroupWriter::TFailure> failures = writer.Commit();
    // Only the first failure is reported, and the throw skips Finish, which runs only after a
    // clean Commit.
    if (!failures.empty()) throw EWriteError(failures.front().Message);
    writer.Finish();
}

}  // namespace granulon
