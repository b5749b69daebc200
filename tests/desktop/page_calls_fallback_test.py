"""The program writes the page extension that carries JSON calls into a private folder of the user's
runtime folder. When that folder is a link to somewhere else, nothing there is loaded: the program
says so, and JSON calls go over fetch with the same answers."""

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

    port = webdriver.free_port()
    env = dict(desktop.env)
    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    errors_path = os.path.join(desktop.home.path, "stderr.log")
    with open(errors_path, "w") as errors:
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    desktop.callback(end_process, process)
    with desktop.attached(port) as driver:
        checks.check(driver.wait_for("return !!window.__LUMIVANE_INTERNALS__ && document.readyState === 'complete'",
                                     timeout=30), "the page is up")
        got = driver.execute_async(INVOKE)
        # Without the extension in the page process the bridge has no other way than fetch.
        pages = page_processes(process.pid)
        loaded = [path for pid in pages for path in mapped_files(pid) if path.endswith("/page-ipc.so")]
    checks.check(bool(pages) and not loaded, f"no page process loaded the extension ({pages}, {loaded})")
    answers = [[True, None], [False, "Command no_such_command not found"], [False, "IPC body nested too deeply"]]
    checks.equal(got, answers, "JSON calls go over fetch, with the same answers and refusals")
    with open(errors_path) as f:
        said = f.read()
    checks.check(f"page calls go the slower way: {os.path.join(desktop.env['XDG_RUNTIME_DIR'], name)} is not a "
                 "private folder of this user" in said, f"the program says why ({said[-400:]!r})")
    checks.equal(os.listdir(elsewhere), ["page-ipc.so"], "nothing was written through the link")


if __name__ == "__main__":
    desktop_test(main)
