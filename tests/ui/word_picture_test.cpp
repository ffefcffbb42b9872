#include "debug/word_picture.h"
#include "form_fixture.h"
#include "ui/program_view.h"
#include "ui/theme.h"
#include "ui/word_picture_tab.h"

#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <vector>

namespace korin {
namespace {

// Every word's picture is a well-formed SVG document the toolkit draws, in both themes.
TEST(WordPicture, EveryWordGivesAWellFormedDocument) {
    Machine m;
    resetMachine(m);
    std::vector<std::uint8_t> lcd(kDataWords, 255);
    m.reg(1) = 0xFFFF;
    m.reg(2) = 3;
    m.cFlag = true;
    for (int word = 0; word < 65536; ++word) {
        m.progMem[0] = static_cast<Word>(word);
        const WordExplanation e = explainWordAtPc(m, lcd, [](int address) {
            return address == 3 ? std::string("\xe6rt<&>") : std::string();
        });
        const std::string svg =
            wordPictureSvg(e, word % 2 == 0 ? PictureTheme::light : PictureTheme::dark);
        QXmlStreamReader xml(
            QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
        while (!xml.atEnd()) {
            xml.readNext();
        }
        ASSERT_FALSE(xml.hasError()) << word << ": " << xml.errorString().toStdString();
        if (word % 4096 == 0) {
            QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
            ASSERT_TRUE(renderer.isValid()) << word;
        }
    }
}

class Explaining : public FormTest {
protected:
    void SetUp() override {
        open();
        tab = child<WordPictureTab>("wordPicture");
        auto* panel = child<QTabWidget>("sidePanel");
        showTab(panel->indexOf(tab));
    }

    void showTab(int index) const {
        QTabBar* bar = child<QTabWidget>("sidePanel")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    QString picture() const { return QString::fromUtf8(tab->svg()); }

    WordPictureTab* tab = nullptr;
};

TEST_F(Explaining, TheTabFollowsPcAndARowChosenInTheProgramTab) {
    auto* panel = child<QTabWidget>("sidePanel");
    assemble("start mov r2 #5\n mov r3 #7\n add r1 r3 r2\n bne start\n str r1 r2\nend b end");
    QTest::qWait(0);
    EXPECT_TRUE(picture().contains("0:0  mov r2 #5")) << picture().toStdString();
    click("stepProg");
    click("stepProg");
    EXPECT_TRUE(picture().contains("0:2  add r1 r3 r2"));
    EXPECT_TRUE(picture().contains("r1 ← 12"));
    EXPECT_EQ(tab->address(), -1);

    // A row chosen in the Program tab, by a click on it.
    showTab(0);
    auto* program = child<ProgramView>("programView");
    QTest::mouseClick(program->viewport(), Qt::LeftButton, {},
                      program->visualRect(program->model()->index(4, 1)).center());
    showTab(panel->indexOf(tab));
    EXPECT_EQ(tab->address(), 4);
    EXPECT_TRUE(picture().contains("0:4  str r1 r2"));
    EXPECT_TRUE(picture().contains("[5] ← 0")); // r1 is still 0: the add has not run

    // A step returns to PC; a failing condition shows as skipped.
    click("stepProg");
    EXPECT_EQ(tab->address(), -1);
    EXPECT_TRUE(picture().contains("0:3  bne start"));
    EXPECT_TRUE(picture().contains("Z is 1: fails"));
    EXPECT_TRUE(picture().contains(isDark(tab->palette()) ? "#1e1e1e" : "#ffffff"));
}

} // namespace
} // namespace korin
