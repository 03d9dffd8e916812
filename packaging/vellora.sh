#!/bin/sh
# Starts the installed program with its work folder (settings, phone list, history, journals)
# in the user's data folder: the program's own folder is not the user's to write.
# A "WorkDir=" given on the command line comes later and wins.
data="${XDG_DATA_HOME:-$HOME/.local/share}/Vellora"
mkdir -p "$data" || exit 1
exec /usr/lib/vellora/vellora "WorkDir=$data" "$@"
