/*
 * Answers the interaction program's requests with dialogs, cached results and dash-separated text
 * commands sent through m_host. Vote blocks and write results go into VloSysData, and the count
 * page is loaded by emitting sigLoadVoteCountPage. The browser may be missing or already
 * destroyed, so its QPointer is tested before each use, while the host and the window are used
 * untested and must stay alive as long as slots can run.
 */
#include "VloModeResults.h"

#include "CVloMessagebox.h"
#include "VloInteractionProcessWidget.h"
#include "VloLineProtocol.h"
#include "VloNameDlg.h"
#include "VloSysData.h"
#include "VloVoteBlockReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QWidget>

VloModeResults::VloModeResults(VloInteractionProcessWidget* host, QWidget* browser, QWidget* window)
    : QObject(window), m_host(host), m_browser(browser), m_window(window)
{
}

void VloModeResults::setBrowser(QWidget* browser)
{
    m_browser = browser;
}

QString VloModeResults::recordTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

void VloModeResults::onRename(bool write)
{
    // Taken once on entry, so the name offered is the time of the request and not the time at
    // which the dialog was closed.
    const QString time = recordTime();
    if (write) {
        // Closed without a button, the dialog reports its cancel index: the mode goes on.
        VloNameDlg dialog(time, nullptr);
        dialog.exec();
        // The child stores the name and echoes it: nothing in it may split a message.
        m_host->writeCommand(QStringLiteral("%1-%2-%3")
                                 .arg(QStringLiteral("vlo_writerename"), QString::number(dialog.getIndex()),
                                      VloLineProtocol::cleanText(dialog.getName())));
        return;
    }
    // A vote has no dialog, so its index is fixed at 0: a request at 09:45:00 on 31 January 2024
    // sends "vlo_voterename-0-20240131094500".
    m_host->writeCommand(QStringLiteral("%1-%2-%3").arg(QStringLiteral("vlo_voterename")).arg(0).arg(time));
    if (m_browser && m_browser->isVisible())
        m_browser->hide();
}

void VloModeResults::onVoteResult()
{
    QByteArray block;
    if (!VloVoteBlockReader::read(&block))
        return;
    // Starts as true, so the count page stays away unless the cache call sets it to false.
    bool hasData = true;
    VloSysData::instance()->saveVoteResultDataCache(block.data(), hasData);
    // Only the live (untitled) vote is shown; titled votes and bare notices wait for the pages.
    if (hasData || !m_browser)
        return;
    // A visible browser keeps its place and only reloads; a hidden one has to be positioned and
    // shown as well.
    if (m_browser->isVisible())
        emit sigLoadVoteCountPage();
    else
        showCountPageBesidePanel();
}

void VloModeResults::onShowChoiseResult(int show)
{
    if (show == 1)
        showCountPageBesidePanel();
    else if (m_browser && m_browser->isVisible())
        m_browser->hide();
}

void VloModeResults::onWriteResult(const QString& name, const QString& minutes, int knowledgeId)
{
    VloSysData::instance()->saveHandWriteDataCache(name, minutes, static_cast<unsigned>(knowledgeId));
}

void VloModeResults::onDeleteTip(int all)
{
    const QString text = all != 0 ? tr("do you want clear all?") : tr("do you want clear?");
    // Closing the box counts like Cancel: only Ok lets the command out, and it carries the value
    // of `all` unchanged.
    if (CVloMessagebox::question(tr("title"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::NoButton, m_window) != QMessageBox::Ok)
        return;
    m_host->writeCommand(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_deletetip")).arg(all));
}

void VloModeResults::onRefreshVoteResult()
{
    m_host->sendRefreshVoteResult();
}

void VloModeResults::showCountPageBesidePanel()
{
    if (!m_browser)
        return;
    const int width = m_window->width();
    // In a window 1920 wide the browser starts at 960 and is 960 - 200 = 760 wide, so it ends at
    // 1720 where the panel begins. The window must be wider than 400 for any width to remain.
    m_browser->setGeometry(width / 2, 0, width / 2 - kPanelWidth, m_window->height());
    emit sigLoadVoteCountPage();
    m_browser->show();
}
