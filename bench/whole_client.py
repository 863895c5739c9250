#!/usr/bin/env python3
"""The whole client's own figures, taken on the real `orvane` program driven
at its terminal (no peer; each figure has a goal of its own):

  start   from the program's start to the login screen, against a sample
          server of its own: CPU time (the 1 s splash is waiting, not work)
          and the shared objects the dynamic loader loaded; goals at most
          0.12 s and at most 70;
  lists   a long list at the terminal against a sample server serving made-up
          demo data: the study centre's elective list with 5,000 enrolments
          (the time from the tap to the list on screen, at most 1.0 s, and
          the program's peak memory, under 80 MB), and the hottest-courses
          list of a 50,000-course catalogue (peak memory under 250 MB).

Times are the median of ORVANE_BENCH_PAIRS runs (default 5); a peak is the
largest of the runs. Figures are printed, and appended to the file named by
ORVANE_BENCH_RESULTS in scripts/bench's table format.

  bench/whole_client.py BUILD_DIR start|lists
"""

import json
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
CLIENT = os.path.join(BUILD, "orvane")
SERVER = os.path.join(BUILD, "tools", "sample-server", "orvane-sample-server")
DEMO = os.path.join(SOURCE, "tools", "sample-server", "data")
RUNS = max(1, int(os.environ.get("ORVANE_BENCH_PAIRS", "5") or 5))


def number(v, unit):
    if float(v).is_integer() and unit == "":
        return "%d" % v
    text = "%.0f" % v if v >= 100 else "%.1f" % v if v >= 10 else "%.2f" % v
    return text + unit


def goal_text(op, value, unit):
    return "%s %g%s" % (op, value, unit)


def report(figure, value, unit, op, limit):
    met = value <= limit if op == "<=" else value < limit
    verdict = "met" if met else "MISSED"
    shown = number(value, unit)
    print("%s: %s; goal %s: %s" % (figure, shown, goal_text(op, limit, unit), verdict), flush=True)
    path = os.environ.get("ORVANE_BENCH_RESULTS")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write("\t".join([figure, "-", shown, "-", goal_text(op, limit, unit), verdict]) + "\n")
    return met


def failed(figure, why):
    print("%s: failed (%s)" % (figure, why), flush=True)
    path = os.environ.get("ORVANE_BENCH_RESULTS")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write("\t".join([figure, "-", "-", "-", "-", "FAILED"]) + "\n")
    return False


# --- start to the login screen ------------------------------------------------

def start_figures(work):
    script = os.path.join(work, "one-line.txt")
    with open(script, "w") as f:
        f.write("screen\n")
    home = os.path.join(work, "home")
    # A server of its own: the settings' address (port 8080) may be another
    # run's server, or nothing at all.
    server = Server(DEMO)
    if not server.url:
        server.stop()
        return failed("start to the login screen, CPU", "the sample server did not start")
    try:
        return start_runs(work, [CLIENT, "--home", home, "--base-url", server.url, "--script", script])
    finally:
        server.stop()


def start_runs(work, args):
    cpu = []
    for _ in range(RUNS + 1):  # the first only warms the caches
        p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = p.stdout.read().decode("utf-8", "replace")
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = status
        if status != 0 or "@loginButton" not in out:
            return failed("start to the login screen, CPU", "no login screen")
        cpu.append(usage.ru_utime + usage.ru_stime)
    ok = report("start to the login screen (orvane --script, one line), CPU", statistics.median(cpu[1:]), " s",
                "<=", 0.12)
    # Every object the dynamic loader maps, as it says with LD_DEBUG=files.
    log = os.path.join(work, "loader")
    env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=log)
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    objects = set()
    for name in os.listdir(work):
        if name.startswith("loader"):
            with open(os.path.join(work, name), errors="replace") as f:
                for line in f:
                    m = re.search(r"file=(\S+) \[\d+\];\s+generating link map", line)
                    if m:
                        objects.add(m.group(1))
    heavy = sorted(o for o in objects if re.match(r"lib(av|sw|poppler|x26|gst)", o))
    if heavy:
        print("  (loaded though nothing used them: %s)" % ", ".join(heavy))
    return report("start to the login screen, shared objects loaded", len(objects), "", "<=", 70) and ok


# --- long lists ------------------------------------------------------------------

