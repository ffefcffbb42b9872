#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names of the files a grading run writes for its sources (results files, LCD pictures)
// below an output directory. Distinct sources give distinct names, no name reaches above the
// directory, and no part of a name passes what common file systems take.
namespace korin {

/// The longest part of an output name, in bytes: well below the 255 of common file systems, so
/// that a distinguishing suffix still fits.
inline constexpr std::size_t kLongestNamePart = 200;

/// A source's path as given, as a relative path below the output directory: its folders are
/// mirrored ("." and empty parts dropped), "%", control characters and \ : * ? " < > | are
/// written %XX, a ".." part becomes "%2E%2E" and a leading "/" a folder "%2F". Different paths
/// give different results; each part is cut to fit as fittedPart() does.
std::string mirroredPath(std::string_view source);

/// `part` when it has at most kLongestNamePart bytes; otherwise its start, cut on a character's
/// boundary, then "~" and 16 hexadecimal digits of a hash of the whole part, then its extension
/// (the last "." and at most 8 bytes after it), kLongestNamePart bytes in all.
std::string fittedPart(std::string_view part);

/// The results file of `source`: its mirrored path and ".json".
std::string resultsFileName(std::string_view source);

/// The picture of a failed LCD check: the mirrored path of `source`, "-", the case's number,
/// "-", the case's name with all but letters, digits, "." and "-" as "_", and ".png".
std::string lcdDiffFileName(std::string_view source, std::size_t caseNumber,
                            std::string_view caseName);

} // namespace korin
