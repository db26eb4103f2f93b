#pragma once

#include <QLabel>

// A toast tip of the lesson window: a rounded label near the bottom centre, white text for
// information (kind 0) and red text for errors (kind 1). Tips stay until the teacher next touches
// the keyboard or the mouse; 1500 ms after that first input every ordinary tip goes at once. A
// persistent tip (the conversion progress) stays until finishConvertTip makes it ordinary.
//
// Each tip is a window of its own, transient for the lesson window and kept inside it, so that
// it shows above the lesson window's native child windows (embedded panel, browser) and is never
// cut by the tool bar under the lesson window. Tips hide while the lesson window is hidden (the
// desktop drawing overlay is open) and show again with it. A tip is translucent where a
// compositing manager blends windows and a black pill-shaped window where none does. GUI thread
// only.
class VloSysTipWidget : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kRemoveDelayMs = 1500;
    static constexpr int kHeight = 60;
    static constexpr int kTextPadding = 60;     // added to the text's width
    static constexpr int kBottomDistance = 100; // from the area's bottom to the lowest tip's top
    static constexpr int kSpacing = 20;

    VloSysTipWidget(const QString& text, int kind, QWidget* parent);
    ~VloSysTipWidget() override;

    // Shows a new tip above those already shown; the parent is the lesson window (no parent: the
    // primary screen's available area). The tip belongs to its parent and deletes itself when
    // it goes.
    static VloSysTipWidget* showTip(const QString& text, int kind, QWidget* parent, bool persistent = false);
    // Rewrites the first persistent tip as the conversion's progress; nothing without one.
    static void updateConvertProgress(int page, int count);
    // Turns the first persistent tip into an ordinary one with this text and kind, to be removed
    // 1500 ms from now; nothing without one.
    static void finishConvertTip(const QString& text, int kind);

    // The tips on screen, oldest first.
    static QList<VloSysTipWidget*> shownTips();

    bool isPersistent() const { return m_persistent; }
    int kind() const { return m_kind; }

    static QString styleSheetFor(int kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Follows the parent's hiding and showing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void layoutTips();
    // Where tips are laid out, in global coordinates.
    static QRect tipArea(const QWidget* parent);
    static void watchInput();

    void setTipText(const QString& text);
    void fitToText();
    void removeIfDue();

    bool m_persistent = false;
    int m_kind = 0;
};
