#pragma once

#include "VelloCanvasDefine.h"
#include "VloWidgetGlobal.h"

#include <QWidget>

class QLabel;
class QPixmap;
class QPushButton;
class StretchWidget;
class VelloCanvasWidget;
struct pen_info;

// One seat of the canvas wall: the live canvas of pen node `seat` (0 to 59), the seat number
// with the student's name, and a vote answer in large letters over the canvas. Each finished
// stroke renews the seat's thumbnail in the preview store.
class VLO_WIDGET_EXPORT VloStudentCanvasWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VloStudentCanvasWidget(int seat, QWidget* parent = nullptr);
    ~VloStudentCanvasWidget() override;

    // "NN name", NN the device number (seat + 1) in two digits.
    void setTitle(int seat, const QString& name);
    void addImage(const QString& path);
    void addImage(const QPixmap& picture, const QString& path);
    bool isExistPixmap() const;
    int getItemCount() const;
    void clearImage();
    // An empty text hides the answer.
    void setAnswer(const QString& text);
    // One pen sample of this seat's node, in pen units; flag 0 ends the open stroke.
    void onRecvData(const pen_info& sample);
    void setPenStatus(penMode mode);
    // Writes the canvas as "<folder>/<seat>.jpg".
    void save(const QString& folder);
    void clear();

signals:
    void sigUpdateThumb();

protected:
    void init();
    void setupUI();
    void setupConnection();
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateThumb();

    QLabel* m_tipLabel = nullptr;
    VelloCanvasWidget* m_canvas = nullptr;
    QPushButton* m_prevPageButton = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_nextPageButton = nullptr;
    QLabel* m_answerLabel = nullptr;
    StretchWidget* m_frame = nullptr;
    int m_penDown = 0;
    int m_seat = 0;
};
