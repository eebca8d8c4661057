/*
 * Turns failures of the platform calls into exceptions worded for the user, and builds portable
 * file operations on those calls. The standard stream steps report failure as text, empty on
 * success, which the wrappers here test before raising. Output loops until every byte is written,
 * while input is a single step.
 */
#include "Files.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "SystemCalls.h"
#include "Texts.h"

namespace granulon {

std::string WriteFailure(const std::string& fileName, const std::string& reason) {
    return Message("cannot write %s: %s", fileName, reason);
}

void ThrowWriteError(const std::string& fileName, const std::string& reason) {
    throw EWriteError(WriteFailure(fileName, reason));
}

void ThrowStandardOutputError(const std::string& reason) {
    throw EWriteError(Message("cannot write to standard output: %s", reason));
}

void ThrowOpenError(const std::string& fileName, const std::string& cause) {
    throw EFOpenError(Message("cannot open %s: %s", fileName, cause));
}

void ThrowReadError(const std::string& fileName, const std::string& reason) {
    throw EReadError(Message("cannot read %s: %s", fileName, reason));
}

void ThrowStandardInputError(const std::string& reason) {
    throw EReadError(Message("cannot read standard input: %s", reason));
}

std::optional<std::string> FolderBesideProgram(const std::string& relative) {
    const std::string program = ProgramFileName();
    if (program.empty()) return std::nullopt;
    // The prefix keeps its separator: "/opt/bin/app" with "../share" gives "/opt/bin/../share".
    std::string folder = program.substr(0, NameStart(program)) + relative;
    if (!IsFolder(folder)) return std::nullopt;
    return folder;
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t dot = fileName.rfind('.');
    // A dot before the name belongs to a folder: in "a.b/c" it is at 1 and the name starts at 4,
    // so the extension is appended.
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
    // Commit returns failures instead of raising them, at most one here. Finish must come after
    // it, since Commit records the folders that Finish flushes.
    const std::vector<TFileGroupWriter::TFailure> failures = writer.Commit();
    if (!failures.empty()) throw EWriteError(failures.front().Message);
    writer.Finish();
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
    const std::string failure = WriteUntilDone(bytes, WriteStandardOutputOnce);
    if (!failure.empty()) ThrowStandardOutputError(failure);
}

std::size_t ReadStandardInput(std::span<std::uint8_t> into) {
    // A short read is passed on as it is; only 0 bytes without a failure means the end.
    const TTransfer step = ReadStandardInputOnce(into);
    if (!step.Failure.empty()) ThrowStandardInputError(step.Failure);
    return step.Bytes;
}

}  // namespace granulon
