// Every student of the current class with the answer of the current vote.
$(function () {
    'use strict';
    $('#switchButton').on('click', function () {
        window.history.back();
    });
    VloPage.ask('requestVoteTable:', function (answer) {
        var body = $('#answers tbody');
        (VloPage.rows(answer) || []).forEach(function (row) {
            $('<tr>')
                .append($('<td>').text(String(row[0])))
                .append($('<td>').text(String(row[1])))
                .appendTo(body);
        });
    });
});