def make_data(folder, courses, enrolments):
    """The demo data with a catalogue of `courses` courses (the demo's own
    first, then copies of them under new numbers and names) and `enrolments`
    more elective enrolments of user 10001 (zhangwei), not completed."""
    os.makedirs(folder)
    for name in os.listdir(DEMO):
        if name != "catalogue.json":
            os.symlink(os.path.join(DEMO, name), os.path.join(folder, name))
    with open(os.path.join(DEMO, "catalogue.json"), encoding="utf-8") as f:
        catalogue = json.load(f)
    demo = catalogue["courses"]
    made = []
    for i in range(max(0, courses - len(demo))):
        c = dict(demo[i % len(demo)])
        c["id"] = 100000 + i
        c["course_no"] = str(100000 + i)
        c["course_name"] = "%s 第%d讲" % (c["course_name"], i + 1)
        c["logo1"] = "/upload/logo/%d.jpg" % (100000 + i)
        c.pop("age_days", None)
        c["deleted"] = 0
        made.append(c)
    catalogue["courses"] = demo + made
    mine = catalogue["enrolments"].setdefault("10001", [])
    for i in range(enrolments):
        mine.append({"id": 600000 + i, "course_id": made[i % len(made)]["id"], "status": 0,
                     "progress": (i % 100) / 100.0, "complete_year": "", "elective_time": "2025-09-03 09:12:00",
                     "user_course_type": 1, "assign_id": "", "assign_name": "", "class_id": "", "class_name": ""})
    with open(os.path.join(folder, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump(catalogue, f, ensure_ascii=False)


class Server:
    def __init__(self, data):
        self.p = subprocess.Popen([SERVER, "--port", "0", "--data", data], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        line = self.p.stdout.readline().decode()
        m = re.search(r"listening on (\S+)", line)
        self.url = m.group(1) if m else None

    def stop(self):
        self.p.terminate()
        self.p.wait()


class Client:
    """orvane at the end of a pipe: a command is sent, and what the screen
    shows after it is read as it comes."""

    def __init__(self, home, url):
        self.p = subprocess.Popen([CLIENT, "--home", home, "--base-url", url, "--quiet"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = b""

    def until(self, pattern, timeout):
        """Reads until the output since the last command matches; the
        match, or None at the time-out."""
        end = time.monotonic() + timeout
        regex = re.compile(pattern.encode())
        while True:
            m = regex.search(self.out)
            if m:
                return m
            left = end - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.p.stdout], [], [], left)
            if ready:
                chunk = os.read(self.p.stdout.fileno(), 1 << 16)
                if not chunk:
                    return None
                self.out += chunk

    def send(self, command):
        self.out = b""
        self.p.stdin.write((command + "\n").encode())
        self.p.stdin.flush()

    def do(self, command, pattern, timeout=30):
        self.send(command)
        return self.until(pattern, timeout)

    def peak_mb(self):
        with open("/proc/%d/status" % self.p.pid) as f:
            m = re.search(r"VmHWM:\s+(\d+) kB", f.read())
        return int(m.group(1)) / 1024 if m else -1

    def quit(self):
        try:
            self.send("quit")
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        self.p.wait(timeout=30)


def signed_in(home, url):
    c = Client(home, url)
    if not c.until(r"@loginButton", 30):
        return None
    c.do("type @userName zhangwei", r"--- screen ---")
    c.do("type @password demo1234", r"--- screen ---")
    if not c.do("tap @loginButton", r"注销", 60):
        return None
    c.do("close", r"> close")
    if not c.do("tap 移动学习", r"tabs: \[首页\]", 60):
        return None
    return c


def elective_list(work, url, rows):
    """One run: signed in, the study centre open, the elective list tapped:
    (seconds from the tap to the list on screen, peak MB), or None."""
    home = tempfile.mkdtemp(dir=work, prefix="home-")
    c = signed_in(home, url)
    try:
        if not c or not c.do("tap 学习中心", r"选修课程", 30):
            return None
        c.send("tap 选修课程")
        start = time.monotonic()
        shown = c.until(r"table @mainTableView \(%d rows\)" % rows, 120)
        spent = time.monotonic() - start
        if not shown:
            print("  the list did not show %d rows: %s" % (rows, c.out[-400:].decode("utf-8", "replace")))
            return None
        return spent, c.peak_mb()
    finally:
        if c:
            c.quit()
        shutil.rmtree(home, ignore_errors=True)


def hottest_list(work, url, rows):
    """One run: signed in, the hottest courses' list opened from the home
    page: the peak MB, or None."""
    home = tempfile.mkdtemp(dir=work, prefix="home-")
    c = signed_in(home, url)
    try:
        # A screenful down, the hottest courses' "更多" is the one on screen.
        if not c or not c.do("scroll down", r"最热课程", 30) or \
                not c.do("tap @moreButton", r"table @mainTableView \(%d rows\)" % rows, 300):
            if c:
                print("  the hottest list did not show %d rows: %s" % (rows, c.out[-400:].decode("utf-8", "replace")))
            return None
        return c.peak_mb()
    finally:
        if c:
            c.quit()
        shutil.rmtree(home, ignore_errors=True)


def list_figures(work):
    ok = True
    data = os.path.join(work, "enrolments")
    make_data(data, 5100, 5000)
    server = Server(data)
    try:
        # The demo's own not completed elective enrolments come first.
        rows = 5000 + sum(1 for e in json.load(open(os.path.join(DEMO, "catalogue.json")))["enrolments"]["10001"]
                          if e.get("user_course_type") == 1 and e.get("status") == 0)
        runs = [elective_list(work, server.url, rows) for _ in range(RUNS)]
    finally:
        server.stop()
    if any(r is None for r in runs):
        ok = failed("elective list of 5,000 enrolments, tap to list", "see above")
    else:
        ok = report("elective list of 5,000 enrolments at the terminal: tap to list",
                    statistics.median(r[0] for r in runs), " s", "<=", 1.0) and ok
        ok = report("elective list of 5,000 enrolments at the terminal: peak memory of orvane",
                    max(r[1] for r in runs), " MB", "<", 80) and ok
    shutil.rmtree(data, ignore_errors=True)

    data = os.path.join(work, "catalogue")
    make_data(data, 50000, 0)
    server = Server(data)
    try:
        peaks = [hottest_list(work, server.url, 50000) for _ in range(max(1, min(RUNS, 2)))]
    finally:
        server.stop()
    if any(p is None for p in peaks):
        ok = failed("hottest list of 50,000 courses, peak memory", "see above")
    else:
        ok = report("hottest list of 50,000 courses at the terminal: peak memory of orvane", max(peaks), " MB", "<",
                    250) and ok
    return ok


def main():
    what = sys.argv[2] if len(sys.argv) > 2 else "start"
    work = tempfile.mkdtemp(prefix="orvane-bench-client-")
    try:
        ok = start_figures(work) if what == "start" else list_figures(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
