"""An install that the package manager keeps current: the Debian package made by CPack, installed
with dpkg, starts, never asks the release server, and its Updates tab names the package manager.
Needs root (dpkg installs under /usr); the package is removed again at the end."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_support import OPEN_UPDATES, UPDATES_ROW, SKIP, Checks, Desktop, require_display

PACKAGE = "lumivane-desktop"
MANAGED = "Your system's package manager keeps Lumivane up to date (for example, yay -Syu on Arch)."


def installed(package):
    answer = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return answer.returncode == 0 and "install ok installed" in answer.stdout


def dpkg(*args):
    # Another dpkg run (an apt install elsewhere) may hold the lock for a while.
    for _ in range(60):
        answer = subprocess.run(["dpkg", *args], capture_output=True, text=True)
        if answer.returncode == 0 or "lock" not in answer.stderr:
            return answer
        time.sleep(2)
    return answer


def main():
    require_display()
    if os.geteuid() != 0 or not shutil.which("dpkg") or not shutil.which("cpack"):
        print("needs root, dpkg and cpack: skipped")
        sys.exit(SKIP)
    if installed(PACKAGE):
        print(f"{PACKAGE} is installed already: skipped, to leave it as it is")
        sys.exit(SKIP)
    build_dir, server_script = sys.argv[1:3]
    checks = Checks()
    work = tempfile.mkdtemp(prefix="lumivane-package-")
    desktop = Desktop("/usr/bin/lumivane")
    try:
        # The build is a test build, so that the program can be pointed at a local release server:
        # packaging one has to be asked for.
        made = subprocess.run(["cpack", "-G", "DEB", "-B", work], cwd=build_dir, capture_output=True, text=True,
                              env={**os.environ, "LUMIVANE_PACKAGE_TEST_BUILD": "1"})
        debs = glob.glob(os.path.join(work, f"{PACKAGE}_*.deb"))
        checks.check(made.returncode == 0 and len(debs) == 1, "CPack makes the Debian package")
        if not debs:
            print(made.stdout, made.stderr)
            checks.exit()
        answer = dpkg("-i", debs[0])
        checks.check(answer.returncode == 0, "dpkg installs it" + ("" if answer.returncode == 0 else ": " + answer.stderr))
        for path in ("/usr/bin/lumivane", "/usr/share/applications/app.lumivane.desktop.desktop",
                     "/usr/share/icons/hicolor/32x32/apps/app.lumivane.desktop.png",
                     "/usr/share/icons/hicolor/128x128/apps/app.lumivane.desktop.png",
                     "/usr/share/icons/hicolor/256x256/apps/app.lumivane.desktop.png"):
            checks.check(os.path.isfile(path), f"the package installs {path}")
        checks.check(os.access("/usr/bin/lumivane", os.X_OK), "the installed program can be run")

        # A release server that offers a newer version, so that a check would have something to find.
        root = os.path.join(work, "root")
        os.makedirs(root)
        cert = os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", os.path.join(work, "cert.key"), "-out", cert], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = os.path.join(work, "requests.log")
        server = desktop.helper([sys.executable, server_script, root, cert, os.path.join(work, "cert.key"), log],
                                stdout=subprocess.PIPE)
        port = int(server.stdout.readline())
        with open(os.path.join(root, "latest.json"), "w") as manifest:
            manifest.write('{"version": "9.0.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "", "platforms": '
                           '{"linux-x86_64": {"url": "https://127.0.0.1:%d/x", "signature": "eA=="}}}' % port)
        desktop.env["LUMIVANE_TEST_UPDATER_ENDPOINT"] = f"https://127.0.0.1:{port}/latest.json"
        desktop.env["LUMIVANE_TEST_UPDATER_CA_FILE"] = cert

        process, inspector = desktop.launch_inspected()
        with desktop.attached(inspector) as driver:
            driver.wait_for("return document.querySelector('.app__rail') !== null", timeout=30)
            # Past the check 4 s after start, and a focus of the window.
            time.sleep(6)
            driver.execute("window.dispatchEvent(new Event('focus'));")
            checks.check(driver.wait_for(OPEN_UPDATES, timeout=10), "the Updates tab opens")
            row = driver.execute(UPDATES_ROW)
            checks.equal(row and row["hint"], MANAGED, "the tab names the package manager")
            checks.equal(row and row["button"], None, "the tab offers no check and no install")
            checks.equal(row and row["note"], None, "the tab has no note")
            checks.equal(row and row["label"], "You're on Lumivane 1.5.3", "the tab names the installed version")
        checks.equal(process.poll(), None, "the installed program runs")
        desktop.stop(process)
        requests = open(log).read().split() if os.path.exists(log) else []
        checks.equal(requests, [], "the release server was never asked")
    finally:
        desktop.close()
        if installed(PACKAGE):
            answer = dpkg("--purge", PACKAGE)
            checks.check(answer.returncode == 0, "the package is removed again")
        shutil.rmtree(work, ignore_errors=True)
    checks.exit()


if __name__ == "__main__":
    main()
