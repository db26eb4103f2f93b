#pragma once

#include "VelloDeviceDefine.h"
#include "VloWidgetGlobal.h"

#include <QList>
#include <QWidget>

class QPushButton;
class QStringList;
class VloPictureLoader;
class VloStudentCanvasWidget;

// The wall of the students' live canvases: one seat per pen node (60), of which the chosen ones
// are shown four to a row at the largest size that fits, on a background picture. Pen samples,
// vote answers and receiver states are fed in by plain calls from the owner.
class VLO_WIDGET_EXPORT VloStudentBkWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSeatCount = 60;

    explicit VloStudentBkWidget(QWidget* parent = nullptr);
    ~VloStudentBkWidget() override;

    void showCanvas(int seat);
    // Exactly these seats become visible, laid out in this order; an empty list changes nothing.
    void showCurrentCanvases(const QList<int>& seats);
    void layoutCanvases(const QList<int>& seats);
    // Lays the last picture on every canvas once it has been decoded, off the GUI thread, at the
    // wall's size; the canvases keep what they show until then. A file that is no JPEG, PNG or
    // BMP or cannot be decoded gives a null picture and one log line.
    void onInsertImage(const QStringList& paths);
    void onMassData(int node, const pen_info& sample);
    // The 60 single-choice answer bytes of a finished vote, one per node.
    void onExitVote(unsigned char* answers);
    void onExitVoteMulit(const st_option_packet& packet);
    // A vote, write, select or answer round starting clears every seat's answer and open stroke.
    void onGatewayStatus(eGatewayStatus status);
    void onCompareClicked(bool on);
    void onLastCanvas();
    void onNextCanvas();
    void onRandomCanvas();
    // The first seat shown, 0 when none is.
    int currentIndex() const;
    // Every canvas as a JPEG file in a new folder "image/<yyyyMMddhhmmss>" of the application
    // folder.
    void saveCanvases();
    void clear();

signals:
    void sigBackClicked();
    void sigUpdateThumb();

protected:
    void init();
    void setupUI();
    void setupConnection();
    void resizeEvent(QResizeEvent* event) override;
    // Lays the inserted picture on the seats whose preview flag is clear.
    void onTimeout();

private:
    void replaceLastShown(int seat);
    void layPicture(const QImage& picture);

    VloStudentCanvasWidget* m_canvases[kSeatCount] = {};
    QPushButton* m_backButton = nullptr;
    QList<int> m_shown;
    VloPictureLoader* m_loader = nullptr;
    // The path of the picture being decoded for the canvases.
    QString m_loadingPath;
};
