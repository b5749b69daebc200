"""The program writes the page extension that carries JSON calls into a private folder of the user's
runtime folder. When that folder is a link to somewhere else, or another user could swap a folder on
the way to it, nothing there is loaded: the program says so once, and JSON calls go over fetch with
the same answers."""

import hashlib
import os
import shutil
import subprocess

from desktop_support import desktop_test, end_process, mapped_files, page_processes, webdriver

INVOKE = """
var done = arguments[0], I = window.__LUMIVANE_INTERNALS__;
function settle(p) { return p.then(function (v) { return [true, v]; }, function (e) { return [false, e]; }); }
Promise.all([settle(I.invoke("page_ready", {})), settle(I.invoke("no_such_command", {})),
             settle(I.invoke("page_ready", JSON.parse("[".repeat(200) + "]".repeat(200))))]).then(done);
"""


def run_program(desktop, checks, env, name):
    """Starts the program with env, makes the calls and ends it; answers what it wrote on standard error."""
    port = webdriver.free_port()
    env = dict(env)
    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    errors_path = os.path.join(desktop.home.path, f"stderr-{name}.log")
    with open(errors_path, "w") as errors:
        process = subprocess.Popen([desktop.program], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    desktop.callback(end_process, process)
    with desktop.attached(port) as driver:
        checks.check(driver.wait_for("return !!window.__LUMIVANE_INTERNALS__ && document.readyState === 'complete'",
                                     timeout=30), f"{name}: the page is up")
        got = driver.execute_async(INVOKE)
        # Without the extension in the page process the bridge has no other way than fetch.
        pages = page_processes(process.pid)
        loaded = [path for pid in pages for path in mapped_files(pid) if path.endswith("/page-ipc.so")]
    checks.check(bool(pages) and not loaded, f"{name}: no page process loaded the extension ({pages}, {loaded})")
    checks.equal(got, [[True, None], [False, "Command no_such_command not found"], [False, "IPC body nested too deeply"]],
                 f"{name}: JSON calls go over fetch, with the same answers and refusals")
    checks.check(desktop.stop(process), f"{name}: the program ended")
    with open(errors_path) as f:
        return f.read()


def main(desktop, checks):
    program = desktop.program
    extension = os.path.join(os.path.dirname(os.path.realpath(program)), "platform", "gtk", "web-extension",
                             "page-ipc.so")
    with open(extension, "rb") as f:
        name = "lumivane-web-extension-" + hashlib.sha256(f.read()).hexdigest()[:16]
    # Someone else's folder, holding a file of the right name, linked where the program writes.
    elsewhere = os.path.join(desktop.home.path, "elsewhere")
    os.makedirs(elsewhere, mode=0o700)
    shutil.copy(extension, os.path.join(elsewhere, "page-ipc.so"))
    os.symlink(elsewhere, os.path.join(desktop.env["XDG_RUNTIME_DIR"], name))

    said = run_program(desktop, checks, desktop.env, "linked folder")
    checks.check(f"page calls go the slower way: {os.path.join(desktop.env['XDG_RUNTIME_DIR'], name)} is not a "
                 "private folder of this user" in said, f"the program says why ({said[-400:]!r})")
    checks.equal(os.listdir(elsewhere), ["page-ipc.so"], "nothing was written through the link")

    # A runtime folder whose parent anyone may write in, without the sticky bit: whoever could
    # rename the runtime folder could put a folder of their own in its place.
    open_parent = os.path.join(desktop.home.path, "open")
    os.makedirs(open_parent)
    os.chmod(open_parent, 0o777)
    runtime = os.path.join(open_parent, "run")
    os.makedirs(runtime, mode=0o700)
    env = dict(desktop.env)
    env["XDG_RUNTIME_DIR"] = runtime
    said = run_program(desktop, checks, env, "runtime folder under an open parent")
    line = (f"lumivane: page calls go the slower way: {runtime} is not safe from other users: {open_parent} is "
            "writable by everyone")
    checks.equal([l for l in said.splitlines() if "page calls go the slower way" in l], [line],
                 f"the program says why, once ({said[-400:]!r})")
    checks.equal([e for e in os.listdir(runtime) if e.startswith("lumivane-web-extension-")], [],
                 "no extension was written there")


if __name__ == "__main__":
    desktop_test(main)
