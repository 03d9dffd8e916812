/*
 * Builds the JavaScript that lets a plugin script in the host engine use the working browser's
 * live page. The prelude turns each use of "document", and of the objects it yields, into
 * __vlHost.call('document', [op, token, id, a, b]). That array is handed to PageBridgeScript and
 * run in the page, and the page's answer comes back as a value or as a further proxy. Page objects
 * never leave the page: each is entered in a table on the page's window and travels as a token and
 * a number. "external", alert and getXmlHttp reach the program through the same __vlHost.call
 * under other names.
 */
#include "ScriptBridge.h"
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Runs in the host engine. "__vlHost.call(name, args)" is the only way out.
const char kPrelude[] = R"JS(
var window = this;
var __vlExternal = (function (host) {
    var names = ['ShowMessage', 'WaitBrowser', 'Sleep', 'Navigate', 'Location', 'Source', 'outerHTML',
                 'innerText', 'Canceled', 'TimeOut', 'SetTimeOut', 'userAgent', 'EnableFrames', 'AddResponse',
                 'SaveStrToLogFile', 'Utf8ToAnsi', 'AnsiToUtf8', 'IsDebugMode'];
    // Values handed to the host are plain: objects (page objects too) go as their text.
    function plain(v) {
        if (v === undefined || v === null) return null;
        var t = typeof v;
        if (t === 'string' || t === 'boolean' || t === 'number') return v;
        return String(v);
    }
    var fns = {};
    names.forEach(function (name) {
        fns[name.toLowerCase()] = function () {
            var args = [];
            for (var i = 0; i < arguments.length; i++) args.push(plain(arguments[i]));
            return host.call('external', [name, args]);
        };
    });
    fns.getxmlhttp = function () { return new __VlXmlHttp(); };
    fns.newactivexobject = function (name) {
        throw new Error('Объекты ActiveX (' + String(name) + ') в этой программе недоступны; для запросов к сайту есть external.getXmlHttp()');
    };
    return new Proxy({}, {
        get: function (t, name) { return typeof name === 'string' ? fns[name.toLowerCase()] : undefined; },
        has: function (t, name) { return typeof name === 'string' && fns.hasOwnProperty(name.toLowerCase()); },
        set: function () { return true; }
    });
})(__vlHost);
var external = __vlExternal;

var __vlDocument = (function (host) {
    var cache = new Map();
    var refs = new WeakMap();
    function op(o, ref, a, b) {
        return unwrap(host.call('document', [o, ref[0], ref[1], a === undefined ? null : a, b === undefined ? null : b]));
    }
    function unwrap(d) {
        if (d === null || d === undefined || typeof d !== 'object') return undefined;
        switch (d.t) {
        case 'n': return null;
        case 's': return String(d.v);
        case 'b': return !!d.v;
        case 'd': return Number(d.v);
        case 'k': return d.v;
        case 'o': return proxyFor(d.k, d.id, d.f);
        }
        return undefined;
    }
    function marshal(v) {
        if (v === undefined) return {u: 1};
        if (v === null) return null;
        var t = typeof v;
        if (t === 'string' || t === 'boolean') return v;
        if (t === 'number') return {d: String(v)};
        var r = refs.get(v);
        if (r) return {r: r};
        if (t === 'function') throw new TypeError('Функцию плагина нельзя передать странице');
        if (Array.isArray(v)) return {a: v.map(marshal)};
        var m = {};
        for (var k in v) m[k] = marshal(v[k]);
        return {m: m};
    }
    function refresh(t, ref) {
        Object.getOwnPropertyNames(t).forEach(function (k) {
            var d = Object.getOwnPropertyDescriptor(t, k);
            if (d && d.configurable) delete t[k];
        });
        var keys = op('keys', ref) || [];
        keys.forEach(function (k) {
            if (!Object.prototype.hasOwnProperty.call(t, k))
                Object.defineProperty(t, k, {value: undefined, writable: true, enumerable: true, configurable: true});
        });
    }
    function proxyFor(k, id, isFn) {
        var key = String(k) + ':' + id;
        var p = cache.get(key);
        if (p) return p;
        var ref = [k, id];
        var handler = {
            get: function (t, name) {
                if (typeof name === 'symbol') {
                    if (name === Symbol.toPrimitive) return function () { return op('str', ref); };
                    return undefined;
                }
                return op('get', ref, name);
            },
            set: function (t, name, v) { op('set', ref, String(name), marshal(v)); return true; },
            has: function (t, name) { return typeof name === 'string' && op('has', ref, name) === true; },
            deleteProperty: function (t, name) { return op('del', ref, String(name)) !== false; },
            ownKeys: function (t) { refresh(t, ref); return Reflect.ownKeys(t); },
            getOwnPropertyDescriptor: function (t, name) {
                if (!Object.prototype.hasOwnProperty.call(t, name) && typeof name === 'string')
                    Object.defineProperty(t, name, {value: undefined, writable: true, enumerable: true, configurable: true});
                return Object.getOwnPropertyDescriptor(t, name);
            },
            apply: function (t, self, args) {
                return op('call', ref, marshal(self), marshal(Array.prototype.slice.call(args)));
            },
            construct: function (t, args) {
                return op('new', ref, null, marshal(Array.prototype.slice.call(args)));
            }
        };
        p = new Proxy(isFn ? function () {} : {}, handler);
        cache.set(key, p);
        refs.set(p, ref);
        return p;
    }
    return proxyFor(null, 0, false);
})(__vlHost);
var document = __vlDocument;
// During a test run of the plugin editor the host shows the script's alerts itself; otherwise
// they go to the page (whose dialogs the browser keeps quiet).
window.alert = function (arg) {
    if (__vlHost.call('alert', [String(arg)]) !== true) document.parentWindow.alert(arg);
};

