"""The package on this machine: whether it is installed, a built .deb installed with apt
and purged again, and what a package is built from (the tracked files, as a clone holds
them) and fetched with (the Debian 12 sources apt reads here). packaging/ and the desktop
tests go through it; the standard library alone, so that they ask before scripts/deps."""

import glob
import os
import re
import subprocess

from harness.failure import check

SUITE = "bookworm"
VERSION = "1.0.0"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                      text=True).stdout.strip()
DEBS = [f"quandrix_{VERSION}_{ARCH}.deb", f"quandrix-dbgsym_{VERSION}_{ARCH}.deb"]
# On a shared machine another apt-get may hold the lock for a while.
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=120"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def status():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "quandrix"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def install(deb):
    result = subprocess.run([*APT, "install", "-y", "-q", "--no-install-recommends",
                             os.path.abspath(deb)], env=APT_ENV, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    check(result.returncode == 0, f"apt-get install failed: {result.stdout}{result.stderr}")


def purge():
    """Purges the package if any of it is here; what apt-get said when that failed."""
    if status() == "not-installed":
        return None
    result = subprocess.run([*APT, "purge", "-y", "-q", "quandrix"], env=APT_ENV,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return None if result.returncode == 0 else f"{result.stdout}{result.stderr}"


def copy_tracked(source, target):
    """The tracked files as they stand in the work tree: what a clone of it would hold."""
    names = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True,
                           check=True).stdout
    os.makedirs(target)
    files = subprocess.run(["tar", "-C", source, "--null", "-T", "-", "-cf", "-"],
                           input=names, capture_output=True, check=True).stdout
    subprocess.run(["tar", "-xf", "-", "-C", target], input=files, check=True)


def mirror_files():
    """The source lists apt reads here that name the Debian 12 suites."""
    found = []
    for path in (["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
                 + sorted(glob.glob("/etc/apt/sources.list.d/*.sources"))):
        if os.path.isfile(path):
            with open(path) as f:
                if re.search(rf"^[^#]*\b{SUITE}\b", f.read(), re.M):
                    found.append(path)
    return found
