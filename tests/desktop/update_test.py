"""Updates end to end: a copy of the program (1.5.3) in a writable folder, started by a sign-in link,
checks a local HTTPS release server (its test certificate trusted for this run only, through the test
build's updater settings), downloads the signed newer build, replaces its executable and restarts as
the new version, without the link. A tampered package ends with the failure text, the old executable
unchanged and running; a restart whose executable cannot run is refused and the program runs on."""

import base64
import contextlib
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

from desktop_support import OPEN_UPDATES, UPDATES_ROW, Checks, Desktop, require_display, wait


# The platform a build for this processor is released for.
TARGET = {"x86_64": "linux-x86_64", "aarch64": "linux-aarch64"}.get(platform.machine(), f"linux-{platform.machine()}")
SIGN_IN_LINK = "lumivane://auth?code=update-test"

RESTART = """
var done = arguments[0];
window.__LUMIVANE_INTERNALS__.invoke("plugin:process|restart", {}).then(
  function () { done({ok: true}); }, function (e) { done({ok: false, error: String(e)}); });
"""


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return f.read().split(b"\0")[:-1]


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class ReleaseServer:
    """The release server: a signing key, a certificate and tests/support/https_server.py on loopback."""

    def __init__(self, work, script, next_program, version):
        self.work = work
        self.root = os.path.join(work, "root")
        os.makedirs(self.root)
        self.version = version
        run("minisign", "-G", "-W", "-p", os.path.join(work, "key.pub"), "-s", os.path.join(work, "key.sec"))
        self.cert = os.path.join(work, "cert.pem")
        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
            "-keyout", os.path.join(work, "cert.key"), "-out", self.cert)
        self.package = read(next_program)
        write(os.path.join(self.root, "lumivane"), self.package)
        signature = os.path.join(work, "lumivane.minisig")
        run("minisign", "-S", "-s", os.path.join(work, "key.sec"), "-m", os.path.join(self.root, "lumivane"),
            "-x", signature, "-t", f"version:{version} target:{TARGET}")
        self.signature = base64.b64encode(read(signature)).decode()
        self.process = subprocess.Popen([sys.executable, script, self.root, self.cert, os.path.join(work, "cert.key")],
                                        stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())

    def offer(self, name):
        manifest = ('{"version": "%s", "pub_date": "2026-12-01T09:30:00Z", "notes": "Newer", "platforms": '
                    '{"%s": {"url": "https://127.0.0.1:%d/%s", "signature": "%s"}}}'
                    % (self.version, TARGET, self.port, name, self.signature))
        write(os.path.join(self.root, "latest.json"), manifest.encode())

    def env(self):
        return {
            "LUMIVANE_TEST_UPDATER_ENDPOINT": f"https://127.0.0.1:{self.port}/latest.json",
            "LUMIVANE_TEST_UPDATER_PUBKEY": base64.b64encode(read(os.path.join(self.work, "key.pub"))).decode(),
            "LUMIVANE_TEST_UPDATER_CA_FILE": self.cert,
        }

    def stop(self):
        self.process.terminate()
        self.process.wait()


def wait_row(driver, condition, timeout=60):
    """The Updates tab's row once condition(row) holds (or the last row seen)."""
    deadline = time.monotonic() + timeout
    while True:
        row = driver.execute(UPDATES_ROW)
        if (row and condition(row)) or time.monotonic() > deadline:
            return row
        time.sleep(0.2)


def open_updates(driver):
    driver.wait_for("return document.querySelector('.app__rail') !== null", timeout=30)
    return driver.wait_for(OPEN_UPDATES, timeout=10)


def check_and_install(checks, driver, version):
    """Presses "Check for updates" (unless the check at start found the update first), then
    "Update and restart"."""
    checks.check(open_updates(driver), "the Updates tab opens")
    row = driver.execute(UPDATES_ROW)
    if row and row["button"] == "Check for updates":
        driver.execute("document.querySelector('.set-row__control button').click();")
    row = wait_row(driver, lambda row: row["hint"] not in (None, "Checking…"))
    checks.equal(row and row["hint"], f"Lumivane {version} is available", "the check shows the newer version")
    checks.equal(row and row["button"], "Update and restart", "the tab offers the install")
    driver.execute("document.querySelector('.set-row__control button').click();")


