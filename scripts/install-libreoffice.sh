#!/usr/bin/env bash
# Installs the headless LibreOffice spreadsheet that the exchange tests use as the reference
# reader of .xlsx and .ods books. Only those tests need it, so only their set-up runs this.
set -euo pipefail
if command -v soffice >/dev/null 2>&1; then exit 0; fi
echo "Installing libreoffice-calc-nogui for the exchange tests"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends libreoffice-calc-nogui >/dev/null
command -v soffice >/dev/null
