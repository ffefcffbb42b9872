// The module's JavaScript API, documented in docs/javascript-api.md.
#include "web/editor_api.h"

#include <emscripten/bind.h>

namespace korin::web {

EMSCRIPTEN_BINDINGS(korin) {
    using namespace emscripten;

    function("classifyLine", &classifyLine);
    function("hoverText", &hoverText);
    function("labelReferences", &labelReferences);
    function("parseAddress", &parseAddress);
    function("disassemble", &disassemble);
    function("disassemblySource", &disassemblySource);

    class_<LiveCheck>("LiveCheck")
        .constructor<>()
        .function("check", &LiveCheck::check)
        .function("hoverText", &LiveCheck::hoverText);
}

} // namespace korin::web
