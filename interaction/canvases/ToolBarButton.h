#pragma once

#include <QPushButton>

class QLabel;

// A push button showing a picture above a text. Unlike the widget kit's button of the same name
// it brings no style sheet of its own: the bar that holds it gives it its whole look.
class ToolBarButton : public QPushButton
{
    Q_OBJECT

public:
    ToolBarButton(const QString& text, QWidget* parent);
    ~ToolBarButton() override;

    void setButtonText(const QString& text);
    void setImage(const QString& path);

private:
    QLabel* m_imageLabel;
    QLabel* m_textLabel;
};
