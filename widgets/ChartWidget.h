#pragma once

#include "QssWidget.h"
#include "VloWidgetGlobal.h"

#include <QString>

class PieView;
class QStandardItemModel;
struct st_option_packet;

// Result of a vote round as a ring chart with one slice per option "A" to "F". Counts votes
// itself, and keeps single-choice and multiple-choice counts apart: switching the mode swaps the
// counts shown with those kept for the other mode.
class VLO_WIDGET_EXPORT ChartWidget : public QssWidget
{
    Q_OBJECT
public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // Centre share and legend on or off, remembered for the mode shown.
    void showOption(bool show);
    // Every option's count becomes `count`; the option display goes off.
    void resetUI(int count);
    void switchMulit(bool multi);
    // Recounts every option from the 60 single-choice answer bytes, one per node.
    void onExitVote(unsigned char* answers);
    // Adds one node's multiple-choice answers to the counts.
    void onExitVoteMulit(const st_option_packet& packet);

private:
    void setupModel();
    void setupViews();
    void openFile(const QString& path);
    // Rows the chart walks: at most the six options.
    int optionRows() const;
    int shownCount(int row) const;
    void setShownCount(int row, int count);
    void refresh();

    QStandardItemModel* m_model = nullptr;
    PieView* m_pieChart = nullptr;
    int m_multiCounts[6] = {};
    int m_singleCounts[6] = {};
    bool m_showSingle = false;
    bool m_showMulti = false;
    bool m_multiMode = false;
};
