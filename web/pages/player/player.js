// Replays one student's handwriting point by point and asks the program to export it as a video.
// The classroom program opens it with knowledgeid and stuid; the handwriting player with the
// view's size as w and h.
(function () {
    'use strict';

    var DEVICE_WIDTH = 22600; // pen x: along the paper's long side
    var DEVICE_HEIGHT = 16650; // pen y: along the short side
    var GAP = 2;
    var LINE_WIDTH = 1.2;
    var SPEED_LABELS = {5: '', 10: '2x', 15: '5x', 20: '10x'};

    var params = {};
    var ctx = null;
    var ratioX = 1;
    var ratioY = 1;
    var strokes = [];
    var loaded = false;
    var strokeIndex = 0;
    var pointIndex = 0;
    var anchor = null;
    var previous = null;
    var speed = 5;
    var timer = null;

    function readParams() {
        var result = {knowledgeid: '', stuid: '', w: '', h: ''};
        var query = window.location.search.substring(1);
        if (!query)
            return result;
        query.split('&').forEach(function (pair) {
            var parts = pair.split('=');
            if (parts.length >= 2)
                result[parts[0]] = decodeURIComponent(parts[1]);
        });
        return result;
    }

    function hasIds() {
        return params.knowledgeid !== '' && params.stuid !== '';
    }

    function request(word) {
        return hasIds() ? word + ':' + params.knowledgeid + ':' + params.stuid : word + ':';
    }

    function showMessage(text) {
        $('#messageText').text(text);
        $('#messageBox').show();
    }

    function toCanvas(point) {
        return {x: ratioX * point.y, y: ratioY * (DEVICE_WIDTH - point.x)};
    }

    function distance(a, b) {
        return Math.sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    }

    function midpoint(a, b) {
        return {x: Math.round((a.x + b.x) / 2 * 100) / 100, y: Math.round((a.y + b.y) / 2 * 100) / 100};
    }

    function strokeStyle() {
        ctx.lineWidth = LINE_WIDTH;
        ctx.lineCap = 'round';
        ctx.lineJoin = 'round';
        ctx.strokeStyle = '#000';
        ctx.fillStyle = '#000';
    }

    // The stroke's last piece, or a dot for a stroke that never moved more than the gap.
    function finishStroke() {
        strokeStyle();
        if (previous) {
            ctx.beginPath();
            ctx.moveTo(anchor.x, anchor.y);
            ctx.lineTo(previous.x, previous.y);
            ctx.stroke();
        } else if (anchor) {
            ctx.beginPath();
            ctx.arc(anchor.x, anchor.y, LINE_WIDTH, 0, 2 * Math.PI);
            ctx.fill();
        }
    }

    function drawPoint(point, index) {
        var p = toCanvas(point);
        if (index === 0) {
            anchor = p;
            previous = null;
            return;
        }
        var last = previous || anchor;
        if (distance(last, p) <= GAP)
            return;
        strokeStyle();
        ctx.beginPath();
        ctx.moveTo(anchor.x, anchor.y);
        if (!previous) {
            var mid = midpoint(anchor, p);
            ctx.lineTo(mid.x, mid.y);
            anchor = mid;
        } else {
            var m = midpoint(previous, p);
            ctx.quadraticCurveTo(previous.x, previous.y, m.x, m.y);
            anchor = m;
        }
        ctx.stroke();
        previous = p;
    }

    function updateProgress() {
        var fraction = strokes.length ? strokeIndex / strokes.length : 1;
        $('#progressFill').css('width', (fraction * 100) + '%');
        $('#progressMarker').css('left', 'calc(' + (fraction * 100) + '% - 2px)');
    }

    function tick() {
        if (strokeIndex >= strokes.length) {
            pause();
            return;
        }
        var stroke = strokes[strokeIndex] || [];
        if (pointIndex < stroke.length)
            drawPoint(stroke[pointIndex], pointIndex);
        ++pointIndex;
        if (pointIndex >= stroke.length) {
            if (stroke.length > 0)
                finishStroke();
            ++strokeIndex;
            pointIndex = 0;
            anchor = null;
            previous = null;
            updateProgress();
            if (strokeIndex >= strokes.length)
                pause();
        }
    }

    function startTimer() {
        if (timer !== null)
            clearInterval(timer);
        timer = setInterval(tick, 21 - speed);
    }

    function isPlaying() {
        return timer !== null;
    }

    function clearCanvas() {
        ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    }

    function replay() {
        if (strokeIndex >= strokes.length) {
            clearCanvas();
            strokeIndex = 0;
        }
        // A stroke that was interrupted is drawn again from its first point.
        pointIndex = 0;
        anchor = null;
        previous = null;
        $('#downloadBtn, #playBtn').hide();
        $('#pauseBtn').show();
        updateProgress();
        startTimer();
    }

    function pause() {
        $('#downloadBtn, #playBtn').show();
        $('#pauseBtn').hide();
        speed = 5;
        $('#speedLabel').text('');
        if (timer !== null) {
            clearInterval(timer);
            timer = null;
        }
    }

    function load(then) {
        cefQuery({
            request: request('requestplaycontent'),
            onSuccess: function (response) {
                var trace = null;
                try {
                    trace = JSON.parse(response).Trace;
                } catch (e) {
                    trace = null;
                }
                if (!Array.isArray(trace)) {
                    showMessage('播放失败, 未获取到数据!');
                    return;
                }
                strokes = trace;
                loaded = true;
                strokeIndex = 0;
                then();
            },
            onFailure: function () {
                showMessage('播放失败, 未获取到数据!');
            }
        });
    }

    function play() {
        if (loaded)
            replay();
        else
            load(replay);
    }

    function faster() {
        speed += 5;
        if (speed > 21)
            speed = 10;
        $('#speedLabel').text(SPEED_LABELS[speed] || '');
        if (isPlaying())
            startTimer();
        else
            play();
    }

    function startExport() {
        $('#exportPercent').text('1%');
        $('#exportMask, #exportBox').show();
        cefQuery({request: request('exportvideo'), onSuccess: function () {}, onFailure: function () {}});
    }

    function closeExport() {
        hideExportVideoTip();
        setTimeout(function () {
            cefQuery({request: 'stopexportvideo', onSuccess: function () {}, onFailure: function () {}});
        }, 500);
    }

    function dragMarker(event) {
        pause();
        var line = $('#progressLine');
        var move = function (e) {
            var x = Math.max(0, Math.min(line.width(), e.pageX - line.offset().left));
            $('#progressFill').css('width', x + 'px');
            $('#progressMarker').css('left', (x - 2) + 'px');
        };
        move(event);
        $(document).on('mousemove.marker', move);
        $(document).one('mouseup', function () { $(document).off('mousemove.marker'); });
        event.preventDefault();
    }

    // Called by the program.
    window.setProgress = function (val) {
        $('#exportPercent').text(val + '%');
    };
    window.hideExportVideoTip = function () {
        $('#exportMask, #exportBox').hide();
    };
    window.showMessage = showMessage;

    $(function () {
        params = readParams();
        var canvas = document.getElementById('canvas');
        var height = window.innerHeight;
        var wanted = parseInt(params.h, 10);
        if (!isNaN(wanted) && height < wanted)
            height = wanted;
        canvas.height = height;
        canvas.width = Math.floor(height / (DEVICE_WIDTH / DEVICE_HEIGHT));
        ratioX = canvas.width / DEVICE_HEIGHT;
        ratioY = canvas.height / DEVICE_WIDTH;
        ctx = canvas.getContext('2d');

        $('#playBtn').on('click', play);
        $('#pauseBtn').on('click', pause);
        $('#speedBtn').on('click', faster);
        $('#downloadBtn').on('click', startExport);
        $('#exportClose').on('click', closeExport);
        $('#messageClose, #messageOk').on('click', function () { $('#messageBox').hide(); });
        $('#progressMarker').on('mousedown', dragMarker);
    });
})();
