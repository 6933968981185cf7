#include "StateOpenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

#include "Placement.h"

namespace valdrake::gui {

StateOpenDialog::StateOpenDialog(QWidget* parent)
    : QFileDialog(parent), placer_(new FramePlacer(this, [this] {
          return parentWidget() != nullptr ? DesktopFrame(parentWidget()->window()) : QRect();
      })) {
    setOption(QFileDialog::DontUseNativeDialog);
    // The file-type list shows each entry's description only ("ZSNES Save States (*zs*)"),
    // as the Windows dialog does; Qt would append the patterns to it.
    setOption(QFileDialog::HideNameFilterDetails);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);

    // What the File name box says to the user: what was typed into it, or picked in the
    // list. Qt's dialog also rewrites the box while a name is typed (with the name of a
    // file its completion has selected in the list); that is not taken.
    QLineEdit* name = fileNameBox();
    name->installEventFilter(this);
    // Until the user types or clicks into the box, the name offered stays selected,
    // whatever Qt's dialog writes into it (see eventFilter).
    connect(name, &QLineEdit::selectionChanged, this, [this, name] {
        if (!nameTouched_ && isVisible() && !name->hasSelectedText() && !name->text().isEmpty()) {
            name->selectAll();
        }
    });
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) { typed_ = text; });
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (qobject_cast<QAbstractItemView*>(focusWidget()) != nullptr) {
            typed_ = text;
        }
    });
}

QLineEdit* StateOpenDialog::fileNameBox() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QString StateOpenDialog::choose() {
    chosen_.clear();
    if (!lastChosen_.isEmpty()) {
        const QFileInfo last(lastChosen_);
        setDirectory(last.absolutePath());
        selectFile(last.fileName());
    } else if (QLineEdit* name = fileNameBox()) {
        name->clear();
    }
    typed_ = fileNameBox() != nullptr ? fileNameBox()->text() : QString();
    nameTouched_ = false;
    if (exec() != QDialog::Accepted) {
        return QString();
    }
    if (chosen_.isEmpty()) {
        chosen_ = selectedFiles().value(0);
    }
    if (!chosen_.isEmpty()) {
        lastChosen_ = chosen_;
    }
    return chosen_;
}

void StateOpenDialog::accept() {
    // Return in the File name box opens what the box says, a full path or one relative to
    // the folder shown. Qt's dialog would prefer a row still selected in the list, or
    // step into the folder of a typed path.
    if (sender() == fileNameBox() && !typed_.isEmpty()) {
        QString path = typed_;
        if (path == u"~" || path.startsWith(u"~/")) {
            path = QDir::homePath() + path.mid(1);
        }
        const QFileInfo file(QDir(directory().absolutePath()), path);
        if (file.isFile()) {
            chosen_ = file.absoluteFilePath();
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}

void StateOpenDialog::done(int result) {
    // Return in the File name box closes the dialog while the completer's list may still
    // be open. A popup left open would keep the keyboard and stop Qt from activating the
    // main window; so none outlives the dialog.
    closeOwnPopups();
    QFileDialog::done(result);
}

void StateOpenDialog::closeOwnPopups() {
    const auto ownedByThis = [this](const QWidget* popup) {
        for (const QWidget* w = popup; w != nullptr; w = w->parentWidget()) {
            if (w == this) {
                return true;
            }
        }
        return false;
    };
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!ownedByThis(popup)) {
            break;
        }
        popup->close();
        if (QApplication::activePopupWidget() == popup) {
            break;  // it would not go; do not spin
        }
    }
    if (QLineEdit* name = fileNameBox(); name != nullptr && name->completer() != nullptr) {
        name->completer()->popup()->hide();
    }
}

bool StateOpenDialog::eventFilter(QObject* watched, QEvent* event) {
    // The name offered is replaced by the first character typed, however the box came to
    // lose its selection: Qt's dialog writes the name into the box again (which drops the
    // selection, and says nothing when the name is the same) when the folder's listing
    // arrives while the dialog is not yet the active window, and on a loaded machine that
    // can be after the user sees the dialog. A click into the box or a key that moves its
    // cursor is the user's own choice of where to type.
    QLineEdit* name = fileNameBox();
    if (watched == name && !nameTouched_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            if (!text.isEmpty() && text.front().isPrint() &&
                !key->modifiers().testFlag(Qt::ControlModifier)) {
                name->selectAll();
            }
            nameTouched_ = true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            nameTouched_ = true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

void StateOpenDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    placer_->place();
    // The keyboard starts in the File name box with the name selected, so that typing
    // replaces it.
    if (QLineEdit* name = fileNameBox()) {
        name->setFocus(Qt::OtherFocusReason);
        name->selectAll();
    }
}

}  // namespace valdrake::gui
