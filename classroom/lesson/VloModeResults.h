#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class VloInteractionProcessWidget;

// What the lesson window does with the outcome of write and vote mode: it names a finished
// record, copies each published vote block into the services' vote cache and shows the vote count
// page beside the interaction panel, keeps write results for the pages, confirms the interaction
// program's clearing requests and asks it for fresh vote results. Every answer goes to the
// interaction program through the host. GUI thread only.
class VloModeResults : public QObject
{
    Q_OBJECT

public:
    // Width of the interaction panel at the lesson window's right edge.
    static constexpr int kPanelWidth = 200;

    // `window` is the lesson window, whose child `browser` shows the embedded pages; the
    // browser's own slot loads the vote count page through sigLoadVoteCountPage.
    VloModeResults(VloInteractionProcessWidget* host, QWidget* browser, QWidget* window);

    // The browser may come after this object.
    void setBrowser(QWidget* browser);

    // The name a record gets by default: the local time as "yyyyMMddhhmmss".
    static QString recordTime();

public slots:
    // The interaction program (or the exit request while a mode runs) asks for the record's name:
    // a write record through the naming dialog, a vote at once with the time as its title.
    void onRename(bool write);
    // A vote block is waiting in shared memory.
    void onVoteResult();
    // 1 shows the vote count page beside the panel; any other value hides the browser.
    void onShowChoiseResult(int show);
    void onWriteResult(const QString& name, const QString& minutes, int knowledgeId);
    // The teacher confirms before the students' canvases are emptied: all of them (not 0) or
    // the enlarged one (0).
    void onDeleteTip(int all);
    // A vote page asks for the latest answers.
    void onRefreshVoteResult();

signals:
    void sigLoadVoteCountPage();

private:
    // The right half of the lesson window left of the interaction panel.
    void showCountPageBesidePanel();

    VloInteractionProcessWidget* m_host;
    QPointer<QWidget> m_browser;
    QWidget* m_window;
};
