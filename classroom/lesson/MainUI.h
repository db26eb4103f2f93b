#pragma once

#include "QssWidget.h"

class VloClassMainWindow;

// The frameless window the teacher sees full screen: the lesson window above the canvas tool
// bar. It builds the lesson's temporary class and asks before the program ends.
class MainUI : public QssWidget
{
    Q_OBJECT

public:
    // Students of the temporary class, device numbers 1 to this.
    static constexpr int kTempClassSize = 60;

    explicit MainUI(QWidget* parent = nullptr);
    ~MainUI() override;

    // Builds the temporary class, then starts the lesson with the chosen class and subject.
    void setClassInfo(int classId, const QString& subject);

    VloClassMainWindow* lessonWindow() const { return m_pMainWindow; }

public slots:
    // A running write or vote round is ended first (the program stays open); otherwise, once the
    // teacher confirms, the interaction program is ended and the window closes.
    void onExitSystem();
    // Ends the lesson without asking: the interaction program is ended and then the window closes,
    // whatever round runs. Returns at once.
    void closeSystem();

protected:
    // However the window closes, the lesson window closes first (it empties the trails table).
    void closeEvent(QCloseEvent* event) override;

private:
    VloClassMainWindow* m_pMainWindow = nullptr;
};
