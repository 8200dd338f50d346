"""Frames per second of the WebAssembly machine in headless Chromium, unpaced,
beside the native runner's figure, on the benchmark cartridges.

  web_bench.py --site DIR --runner corvane-headless [--frames N] [--runs N] NAME=CART ...

Per cartridge (loaded through the page's file picker, 180 frames of warm-up):
  page     frames run one at a time the way the page runs them: pad bits
           set, the frame, the sound taken, the 240x320 screen converted and
           drawn on the canvas (every frame drawn: the page itself draws at
           most once per display refresh)
  machine  cv_run_frames alone: the frames with the screen copy and the
           sound mixing of the web host, nothing drawn
  native   corvane-headless --bench (the machine alone, no screen copy or mixing)
Each figure is the median of the runs; every run takes the three in turn."""
import argparse
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import chromium  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--frames", type=int, default=3000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("carts", nargs="+")
    args = parser.parse_args()

    browser = chromium.Chromium(timeout=120)
    rows = []
    try:
        browser.navigate("file://" + os.path.abspath(args.site) + "/index.html")
        browser.evaluate("corvane.ready.then(() => true)")
        browser.evaluate("corvane.setPaused(true)")
        version = browser.call("Browser.getVersion")["product"]
        for item in args.carts:
            name, _, cart = item.partition("=")
            count = browser.evaluate("corvane.loadCount()")
            browser.set_files("#file-input", [cart])
            browser.wait_for("corvane.loadCount() > %d" % count)
            browser.evaluate("corvane.step(180)")
            # The three figures in turn in every run, so a change of the
            # machine's load touches all three alike.
            page, machine, native = [], [], []
            for _ in range(args.runs):
                page.append(browser.evaluate("corvane.bench(%d)" % args.frames))
                machine.append(browser.evaluate("corvane.benchMachine(%d)" % args.frames))
                out = subprocess.run([args.runner, "--bench", "--frames", str(args.frames), "--no-save", cart],
                                     check=True, capture_output=True, text=True).stdout
                native.append(float(re.search(r"fps=([0-9.]+)", out).group(1)))
            row = (name, statistics.median(page), statistics.median(machine), statistics.median(native))
            rows.append(row)
            print("%-8s page=%.0f machine=%.0f native=%.0f" % row, flush=True)
    finally:
        browser.close()
    print("browser: " + version)
    print("| cartridge | page fps | machine fps (web) | native fps | page / 60 | web machine / native |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for name, page, machine, native in rows:
        print("| %s | %.0f | %.0f | %.0f | %.0fx | %.0f%% |" % (name, page, machine, native, page / 60,
                                                             100 * machine / native))


if __name__ == "__main__":
    main()
