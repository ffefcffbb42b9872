#pragma once

namespace korin {

/// The exit status of korin-cli; the values follow the BSD sysexits convention where one fits.
enum class ExitCode : int {
    success = 0,
    assemblyError = 1,
    casesFailed = 1, ///< test: a case did not pass
    illegalInstruction = 2,
    usage = 64,
    cannotUse = 65, ///< a file too large, or an image, assembled program or test file unfit
    cannotRead = 66,
    cannotWrite = 73,
};

} // namespace korin
