#!/usr/bin/env bash
# Builds the web application as the program's build does and serves it as a website on this machine:
# http://127.0.0.1:8080/ unless --host or --port say otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
(cd web && npm ci --no-audit --no-fund --loglevel=error && npm run --silent build)
exec node tools/serve_web.mjs "$@" web/dist
