/*
 * Loads a chosen file into the source pane or writes the pane to one, through two buttons and
 * their file dialogs. Opening first calls settleEdits_, which can stop it, then sends the loaded
 * text out with opened(); saving fetches the text through paneText_, writes it and reports the
 * bytes with savedAs(). Both use choose(), which remembers the chosen folder in directory_ for the
 * next dialog, and both end with an error box or a note in the status line.
 */
#include "ui/open_save.h"

#include "ui/control_descriptions.h"
#include "ui/message_box.h"
#include "ui/source_file.h"
#include "ui/status_line.h"
#include "ui/window_button.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace korin {
namespace {

constexpr const char* kErrorTitle = "Error!";
constexpr const char* kFilter = "Text files (*.txt);;All files (*)";

} // namespace

OpenSave::OpenSave(QWidget* window, PaneText paneText, SettleEdits settleEdits, StatusLine* status,
                   QString startDirectory)
    : QObject(window), window_(window), paneText_(std::move(paneText)),
      settleEdits_(std::move(settleEdits)), status_(status), directory_(std::move(startDirectory)),
      open_(makeWindowButton(window, "openFile", "&Open...")),
      saveAs_(makeWindowButton(window, "saveAs", "Sa&ve As...")) {
    setObjectName("openSave");
    open_->setGeometry(kOpenPlace);
    saveAs_->setGeometry(kSaveAsPlace);
    describe(open_, "Open",
             "Loads a text file into the source pane; Assemble still saves to program.txt");
    describe(saveAs_, "Save As", "Writes the source pane to a file of your choice");
    connect(open_, &QPushButton::clicked, this, &OpenSave::open);
    connect(saveAs_, &QPushButton::clicked, this, &OpenSave::saveAs);
}

QString OpenSave::choose(bool saving) {
    QFileDialog dialog(window_, saving ? "Save As" : "Open", directory_, kFilter);
    dialog.setObjectName(saving ? "saveAsDialog" : "openDialog");
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setHistory(history_);
    // The latest file is preselected only while the dialog starts in its folder; after a choice
    // made elsewhere, its bare name would point into the wrong folder.
    if (!saving && !latest_.isEmpty() && QFileInfo(latest_).absolutePath() == directory_) {
        dialog.selectFile(QFileInfo(latest_).fileName());
    }
    if (saving) {
        dialog.setDefaultSuffix("txt");
    }
    // A cancelled dialog gives an empty string, which open() and saveAs() take as nothing to do,
    // and directory_ stays as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    const QString file = dialog.selectedFiles().constFirst();
    directory_ = QFileInfo(file).absolutePath();
    return file;
}

void OpenSave::setRecentFiles(const QStringList& files) {
    // An empty list gives an empty string here, and choose() then preselects nothing.
    latest_ = files.value(0);
    history_.clear();
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).absolutePath();
        // A folder is listed once, at the place of its first file: files in folders A, B and A
        // give A, B.
        if (!history_.contains(folder)) {
            history_.append(folder);
        }
    }
    // The first file's folder becomes the start of the next dialog; without files the former
    // directory stays.
    if (!history_.isEmpty()) {
        directory_ = history_.constFirst();
    }
}

void OpenSave::open() {
    // The question comes before the dialog, so that a Cancel costs no browsing.
    if (!settleEdits_()) {
        return;
    }
    if (const QString file = choose(false); !file.isEmpty()) {
        openFile(file);
    }
}

void OpenSave::saveAs() {
    if (const QString file = choose(true); !file.isEmpty()) {
        saveFile(file);
    }
}

// Does not call settleEdits_ itself; that question is asked in open(), so a direct call goes ahead
// without it.
bool OpenSave::openFile(const QString& file) {
    const SourceFile::Loaded loaded = SourceFile::loadFile(file);
    // Returning here keeps opened() from being sent, so a failed load changes neither the pane's
    // listeners nor the file note.
    if (loaded.error) {
        MessageBox::tell(window_, kErrorTitle, *loaded.error);
        return false;
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    emit opened(path, loaded.paneText);
    status_->setFileNote("Opened " + QDir::toNativeSeparators(path));
    return true;
}

bool OpenSave::saveFile(const QString& file) {
    const SourceFile::Saved saved = SourceFile::saveFile(file, paneText_());
    if (saved.error) {
        MessageBox::tell(window_, kErrorTitle, *saved.error);
        return false;
    }
    // The path is made absolute before it is passed on, so it does not depend on the working
    // directory later.
    const QString path = QFileInfo(file).absoluteFilePath();
    emit savedAs(path, saved.bytes);
    status_->setFileNote("Saved " + QDir::toNativeSeparators(path));
    return true;
}

} // namespace korin
