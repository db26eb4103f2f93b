#pragma once

#include "QCefBrowserEventDelegate.h"
#include "QssWidget.h"

#include <QMap>
#include <QUrl>

class BrowserEventDelegate;
class QCefWebView;
class VideoExport;

// The lesson's browser panel: one view for the history, student and vote pages, and one pop-up
// window per student's handwriting that a page opens, each able to export its replay as a video.
class BrowerWidget : public QssWidget
{
    Q_OBJECT

public:
    explicit BrowerWidget(QWidget* parent = nullptr);
    ~BrowerWidget() override;

    // Where a pop-up player window stands in the screen's available area: top-centred, as high
    // as the area allows less room for the lesson's tool bar, as wide as a page of that height.
    static QRect popupGeometry(const QRect& available);

    // 1 without a pop-up for these ids, 2 when no file was chosen, 0 when the export started.
    int exportPopupVideo(int knowledgeId, int studentId);

    QCefWebView* mainView() const { return m_view; }
    QCefWebView* popup(const QString& key) const { return m_popups.value(key); }
    QStringList popupKeys() const { return m_popups.keys(); }
    VideoExport* popupExport(const QString& key) const;

public slots:
    void createNewBrowser(bool background, const QUrl& url);
    void createNewBrowser(bool background);
    void classInfoLoadFinished();
    void clickedHistory();
    void clickedStudent(uint classId);
    void clickedShowChoiseResult();
    void onPopupRequested(const QUrl& url, QCefWindowOpenDisposition disposition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString askForVideoFile();
    void forgetPopup(QCefWebView* view);

    BrowserEventDelegate* m_delegate;
    QCefWebView* m_view;
    QMap<QString, QCefWebView*> m_popups;
    QMap<QCefWebView*, VideoExport*> m_exports;
};
