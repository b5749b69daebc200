"""Page data of the program's origin (localStorage, IndexedDB) survives a restart of the program."""

import sys

from desktop_support import APP_URL, Checks, Driver, PrivateHome, require_display, wait_until_gone

WRITE = """
var done = arguments[0];
localStorage.setItem("lumivane.restart-test", "kept");
var open = indexedDB.open("lumivane-restart-test", 1);
open.onupgradeneeded = function () { open.result.createObjectStore("kv"); };
open.onerror = function () { done("open failed"); };
open.onsuccess = function () {
  var tx = open.result.transaction("kv", "readwrite");
  tx.objectStore("kv").put({answer: 42}, "record");
  tx.oncomplete = function () { open.result.close(); done("written"); };
  tx.onerror = function () { done("write failed"); };
};
"""

READ = """
var done = arguments[0];
var stored = localStorage.getItem("lumivane.restart-test");
var open = indexedDB.open("lumivane-restart-test", 1);
open.onupgradeneeded = function () { open.result.createObjectStore("kv"); };
open.onerror = function () { done({local: stored, indexed: "open failed"}); };
open.onsuccess = function () {
  var get = open.result.transaction("kv").objectStore("kv").get("record");
  get.onsuccess = function () { done({local: stored, indexed: get.result === undefined ? null : get.result}); };
  get.onerror = function () { done({local: stored, indexed: "read failed"}); };
};
"""


def main():
    require_display()
    program = sys.argv[1]
    checks = Checks()
    home = PrivateHome()
    try:
        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            checks.equal(driver.execute_async(READ), {"local": None, "indexed": None}, "a fresh home holds nothing")
            checks.equal(driver.execute_async(WRITE), "written", "the values are written")
        finally:
            driver.close()
        checks.check(wait_until_gone(program, home), "the program ended")

        driver = Driver(program, home)
        try:
            driver.start()
            driver.navigate(APP_URL)
            checks.equal(driver.execute_async(READ), {"local": "kept", "indexed": {"answer": 42}},
                         "localStorage and IndexedDB values survive the restart")
        finally:
            driver.close()
    finally:
        wait_until_gone(program, home)
        home.remove()
    checks.exit()


if __name__ == "__main__":
    main()
