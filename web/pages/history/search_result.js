// The knowledge points whose names hold the search text (the whole query, URI-encoded).
$(function () {
    'use strict';
    var text = VloPage.decode(VloPage.rawQuery());

    function showNone() {
        $('#list').hide();
        $('#noResult').show();
    }

    if (text === null) {
        showNone();
        return;
    }
    $('#searchText').val(text);

    function openHit(knowledgeId, subjectId) {
        VloPage.ask('requestClassBySubjectId:' + subjectId, function (classId) {
            if (typeof classId !== 'number' || classId < 0 || Math.floor(classId) !== classId) {
                VloPage.showMessage('查询出错, 展开失败!');
                return;
            }
            VloPage.open('stu_index.html?pageType=1&knowledgeId=' + encodeURIComponent(knowledgeId) +
                         '&classId=' + classId);
        }, function () {
            VloPage.showMessage('查询出错, 展开失败!');
        });
    }

    VloPage.ask('searchknowledgeinfo:' + text, function (answer) {
        var hits = VloPage.rows(answer);
        if (!hits || hits.length === 0) {
            showNone();
            return;
        }
        hits.forEach(function (row) {
            var id = row[0], subjectId = row[1];
            $('<li>')
                .append($('<span class="second">').text(String(row[2])))
                .append($('<span class="first">').text(String(row[3])))
                .on('click', function () {
                    openHit(id, subjectId);
                })
                .appendTo('#list');
        });
    }, showNone);
});
