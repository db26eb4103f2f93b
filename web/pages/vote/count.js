// The current vote's statistics: a pie chart of the options and one line per option below it.
$(function () {
    'use strict';
    var CHIPS = ['#c92736', '#2c4653', '#58a1a7', '#da7e69', '#EE82EE', '#FF00FF', '#9932CC'];
    var chart = null;

    $('#refreshButton').on('click', function () {
        VloPage.ask('requestRefreshVoteResult:', function () {});
    });
    $('#switchButton').on('click', function () {
        VloPage.open('answer_list.html');
    });

    function showNone() {
        $('#chart, #rows').hide();
        $('#noResult').show();
    }

    function show(rows) {
        var data = rows.map(function (row) {
            return {name: String(row[0]), value: Number(row[1])};
        });
        chart = echarts.init(document.getElementById('chart'));
        chart.setOption({
            color: CHIPS,
            title: {text: '答题情况统计', left: 'center'},
            tooltip: {trigger: 'item', formatter: '{a} <br/>{b} : {c} ({d}%)'},
            legend: {orient: 'horizontal', left: 'center', bottom: 0, data: data.map(function (d) {
                return d.name;
            })},
            series: [{name: '答题情况统计', type: 'pie', radius: '65%', center: ['50%', '50%'], data: data}]
        });
        data.forEach(function (d, index) {
            var line = $('<li>');
            var chip = $('<span class="chip">').appendTo(line);
            if (index < CHIPS.length)
                chip.css('background-color', CHIPS[index]);
            line.append($('<span class="option">').text(d.name))
                .append($('<span class="count">').text(d.value + '人'))
                .appendTo('#rows');
        });
    }

    VloPage.ask('requestchoiseresult:', function (answer) {
        var rows = VloPage.rows(answer);
        if (!rows || rows.length === 0)
            showNone();
        else
            show(rows);
    }, showNone);

    $(window).on('resize', function () {
        if (chart)
            chart.resize();
    });
});
