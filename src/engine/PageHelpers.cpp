/*
 * Builds the helper script that installs one `window.__vl` object per document, plus the element
 * references whose script expressions call it. `PageHelperScript` holds a single static script
 * text. Its functions produce the document texts: XML replies through `XMLSerializer` (including
 * the nodes the tree viewer hides), quirks-mode pages through `legacy()`, and other pages through
 * `outerHTML`/`innerText`. They also locate elements and set values, check boxes, fire events and
 * submit forms. `JsLiteral` turns any text into an escaped script string literal. The
 * `TElementRef` factories wrap such literals in `__vl` calls, pairing each expression with a
 * readable name for error texts. An `Expr` only works after the script has run in the same world,
 * since every one of them calls `__vl`.
 */
#include "PageHelpers.h"
#include <QJsonArray>
#include <QJsonDocument>

// The serializer gives the parsers the page in the form their patterns expect:
// - quirks-mode (legacy) pages: upper-case tag names, lower-case attribute names, attribute
//   values unquoted when they are one plain word ([A-Za-z0-9_.#-], at least one character),
//   otherwise in double quotes; an attribute with an empty value is written as its name
//   alone; comments as they stand; no-break spaces as "&nbsp;";
// - standards-mode pages: the document element's outerHTML as the engine writes it today;
// - XML documents: their XML text.
// Every line break is CR LF.
QString PageHelperScript() {
    // The `typeof` guard keeps the first `__vl` if the script runs again on the same document. In
    // quirks mode `legacy()` writes `class="btn-1"` as `class=btn-1` but keeps `title="a b"`
    // quoted, and writes `disabled=""` as `disabled`. Void elements get no end tag, and text
    // inside script, style and the other raw-text elements is written unescaped. `vl.find` tries
    // name, then id, then form controls, taking the first node of a `RadioNodeList`. `vl.submit`
    // calls the prototype's `submit` so that a control named "submit" cannot shadow the form's
    // method.
    static const QString script = QString::fromUtf8(R"JS(
if (typeof window.__vl === 'undefined') { window.__vl = (function () {
  var vl = {};
  var voids = {area:1,base:1,basefont:1,bgsound:1,br:1,col:1,embed:1,frame:1,hr:1,img:1,input:1,
               isindex:1,keygen:1,link:1,meta:1,param:1,source:1,track:1,wbr:1};
  var rawText = {script:1,style:1,xmp:1,iframe:1,noembed:1,noframes:1,plaintext:1,noscript:1};
  function crlf(s) { return String(s).replace(/\r\n|\r|\n/g, '\r\n'); }
  function escText(s) {
    return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/\u00a0/g, '&nbsp;');
  }
  function escAttr(s) { return s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/\u00a0/g, '&nbsp;'); }
  function legacy(node, out) {
    switch (node.nodeType) {
    case 1: {
      var tag = node.localName.toLowerCase();
      out.push('<' + tag.toUpperCase());
      for (var i = 0; i < node.attributes.length; i++) {
        var a = node.attributes[i], n = a.name.toLowerCase(), v = a.value;
        if (v === '') out.push(' ' + n);
        else if (/^[A-Za-z0-9_.#\-]+$/.test(v)) out.push(' ' + n + '=' + v);
        else out.push(' ' + n + '="' + escAttr(v) + '"');
      }
      out.push('>');
      if (voids[tag]) return;
      var kids = (tag === 'template' && node.content) ? node.content.childNodes : node.childNodes;
      for (var k = 0; k < kids.length; k++) {
        if (rawText[tag] && kids[k].nodeType === 3) out.push(kids[k].data);
        else legacy(kids[k], out);
      }
      out.push('</' + tag.toUpperCase() + '>');
      return;
    }
    case 3: out.push(escText(node.data)); return;
    case 4: out.push('<![CDATA[' + node.data + ']]>'); return;
    case 8: out.push('<!--' + node.data + '-->'); return;
    default: return;
    }
  }
  // XML replies: the engine shows them through its tree viewer, which keeps the reply's own
  // nodes in a hidden element of the viewer's page.
  function viewerSource() {
    return /xml/i.test(document.contentType) ? document.getElementById('webkit-xml-viewer-source-xml') : null;
  }
  vl.isXml = function () {
    if (viewerSource()) return true;
    return document.documentElement !== null && !(document.documentElement instanceof HTMLElement);
  };
  vl.xmlText = function () {
    var ser = new XMLSerializer(), src = viewerSource();
    if (!src) return crlf(ser.serializeToString(document));
    var out = [];
    for (var i = 0; i < src.childNodes.length; i++) {
      var n = src.childNodes[i], t = ser.serializeToString(n);
      // Moved under the viewer's element, a root without a namespace gets an empty one.
      if (n.nodeType === 1 && !n.namespaceURI) t = t.replace(/^(<[^\s>\/]+) xmlns=""/, '$1');
      out.push(t);
    }
    return crlf(out.join(''));
  };
  vl.outer = function () {
    var de = document.documentElement;
    if (!de) return '';
    if (vl.isXml()) return vl.xmlText();
    if (document.compatMode === 'BackCompat') { var out = []; legacy(de, out); return crlf(out.join('')); }
    return crlf(de.outerHTML);
  };
  // The text the parsers get as the document's plain text. XML replies come as the lines of
  // their XML text, each indented by two characters, the way a tree view of the reply reads.
  vl.inner = function () {
    var de = document.documentElement;
    if (!de) return '';
    if (vl.isXml()) return vl.xmlText().split('\r\n').map(function (l) { return '  ' + l; }).join('\r\n');
    return crlf(de.innerText);
  };
  // The body alone, in the same serialization as the whole document.
  vl.bodyOuter = function () {
    var b = document.body;
    if (!b) return '';
    if (document.compatMode === 'BackCompat') { var out = []; legacy(b, out); return crlf(out.join('')); }
    return crlf(b.outerHTML);
  };
  vl.body = function () { return document.body ? crlf(document.body.innerText) : ''; };
  // The text as the server sent it, as far as the document still holds it: the doctype and the
  // document element with text and attribute values kept as characters.
  vl.source = function () {
    var de = document.documentElement;
    if (!de) return '';
    if (vl.isXml()) return vl.xmlText();
    if (document.contentType === 'text/plain' && document.body) return crlf(document.body.innerText);
    var dt = document.doctype, head = '';
    if (dt) {
      head = '<!DOCTYPE ' + dt.name + (dt.publicId ? ' PUBLIC "' + dt.publicId + '"' : '') +
             (dt.systemId ? (dt.publicId ? ' "' : ' SYSTEM "') + dt.systemId + '"' : '') + '>\r\n';
    }
    return head + crlf(de.outerHTML.replace(/&nbsp;/g, '\u00a0'));
  };
  vl.find = function (key) {
    var d = document;
    var list = d.getElementsByName(key);
    if (list && list.length) return list[0];
    var e = d.getElementById(key);
    if (e) return e;
    for (var i = 0; i < d.forms.length; i++) {
      var x = d.forms[i].elements.namedItem(key);
      if (x) return (x.tagName ? x : x[0]) || null;
    }
    return null;
  };
  vl.byTag = function (tag, index) { return document.getElementsByTagName(tag)[index] || null; };
  vl.byForm = function (form, index) {
    var f = document.forms[form];
    return (f && f.elements[index]) || null;
  };
  vl.form = function (name) { return document.forms.namedItem(name) || null; };
  vl.inForm = function (form, name) {
    var f = vl.form(form);
    var x = f ? f.elements.namedItem(name) : null;
    return x ? ((x.tagName ? x : x[0]) || null) : null;
  };
  vl.need = function (e, text) { if (!e) throw new Error('Не найден элемент ' + text); return e; };
  vl.fire = function (e, type) {
    var ev = document.createEvent('HTMLEvents'); ev.initEvent(type, true, true); e.dispatchEvent(ev);
  };
  vl.setValue = function (e, v) { e.value = v; vl.fire(e, 'input'); vl.fire(e, 'change'); return true; };
  vl.setChecked = function (e, v) { e.checked = !!v; vl.fire(e, 'change'); return true; };
  vl.submit = function (e) {
    var f = (e.tagName && e.tagName.toLowerCase() === 'form') ? e : e.form;
    if (!f) throw new Error('У элемента нет формы');
    HTMLFormElement.prototype.submit.call(f);
    return true;
  };
  return vl;
})(); }
)JS");
    // Every call returns the same text, built on the first call. `vl.source` turns each `&nbsp;`
    // back into U+00A0 and puts a rebuilt doctype line first, while `vl.outer` and `vl.bodyOuter`
    // keep the serializer's form.
    return script;
}

