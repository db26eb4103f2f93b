/*
 * Declares an action that keeps a start status and repeats the click signals of the panel it
 * creates.
 */
#pragma once

#include "customWidgetAction.h"

#include <QColor>

// The interaction panel's action (InteractActionWidget).
class VLO_WIDGETBASE_EXPORT InteractAction : public customWidgetAction
{
    Q_OBJECT
public:
    InteractAction(int status, QObject* parent);
    ~InteractAction() override;

signals:
    void clickColorBtn(QColor colour); // declared for callers; never emitted
    // True when the activity is started, false when it is stopped; the three signals below work
    // alike.
    void sigClickedWrite(bool checked);
    void sigClickedVote(bool checked);
    void sigClickedMulitVote(bool checked);
    void sigClickedAnswer(bool checked);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    int m_status;
};
