#!/usr/bin/env bash
# Checks that the conversion library leaves no name for another library to
# define, but those that the linker itself provides for position-independent
# code (the global offset table, and PowerPC's table of contents).
#
# usage: conversion_calls_nothing.sh NM LIBRARY
set -u -o pipefail
nm=$1 library=$2

symbols=$("$nm" --undefined-only --print-file-name "$library") || exit 1
calls=$(grep -v -w -e _GLOBAL_OFFSET_TABLE_ -e '\.TOC\.' <<<"$symbols")
if [[ -n $calls ]]; then
    echo "FAIL the conversion calls out:"
    echo "$calls"
    exit 1
fi
echo "ok   the conversion calls nothing"
