#!/usr/bin/env bash
# Installs the Debian 12 packages vostrel needs. With --programs, only what
# building vostrel-cli and formcast takes; without it, everything the whole
# test suite takes as well (GoogleTest, Google Benchmark, Node.js and the
# npm packages of tests/interop, and clang 16 for the fuzz targets, see
# scripts/fuzz.sh).
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
programs_only=false
if [ "${1:-}" = "--programs" ]; then programs_only=true; fi
packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libyaml-dev nlohmann-json3-dev libre2-dev libcli11-dev
  libfmt-dev libicu-dev librust-blake3-dev
)
if ! $programs_only; then
  packages+=(
    git b3sum libgtest-dev libgmock-dev libbenchmark-dev sqlite3 time
    nodejs
    clang-16 libclang-rt-16-dev
  )
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
if $programs_only; then exit 0; fi
# Debian ships npm as a package of its own; a Node.js build that brings npm
# along conflicts with it, so it is installed only when missing.
if ! command -v npm >/dev/null; then
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
# The MCP client of the interoperability test, exactly as locked.
(cd "$(dirname "$0")/../tests/interop/mcp" && npm ci --no-audit --no-fund --loglevel=error)
# The independent JSON Schema and OpenAPI validators of the schema bundle test.
(cd "$(dirname "$0")/../tests/interop/schemas" && npm ci --no-audit --no-fund --loglevel=error)
