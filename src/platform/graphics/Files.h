#pragma once
// File-name and file-writing helpers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace granulon {

// Replaces the extension of the file name (from the last "." after the last
// folder separator) with extension, or appends it when there is none.
// Folders are separated as SystemFiles.h's NameStart says: "/" on POSIX;
// "\\", "/" and a drive's colon on Windows.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

// Writes bytes to fileName so that the file is either the complete new
// content or, on any failure, whatever it was before: the bytes go to a
// temporary file in the same folder, which replaces the target only once
// every byte is written and flushed. Raises EWriteError naming the file and
// the system's reason.
void WriteFileAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes);

}  // namespace granulon