function __VlXmlHttp() {
    this.readyState = 0;
    this.status = 0;
    this.statusText = '';
    this.responseText = '';
    this.responseXML = null;
    this.onreadystatechange = null;
    this.onload = null;
    this._headers = {};
    this._responseHeaders = '';
}
__VlXmlHttp.prototype._fire = function () {
    if (typeof this.onreadystatechange === 'function') this.onreadystatechange();
    if (this.readyState === 4 && typeof this.onload === 'function') this.onload();
};
__VlXmlHttp.prototype.open = function (method, url, async, user, password) {
    this._method = String(method);
    this._url = String(url);
    this._user = user === undefined || user === null ? '' : String(user);
    this._password = password === undefined || password === null ? '' : String(password);
    this._headers = {};
    this.readyState = 1;
    this._fire();
};
__VlXmlHttp.prototype.setRequestHeader = function (name, value) {
    if (this.readyState !== 1) throw new Error('setRequestHeader: сначала open()');
    this._headers[String(name)] = String(value);
};
__VlXmlHttp.prototype.send = function (body) {
    if (this.readyState !== 1) throw new Error('send: сначала open()');
    var r = __vlHost.call('xmlhttp', [this._method, this._url, this._headers,
                                      body === undefined || body === null ? '' : String(body), this._user, this._password]);
    this.status = r.status;
    this.statusText = r.statusText;
    this.responseText = r.text;
    this._responseHeaders = r.headers;
    this.readyState = 4;
    this._fire();
};
__VlXmlHttp.prototype.abort = function () { this.readyState = 0; };
__VlXmlHttp.prototype.getAllResponseHeaders = function () { return this._responseHeaders; };
__VlXmlHttp.prototype.getResponseHeader = function (name) {
    var want = String(name).toLowerCase();
    var lines = this._responseHeaders.split('\r\n');
    for (var i = 0; i < lines.length; i++) {
        var c = lines[i].indexOf(':');
        if (c > 0 && lines[i].substring(0, c).toLowerCase() === want) return lines[i].substring(c + 1).trim();
    }
    return null;
};
)JS";

