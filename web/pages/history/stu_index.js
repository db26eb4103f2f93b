// The students of a class: with pageType 1 those with handwriting of one knowledge point (a tile
// opens the replay), with pageType 0 the current class (a tile opens the student panel).
$(function () {
    'use strict';
    var params = VloPage.params();
    var current = params.pageType === '0';
    var knowledgeId = params.knowledgeId || '';
    var classId = params.classId || '';
    var student = null; // the panel's student: {device, name}
    var listRequest = 0; // bumped on every refill, so a late answer of an earlier tab is dropped

    function back() {
        window.history.back();
    }

    function playerUrl(knowledge, device) {
        return VloPage.RESOURCES + 'player.html?knowledgeid=' + encodeURIComponent(knowledge) + '&stuid=' +
               encodeURIComponent(device);
    }

    function fillList(tab) {
        var list = $('#panelList').empty();
        var mine = ++listRequest;
        $('#panelTabs li').removeClass('active');
        if (tab === 'handwriting') {
            $('#tabHandwriting').addClass('active');
            VloPage.ask('requestslthwlist:', function (answer) {
                if (mine !== listRequest)
                    return;
                (VloPage.rows(answer) || []).forEach(function (row) {
                    var knowledge = row[1];
                    $('<div class="handwriting">')
                        .append($('<img src="history/img/play.png" alt="">'))
                        .append($('<span>').text(String(row[0]) + ' 分钟'))
                        .on('click', function () {
                            window.open(playerUrl(knowledge, student.device));
                        })
                        .appendTo(list);
                });
            });
        } else {
            $('#tabAnswers').addClass('active');
            VloPage.ask('requestsltvotelist:' + student.device, function (answer) {
                if (mine !== listRequest)
                    return;
                (VloPage.rows(answer) || []).forEach(function (text, index) {
                    $('<div class="answer">')
                        .append($('<span class="answerNumber">').text(String(index + 1)))
                        .append($('<span class="answerText">').text(text === '' ? '未选择' : String(text)))
                        .appendTo(list);
                });
            });
        }
    }

    function openPanel(device, name) {
        student = {device: device, name: name};
        $('#panelName').text(name);
        $('#panelMask, #panel').show();
        fillList('handwriting');
    }

    function closePanel() {
        ++listRequest;
        $('#panelMask, #panel').hide();
        $('#panelList').empty();
    }

    $('#panelMask, #panelClose').on('click', closePanel);
    $('#tabHandwriting').on('click', function () {
        fillList('handwriting');
    });
    $('#tabAnswers').on('click', function () {
        fillList('answers');
    });

    if (current)
        $('#navigation').hide();
    $('#navSubject').on('click', function () {
        window.history.go(-2);
    });
    $('#navKnowledge').on('click', back);

    VloPage.ask('requestspecifystuinfo:' + classId + ':' + (current ? '' : knowledgeId), function (answer) {
        var rows = VloPage.rows(answer);
        if (!rows) {
            VloPage.showMessage('课堂信息已经被清除!', back);
            return;
        }
        if (rows.length === 0) {
            VloPage.showMessage('没有任何手写数据!', back);
            return;
        }
        rows.forEach(function (row) {
            var device = row[0], name = String(row[1]);
            $('<div class="student">')
                .attr('id', String(device))
                .append($('<img src="history/img/student.png" alt="">'))
                .append($('<span>').text(name))
                .on('click', function () {
                    if (current)
                        openPanel(device, name);
                    else
                        window.open(playerUrl(knowledgeId, device));
                })
                .appendTo('#students');
        });
    }, function () {
        VloPage.showMessage('课堂信息已经被清除!', back);
    });
});
