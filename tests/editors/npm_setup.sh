#!/bin/sh
# Set-up of the grammar test: installs vscode-textmate and vscode-oniguruma
# into DIR/node_modules with npm, once per build tree. Without npm, or when the
# install fails (no network), it says so and succeeds: the grammar test then
# skips.
dir=$1
if [ -f "$dir/node_modules/vscode-textmate/package.json" ] && [ -f "$dir/node_modules/vscode-oniguruma/package.json" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "no npm: the grammar test skips"
  exit 0
fi
mkdir -p "$dir"
if ! timeout 180 npm install --prefix "$dir" --no-audit --no-fund --no-save --loglevel=error \
    vscode-textmate vscode-oniguruma; then
  echo "npm install failed: the grammar test skips"
fi
exit 0