// Example: `He said "hi"` becomes the compact JSON `["He said \"hi\""]`, and dropping the brackets
// leaves `"He said \"hi\""`. An empty text gives `""`.
QString JsLiteral(const QString &text) {
    // A one-element JSON array gives a correctly escaped string; strip the brackets.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Compact output has no whitespace around the array, so the first and last bytes are exactly
    // the brackets and `mid(1, size - 2)` keeps the quoted string whole.
    QString s = QString::fromUtf8(json.mid(1, json.size() - 2));
    // U+2028 and U+2029 end a line in older script engines; escape them too.
    s.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return s;
}

// Only `Expr` goes into script, and it carries the key through `JsLiteral`. `Text` holds the key
// as it stands, for error messages only.
TElementRef TElementRef::ByKey(const QString &nameOrId) {
    // Example: the key `ctl00$login` gives `__vl.find("ctl00$login")` and the error name
    // `"ctl00$login"`.
    return {QStringLiteral("__vl.find(%1)").arg(JsLiteral(nameOrId)), QStringLiteral("\"%1\"").arg(nameOrId)};
}

// Example: `("input", 2)` gives `__vl.byTag("input", 2)` and `input[2]`. An index past the end
// yields null through the helper's `|| null`.
TElementRef TElementRef::ByTag(const QString &tag, int index) {
    return {QStringLiteral("__vl.byTag(%1, %2)").arg(JsLiteral(tag)).arg(index),
            QStringLiteral("%1[%2]").arg(tag).arg(index)};
}

// Both indices are integers, so they go into the expression as digits without a literal. The
// helper indexes `document.forms` and then that form's `elements`, giving null when either is
// missing.
TElementRef TElementRef::ByFormIndex(int form, int index) {
    return {QStringLiteral("__vl.byForm(%1, %2)").arg(form).arg(index),
            QStringLiteral("forms[%1].elements[%2]").arg(form).arg(index)};
}

// `namedItem` on `document.forms` matches a form's name or its id, and the helper returns null
// when neither matches.
TElementRef TElementRef::Form(const QString &form) {
    return {QStringLiteral("__vl.form(%1)").arg(JsLiteral(form)), QStringLiteral("форма \"%1\"").arg(form)};
}

// The two-argument `arg` fills `%1` and `%2` in one pass, so a name that itself contains `%2` is
// not substituted again.
TElementRef TElementRef::InForm(const QString &form, const QString &name) {
    // The error name puts the element first: `InForm("auth", "login")` reads `"login" формы
    // "auth"`.
    return {QStringLiteral("__vl.inForm(%1, %2)").arg(JsLiteral(form), JsLiteral(name)),
            QStringLiteral("\"%1\" формы \"%2\"").arg(name, form)};
}
