#!/usr/bin/env bash
# Makes the lesson files of the demo courses under tools/sample-server/data/course
# (the outputs are committed; run this again only to change them). Needs ffmpeg
# (with libx264 and libmp3lame), python3 and zip.
#
#   course/1001/sco01..sco04   video lessons, three qualities: 1_L.mp4, 1.mp4, 1_H.mp4
#   course/1001/sco05          (no files: a lesson whose files answer 404)
#   course/1002/sco01..sco03   three-screen lessons: data.zip (course.xml, data.xml,
#                              slides.pdf, intro.html, caption.srt), 1.mp3, caption.srt
#   course/1002/sco04          a hostile data.zip (an entry leading out of its folder), 1.mp3
#   course/1003/sco01..sco03   PDF lessons: 1.pdf
#   course/1004/sco01..sco02   video lessons, three qualities
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../data/course
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Eight seconds of test picture and tone, one file per quality.
ff -f lavfi -i testsrc=duration=8:size=160x90:rate=12 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 24k -pix_fmt yuv420p -c:a aac -b:a 24k -shortest -movflags +faststart "$work/1_L.mp4"
ff -f lavfi -i testsrc=duration=8:size=320x180:rate=15 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 64k -pix_fmt yuv420p -c:a aac -b:a 32k -shortest -movflags +faststart "$work/1.mp4"
ff -f lavfi -i testsrc=duration=8:size=640x360:rate=15 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 160k -pix_fmt yuv420p -c:a aac -b:a 48k -shortest -movflags +faststart "$work/1_H.mp4"
# Twenty seconds of a lesson's voice (a tone).
ff -f lavfi -i sine=frequency=330:duration=20 -c:a libmp3lame -b:a 32k "$work/1.mp3"

cat >"$work/caption.srt" <<'SRT'
1
00:00:00,000 --> 00:00:06,500
各位学员，大家好。

2
00:00:06,500 --> 00:00:13,000
本讲介绍依法行政的基本原则。

3
00:00:13,000 --> 00:00:20,000
请结合幻灯片学习。
SRT

video() {
  local dir=$out/$1
  mkdir -p "$dir"
  cp "$work/1_L.mp4" "$work/1.mp4" "$work/1_H.mp4" "$dir/"
}
for n in 01 02 03 04; do video 1001/sco$n; done
for n in 01 02; do video 1004/sco$n; done

# Three-screen lessons: the package and the voice.
package() {
  local n=$1 title=$2 pkg=$work/pkg$1
  mkdir -p "$pkg"
  python3 "$here/make-pdf.py" "$pkg/slides.pdf" "$title" 3
  cp "$work/caption.srt" "$pkg/"
  cat >"$pkg/course.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<course>
  <nav name="课程介绍" action="page" src="intro.html"/>
  <nav name="开始学习" action="play" src="slides.pdf"/>
  <nav name="退出" action="exit" src=""/>
</course>
XML
  cat >"$pkg/data.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<data>
  <document>
    <page pos="00:00:00"/>
    <page pos="00:00:07"/>
    <page pos="00:00:14"/>
  </document>
  <menu>
    <section title="导入" pos="00:00:00"/>
    <section title="基本原则" pos="00:00:07">
      <section title="职权法定" pos="00:00:10"/>
    </section>
    <section title="小结" pos="00:00:14"/>
  </menu>
  <exam exam_prenumber="0" title_predisorder="false" option_predisorder="false" exam_number="1" title_disorder="false" option_disorder="false">
    <question title="依法行政的核心是什么？" answer="A" point="见第二页" pos="00:00:10">
      <option title="职权法定"/>
      <option title="随意裁量"/>
    </question>
  </exam>
</data>
XML
  cat >"$pkg/intro.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>课程介绍</title></head>
<body><h1>$title</h1><p>本讲约二十秒，配有幻灯片与字幕。</p></body></html>
HTML
  local dir=$out/1002/sco$n
  mkdir -p "$dir"
  rm -f "$dir/data.zip"
  (cd "$pkg" && zip -q -X -r "$dir/data.zip" course.xml data.xml slides.pdf intro.html caption.srt)
  cp "$work/1.mp3" "$work/caption.srt" "$dir/"
}
package 01 "Lesson 1"
package 02 "Lesson 2"
package 03 "Lesson 3"

# The hostile package: a good entry, then one that leads out of the lesson's folder.
mkdir -p "$out/1002/sco04"
python3 - "$out/1002/sco04/data.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("course.xml", '<?xml version="1.0" encoding="UTF-8"?><course/>')
    z.writestr("../../../escaped.txt", "this file must never be written\n")
PY
cp "$work/1.mp3" "$out/1002/sco04/"

# PDF lessons.
for n in 01 02 03; do
  mkdir -p "$out/1003/sco$n"
  python3 "$here/make-pdf.py" "$out/1003/sco$n/1.pdf" "Document $n" 4
done
