#pragma once

#include "QssWidget.h"

class BrowserEventDelegate;
class QCefWebView;
class TitleBar;
class VideoExport;

// The player's one window: a title bar over the replay page of one handwriting file.
class MainWidget : public QssWidget
{
    Q_OBJECT

public:
    explicit MainWidget(QWidget* parent = nullptr);
    ~MainWidget() override;

    // Keeps the trace file for the page and makes the run's export object for it.
    void openTraceFile(const QString& path);

    // The largest rectangle of the page's proportions (16650 : 22600) centred in the area.
    static QRect windowGeometry(const QRect& available);

    QCefWebView* view() const { return m_view; }
    VideoExport* videoExport() const { return m_export; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BrowserEventDelegate* m_delegate;
    QCefWebView* m_view;
    TitleBar* m_titleBar;
    VideoExport* m_export = nullptr;
    bool m_shown = false;
    bool m_resized = false;
};
