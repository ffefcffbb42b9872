#include "grading/output_names.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace korin {
namespace {

TEST(OutputNames, MirrorTheSourcesFoldersInsideTheDirectory) {
    struct Case {
        std::string source;
        std::string results;
    };
    const std::vector<Case> cases{
        {"a.txt", "a.txt.json"},
        {"a/b.txt", "a/b.txt.json"},
        {"a_b.txt", "a_b.txt.json"},
        {"./a//b.txt", "a/b.txt.json"},
        {"sub mission/Ä.txt", "sub mission/Ä.txt.json"},
        // Nothing above the directory, nothing absolute, and no name two paths could share.
        {"../t/a/b.txt", "%2E%2E/t/a/b.txt.json"},
        {"_t_a_b.txt", "_t_a_b.txt.json"},
        {"/home/s/a.txt", "%2F/home/s/a.txt.json"},
        {"%2F/home/s/a.txt", "%252F/home/s/a.txt.json"},
        {"..a/b..", "..a/b...json"},
        {"a:b*?\"<>|\\.txt", "a%3Ab%2A%3F%22%3C%3E%7C%5C.txt.json"},
        {"a\x1b[0m.txt", "a%1B[0m.txt.json"},
        {"n\nx.txt", "n%0Ax.txt.json"},
        {"n\\nx.txt", "n%5Cnx.txt.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resultsFileName(c.source), c.results) << c.source;
    }
    EXPECT_EQ(lcdDiffFileName("a/b.txt", 2, "paints the row"), "a/b.txt-2-paints_the_row.png");
    EXPECT_EQ(lcdDiffFileName("../b.txt", 1, "../x"), "%2E%2E/b.txt-1-.._x.png");
}

TEST(OutputNames, ShortenALongPartWithADistinguishingSuffix) {
    const std::string folder(240, 'f');
    const std::string longName = std::string(250, 'a').append(".txt");
    const std::string longCase(300, 'c');
    const std::vector<std::string> names{lcdDiffFileName(longName, 1, "x"),
                                         lcdDiffFileName(longName, 2, "x"),
                                         lcdDiffFileName("a.txt", 1, longCase),
                                         lcdDiffFileName("a.txt", 1, longCase + 'd'),
                                         resultsFileName(std::string(folder).append("/a.txt")),
                                         resultsFileName(longName)};
    for (const std::string& name : names) {
        // The limit holds for each part between slashes, not for the whole path. At the last part
        // find gives npos, min turns it into the size, and start then passes it, which ends the
        // loop.
        for (std::size_t start = 0; start <= name.size();) {
            const std::size_t end = std::min(name.find('/', start), name.size());
            EXPECT_LE(end - start, kLongestNamePart) << name;
            start = end + 1;
        }
    }
    // A set drops duplicates, so equal sizes mean that cutting kept all six names apart.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_TRUE(names[0].starts_with("aaaa")) << names[0];
    EXPECT_TRUE(names[0].ends_with(".png")) << names[0];
    EXPECT_TRUE(names[5].ends_with(".json")) << names[5];
    EXPECT_TRUE(names[4].starts_with("fff")) << names[4];
    EXPECT_TRUE(names[4].ends_with("/a.txt.json")) << names[4];

    // A cut never splits a character of UTF-8.
    std::string text = "x";
    for (int n = 0; n < 150; ++n) {
        text.append("\xc3\xa4");
    }
    const std::string wide = fittedPart(text);
    const std::size_t tilde = wide.find('~');
    ASSERT_NE(tilde, std::string::npos);
    // Between the x and the tilde stand two-byte characters, so an odd length would mean half of
    // one was kept.
    EXPECT_EQ(wide.substr(1, tilde - 1).size() % 2, 0U) << wide;
}

} // namespace
} // namespace korin
