#include "form_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProxyStyle>
#include <QStyleFactory>

namespace korin {
namespace {

/// A style that puts theme icons on dialog buttons, as desktop themes do.
class ButtonIconStyle : public QProxyStyle {
public:
    ButtonIconStyle() : QProxyStyle(QStyleFactory::create("fusion")) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

/// What an open box looked like.
struct Look {
    QString title;
    bool overShownWindow = false;
    int width = 0;
    int titleWidth = 0; ///< the title in a bold face, as title bars show it
    bool anyPixmap = false;
    int textIndent = 0; ///< from the left margin
    bool textFits = false;
    bool anyButtonIcon = false;
    QPoint offCentre;
};

class Boxes : public FormTest {
protected:
    void SetUp() override {
        previousStyle_ = QApplication::style()->name();
        QApplication::setStyle(new ButtonIconStyle);
        boxes.whileOpen([this] { looks.push_back(lookAtOpenBox()); });
    }
    void TearDown() override { QApplication::setStyle(previousStyle_); }

    Look lookAtOpenBox() const {
        const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        Look look;
        look.title = box->windowTitle();
        look.overShownWindow = form && form->isVisible();
        look.width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        look.titleWidth = QFontMetrics(bold).horizontalAdvance(look.title);
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            look.anyPixmap |= label->isVisible() && !label->pixmap().isNull();
            if (label->text() == box->text()) {
                look.textIndent = label->x() - box->layout()->contentsMargins().left();
                look.textFits = label->width() >= label->minimumSizeHint().width();
            }
        }
        for (const QAbstractButton* button : box->buttons()) {
            look.anyButtonIcon |= !button->icon().isNull();
        }
        if (form) {
            look.offCentre = box->frameGeometry().center() - form->frameGeometry().center();
        }
        return look;
    }

    std::vector<Look> looks;

private:
    QString previousStyle_;
};

TEST_F(Boxes, EveryBoxIsPlainWideEnoughForItsTitleAndCentredOnTheWindow) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("program.txt"));
    open(std::nullopt); // program.txt cannot be read
    ASSERT_TRUE(QDir(dir.path()).rmdir("program.txt"));
    assemble(" b y");
    assemble(" equ #&e1c0");
    click("runProg");
    pane()->appendPlainText(" nop");
    boxes.answerWith(QMessageBox::Cancel);
    form->close();

    // The start-up error, the question before replacing the unread file, the assembly error, the
    // illegal word and the close prompt.
    const QString titles[] = {"Error!", "Korin", "Syntax Error!", "Korin", "Korin"};
    ASSERT_EQ(looks.size(), std::size(titles));
    for (std::size_t n = 0; n < looks.size(); ++n) {
        const Look& look = looks[n];
        SCOPED_TRACE(look.title.toStdString());
        EXPECT_EQ(look.title, titles[n]);
        EXPECT_TRUE(look.overShownWindow);
        // A title bar also holds the window's icon and three buttons, about 30 pixels each.
        EXPECT_GE(look.width, look.titleWidth + 4 * 30);
        EXPECT_FALSE(look.anyPixmap);
        EXPECT_EQ(look.textIndent, 0);
        EXPECT_TRUE(look.textFits);
        EXPECT_FALSE(look.anyButtonIcon);
        EXPECT_LE(std::abs(look.offCentre.x()), 1);
        EXPECT_LE(std::abs(look.offCentre.y()), 1);
    }
}

} // namespace
} // namespace korin
