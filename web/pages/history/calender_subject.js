// The subjects of one day (the query text is the day, "yyyy-MM-dd").
$(function () {
    'use strict';
    var date = VloPage.decode(VloPage.rawQuery()) || '';
    $('#title').text(date);

    // A subject's date holds its day and time; the row shows the time.
    function timeOf(text) {
        var space = String(text).indexOf(' ');
        return space < 0 ? String(text) : String(text).substring(space + 1);
    }

    VloPage.ask('getsubjectinfo:' + date, function (answer) {
        (VloPage.rows(answer) || []).forEach(function (row) {
            var id = row[0], classId = row[1], name = String(row[2]);
            $('<li>')
                .append($('<span class="first">').text(timeOf(row[3])))
                .append($('<span class="second">').text(name))
                .on('click', function () {
                    VloPage.open('subject_detail.html?SID=' + encodeURIComponent(id) + '&CID=' +
                                 encodeURIComponent(classId) + '&SName=' + encodeURIComponent(name));
                })
                .appendTo('#list');
        });
    });
});
