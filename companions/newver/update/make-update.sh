#!/usr/bin/env bash
# Makes the signed update installer from a built tree:
#   make-update.sh SOURCE BUILD VERSION SECRETKEY PUBLICKEY OUT
# The installer is installer-head.sh followed by a tar archive of the programs in BUILD/bin,
# the assets the installer lays down, scripts/install-suite and the publisher's public key
# (never the secret one); OUT is that, signed with SECRETKEY by orvik-sign.
set -euo pipefail
source=$1 build=$2 version=$3 secret=$4 public=$5 out=$6
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/tree/build/bin" "$stage/tree/build/keys" "$stage/tree/scripts"
for name in hubdesk traywatch newver pager joinwiz cardbox mail chess; do
  [ -x "$build/bin/$name" ] && cp "$build/bin/$name" "$stage/tree/build/bin/"
done
cp "$public" "$stage/tree/build/keys/publisher.pub"
cp "$source/scripts/install-suite" "$stage/tree/scripts/"
(cd "$source" && tar -cf - --exclude='assets/content' --exclude='assets/tools' --exclude='*.py' \
   --exclude='assets/generate-media' assets) | tar -xf - -C "$stage/tree"

sed "s/@ORVIK_UPDATE_VERSION@/$version/" "$source/companions/newver/update/installer-head.sh" >"$stage/installer"
tar -czf - -C "$stage/tree" --owner=0 --group=0 . >>"$stage/installer"
chmod 755 "$stage/installer"
mkdir -p "$(dirname "$out")"
"$build/bin/orvik-sign" sign "$secret" "$stage/installer" "$out.tmp"
mv -f "$out.tmp" "$out"
