// Performance-test functions of every page: GetPerfTests, RunPerfTest, PerfTestReturnValue.
// Each benchmark times, with performance.now(), the JavaScript operation nearest to the
// JavaScript-binding operation it is named after; set-up is not timed. Every iteration's result
// is stored in a sink that stays reachable, so no loop can be optimised away.
(function () {
    'use strict';

    var ITERATIONS = 10000;
    var sink = new Array(64);

    function noop() {}

    function time(count, setUp, iteration) {
        var state = setUp();
        var start = performance.now();
        for (var i = 0; i < count; i++)
            sink[i & 63] = iteration(state);
        // Elapsed milliseconds, cut to the low 32 bits like a 32-bit integer.
        return Math.trunc(performance.now() - start) | 0;
    }

    function none() {
        return null;
    }

    function arrayHoldingTrue() {
        var value = true;
        return {value: value, array: [value]};
    }

    function objectHoldingTrue() {
        var value = true;
        var object = {};
        object.name = value;
        return {value: value, object: object};
    }

    function emptyFunction() {
        return {fn: function name() {}, global: window};
    }

    // Name and the operation each benchmark times, in table order.
    var table = [
        ['V8NullCreate', none, function () { return null; }], // a null value
        ['V8BoolCreate', none, function () { return true; }], // the boolean true
        ['V8IntCreate', none, function () { return -5; }], // the integer -5
        ['V8UIntCreate', none, function () { return 10; }], // the unsigned integer 10
        ['V8DoubleCreate', none, function () { return 12.432; }], // the double 12.432
        ['V8DateCreate', none, function () { return new Date(Date.UTC(2012, 0, 1, 0, 0, 0, 0)); }],
        ['V8StringCreate', none, function () { return String('test string'); }],
        ['V8ArrayCreate', none, function () { return new Array(1); }],
        ['V8ArraySetValue', arrayHoldingTrue, function (s) { s.array[0] = s.value; return s.array; }],
        ['V8ArrayGetValue', arrayHoldingTrue, function (s) { return s.array[0]; }],
        // a function named "name" over a handler that declines every call
        ['V8FunctionCreate', function () { return {decline: noop}; },
            function (s) { return function name() { return s.decline.apply(this, arguments); }; }],
        ['V8FunctionExecute', emptyFunction, function (s) { return s.fn.call(s.global); }],
        ['V8FunctionExecuteWithContext', emptyFunction, function (s) { return Reflect.apply(s.fn, s.global, []); }],
        ['V8ObjectCreate', none, function () { return {}; }],
        // an object whose member "name" is an accessor that does nothing
        ['V8ObjectCreateWithAccessor', function () { return {get: noop, set: noop, configurable: true}; },
            function (s) { return Object.defineProperty({}, 'name', s); }],
        // an object behind a proxy whose get and set do nothing
        ['V8ObjectCreateWithInterceptor', function () { return {get: noop, set: function () { return true; }}; },
            function (s) { return new Proxy({}, s); }],
        ['V8ObjectSetValue', objectHoldingTrue, function (s) { s.object.name = s.value; return s.object; }],
        ['V8ObjectGetValue', objectHoldingTrue, function (s) { return s.object.name; }],
        ['V8ObjectSetValueWithAccessor', function () {
            var kept;
            var object = Object.defineProperty({}, 'name', {get: function () { return kept; }, set: function (v) { kept = v; }});
            object.name = true;
            return object;
        }, function (object) { object.name = true; return object; }],
        ['V8ObjectGetValueWithAccessor', function () {
            var held = true;
            return Object.defineProperty({}, 'name', {get: function () { return held; }});
        }, function (object) { return object.name; }],
        // entering and leaving a function's scope stands for entering and leaving the context
        ['V8ContextEnterExit', none, function () { return (function () { return 0; })(); }],
        // a global evaluation, as the context's own eval
        ['V8ContextEval', function () { return eval; }, function (globalEval) { return globalEval('var i = 0;'); }]
    ];

    function member(name, fn) {
        Object.defineProperty(window, name, {value: fn, writable: false, enumerable: true, configurable: false});
    }

    member('GetPerfTests', function GetPerfTests() {
        return table.map(function (entry) { return [entry[0], ITERATIONS]; });
    });

    member('RunPerfTest', function RunPerfTest(name) {
        if (arguments.length !== 1 || typeof name !== 'string')
            throw new Error('Invalid function parameters');
        for (var i = 0; i < table.length; i++) {
            if (table[i][0] === name)
                return time(ITERATIONS, table[i][1], table[i][2]);
        }
        throw new Error('Unknown test: ' + name);
    });

    member('PerfTestReturnValue', function PerfTestReturnValue(value) {
        if (arguments.length === 0)
            return 1;
        if (arguments.length > 1 || typeof value !== 'number' || (value | 0) !== value || Object.is(value, -0))
            return undefined;
        switch (value) {
        case 0: return undefined;
        case 1: return null;
        case 2: return true;
        case 3: return 1;
        case 4: return 1;
        case 5: return 1.234;
        case 6: return new Date();
        case 7: return 'Hello, world!';
        case 8: return {};
        case 9: return new Array(8);
        case 10: throw new Error('Not implemented');
        default: throw new Error('Not supported');
        }
    });
})();
