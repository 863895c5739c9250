#!/usr/bin/env bash
# Makes the lesson files of the demo courses under tools/sample-server/data/course
# (the outputs are committed; run this again only to change them). Needs ffmpeg
# (with libx264 and libmp3lame), python3 and zip.
#
#   make-lesson-content.sh [video] [three-screen] [pdf] [documents]   (default: all)
#
#   course/1001/sco01..sco04   video lessons, three qualities: 1_L.mp4, 1.mp4, 1_H.mp4
#   course/1001/sco05          (no files: a lesson whose files answer 404)
#   course/1002/sco01..sco03   three-screen lessons: data.zip (course.xml with its
#                              page, play and exit entries; data.xml with slide
#                              starts, a two-level outline, questions and test
#                              settings; slides.pdf; intro.html, goals.html;
#                              caption.srt), 1.mp3 (75 s), caption.srt
#   course/1002/sco04          a hostile data.zip (an entry leading out of its folder), 1.mp3
#   course/1003/sco01..sco03   PDF lessons: 1.pdf (six pages, the fourth turned by /Rotate)
#   course/1004/sco01..sco02   video lessons of two and a half minutes, three qualities
#                              (a lesson long enough to watch, seek in and come back to)
#   course/rules.pdf           the class-rules document
#   course/doc/*.pdf           the named documents that "pdf.do" names (documents.json)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../data/course
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(video three-screen pdf documents)
wanted() { local p; for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

if wanted video; then
# Eight seconds of test picture and tone, one file per quality.
ff -f lavfi -i testsrc=duration=8:size=160x90:rate=12 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 24k -pix_fmt yuv420p -c:a aac -b:a 24k -shortest -movflags +faststart "$work/1_L.mp4"
ff -f lavfi -i testsrc=duration=8:size=320x180:rate=15 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 64k -pix_fmt yuv420p -c:a aac -b:a 32k -shortest -movflags +faststart "$work/1.mp4"
ff -f lavfi -i testsrc=duration=8:size=640x360:rate=15 -f lavfi -i sine=frequency=440:duration=8 \
  -c:v libx264 -preset veryslow -b:v 160k -pix_fmt yuv420p -c:a aac -b:a 48k -shortest -movflags +faststart "$work/1_H.mp4"
# Two and a half minutes in the three qualities, small enough to stay in the
# repository: a frame or three a second and a thin voice.
long() {
  ff -f lavfi -i "testsrc=duration=150:size=$2:rate=$3" -f lavfi -i sine=frequency=440:duration=150:sample_rate=8000 \
    -c:v libx264 -preset veryslow -crf "$4" -g 60 -pix_fmt yuv420p -c:a aac -b:a 4k -ac 1 -shortest \
    -movflags +faststart "$work/long$1"
}
long _L.mp4 96x54 2 45
long .mp4 160x90 2 42
long _H.mp4 320x180 3 40
video() {
  local dir=$out/$1
  mkdir -p "$dir"
  cp "$work/1_L.mp4" "$work/1.mp4" "$work/1_H.mp4" "$dir/"
}
for n in 01 02 03 04; do video 1001/sco$n; done
for n in 01 02; do
  dir=$out/1004/sco$n
  mkdir -p "$dir"
  for q in _L.mp4 .mp4 _H.mp4; do cp "$work/long$q" "$dir/1$q"; done
done

fi

if wanted three-screen; then
# Seventy-five seconds of a lesson's voice (a tone).
ff -f lavfi -i sine=frequency=330:duration=75 -ac 1 -c:a libmp3lame -b:a 32k "$work/1.mp3"

cat >"$work/caption.srt" <<'SRT'
1
00:00:00,000 --> 00:00:08,000
各位学员，大家好。

2
00:00:08,000 --> 00:00:15,000
本讲介绍依法行政的基本原则。

3
00:00:15,000 --> 00:00:30,000
第一项原则是职权法定，行政机关的职权来自法律。

4
00:00:30,000 --> 00:00:45,000
第二项原则是程序正当，依照法定程序行使职权。

5
00:00:45,000 --> 00:01:00,000
下面结合一个案例加以说明。

6
00:01:00,000 --> 00:01:15,000
最后作一小结，请结合幻灯片复习。
SRT

page() {  # FILE TITLE TEXT
  cat >"$1" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>$2</title></head>
<body><h1>$2</h1><p>$3</p><p><a href="intro.html">课程简介</a> <a href="goals.html">学习目标</a></p></body></html>
HTML
}

package() {
  local n=$1 title=$2 pkg=$work/pkg$1
  mkdir -p "$pkg"
  python3 "$here/make-pdf.py" "$pkg/slides.pdf" "$title" 5
  cp "$work/caption.srt" "$pkg/"
  cat >"$pkg/course.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<course>
  <nav name="课程介绍" action="page" src="">
    <page title="课程简介" src="intro.html"/>
    <page title="学习目标" src="goals.html"/>
  </nav>
  <nav name="开始学习" action="play" src="slides.pdf"/>
  <nav name="退出" action="exit" src=""/>
</course>
XML
  cat >"$pkg/data.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<data>
  <document>
    <page pos="00:00:00"/>
    <page pos="00:00:15"/>
    <page pos="00:00:30"/>
    <page pos="00:00:45"/>
    <page pos="00:01:00"/>
  </document>
  <menu>
    <section title="导入" pos="00:00:00"/>
    <section title="基本原则" pos="00:00:15">
      <section title="职权法定" pos="00:00:15"/>
      <section title="程序正当" pos="00:00:30"/>
    </section>
    <section title="案例" pos="00:00:45"/>
    <section title="小结" pos="00:01:00"/>
  </menu>
  <exam exam_prenumber="0" title_predisorder="false" option_predisorder="false" exam_number="2" title_disorder="false" option_disorder="true">
    <question title="依法行政的核心是什么？" answer="A" point="职权法定：行政机关的职权来自法律" pos="00:00:30" pre="1">
      <option title="职权法定"/>
      <option title="随意裁量"/>
      <option title="先做后批"/>
    </question>
    <question title="下列哪些属于程序正当的要求？" answer="AC" point="程序正当：公开、参与、回避" pos="00:00:30" pre="1">
      <option title="依法公开"/>
      <option title="不听陈述"/>
      <option title="利害关系人回避"/>
    </question>
    <question title="案例中行政机关的做法是否合法？" answer="B" point="案例分析：超越职权的行为无效" pos="00:01:00" pre="0">
      <option title="合法"/>
      <option title="不合法"/>
    </question>
  </exam>
</data>
XML
  page "$pkg/intro.html" "课程简介" "$title：本讲约七十五秒，配有幻灯片、提纲与字幕。"
  page "$pkg/goals.html" "学习目标" "掌握依法行政的基本原则，并能结合案例加以运用。"
  local dir=$out/1002/sco$n
  mkdir -p "$dir"
  rm -f "$dir/data.zip"
  (cd "$pkg" && zip -q -X -r "$dir/data.zip" course.xml data.xml slides.pdf intro.html goals.html caption.srt)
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

fi

if wanted pdf; then
# PDF lessons: six pages, the fourth turned by /Rotate.
for n in 01 02 03; do
  mkdir -p "$out/1003/sco$n"
  python3 "$here/make-pdf.py" "$out/1003/sco$n/1.pdf" "Document $n" 6 --rotate 4
done
fi

if wanted documents; then
# The class-rules document and the named documents of "pdf.do".
python3 "$here/make-pdf.py" "$out/rules.pdf" "Class rules" 2
mkdir -p "$out/doc"
python3 "$here/make-pdf.py" "$out/doc/handbook-2024.pdf" "Study handbook 2024" 3
python3 "$here/make-pdf.py" "$out/doc/calendar-2024.pdf" "Course calendar 2024" 1
fi