@contextlib.contextmanager
def installed_copy(program, server):
    """A desktop whose program is a copy of the program in a writable folder, as a user-local install,
    told to use the release server; answers (desktop, its folder, the copy's bytes)."""
    folder = tempfile.mkdtemp(prefix="lumivane-install-")
    try:
        executable = os.path.join(folder, "lumivane")
        shutil.copy(program, executable)
        os.chmod(executable, 0o755)
        with Desktop(executable) as desktop:
            desktop.env.update(server.env())
            yield desktop, folder, read(executable)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def installed_run(checks, program, server, version):
    with installed_copy(program, server) as (desktop, folder, original):
        executable = desktop.program
        process, inspector = desktop.launch_inspected(SIGN_IN_LINK)
        # The command line reads empty while the start's exec is under way.
        checks.check(wait(lambda: command_line(process.pid) == [executable.encode(), SIGN_IN_LINK.encode()]),
                     "the first start has the link")
        with desktop.attached(inspector) as driver:
            check_and_install(checks, driver, version)

        checks.check(wait(lambda: read(executable) == server.package, 60), "the executable is the new build")
        checks.check(wait(lambda: os.readlink(f"/proc/{process.pid}/exe") == executable, 60),
                     "the program restarted from the new executable")
        checks.equal(process.poll(), None, "the restarted program runs")
        wait(lambda: command_line(process.pid) == [executable.encode()], 10)
        checks.equal(command_line(process.pid), [executable.encode()],
                     "the restart runs the executable alone, without the first start's link")
        checks.equal(os.stat(executable).st_mode & 0o777, 0o755, "the executable keeps its permissions")
        checks.equal(sorted(os.listdir(folder)), ["lumivane"], "nothing is left beside the executable")

        with desktop.attached(inspector) as driver:
            checks.check(open_updates(driver), "the restarted program's Updates tab opens")
            row = wait_row(driver, lambda row: version in row["label"], 20)
            checks.equal(row and row["label"], f"You're on Lumivane {version}", "the restarted program is the new version")
        checks.check(original != server.package, "the old and new builds differ")


def tampered_run(checks, program, server, version):
    tampered = bytearray(server.package)
    tampered[len(tampered) // 2] ^= 0x01
    write(os.path.join(server.root, "tampered"), bytes(tampered))
    server.offer("tampered")
    with installed_copy(program, server) as (desktop, folder, original):
        executable = desktop.program
        process, inspector = desktop.launch_inspected()
        with desktop.attached(inspector) as driver:
            check_and_install(checks, driver, version)
            failure = "Update failed: the update's signature does not match the package"
            row = wait_row(driver, lambda row: row["toast"] and "failed" in row["toast"])
            checks.equal(row and row["toast"], failure, "the failure text is shown")
            checks.equal(row and row["button"], "Update and restart", "the install can be tried again")
            checks.equal(row and row["hint"], f"Lumivane {version} is available", "the update stays offered")

            # A restart whose executable cannot run is refused with the reason; the program runs on.
            os.chmod(executable, 0o644)
            try:
                answer = driver.execute_async(RESTART)
            finally:
                os.chmod(executable, 0o755)
            refusal = f"the program cannot restart: {executable}: Permission denied"
            checks.equal(answer, {"ok": False, "error": refusal}, "a restart that cannot run is refused with the reason")
            checks.equal(driver.execute("return 1 + 1"), 2, "the page still answers")
        checks.check(read(executable) == original, "the old executable is unchanged, byte for byte")
        checks.equal(os.readlink(f"/proc/{process.pid}/exe"), executable, "the old program still runs from it")
        checks.equal(process.poll(), None, "the old program is still running")
        checks.equal(sorted(os.listdir(folder)), ["lumivane"], "nothing is left beside the executable")


def main():
    require_display()
    program, next_program, version, server_script = sys.argv[1:5]
    checks = Checks()
    work = tempfile.mkdtemp(prefix="lumivane-release-")
    server = ReleaseServer(work, server_script, next_program, version)
    try:
        server.offer("lumivane")
        installed_run(checks, program, server, version)
        tampered_run(checks, program, server, version)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    checks.exit()


if __name__ == "__main__":
    main()
