#pragma once

#include "VloWidgetGlobal.h"

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class StretchWidget;

// A small see-through panel with the thumbnail of one seat of the canvas wall, the seat number
// and the student's name. It steps through the flagged seats on a timer while its play button
// is checked, is dragged by its move handle and asks for the full view with its view button.
class VLO_WIDGET_EXPORT VloCanvasThumbWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VloCanvasThumbWidget(QWidget* parent = nullptr);
    ~VloCanvasThumbWidget() override;

    // Shows the panel on `seat` (0 to 59) and resumes stepping when play is checked.
    void start(int seat);
    // Stops stepping and hides the panel; the play button keeps its state.
    void stop();
    void updatePreivew();

    // Set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

signals:
    void sigViewClicked();

protected:
    void init();
    void setupUI();
    void setupConnection();
    void showThumb(int seat);

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onPlayClicked(bool checked);
    void onStep();

    QSlider* m_slider = nullptr;
    QLabel* m_sliderTip = nullptr;
    QPushButton* m_playButton = nullptr;
    QLabel* m_moveHandle = nullptr;
    QPushButton* m_viewButton = nullptr;
    QLabel* m_tipLabel = nullptr;
    QLabel* m_imageLabel = nullptr;
    QTimer* m_timer = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
    int m_current = 0;
    StretchWidget* m_frame = nullptr;
    QLabel* m_answerLabel = nullptr;
};
