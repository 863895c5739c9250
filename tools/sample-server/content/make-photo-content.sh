#!/usr/bin/env bash
# Makes the demo album's pictures under tools/sample-server/data/photo (the
# outputs are committed; run this again only to change them). Needs ffmpeg.
#
#   photo/801/8801.jpg, s_8801.jpg   a photo of class 801 and its thumbnail
#   photo/801/8802.jpg, s_8802.jpg
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../data/photo/801
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc=size=640x480 -frames:v 1 -q:v 12 "$out/8801.jpg"
ff -f lavfi -i testsrc=size=212x159 -frames:v 1 -q:v 12 "$out/s_8801.jpg"
ff -f lavfi -i smptebars=size=640x480 -frames:v 1 -q:v 12 "$out/8802.jpg"
ff -f lavfi -i smptebars=size=212x159 -frames:v 1 -q:v 12 "$out/s_8802.jpg"
