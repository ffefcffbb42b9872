#include "cli/encoding.h"

#include <gtest/gtest.h>

namespace korin {
namespace {

TEST(SourceText, ConvertsOnlyUtf8SourcesAndDropsTheirByteOrderMark) {
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xC3\xB8", SourceEncoding::utf8), "x\xF8");
    EXPECT_EQ(sourceText("x\xC3\xB8\xE2\x86\x92", SourceEncoding::utf8), "x\xF8?");
    EXPECT_EQ(sourceText("\xEF\xBB\xBFx\xF8", SourceEncoding::windows1252), "\xEF\xBB\xBFx\xF8");
}

} // namespace
} // namespace korin
