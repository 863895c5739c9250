#!/usr/bin/env bash
# Makes the demo album's pictures under tools/sample-server/data/photo (the
# outputs are committed; run this again only to change them). Needs ffmpeg.
#
#   photo/801/8801.jpg, s_8801.jpg   a photo of class 801 and its thumbnail
#   photo/801/8802.jpg, s_8802.jpg
#   upload/banner.jpg, logo.jpg, avatar.jpg, subject.jpg
#                                    the one picture of each kind served for
#                                    every banner, course logo, avatar and
#                                    subject picture the demo data names
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../data/photo/801
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc=size=640x480 -frames:v 1 -q:v 12 "$out/8801.jpg"
ff -f lavfi -i testsrc=size=212x159 -frames:v 1 -q:v 12 "$out/s_8801.jpg"
ff -f lavfi -i smptebars=size=640x480 -frames:v 1 -q:v 12 "$out/8802.jpg"
ff -f lavfi -i smptebars=size=212x159 -frames:v 1 -q:v 12 "$out/s_8802.jpg"
pictures=$here/../data/upload
mkdir -p "$pictures"
ff -f lavfi -i smptehdbars=size=640x300 -frames:v 1 -q:v 12 "$pictures/banner.jpg"
ff -f lavfi -i testsrc2=size=280x200 -frames:v 1 -q:v 12 "$pictures/logo.jpg"
ff -f lavfi -i rgbtestsrc=size=120x120 -frames:v 1 -q:v 12 "$pictures/avatar.jpg"
ff -f lavfi -i testsrc=size=320x150 -frames:v 1 -q:v 12 "$pictures/subject.jpg"
