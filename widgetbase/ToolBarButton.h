#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QPushButton>

class QLabel;

// A push button that shows an image above a text, for the canvas toolbar, its panels and the
// side bars. It keeps QPushButton's behaviour (checkable, auto-exclusive, clicked).
class VLO_WIDGETBASE_EXPORT ToolBarButton : public QPushButton
{
    Q_OBJECT
public:
    ToolBarButton(const QString& text, QWidget* parent);
    ~ToolBarButton() override;

    void setButtonText(const QString& text);
    QString buttonText() const;
    void setImage(const QString& path);
    // A text in place of the image (the toolbar's page counter).
    void setImageText(const QString& text);
    // Black text for Qt::black, white for every other colour.
    void setTextColor(const QColor& color);

private:
    QLabel* m_imageLabel;
    QLabel* m_textLabel;
};
