#pragma once

#include "machine/diagnostic.h"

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
    temporaryFailure = 75, ///< a folder stayed locked by another process: try again
};

/// The exit status for a diagnostic of `kind`.
constexpr ExitCode exitCodeOf(DiagnosticKind kind) {
    switch (kind) {
    case DiagnosticKind::missing:
    case DiagnosticKind::unreadable:
        return ExitCode::cannotRead;
    case DiagnosticKind::tooLarge:
    case DiagnosticKind::badContent:
        return ExitCode::cannotUse;
    case DiagnosticKind::unwritable:
        return ExitCode::cannotWrite;
    case DiagnosticKind::busy:
        return ExitCode::temporaryFailure;
    case DiagnosticKind::badLine:
    case DiagnosticKind::outOfReach:
    case DiagnosticKind::undefinedLabel:
        return ExitCode::assemblyError;
    case DiagnosticKind::illegalInstruction:
        return ExitCode::illegalInstruction;
    case DiagnosticKind::usage:
        break;
    }
    return ExitCode::usage;
}

} // namespace korin
