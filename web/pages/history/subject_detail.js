// The knowledge points of one subject.
$(function () {
    'use strict';
    var params = VloPage.params();
    $('#title').text(params.SName || '');
    $('#navSubject').on('click', function () {
        window.history.back();
    });

    VloPage.ask('getknowledgeinfo:' + (params.SID || ''), function (answer) {
        (VloPage.rows(answer) || []).forEach(function (row) {
            var id = row[0];
            $('<li>')
                .append($('<span class="first">').text(String(row[2])))
                .append($('<span class="second">').text(String(row[1])))
                .on('click', function () {
                    VloPage.open('stu_index.html?pageType=1&knowledgeId=' + encodeURIComponent(id) +
                                 '&classId=' + encodeURIComponent(params.CID || ''));
                })
                .appendTo('#list');
        });
    });
});
