"""Screenshots of the page as a phone shows it, held upright (360x640) and
sideways (640x360), with the demo running, and as a desktop browser shows it
(1024x768, no touch screen); then the console view upright and on the
desktop, and the More… panel open upright.

  screenshots.py --site DIR --out DIR"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402


def shoot(site, path, width, height, touch, view="handheld", panel=False):
    browser = chromium.Chromium(width=width, height=height)
    try:
        if touch:
            browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        orientation = {"type": "portraitPrimary" if height >= width else "landscapePrimary",
                       "angle": 0 if height >= width else 90}
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                     mobile=touch, screenOrientation=orientation)
        url = "file://" + os.path.abspath(site) + "/index.html"
        browser.navigate(url)
        browser.evaluate("localStorage.setItem('corvane.view', %r)" % view)
        browser.navigate("about:blank")
        browser.navigate(url + "#demo")
        browser.wait_for("(c => c && c.name === 'demo.nes')(corvane.cartridge())")
        time.sleep(2)  # the title scrolls in
        if panel:
            browser.evaluate("document.getElementById('settings').click()")
        browser.screenshot(path)
        print(path)
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    shoot(args.site, os.path.join(args.out, "portrait.png"), 360, 640, True)
    shoot(args.site, os.path.join(args.out, "landscape.png"), 640, 360, True)
    shoot(args.site, os.path.join(args.out, "desktop.png"), 1024, 768, False)
    shoot(args.site, os.path.join(args.out, "portrait-console.png"), 360, 640, True, view="console")
    shoot(args.site, os.path.join(args.out, "desktop-console.png"), 1024, 768, False, view="console")
    shoot(args.site, os.path.join(args.out, "portrait-more.png"), 360, 640, True, panel=True)


if __name__ == "__main__":
    main()
