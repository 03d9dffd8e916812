/*
 * Gives the single process-wide parser hook table, built on first use.
 */
#include "ParserHooks.h"

TParserHooks &ParserHooks() {
    static TParserHooks hooks;
    return hooks;
}
