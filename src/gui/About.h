#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAbout;
}

namespace valdrake::gui {

class FramePlacer;

// The About box: the program's title, a line of credits and a link to the maker's site.
// Created once, hidden, and shown modally by the main window's About command.
class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    // The last line of the credits, naming the emulators whose save states the program
    // edits. The one place that says it.
    static QString SupportedStatesLine();

    // Shows the credits with `supportedStates` as their last line, laid out to stay
    // whole in the label's fixed box (the line may wrap onto a second) whenever the box
    // is shown.
    void ShowCredits(const QString& supportedStates);

  protected:
    // Centres the box over the main window each time it is shown.
    void showEvent(QShowEvent* event) override;

  private slots:
    void Button1Click();

  private:
    void FormCreate();
    void LayOutCredits();

    std::unique_ptr<Ui::TfrmAbout> ui;
    // The credits as designed, without the line of supported states.
    QString designedCredits_;
    QString supportedStates_;
    FramePlacer* placer_;
};

}  // namespace valdrake::gui
