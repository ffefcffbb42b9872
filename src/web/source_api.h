#pragma once

#include <emscripten/val.h>
#include <string>

// What a frontend needs of the files it reads and writes itself: a source file's bytes as editor
// text and back, as the window loads and saves program.txt, and the registers and flags a
// debugger is given before the first word.
namespace korin::web {

using emscripten::val;

/// A file's bytes (a Uint8Array) as editor text: read as `encoding` ("windows-1252" or "utf-8",
/// as `korin-cli --encoding` takes them, UTF-8 converted to what the code page holds), and
/// CR LF, a lone CR and a lone LF each ending a line, written as LF. Anything but a Uint8Array
/// or another encoding throws a RangeError.
std::u16string sourceFromBytes(const val& bytes, const std::string& encoding);
/// The same read as Windows-1252, the encoding of program.txt.
std::u16string sourceFromWindows1252(const val& bytes);

/// What a file's bytes look like beside Windows-1252, as korin-cli notes it: "utf-16", "utf-8"
/// (valid UTF-8 with a character beyond ASCII), or null when they read alike either way.
val encodingHint(const val& bytes);

/// Editor text as the bytes a save writes (a Uint8Array): Windows-1252, each character the code
/// page lacks written as "?", and every LF written as CR LF.
val sourceToBytes(const std::u16string& text);

/// An object of registers and flags ({ r3: 256, r5: "0x20", c: true }) as `korin-cli run --set`
/// takes them: { ok: true, inputs: [{ name, value }] } with each name in lower case and a flag's
/// value 0 or 1, or { ok: false, message } for the first entry that cannot be given, naming it
/// and the fault as --set does ("'r9=1': unknown name 'r9' (r0 to r6, pc, z or c)"). Null or
/// undefined gives nothing.
val parseGiven(const val& given);

} // namespace korin::web
