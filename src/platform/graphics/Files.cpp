#include "Files.h"

#include <string>

#include "Exceptions.h"
#include "SystemFiles.h"

namespace granulon {

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string::npos && dot >= os::NameStart(fileName)) return fileName.substr(0, dot) + extension;
    return fileName + extension;
}

void WriteFileAtomically(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    try {
        os::ReplaceAtomically(fileName, bytes);
    } catch (const os::SystemError& error) {
        throw EWriteError("Impossible d'écrire le fichier " + fileName + " : " + error.what());
    }
}

}  // namespace granulon
