#pragma once

#include <QWidget>

class QTextBrowser;

namespace korin {

class ExamplesList;
class SidePanel;

/// The "Help" tab of the side panel: the example programs above the instruction set reference,
/// which is the Markdown file of the documentation, built into the program. F1 opens it.
class HelpTab : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Help";
    /// The reference among the window's resources.
    static constexpr const char* kReference = ":/docs/instruction-set.md";

    explicit HelpTab(SidePanel* panel);

    /// Shows the tab and puts the focus on the reference.
    void open();

    ExamplesList* examples() const { return examples_; }
    QTextBrowser* reference() const { return reference_; }

private:
    SidePanel* panel_;
    ExamplesList* examples_;
    QTextBrowser* reference_;
};

} // namespace korin
