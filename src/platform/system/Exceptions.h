#pragma once
// The exception types of the platform layer. Everything the program or the
// layer raises derives from Exception; the default error display shows its
// message, and drops EAbort silently.
#include <stdexcept>
#include <string>

#include "Texts.h"  // the words of the messages raised

namespace granulon {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The silent exception: aborts a command without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Reading a stream ran past its end, or the system failed to read it; in
// the program's words where it is raised (Tr: the desktop program's
// "Erreur de lecture du flux").
inline constexpr const char* kReadErrorMessage = N_("the file ends too early");
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened, created or written.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

// Content that is not a valid picture of its kind, or a kind the loader does not know.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A picture too large to hold, or an allocation that failed.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// An error message as the program shows it: "." appended when the message is
// not empty and its last character's code is above that of "." (so a letter,
// a digit, ":" or "?" gets one; ".", "!", ")" or a blank does not).
inline std::string AddFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace granulon
