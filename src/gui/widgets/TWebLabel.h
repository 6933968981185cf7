#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>

namespace valdrake::gui {

// A label that opens a web address with the desktop's default handler when clicked:
// blue text, its hover colour while the mouse is over it, red while the left button is
// held on it. If no handler can be started it emits errorLoading; nothing else happens.
class TWebLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
    Q_PROPERTY(QColor normalColor READ normalColor WRITE setNormalColor)
    Q_PROPERTY(QColor hoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor pressedColor READ pressedColor WRITE setPressedColor)

  public:
    explicit TWebLabel(QWidget* parent = nullptr);

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url) { url_ = url; }
    QColor normalColor() const { return normalColor_; }
    void setNormalColor(const QColor& color);
    QColor hoverColor() const { return hoverColor_; }
    void setHoverColor(const QColor& color);
    QColor pressedColor() const { return pressedColor_; }
    void setPressedColor(const QColor& color);

    // The colour the text is drawn in now.
    QColor currentColor() const;

  signals:
    void errorLoading(const QString& message);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void showColor(const QColor& color);

    QUrl url_;
    QColor normalColor_{Qt::blue};
    QColor hoverColor_{0, 0, 128};
    QColor pressedColor_{Qt::red};
    bool hovered_ = false;
};

}  // namespace valdrake::gui
