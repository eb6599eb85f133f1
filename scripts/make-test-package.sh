#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A package for the scripted checks: 1000 random bytes of program data and 3000 of GPS data after
# the 20-byte header, with what the device must hold afterwards (each section padded with FF to
# whole blocks of 64 and 256 bytes).
#   scripts/make-test-package.sh FOLDER VERSION
# VERSION is the header's four version bytes as a printf format ('V200', 'V2\xb0\xe6' for "V2版"
# in GBK). Writes FOLDER/program.bin, gps.bin, package.dat, program.expected and gps.expected.
set -euo pipefail
[[ $# == 2 ]] || { echo "usage: $0 FOLDER VERSION" >&2; exit 2; }
folder=$1
version=$2
be32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)))"; }
ff() { head -c "$1" /dev/zero | tr '\0' '\377'; }
head -c 1000 /dev/urandom >"$folder/program.bin"
head -c 3000 /dev/urandom >"$folder/gps.bin"
{
    # shellcheck disable=SC2059 # the version is a printf format on purpose
    printf "$version"
    be32 20 && be32 1020 && be32 1000 && be32 3000
    cat "$folder/program.bin" "$folder/gps.bin"
} >"$folder/package.dat"
{ cat "$folder/program.bin" && ff 24; } >"$folder/program.expected"
{ cat "$folder/gps.bin" && ff 72; } >"$folder/gps.expected"
