#pragma once

// The windows' pictures (the icons), read from the program's compiled-in resources.

#include <QPixmap>
#include <QString>

namespace valdrake::gui {

// Registers the windows' pictures; called by each window before it builds itself.
void InitFormResources();

// A PNG picture of the windows' resources (":/icons/..."). Read as PNG straight away:
// Qt would otherwise load every image format plugin of the system (GIF, JPEG, ICO...)
// to ask whether it reads the file, which costs the window's start-up memory and time.
QPixmap ResourcePicture(const QString& path);

// The windows' icon, for their title bars and the task bar.
QPixmap WindowIconPicture();

}  // namespace valdrake::gui
