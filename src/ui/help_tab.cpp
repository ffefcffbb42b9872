/*
 * Builds a side panel tab from a list of examples and a Markdown text read from the resources. The
 * constructor renders the text first and then strips the fixed font sizes from the finished
 * document; setting the Markdown again would bring those sizes back. Once built, the tab only
 * reacts to F1, which leads to open().
 */
#include "ui/help_tab.h"

#include "ui/control_descriptions.h"
#include "ui/examples_list.h"
#include "ui/side_panel.h"

#include <QFile>
#include <QLabel>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <vector>

namespace korin {
namespace {

// A resource that cannot be opened gives an empty string, so the tab still appears, with a blank
// reference.
QString referenceText() {
    QFile file(HelpTab::kReference);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// Markdown gives code the system's fixed face at its own size; without the size, code follows
/// the reference's font, which the zoom scales.
void letCodeFollowTheFont(QTextDocument* document) {
    struct Sized {
        int start;
        int end;
        QTextCharFormat format;
    };
    // Gathered first: a changed format may merge fragments under the iterator.
    std::vector<Sized> sized;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            // Only explicit point and pixel sizes are dropped; a relative size adjustment is
            // another property and stays.
            if (format.hasProperty(QTextFormat::FontPointSize) ||
                format.hasProperty(QTextFormat::FontPixelSize)) {
                format.clearProperty(QTextFormat::FontPointSize);
                format.clearProperty(QTextFormat::FontPixelSize);
                // The end is exclusive: a fragment at 10 with length 4 is kept as 10 to 14. These
                // positions stay valid in the second pass, which changes formats but no text.
                sized.push_back(
                    {fragment.position(), fragment.position() + fragment.length(), format});
            }
        }
    }
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (const Sized& range : sized) {
        edit.setPosition(range.start);
        edit.setPosition(range.end, QTextCursor::KeepAnchor);
        // Replaces the whole format, because merging one could not remove a property.
        edit.setCharFormat(range.format);
    }
    edit.endEditBlock();
}

} // namespace

HelpTab::HelpTab(SidePanel* panel)
    : QWidget(panel), panel_(panel), examples_(new ExamplesList(this)),
      reference_(new QTextBrowser(this)) {
    setObjectName("helpTab");
    auto* label = new QLabel("Examples (double-click or Enter loads one into the source):", this);
    label->setObjectName("examplesLabel");
    label->setBuddy(examples_);
    label->setWordWrap(true);
    reference_->setObjectName("helpReference");
    reference_->setOpenExternalLinks(true);
    reference_->setMarkdown(referenceText());
    letCodeFollowTheFont(reference_->document());
    describe(reference_, "Instruction set reference",
             "The instruction word, the mnemonics with their forms, the literals, directives and "
             "labels, and the LCD");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(label);
    column->addWidget(examples_);
    column->addWidget(reference_, 1);
    panel->addTab(this, kTitle);

    // The shortcut belongs to the window the panel is in now, so the panel must already have its
    // place there.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), panel->window());
    connect(help, &QShortcut::activated, this, &HelpTab::open);
}

void HelpTab::open() {
    // The tab comes forward first, so the reference is visible when it takes the focus.
    panel_->setCurrentWidget(this);
    reference_->setFocus(Qt::ShortcutFocusReason);
}

} // namespace korin
