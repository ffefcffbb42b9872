#pragma once

namespace korin {

/// The exit status of korin-cli; the values follow the BSD sysexits convention where one fits.
enum class ExitCode : int {
    success = 0,
    assemblyError = 1,
    illegalInstruction = 2,
    usage = 64,
    sourceTooLarge = 65,
    cannotRead = 66,
    cannotWrite = 73,
};

} // namespace korin
