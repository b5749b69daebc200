"""Page data of the program's origin (localStorage, IndexedDB) survives a restart of the program."""

from desktop_support import desktop_test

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


def main(desktop, checks):
    with desktop.driven() as driver:
        checks.equal(driver.execute_async(READ), {"local": None, "indexed": None}, "a fresh home holds nothing")
        checks.equal(driver.execute_async(WRITE), "written", "the values are written")
    checks.check(desktop.ended(), "the program ended")

    with desktop.driven() as driver:
        checks.equal(driver.execute_async(READ), {"local": "kept", "indexed": {"answer": 42}},
                     "localStorage and IndexedDB values survive the restart")


if __name__ == "__main__":
    desktop_test(main)
