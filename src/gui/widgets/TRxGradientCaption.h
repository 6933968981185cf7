#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;
class QToolButton;

namespace valdrake::gui {

// The window's own title bar: the window icon, the caption in bold over a gradient of
// colour bands from a start colour to the palette's caption colour, and a close box.
// Placed at the top of a frameless window, it moves the window when dragged (once the
// pointer has gone the platform's drag distance with the button held) and closes it from
// the close box or Alt+F4, as a system title bar would. The window that holds it asks for
// no frame of the system's (Qt::FramelessWindowHint).
//
// Like a Windows title bar it has a system menu, opened below the icon by a click on the
// icon or by Alt+Space: Restore, Move, Size, Minimize, Maximize and Close, each enabled
// only where the window allows it (a fixed-size window without minimise and maximise
// boxes offers only Move and Close). It looks inactive while its window is not the
// active one.
class TRxGradientCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString formCaption READ formCaption WRITE setFormCaption)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(int gradientSteps READ gradientSteps WRITE setGradientSteps)

  public:
    static constexpr int kHeight = 18;

    explicit TRxGradientCaption(QWidget* parent = nullptr);

    QString formCaption() const { return formCaption_; }
    void setFormCaption(const QString& caption);
    QColor startColor() const { return startColor_; }
    void setStartColor(const QColor& color);
    int gradientSteps() const { return gradientSteps_; }
    void setGradientSteps(int steps);

    // The colour the gradient runs to: the palette's colour for an active title bar, or
    // for an inactive one while the window is not active.
    QColor endColor() const;
    // The caption text's colour, active or inactive in the same way.
    QColor textColor() const;
    bool paintedActive() const;

    // Where the window icon is painted: a click there opens the system menu.
    QRect iconRect() const;
    QMenu* systemMenu() const { return systemMenu_; }
    // Opens the system menu below the icon, as Alt+Space does.
    void showSystemMenu();

  protected:
    // Draws a one-pixel frame round the window, which has no frame of the system's.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The entries' enabled state from what the window allows now.
    void updateSystemMenu();
    // The system menu's Move: the window manager moves the window by the arrow keys and
    // the pointer if it can (by the pointer alone if that is all it offers); otherwise the
    // caption does (see keyPressEvent).
    void startMove();
    void endKeyboardMove(bool keepPlace);

    QString formCaption_;
    QColor startColor_{Qt::green};
    int gradientSteps_ = 128;
    QToolButton* closeBox_;
    QMenu* systemMenu_;
    QAction* restoreEntry_;
    QAction* moveEntry_;
    QAction* sizeEntry_;
    QAction* minimizeEntry_;
    QAction* maximizeEntry_;
    QAction* closeEntry_;
    // Where the left button went down on the caption, until it is released or the window
    // system takes over the move.
    std::optional<QPoint> pressedAt_;
    // Where the window was grabbed, while it is moved by hand (when the window system
    // cannot move it for us).
    std::optional<QPoint> grabOffset_;
    // While the system menu's Move is carried out by the caption: where the window was
    // before it (Escape puts it back), and where the pointer was last.
    std::optional<QPoint> keyboardMoveFrom_;
    std::optional<QPoint> keyboardMovePointer_;
};

}  // namespace valdrake::gui
