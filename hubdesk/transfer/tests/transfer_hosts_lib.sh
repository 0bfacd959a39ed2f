# shellcheck shell=bash disable=SC2154 # host_dir is the sourcing test's
# ann and bob for file transfers on test hosts; sourced after hosts_lib.sh and
# buddy_hosts_lib.sh, not run.

# Installs ann on host ann and bob on host bob (both at once: each takes its time on a busy
# machine), without quick tips (a tip window would stand over the windows clicked), listing
# each other; the LINEs given go into bob's contact file for ann. bob's desktop is his host's
# own, so that what he receives is kept apart from the machine's. As on a fresh account, it is
# recorded but not made, nor is the folder above it: `desktop` is its path, `received` its
# folder for ann's files.
transfer_users() {
  local name installing
  # shellcheck disable=SC2034 # for the sourcing script
  desktop=${host_dir[bob]}/home/bob/Desktop
  # shellcheck disable=SC2034 # for the sourcing script
  received="$desktop/Orvik® Files/ann"
  rm -rf "${host_dir[bob]}/home"
  printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\nDesktop=%s\r\n' \
    "$desktop" >"$(host_windows bob)/registry.ini"
  install_user ann ann userEmail=ann@example.org &
  installing=$!
  install_user bob bob userEmail=bob@example.org
  wait "$installing" || exit 1
  # The hourly news run writes the channel label these tests read: a run that crosses the hour
  # would find "NEWS READY" there in place of the transfer's outcome.
  for name in ann bob; do
    printf '[Settings]\r\nQuickTips=0\r\n[Push News]\r\nmanual=0\r\n' >>"$(host_program "$name")/Channels.ini"
  done
  write_contact ann ann bob
  write_contact bob bob ann "$@"
}
