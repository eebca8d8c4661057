#include "Files.h"

#include <string>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "SystemCalls.h"

namespace granulon {

std::string WriteFailure(const std::string& fileName, const std::string& reason) {
    return "Impossible d'écrire le fichier " + fileName + " : " + reason;
}

void ThrowWriteError(const std::string& fileName, const std::string& reason) {
    throw EWriteError(WriteFailure(fileName, reason));
}

void ThrowStandardOutputError(const std::string& reason) {
    throw EWriteError("Impossible d'écrire la sortie standard : " + reason);
}

void ThrowOpenError(const std::string& fileName) { throw EFOpenError("Impossible d'ouvrir le fichier " + fileName); }

void ThrowReadError() { throw EReadError(kReadErrorMessage); }

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t dot = fileName.rfind('.');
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
    if (!failures.empty()) throw EWriteError(failures.front().Message);
    writer.Finish();
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
    const std::string failure = WriteUntilDone(bytes, WriteStandardOutputOnce);
    if (!failure.empty()) ThrowStandardOutputError(failure);
}

std::vector<std::uint8_t> ReadStandardInput() {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kBlock);
        const std::size_t got = ReadUntilFull(std::span<std::uint8_t>(bytes).subspan(had),
                                              [](std::size_t, std::span<std::uint8_t> rest) {
                                                  return ReadStandardInputOnce(rest);
                                              });
        bytes.resize(had + got);
        if (got < kBlock) return bytes;
    }
}

}  // namespace granulon
