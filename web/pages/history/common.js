// Shared by the history, student and vote pages: the native queries, the page's parameters, the
// message box and the search box. Every text from the program or the URL goes in as text.
var VloPage = (function () {
    'use strict';

    var RESOURCES = 'qrc://resources/';

    // Sends one query; the answer is read as JSON and one that does not parse is a failure.
    function ask(request, onSuccess, onFailure) {
        var fail = onFailure || function () {};
        window.cefQuery({
            request: request,
            persistent: false,
            onSuccess: function (response) {
                var value;
                try {
                    value = JSON.parse(response);
                } catch (e) {
                    fail(-1, 'unreadable answer');
                    return;
                }
                onSuccess(value);
            },
            onFailure: function (code, message) {
                fail(code, message);
            }
        });
    }

    // The rows of a list answer ({"value": [...]}), or null when it has none.
    function rows(answer) {
        return answer && Array.isArray(answer.value) ? answer.value : null;
    }

    // Decodes a URI text; null when it is malformed.
    function decode(text) {
        try {
            return decodeURIComponent(text);
        } catch (e) {
            return null;
        }
    }

    // The query's name=value pairs, values decoded (a malformed one is left out).
    function params() {
        var result = {};
        var query = window.location.search.substring(1);
        if (!query)
            return result;
        query.split('&').forEach(function (pair) {
            var eq = pair.indexOf('=');
            if (eq < 0)
                return;
            var value = decode(pair.substring(eq + 1));
            if (value !== null)
                result[pair.substring(0, eq)] = value;
        });
        return result;
    }

    // The whole query text after "?", undecoded.
    function rawQuery() {
        return window.location.search.substring(1);
    }

    function open(page) {
        window.location.href = RESOURCES + page;
    }

    var onMessageClosed = null;

    // Shows the message box; whenClosed runs once it is hidden by either control.
    function showMessage(text, whenClosed) {
        $('#messageText').text(text);
        onMessageClosed = whenClosed || null;
        $('#messageMask, #messageBox').show();
    }

    function hideMessage() {
        $('#messageMask, #messageBox').hide();
        var next = onMessageClosed;
        onMessageClosed = null;
        if (next)
            next();
    }

    function search() {
        var text = $('#searchText').val();
        if (text === '') {
            showMessage('搜索字符不能为空!');
            return;
        }
        open('search_result.html?' + encodeURIComponent(text));
    }

    $(function () {
        $('#messageClose, #messageOk').on('click', hideMessage);
        $('#searchText').on('keydown', function (event) {
            if (event.key === 'Enter')
                search();
        });
        $('#searchIcon').on('click', search);
    });

    return {
        RESOURCES: RESOURCES,
        ask: ask,
        rows: rows,
        decode: decode,
        params: params,
        rawQuery: rawQuery,
        open: open,
        showMessage: showMessage
    };
})();
