#!/usr/bin/env bash
# Runs scripts/setup's install path with stand-in apt-get, dpkg-query and
# sudo commands on PATH, so the command it builds is checked on every run
# without installing anything: as root it must call apt-get directly, as
# another user through "sudo -E".
set -euo pipefail
root="${1:?pasta do projeto}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
log="$work/calls"

cat > "$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat > "$work/bin/apt-get" <<SH
#!/bin/sh
echo "apt-get \$*" >> "$log"
SH
cat > "$work/bin/sudo" <<SH
#!/bin/sh
[ "\$1" = "-E" ] || { echo "sudo sem -E" >> "$log"; exit 1; }
shift
echo "sudo \$1" >> "$log"
exec "\$@"
SH
# "id -u" answers what the case asks for.
cat > "$work/bin/id" <<'SH'
#!/bin/sh
if [ "$1" = "-u" ]; then echo "${FAKE_UID:-0}"; else exec /usr/bin/id "$@"; fi
SH
chmod +x "$work/bin/"*

fail=0
check() {  # uid, expected log
  : > "$log"
  if ! FAKE_UID="$1" PATH="$work/bin:$PATH" PDV_SETUP_PACKAGES="pdv-pacote-ausente" \
       PDV_SETUP_POLICY_RC="$work/policy-rc.d" bash "$root/scripts/setup" > "$work/out" 2>&1; then
    echo "FALHOU (uid $1): scripts/setup terminou com erro:"; cat "$work/out"; fail=1; return
  fi
  if [ "$(cat "$log")" != "$2" ]; then
    echo "FALHOU (uid $1): chamadas"; cat "$log"; echo "esperado:"; echo "$2"; fail=1; return
  fi
  if [ -e "$work/policy-rc.d" ]; then echo "FALHOU (uid $1): policy-rc.d ficou para trás"; fail=1; fi
  echo "ok (uid $1)"
}

check 0 "apt-get update -qq
apt-get install -y -q --no-install-recommends pdv-pacote-ausente"
check 1000 "sudo sh
sudo apt-get
apt-get update -qq
sudo apt-get
apt-get install -y -q --no-install-recommends pdv-pacote-ausente
sudo rm"
exit $fail
