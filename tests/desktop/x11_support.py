"""What the desktop tests ask of the X server that the command-line tools cannot do: ask a window to
close the way a window manager's close button does, and announce a work area the way a window
manager does. Plain ctypes over libX11."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong

_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = Atom
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XCreateSimpleWindow.restype = Window
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_int]
_xlib.XDeleteProperty.argtypes = [ctypes.c_void_p, Window, Atom]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XFlush.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

XA_ATOM = 4
XA_CARDINAL = 6
XA_WINDOW = 33
PROP_MODE_REPLACE = 0
CLIENT_MESSAGE = 33


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", _ClientMessageData)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Display:
    def __init__(self):
        self.handle = _xlib.XOpenDisplay(None)
        if not self.handle:
            raise RuntimeError("cannot open the display")
        self.root = _xlib.XDefaultRootWindow(self.handle)

    def atom(self, name):
        return _xlib.XInternAtom(self.handle, name.encode(), 0)

    def _set(self, window, name, kind, values):
        array = (ctypes.c_long * len(values))(*values)
        _xlib.XChangeProperty(self.handle, window, self.atom(name), kind, 32, PROP_MODE_REPLACE, array, len(values))

    def ask_to_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        event = _XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data.l[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data.l[1] = 0
        _xlib.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        _xlib.XFlush(self.handle)

    def announce_work_area(self, x, y, width, height):
        """Says, as an EWMH window manager would, that the desktop's work area is this rectangle. Only
        _NET_WORKAREA is listed as supported, so that programs keep placing and focusing windows
        themselves. Lasts while this connection is open."""
        check = _xlib.XCreateSimpleWindow(self.handle, self.root, -1, -1, 1, 1, 0, 0, 0)
        self._set(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
        self._set(self.root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, [check])
        self._set(self.root, "_NET_SUPPORTED", XA_ATOM, [self.atom("_NET_WORKAREA")])
        self._set(self.root, "_NET_WORKAREA", XA_CARDINAL, [x, y, width, height])
        _xlib.XSync(self.handle, 0)

    def close(self):
        for name in ("_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA"):
            _xlib.XDeleteProperty(self.handle, self.root, self.atom(name))
        _xlib.XCloseDisplay(self.handle)
