"""The page audit for bench/web_figures.py: Lighthouse from npm (pinned with its
integrity hashes in bench/lighthouse/package-lock.json, installed by `npm ci` into
build-bench/lighthouse/ on the first run), its mobile settings (the default: a slow 4G
phone, simulated), on Debian's chromium, with no traffic but to the page.
"""

import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PINNED = os.path.join(HERE, "lighthouse")
INSTALLED = os.path.join(HERE, "..", "build-bench", "lighthouse")
CATEGORIES = ["performance", "accessibility", "best-practices", "seo"]
CHROME_FLAGS = ["--headless=new", "--disable-background-networking",
                "--disable-component-update", "--disable-default-apps", "--disable-sync",
                "--disable-domain-reliability", "--metrics-recording-only",
                "--no-default-browser-check", "--no-first-run"]


def lighthouse():
    """The pinned Lighthouse, installed if need be; None without npm."""
    program = os.path.join(INSTALLED, "node_modules", ".bin", "lighthouse")
    if os.path.exists(program):
        return program
    if shutil.which("npm") is None:
        return None
    os.makedirs(INSTALLED, exist_ok=True)
    for name in ["package.json", "package-lock.json"]:
        shutil.copy(os.path.join(PINNED, name), INSTALLED)
    subprocess.run(["npm", "ci", "--prefix", INSTALLED, "--ignore-scripts", "--no-audit",
                    "--no-fund", "--loglevel=error"], check=True)
    return program


def scores(program, url):
    """The four scores (0 to 100) and the metrics' shown values, of one audit."""
    flags = CHROME_FLAGS + (["--no-sandbox"] if os.geteuid() == 0 else [])
    with tempfile.TemporaryDirectory(prefix="quandrix-audit-") as folder:
        report = os.path.join(folder, "report.json")
        subprocess.run([program, url, "--quiet", "--output=json", "--output-path=" + report,
                        "--only-categories=" + ",".join(CATEGORIES),
                        "--chrome-flags=" + " ".join(flags)],
                       env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"), check=True,
                       timeout=300)
        with open(report) as f:
            result = json.load(f)
    four = {name: round(100 * result["categories"][name]["score"]) for name in CATEGORIES}
    metrics = {name: result["audits"][name]["displayValue"] for name in
               ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                "cumulative-layout-shift", "speed-index"]}
    return four, metrics
