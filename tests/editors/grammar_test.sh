#!/bin/sh
# Runs grammar_test.js with node; 77 (skipped) without node.
command -v node >/dev/null 2>&1 || { echo "no node: skipped"; exit 77; }
exec node "$(dirname "$0")/grammar_test.js" "$1"
