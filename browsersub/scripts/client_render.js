// Query function (window.cefQuery, window.cefQueryCancel) and focused-element notice of every
// frame. Runs at document creation in the page's own world, before the page's scripts, inside a
// function that also holds QWebChannel.
//
// Only the top frame has the web channel to the browser. A frame below it sends through the
// top frame's router when both share an origin; otherwise its queries fail at once.

var ROUTER_HOOK = '__vloClientRender';
var NO_CHANNEL = -1;

function hide(target, name, value) {
    Object.defineProperty(target, name, {value: value, writable: false, enumerable: false, configurable: false});
}

function isInt32(value) {
    return typeof value === 'number' && (value | 0) === value && !Object.is(value, -0);
}

// A page callback that throws must not stop the router; its error still reaches the console.
function callPage(callback, args) {
    try {
        callback.apply(undefined, args);
    } catch (error) {
        setTimeout(function () { throw error; }, 0);
    }
}

function checkQuery(args) {
    var query = args[0];
    if (args.length !== 1 || query === null || (typeof query !== 'object' && typeof query !== 'function'))
        throw new Error('Invalid arguments; expecting a single object');
    if (typeof query.request !== 'string')
        throw new Error("Invalid arguments; object member 'request' is required and must have type string");
    ['onSuccess', 'onFailure'].forEach(function (name) {
        if (name in query && typeof query[name] !== 'function')
            throw new Error("Invalid arguments; object member '" + name + "' must have type function");
    });
    if ('persistent' in query && typeof query.persistent !== 'boolean')
        throw new Error("Invalid arguments; object member 'persistent' must have type boolean");
    return {
        request: query.request,
        onSuccess: 'onSuccess' in query ? query.onSuccess : null,
        onFailure: 'onFailure' in query ? query.onFailure : null,
        persistent: 'persistent' in query ? query.persistent : false
    };
}

function checkCancel(args) {
    if (args.length !== 1 || !isInt32(args[0]))
        throw new Error('Invalid arguments; expecting a single integer');
    return args[0];
}

function isEditable(element) {
    if (!element)
        return false;
    if (element.isContentEditable)
        return true;
    var tag = element.tagName;
    if (tag === 'TEXTAREA')
        return !element.readOnly && !element.disabled;
    if (tag === 'INPUT') {
        var notText = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];
        return notText.indexOf((element.type || 'text').toLowerCase()) < 0 && !element.readOnly && !element.disabled;
    }
    return false;
}

// Router of the top frame: talks to the browser over the web channel. Queries made before the
// channel is open wait in order and go out when it opens.
function topRouter(transport) {
    var pending = {};
    var waiting = [];
    var nextId = 1;
    var generation = 0;
    var bridge = null;
    var focusState = null;

    new QWebChannel(transport, function (channel) {
        var router = channel.objects.cefRouter;
        router.reply.connect(function (gen, id, ok, response, code, message) {
            var query = gen === generation ? pending[id] : undefined;
            if (!query)
                return;
            if (!ok || !query.persistent)
                delete pending[id];
            if (ok && query.onSuccess)
                callPage(query.onSuccess, [response]);
            else if (!ok && query.onFailure)
                callPage(query.onFailure, [code, message]);
        });
        router.open(function (gen) {
            generation = gen;
            bridge = router;
            waiting.forEach(function (id) {
                if (pending[id])
                    bridge.query(generation, id, pending[id].request, pending[id].persistent);
            });
            waiting = [];
            if (focusState !== null)
                bridge.focusChanged(focusState);
        });
    });
    // The page may not take the channel's incoming messages away from the router.
    hide(transport, 'onmessage', transport.onmessage);

    return Object.freeze({
        query: function (query) {
            var id = nextId++;
            pending[id] = query;
            if (bridge)
                bridge.query(generation, id, query.request, query.persistent);
            else
                waiting.push(id);
            return id;
        },
        cancel: function (id) {
            if (!pending[id])
                return false;
            delete pending[id];
            if (bridge)
                bridge.cancel(generation, id);
            return true;
        },
        focus: function (editable) {
            focusState = editable;
            if (bridge)
                bridge.focusChanged(editable);
        }
    });
}

// The top frame's router when this frame may use it, else null.
function reachTop() {
    try {
        return window.top[ROUTER_HOOK] || null;
    } catch (error) {
        return null; // another origin
    }
}

// Router of a frame below the top: forwards to the top frame's router and cancels its own
// queries when the frame's document goes away.
function frameRouter() {
    var mine = {};
    var lostId = -1;
    window.addEventListener('pagehide', function () {
        var top = reachTop();
        Object.keys(mine).forEach(function (id) {
            if (top)
                top.cancel(Number(id));
        });
        mine = {};
    });
    return Object.freeze({
        query: function (query) {
            var top = reachTop();
            if (!top) {
                Promise.resolve().then(function () {
                    if (query.onFailure)
                        callPage(query.onFailure, [NO_CHANNEL, 'No query channel in this frame']);
                });
                return lostId--;
            }
            var id = top.query(query);
            mine[id] = true;
            return id;
        },
        cancel: function (id) {
            var top = reachTop();
            delete mine[id];
            return top ? top.cancel(id) : false;
        },
        focus: function (editable) {
            var top = reachTop();
            if (top)
                top.focus(editable);
        }
    });
}

var transport = window === window.top && typeof qt === 'object' && qt ? qt.webChannelTransport : undefined;
var router = transport ? topRouter(transport) : frameRouter();
if (transport) {
    hide(window, 'qt', window.qt);
    hide(window, ROUTER_HOOK, router);
}

hide(window, 'cefQuery', function cefQuery(query) {
    return router.query(checkQuery(arguments));
});
hide(window, 'cefQueryCancel', function cefQueryCancel(id) {
    return router.cancel(checkCancel(arguments));
});

// Focus notice: the editability of the focused element after each focus change. A frame
// element of the same origin is left to that frame's own notice.
function focusedEditable() {
    var element = document.activeElement;
    if (element && (element.tagName === 'IFRAME' || element.tagName === 'FRAME')) {
        try {
            if (element.contentDocument)
                return null;
        } catch (error) {
            // another origin: nothing editable here can be seen
        }
        return false;
    }
    return isEditable(element);
}

function reportFocus() {
    var editable = focusedEditable();
    if (editable !== null)
        router.focus(editable);
}

document.addEventListener('focusin', reportFocus, true);
document.addEventListener('focusout', function () {
    // Focus cleared shows once the event is over; focus gone to another frame or window is
    // reported there, or not at all.
    setTimeout(function () {
        if (document.hasFocus())
            reportFocus();
    }, 0);
}, true);
