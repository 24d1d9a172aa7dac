#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How an HTML report opens and scrolls in headless Chromium: the time from navigation to the
load event and to the first paint with content; then the page scrolled from the top at a
person's pace (240 frames of 100 pixels, a quick flick of the wheel); then from top to bottom in
about 200 frames of at least 900 pixels (a new screenful or more each). Each frame's interval is
measured (a frame the browser took long to lay out shows as a long interval; 16.7 ms is one frame
at 60 Hz). Talks to the browser over --remote-debugging-pipe (the DevTools protocol), standard
library only.

Usage: bench/report_page.py PAGE.html [--runs N]"""
import fcntl
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys

SCROLL = """
new Promise(resolve => {
  const PACE = %d;
  const intervals = [];
  let last = performance.now();
  let y = window.scrollY;
  const height = document.documentElement.scrollHeight;
  // PACE pixels a frame for 240 frames, or else from here to the bottom in about 200 frames:
  // each shows rows not laid out before. The page may grow or shrink as the rows it skipped are
  // laid out, so the bottom is looked for anew each frame.
  const jump = PACE || Math.max(900, Math.ceil(height / 200));
  function step(now) {
    intervals.push(now - last);
    last = now;
    y += jump;
    window.scrollTo(0, y);
    const end = document.documentElement.scrollHeight - window.innerHeight;
    if (PACE ? intervals.length <= 240 : window.scrollY < end) {
      requestAnimationFrame(step);
      return;
    }
    intervals.shift(); // the wait for the first frame
    intervals.sort((a, b) => a - b);
    resolve(JSON.stringify({height: document.documentElement.scrollHeight,
      frames: intervals.length,
      median: intervals[Math.floor(intervals.length / 2)],
      p95: intervals[Math.floor(intervals.length * 0.95)],
      max: intervals[intervals.length - 1]}));
  }
  requestAnimationFrame(step);
})
"""
TIMING = """
JSON.stringify({load: performance.timing.loadEventEnd - performance.timing.navigationStart,
  paint: (performance.getEntriesByName('first-contentful-paint')[0] || {startTime: -1}).startTime,
  rows: document.querySelectorAll('tbody tr').length})
"""


class Browser:
    def __init__(self):
        commands, self._write = os.pipe()
        self._read, replies = os.pipe()
        # The browser reads commands from descriptor 3 and writes its replies to 4: each end
        # is first put above them, then moved there in the child.
        high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (commands, replies)]
        os.close(commands)
        os.close(replies)

        def descriptors():
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        args = [shutil.which("chromium") or "chromium", "--headless", "--disable-gpu",
                "--remote-debugging-pipe", "--no-first-run", "--window-size=1280,900",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        self.process = subprocess.Popen(args, pass_fds=(3, 4, *high), preexec_fn=descriptors,
                                        stderr=subprocess.DEVNULL)
        for fd in high:
            os.close(fd)
        self._next = 0
        self._buffer = b""
        self._events = []

    def _message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._read, 1 << 20)
            if not chunk:
                raise SystemExit("the browser closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self._next += 1
        command = {"id": self._next, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(self._write, json.dumps(command).encode() + b"\0")
        while True:
            message = self._message()
            if message.get("id") == self._next:
                if "error" in message:
                    raise SystemExit("%s: %s" % (method, message["error"]))
                return message["result"]
            self._events.append(message)

    def wait_for(self, method):
        while True:
            for i, event in enumerate(self._events):
                if event.get("method") == method:
                    return self._events.pop(i)
            self._events.append(self._message())

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        self.process.wait(timeout=30)


def measure(page):
    browser = Browser()
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Page.enable", session=session)
        # The page allows no script; the measuring one comes from here.
        browser.call("Page.setBypassCSP", {"enabled": True}, session=session)
        browser.call("Page.navigate", {"url": page.as_uri()}, session=session)
        browser.wait_for("Page.loadEventFired")

        def evaluate(expression):
            result = browser.call("Runtime.evaluate", {"expression": expression,
                                                       "awaitPromise": True,
                                                       "returnByValue": True}, session=session)
            return json.loads(result["result"]["value"])

        timing = evaluate(TIMING)
        timing["pace"] = evaluate(SCROLL % 100)
        evaluate("window.scrollTo(0, 0); 'null'")
        timing.update(evaluate(SCROLL % 0))
        return timing
    finally:
        browser.close()


def main():
    page = pathlib.Path(sys.argv[1]).resolve()
    runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 3
    results = []
    for _ in range(runs):
        results.append(measure(page))
        r = results[-1]
        print("rows %(rows)d, load %(load)d ms, first paint %(paint).0f ms" % r)
        print("  at a person's pace, %(frames)d frames of 100 px: median %(median).1f ms, "
              "95th %(p95).1f ms, longest %(max).1f ms" % r["pace"])
        print("  top to bottom, %(frames)d frames over %(height)d px: median %(median).1f ms, "
              "95th %(p95).1f ms, longest %(max).1f ms" % r, flush=True)

    def median(key, of=lambda r: r):
        return statistics.median(of(r)[key] for r in results)

    print("median of %d runs: load %d ms, first paint %.0f ms" % (runs, median("load"),
                                                                 median("paint")))
    print("  at a person's pace: median frame %.1f ms, 95th percentile %.1f ms, longest %.1f ms"
          % tuple(median(k, lambda r: r["pace"]) for k in ("median", "p95", "max")))
    print("  top to bottom: median frame %.1f ms, 95th percentile %.1f ms, longest %.1f ms"
          % tuple(median(k) for k in ("median", "p95", "max")))

if __name__ == "__main__":
    main()
