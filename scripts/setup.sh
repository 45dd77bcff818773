#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing vostrel needs
# (clang 16 and its runtimes build the fuzz targets, see scripts/fuzz.sh).
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libyaml-dev nlohmann-json3-dev libre2-dev libcli11-dev
  libfmt-dev libicu-dev librust-blake3-dev b3sum
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3 time
  nodejs
  clang-16 libclang-rt-16-dev
)
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
# Debian ships npm as a package of its own; a Node.js build that brings npm
# along conflicts with it, so it is installed only when missing.
if ! command -v npm >/dev/null; then
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
# The MCP client of the interoperability test, exactly as locked.
(cd "$(dirname "$0")/../tests/interop/mcp" && npm ci --no-audit --no-fund --loglevel=error)
# The independent JSON Schema and OpenAPI validators of the schema bundle test.
(cd "$(dirname "$0")/../tests/interop/schemas" && npm ci --no-audit --no-fund --loglevel=error)
