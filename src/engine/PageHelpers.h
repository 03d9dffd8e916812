#pragma once
// The page helpers that the engine runs in the page's isolated world: element lookup and
// actions, the document texts and the engine's own "outer HTML" serializer.
#include <QString>

// Script that defines window.__vl in the world it runs in (once per document).
QString PageHelperScript();

// A JavaScript string literal (double-quoted, JSON-escaped) for any text, safe to put into a
// script whatever the text holds.
QString JsLiteral(const QString &text);

// A reference to one element of the current document, as the helpers locate it.
struct TElementRef {
    QString Expr;  // script expression that yields the element or null
    QString Text;  // how the element is named in error texts
    // By name, else by id, else by name inside a form (names may hold "$" and ":").
    static TElementRef ByKey(const QString &nameOrId);
    // The index-th element among the elements of a tag ("input", "a", …).
    static TElementRef ByTag(const QString &tag, int index);
    // The index-th element of the form-th form.
    static TElementRef ByFormIndex(int form, int index);
    // The form of that name (or id).
    static TElementRef Form(const QString &form);
    // The element of that name inside the form of that name.
    static TElementRef InForm(const QString &form, const QString &name);
};
