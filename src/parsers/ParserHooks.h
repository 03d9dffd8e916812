#pragma once
// What the page parsers ask of the rest of the program.
#include "Hooks.h"
#include <QString>

#define VL_PARSER_HOOKS(X) \
    X(ShowOperatorMessage, void(const QString &caption, const QString &text)) /* a notice from an operator */

struct TParserHooks {
    VL_HOOK_TABLE(VL_PARSER_HOOKS)
};
TParserHooks &ParserHooks();
