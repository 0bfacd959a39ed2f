#!/usr/bin/env bash
# File transfer between two test hosts, hubdesk against nc: ann and bob sign on with the real
# programs against the stand-in service, bob accepts ann's offers by AutoAns, and a file of
# random bytes goes from ann's host to bob's folder "<Desktop>/Orvik® Files/ann" first by nc,
# then by ann's scripted plug-in's "sendfile". Each way runs RUNS times; the best of each counts.
# Prints both rates and each hubdesk's peak resident memory (VmHWM) before and after, and fails
# when hubdesk reaches less than 90% of nc's rate or a peak rises by 64 MiB or more.
#
#   bench/transferbench.sh [--mib N] [--runs N] [BUILD_DIR]     (as root; N 1024 and 2 by default)
#
# Needs root (network namespaces), Xvfb, xdotool, ImageMagick, nc (netcat-openbsd) and
# python3; exits 77 without them. Run it by hand on an otherwise quiet machine.
set -euo pipefail

mib=1024
runs=2
while [ $# -gt 0 ]; do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
label=transferbench
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
# shellcheck source=../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../tests/buddy_hosts_lib.sh
. "$src/tests/buddy_hosts_lib.sh"
# shellcheck source=../tests/plugin_hosts_lib.sh
. "$src/tests/plugin_hosts_lib.sh"
# shellcheck source=../hubdesk/transfer/tests/transfer_hosts_lib.sh
. "$src/hubdesk/transfer/tests/transfer_hosts_lib.sh"
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

hosts_require Xvfb xdotool xwininfo import convert ip ss nc cmp iconv python3 -- hubdesk traywatch orvik-service
hosts_start
hosts_claim_network
hosts_up ann bob
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
hosts_service ann bob
box_log=$work/boxes
ann=${host_address[ann]}
bob=${host_address[bob]}

transfer_users AutoAns=1
mkdir -p "$received"
start_user ann ann "$ann_display"
start_user bob bob "$bob_display"
both_online() { contact_online ann ann bob 1 && contact_online bob bob ann 1; }
wait_until 15 both_online || fail "ann and bob are not online to each other"
plugin annp ann "$ann"

source_file=${host_dir[ann]}/files/random.bin
mkdir -p "$(dirname "$source_file")"
head -c $((mib << 20)) /dev/urandom >"$source_file"
bytes=$((mib << 20))
say "network $net; $mib MiB from ann ($ann) to bob ($bob), best of $runs"

# Peak resident memory of the host's hubdesk, in KiB.
peak_kib() {
  local pid
  pid=$(host_pids "$1" "$(host_program "$1")/hubdesk" | head -n 1)
  [ -n "$pid" ] || fail "no hubdesk on $1"
  awk '$1 == "VmHWM:" {print $2}' "/proc/$pid/status"
}
# MB/s (10^6 bytes) of BYTES in the seconds from START to END (EPOCHREALTIME values).
rate() { awk -v b="$bytes" -v s="$1" -v e="$2" 'BEGIN { printf "%.1f", b / (e - s) / 1e6 }'; }
best() { printf '%s\n' "$@" | sort -g | tail -n 1; }
# Waits until FILE exists, polling without forks; its time in `seen`.
await() {
  local file=$1 seconds=$2 deadline
  deadline=$(awk -v n="$EPOCHREALTIME" -v s="$seconds" 'BEGIN { printf "%.6f", n + s }')
  while [ ! -e "$file" ]; do
    [[ ${EPOCHREALTIME/./} -lt ${deadline/./} ]] || return 1
    sleep 0.005
  done
  seen=$EPOCHREALTIME
}
listening_on() { on_host bob ss -H -l -t -n "sport = :$1" | grep -q .; }

ann_before=$(peak_kib ann)
bob_before=$(peak_kib bob)

nc_rates=()
for ((run = 1; run <= runs; run++)); do
  target=$received/nc-$run.bin
  on_host bob sh -c 'exec nc -l "$1" "$2" >"$3"' nc "$bob" 5020 "$target" 2>"$work/nc-$run.log" &
  receiver=$!
  wait_until 5 listening_on 5020 || fail "nc does not listen on bob"
  start=$EPOCHREALTIME
  on_host ann nc -N "$bob" 5020 <"$source_file" || fail "nc could not send"
  wait "$receiver" || true
  end=$EPOCHREALTIME
  [ "$(stat -c %s "$target")" -eq "$bytes" ] || fail "nc delivered $(stat -c %s "$target") bytes"
  nc_rates+=("$(rate "$start" "$end")")
  rm -f "$target"
  sync
done

hubdesk_rates=()
for ((run = 1; run <= runs; run++)); do
  target=$received/random.bin
  send annp "sendfile bob $source_file"
  # From the window's first step (the .part made before it listens) to the finished file.
  await "$target.part" 20 || fail "no transfer started for run $run: $(cat "$box_log-ann" 2>/dev/null)"
  start=$seen
  await "$target" 600 || fail "the transfer of run $run did not finish"
  end=$seen
  cmp -s "$source_file" "$target" || fail "run $run arrived damaged"
  hubdesk_rates+=("$(rate "$start" "$end")")
  rm -f "$target"
  sync
done

ann_after=$(peak_kib ann)
bob_after=$(peak_kib bob)
nc_best=$(best "${nc_rates[@]}")
hubdesk_best=$(best "${hubdesk_rates[@]}")
echo "nc:      ${nc_rates[*]} MB/s, best $nc_best"
echo "hubdesk: ${hubdesk_rates[*]} MB/s, best $hubdesk_best"
echo "peak memory (VmHWM): ann $((ann_before / 1024)) -> $((ann_after / 1024)) MiB, bob $((bob_before / 1024)) -> $((bob_after / 1024)) MiB"
status=0
awk -v h="$hubdesk_best" -v n="$nc_best" 'BEGIN { exit !(h >= 0.9 * n) }' ||
  { echo "$label: hubdesk reaches less than 90% of nc's rate"; status=1; }
for side in "ann $ann_before $ann_after" "bob $bob_before $bob_after"; do
  read -r name before after <<<"$side"
  [ $((after - before)) -lt $((64 * 1024)) ] ||
    { echo "$label: $name's hubdesk peak rose by $(((after - before) / 1024)) MiB"; status=1; }
done
[ "$status" -eq 0 ] && say "within bounds: $(awk -v h="$hubdesk_best" -v n="$nc_best" 'BEGIN { printf "%.0f%%", 100 * h / n }') of nc's rate"
exit "$status"
