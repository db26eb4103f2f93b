// The month calendar: choosing a day opens that day's subjects.
$(function () {
    'use strict';
    $.datepicker.setDefaults($.datepicker.regional['zh-CN']);
    $('#calendar').datepicker({
        firstDay: 1,
        showOtherMonths: true,
        dayNamesMin: ['日', '一', '二', '三', '四', '五', '六'],
        dateFormat: 'yy-mm-dd',
        onSelect: function (date) {
            VloPage.open('calender_subject.html?' + date);
        }
    });
    $('#searchText').focus();
});
