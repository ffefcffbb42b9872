#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one shape of every error the libraries report: what kind of fault, the file and line it
// concerns, and a message. The frontends decide how to show it: korin-cli prints
// diagnosticLine() and exits with the status of its kind, the window shows a box.
namespace korin {

enum class DiagnosticKind : std::uint8_t {
    missing,        ///< reading: no such file
    unreadable,     ///< reading: not a regular file, or the system refused it
    tooLarge,       ///< reading: larger than the limit
    unwritable,     ///< writing: the target was left as it was, unless the message says not
    busy,           ///< a folder another process kept locked longer than a reader or writer waits
    badLine,        ///< assembling, pass one: a line that does not assemble
    outOfReach,     ///< assembling, pass two: a label beyond the reach of its reference
    undefinedLabel, ///< assembling, pass two: a reference to no label
    illegalInstruction, ///< running: a word that is no instruction
    badContent,         ///< an assembled program, image or test file that cannot be used
    usage,              ///< a command line or option value that makes no sense
};

/// True for the kinds of a file that could not be read or written.
constexpr bool isFileFault(DiagnosticKind kind) {
    return kind == DiagnosticKind::missing || kind == DiagnosticKind::unreadable ||
           kind == DiagnosticKind::tooLarge || kind == DiagnosticKind::unwritable ||
           kind == DiagnosticKind::busy;
}

/// Where on its line a diagnostic points: 0-based columns of the line as read (bytes, so
/// characters of Windows-1252 source).
struct TextSpan {
    std::int32_t column = 0;
    std::int32_t length = 0; ///< 0 for a token that is missing, at the column where it would stand
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct Diagnostic {
    DiagnosticKind kind;
    std::string file;      ///< the file at fault as given (the file read or written); may be empty
    std::int32_t line = 0; ///< 1-based line in `file`; 0 where no line is concerned
    std::string message;   ///< UTF-8, one line but for a CR LF the window shows as a line break;
                           ///< for a file fault, the system's reason
    /// On `line`, the token the message quotes or the one at fault (every assembly error has
    /// one); none where no token is concerned.
    std::optional<TextSpan> span = std::nullopt;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

/// A file name as diagnostics print it: control characters (also the C1 controls of UTF-8) and
/// bytes that are no UTF-8 escaped as \n, \t, \r or \xhh, the characters that steer a display
/// (U+2028, U+202E, ...) and U+FFFE / U+FFFF as \u{hhhh}, so that a name can neither break the
/// one-line format nor steer the terminal, and the result is valid UTF-8.
std::string printableName(std::string_view name);

/// A name as printableName() gives it with the backslash written \\ as well, so that distinct
/// names always print distinctly: the identity of a graded source in every report.
std::string distinctName(std::string_view name);

/// The largest file a frontend reads: far above any real source, small enough to hold.
inline constexpr std::uintmax_t kReadLimit = std::uintmax_t{64} << 20;

/// Why a file is not read, the same in every frontend: "Not a regular file" (a FIFO, a device)
/// or "File too large (the limit is 64 MiB)"; empty when a file of this type and size is read.
std::string readRefusal(bool regular, std::uintmax_t size, std::uintmax_t limit = kReadLimit);

/// A message quotes at most this many characters of a token.
inline constexpr std::size_t kQuotedTokenLength = 64;

/// A token as a message quotes it: whole, or when longer than kQuotedTokenLength its first
/// characters and "...", so that one huge token never makes a huge message. The cut never falls
/// inside a UTF-8 sequence, so the same helper serves Windows-1252 and UTF-8 text.
std::string tokenInMessage(std::string_view token);

/// A value from the user (an option's value, a key of a test file) in single quotes for a
/// message: printable, and cut as tokenInMessage cuts it.
std::string inQuotes(std::string_view text);

/// `text` with every CR LF (the line end of the machine's and the assembler's texts) replaced by
/// `separator`; a CR or LF alone stays.
std::string replaceLineEnds(std::string_view text, std::string_view separator);

/// The diagnostic as one line of text, without a line end: "cannot read FILE: REASON", "cannot
/// write FILE: REASON" or "cannot lock FOLDER: REASON" for a file fault at no line; otherwise
/// "FILE:LINE: MESSAGE", "FILE: MESSAGE" at line 0, or just MESSAGE without a file. FILE is
/// printable, each CR LF of the message one blank.
std::string diagnosticText(const Diagnostic& diagnostic);

/// The line korin-cli prints on standard error: "WHO: " (printable) unless `who` is empty, the
/// diagnostic's text and a line end.
std::string diagnosticLine(std::string_view who, const Diagnostic& diagnostic);

} // namespace korin
