#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <optional>

class QToolButton;

// The window's own title bar: the window icon, the caption in bold over a gradient of
// colour bands from a start colour to the palette's active-caption colour, and a close
// box. Placed at the top of a frameless window, it moves the window when dragged (once
// the pointer has gone the platform's drag distance with the button held) and
// closes it from the close box or Alt+F4, as a system title bar would. The window that
// holds it asks for no frame of the system's (Qt::FramelessWindowHint).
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

    // The colour the gradient runs to: the palette's colour for an active title bar.
    QColor endColor() const;

  protected:
    // Draws a one-pixel frame round the window, which has no frame of the system's.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString formCaption_;
    QColor startColor_{Qt::green};
    int gradientSteps_ = 128;
    QToolButton* closeBox_;
    // Where the left button went down on the caption, until it is released or the window
    // system takes over the move.
    std::optional<QPoint> pressedAt_;
    // Where the window was grabbed, while it is moved by hand (when the window system
    // cannot move it for us).
    std::optional<QPoint> grabOffset_;
};
