/*
 * Keeps vote counts in a two-column item model, label and colour in the first column and count in
 * the second, and shows them in a pie view. The constructor builds the model, attaches the view
 * and then fills the rows from a built-in config. The model holds the counts of the mode on show,
 * while the arrays keep those of the other mode until a switch. Single-choice results replace the
 * shown counts; multiple-choice packets add to them.
 */
#include "ChartWidget.h"

#include "PieView.h"
#include "VelloDeviceDefine.h"
#include "VloUtility.h"

#include <QFile>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTextStream>

namespace {
constexpr int kOptionCount = 6;
// These blank rows remain only if the config cannot be opened; otherwise openFile replaces them.
constexpr int kModelRows = 8;
constexpr int kNodeCount = 60;
const char* const kConfigPath = ":/chart.config";
} // namespace

ChartWidget::ChartWidget(QWidget* parent) : QssWidget(parent)
{
    setupModel();
    setupViews();
    openFile(QString::fromLatin1(kConfigPath));
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::setupModel()
{
    m_model = new QStandardItemModel(kModelRows, 2, this);
    m_model->setHeaderData(0, Qt::Horizontal, tr("Option"));
    m_model->setHeaderData(1, Qt::Horizontal, tr("Number"));
}

void ChartWidget::setupViews()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/chartwidget.qss")));
    m_pieChart = new PieView(this);
    m_pieChart->setObjectName(QStringLiteral("pieChart"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pieChart);
    m_pieChart->setModel(m_model);
    m_pieChart->setSelectionModel(new QItemSelectionModel(m_model, m_model));
}

void ChartWidget::openFile(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    m_model->removeRows(0, m_model->rowCount());
    QTextStream stream(&file);
    int row = 0;
    while (row < kOptionCount) {
        // At the end of the text readLine returns an empty string, so a blank line and the end of
        // the file both stop the loop.
        const QString line = stream.readLine();
        if (line.isEmpty())
            break;
        // Empty fields are dropped and later ones move left, so each line needs its label, count
        // and colour filled in.
        const QStringList parts = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QString label = parts.value(0);
        const QString count = parts.value(1);
        m_model->insertRows(row, 1);
        m_model->setData(m_model->index(row, 0), label);
        m_model->setData(m_model->index(row, 1), count);
        m_model->setData(m_model->index(row, 0), QColor(parts.value(2)), Qt::DecorationRole);
        // Both modes start from the same configured count; text that is not a number gives 0.
        m_multiCounts[row] = count.toInt();
        m_singleCounts[row] = count.toInt();
        ++row;
    }
}

int ChartWidget::optionRows() const
{
    return qMin(m_model->rowCount(), kOptionCount);
}

int ChartWidget::shownCount(int row) const
{
    return m_model->index(row, 1).data().toInt();
}

void ChartWidget::setShownCount(int row, int count)
{
    m_model->setData(m_model->index(row, 1), count);
}

void ChartWidget::refresh()
{
    const int rows = m_model->rowCount();
    // An empty model would give row -1, which is no valid index.
    if (rows > 0)
        emit m_model->dataChanged(m_model->index(0, 1), m_model->index(rows - 1, 1));
}

void ChartWidget::showOption(bool show)
{
    m_pieChart->setShowOption(show);
    if (m_multiMode)
        m_showMulti = show;
    else
        m_showSingle = show;
}

// Changes only the mode on show; the other mode's kept counts stay.
void ChartWidget::resetUI(int count)
{
    showOption(false);
    for (int row = 0; row < optionRows(); ++row)
        setShownCount(row, count);
    refresh();
}

void ChartWidget::switchMulit(bool multi)
{
    for (int row = 0; row < optionRows(); ++row) {
        if (multi) {
            // The shown count is stored before it is overwritten. With 3 shown and 5 kept for
            // multiple choice, 3 is put away and 5 appears.
            m_singleCounts[row] = shownCount(row);
            setShownCount(row, m_multiCounts[row]);
        } else {
            m_multiCounts[row] = shownCount(row);
            setShownCount(row, m_singleCounts[row]);
        }
    }
    // Calls the view directly, so the remembered settings of both modes stay unchanged.
    m_pieChart->setShowOption(multi ? m_showMulti : m_showSingle);
    m_multiMode = multi;
    refresh();
}

void ChartWidget::onExitVote(unsigned char* answers)
{
    // A round that delivered no answer array leaves the counts as they are.
    if (!answers)
        return;
    for (int row = 0; row < optionRows(); ++row) {
        // Row 0 stands for 'A' and row 2 for 'C'; bytes that match no row's letter are not
        // counted.
        const unsigned char letter = static_cast<unsigned char>('A' + row);
        int count = 0;
        for (int node = 0; node < kNodeCount; ++node) {
            if (answers[node] == letter)
                ++count;
        }
        setShownCount(row, count);
    }
    refresh();
}

void ChartWidget::onExitVoteMulit(const st_option_packet& packet)
{
    for (int row = 0; row < optionRows(); ++row) {
        const unsigned char letter = static_cast<unsigned char>('A' + row);
        for (unsigned char option : packet.options) {
            if (option == letter)
                setShownCount(row, shownCount(row) + 1);
        }
    }
    refresh();
}