// Runs in the page (main world) as "(function (P) {…})([op, token, id, a, b])".
const char kPageBridge[] = R"JS((function (P) {
    var K = '__vlPluginObjects';
    var R = window[K];
    if (!R) {
        R = {token: Date.now().toString(36) + Math.random().toString(36).slice(2), next: 1, byId: new Map(), ids: new Map()};
        Object.defineProperty(window, K, {value: R, enumerable: false});
    }
    function obj(token, id) {
        if (id === 0) return document;
        if (token !== R.token || !R.byId.has(id)) throw '__vl_stale__';
        return R.byId.get(id);
    }
    function desc(v) {
        if (v === undefined) return {t: 'u'};
        if (v === null) return {t: 'n'};
        var t = typeof v;
        if (t === 'string') return {t: 's', v: v};
        if (t === 'boolean') return {t: 'b', v: v};
        if (t === 'number' || t === 'bigint') return {t: 'd', v: String(v)};
        var id = R.ids.get(v);
        if (id === undefined) {
            id = R.next++;
            R.byId.set(id, v);
            R.ids.set(v, id);
        }
        return {t: 'o', k: R.token, id: id, f: t === 'function'};
    }
    function arg(d) {
        if (d === null || typeof d !== 'object') return d;
        if (d.u) return undefined;
        if (d.d !== undefined) return Number(d.d);
        if (d.r) return obj(d.r[0], d.r[1]);
        if (d.a) return d.a.map(arg);
        var o = {};
        for (var k in d.m) o[k] = arg(d.m[k]);
        return o;
    }
    try {
        var o = obj(P[1], P[2]), a = P[3], r;
        switch (P[0]) {
        case 'get':
            if (a === 'parentWindow' && o instanceof Document) r = o.defaultView;
            else r = o[a];
            break;
        case 'set': o[a] = arg(P[4]); break;
        case 'call': r = Function.prototype.apply.call(o, arg(a), arg(P[4])); break;
        case 'new': r = Reflect.construct(o, arg(P[4])); break;
        case 'has': r = a in o; break;
        case 'del': r = delete o[a]; break;
        case 'str': r = String(o); break;
        case 'keys':
            var keys = [];
            for (var k in o) keys.push(String(k));
            return [true, {t: 'k', v: keys}];
        }
        return [true, desc(r)];
    } catch (e) {
        return [false, e === '__vl_stale__' ? e : String(e && e.message || e)];
    }
}))JS";

}  // namespace

// Returns the prelude as it stands. It expects __vlHost in the global scope, so it must run after
// TScriptHost has installed it and before any plugin code. "external" is a proxy that looks up any
// name in lower case, so external.showmessage and external.ShowMessage give the same function;
// that function still sends the spelling from its list to the host. Assignments to external are
// ignored. Arguments other than strings, booleans and numbers go as their text, and undefined and
// null go as null. Numbers travel as text ({d} and {t:'d'}) in both directions and are turned back
// with Number.
QString HostPreludeScript() { return QString::fromUtf8(kPrelude); }

// Makes the script for one round trip from the array the prelude sent: [op, token, id, a, b],
// where op is get, set, call, new, has, del, str or keys. The root "document" proxy has token null
// and id 0, which the page reads as its own document. Any other token must equal the one the
// current window made, and a window of a new page makes its own, so old numbers get [false,
// '__vl_stale__']. Otherwise the page answers [true, descriptor], and an object it has not seen
// before gets the next number in the window's table.
QString PageBridgeScript(const QVariantList &args) {
    // Compact JSON is also a valid JavaScript literal, so the array can be pasted in as the call's
    // argument. The argument descriptors ({u}, {d}, {r}, {a}, {m}) arrive as plain objects and
    // nested arrays.
    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact);
    // The function expression in kPageBridge already sits in parentheses, so appending "(…)" calls
    // it at once. For example, args ['get', null, 0, 'title', null] give (function (P)
    // {…})(["get",null,0,"title",null]), whose return value is the script's result.
    return QString::fromUtf8(kPageBridge) + u'(' + QString::fromUtf8(json) + u')';
}

// Must equal the string that kPageBridge throws and returns for a foreign token or an unknown
// number. The page throws it as a bare string, not an Error, so its catch can tell it apart from
// the page's own errors, whose message is returned instead. The caller compares the page's error
// text against this mark.
QString StalePageMark() { return QStringLiteral("__vl_stale__"); }

// Used in place of that mark, so the script's Error explains that the page changed after the
// script took the object, instead of showing the bare mark.
QString StalePageObjectText() {
    return QStringLiteral("Объект страницы недоступен: после того как плагин его получил, браузер перешёл на другую страницу");
}
