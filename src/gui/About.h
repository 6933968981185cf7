#pragma once

#include <QDialog>
#include <memory>

class FramePlacer;

namespace Ui {
class TfrmAbout;
}

// The About box: the program's title, a line of credits and a link to the maker's site.
// Created once, hidden, and shown modally by the main window's About command.
class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

  protected:
    // Centres the box over the main window each time it is shown.
    void showEvent(QShowEvent* event) override;

  private slots:
    void Button1Click();

  private:
    void FormCreate();

    std::unique_ptr<Ui::TfrmAbout> ui;
    FramePlacer* placer_;
};
