#pragma once

#include "customWidgetAction.h"

#include <QPointer>

class ZoomInActionWidget;

// The zoom's panel action (ZoomInActionWidget).
class VLO_WIDGETBASE_EXPORT ZoomInAction : public customWidgetAction
{
    Q_OBJECT
public:
    ZoomInAction(const QString& scaleText, QObject* parent);
    ~ZoomInAction() override;

    // Updates the scale shown by the open panel.
    void setScaleText(const QString& text);

signals:
    void sigClickedZoomIn();
    void sigClickedZoomOut();

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QString m_scaleText;
    QPointer<ZoomInActionWidget> m_panel;
};
