"""A pointer for a wlroots compositor (sway), as a device would give it.

A headless sway has no input device, so its seat has no pointer and
`swaymsg seat … cursor press` reaches no client. A client of the wlr
virtual-pointer protocol (zwlr_virtual_pointer_manager_v1) adds one: what it
sends goes through the compositor's own pointer path, to Wayland clients and
to Xwayland alike.

The client speaks the Wayland wire protocol itself (a few requests, no
library): each message is the object id, then the size in bytes (high 16
bits) and the opcode (low 16 bits) of one 32-bit word, then the arguments as
32-bit words; strings are a length with the NUL, then the bytes padded to 4.

Run as a program: `wlpointer.py SOCKET WIDTH HEIGHT click X Y [BUTTON]`,
`… move X Y` or `… scroll X Y STEPS`.
"""

import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110  # linux/input-event-codes.h
BTN_RIGHT = 0x111

# Requests and events by opcode, in the order the protocols declare them.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0  # event
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0  # event
CALLBACK_DONE = 0  # event
MANAGER = "zwlr_virtual_pointer_manager_v1"
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_AXIS, POINTER_FRAME = 1, 2, 3, 4
POINTER_AXIS_SOURCE, POINTER_DESTROY = 5, 8
AXIS_VERTICAL, AXIS_SOURCE_WHEEL = 0, 0


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def fixed(value):
    """wl_fixed_t: a signed 24.8 fixed-point number."""
    return int(round(value * 256))


class VirtualPointer:
    """One virtual pointer on the compositor at the Wayland socket `path`, for an output of `width` × `height`
    pixels (the extent of its absolute motions)."""

    def __init__(self, path, width, height):
        self.width, self.height = width, height
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self.next_id = 2  # 1 is wl_display
        self.registry = self.new_id()
        self.send(1, DISPLAY_GET_REGISTRY, struct.pack("<I", self.registry))
        self.globals = {}
        self.roundtrip()
        if MANAGER not in self.globals:
            raise RuntimeError("the compositor offers no " + MANAGER)
        name, version = self.globals[MANAGER]
        manager = self.new_id()
        self.send(self.registry, REGISTRY_BIND,
                  struct.pack("<I", name) + wire_string(MANAGER) + struct.pack("<II", min(version, 1), manager))
        self.pointer = self.new_id()
        self.send(manager, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("<II", 0, self.pointer))  # the default seat
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def read_message(self):
        while True:
            if len(self.buffer) >= 8:
                obj, word = struct.unpack("<II", self.buffer[:8])
                size = word >> 16
                if len(self.buffer) >= size:
                    body, self.buffer = self.buffer[8:size], self.buffer[size:]
                    return obj, word & 0xFFFF, body
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.buffer += chunk

    def roundtrip(self):
        """Waits until the compositor has handled every request sent so far; records the globals announced."""
        callback = self.new_id()
        self.send(1, DISPLAY_SYNC, struct.pack("<I", callback))
        while True:
            obj, opcode, body = self.read_message()
            if obj == callback and opcode == CALLBACK_DONE:
                return
            if obj == 1 and opcode == DISPLAY_ERROR:
                _, code, length = struct.unpack("<III", body[:12])
                raise RuntimeError("Wayland error %d: %s" % (code, body[12:12 + length - 1].decode(errors="replace")))
            if obj == self.registry and opcode == REGISTRY_GLOBAL:
                name, length = struct.unpack("<II", body[:8])
                interface = body[8:8 + length - 1].decode()
                (version,) = struct.unpack("<I", body[8 + length + (-length % 4):][:4])
                self.globals[interface] = (name, version)

    @staticmethod
    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        self.send(self.pointer, POINTER_MOTION_ABSOLUTE,
                  struct.pack("<IIIII", self.now(), int(x), int(y), self.width, self.height))
        self.send(self.pointer, POINTER_FRAME)
        self.roundtrip()

    def button(self, button, pressed):
        self.send(self.pointer, POINTER_BUTTON, struct.pack("<III", self.now(), button, 1 if pressed else 0))
        self.send(self.pointer, POINTER_FRAME)
        self.roundtrip()

    def click(self, x, y, button=BTN_LEFT):
        self.move(x, y)
        time.sleep(0.1)  # the surface under the pointer learns that it is there
        self.button(button, True)
        time.sleep(0.05)
        self.button(button, False)

    def scroll(self, steps):
        """Turns the wheel by `steps` notches, down for positive ones (15 units each, as libinput gives)."""
        for _ in range(abs(steps)):
            self.send(self.pointer, POINTER_AXIS_SOURCE, struct.pack("<I", AXIS_SOURCE_WHEEL))
            self.send(self.pointer, POINTER_AXIS,
                      struct.pack("<IIi", self.now(), AXIS_VERTICAL, fixed(15 if steps > 0 else -15)))
            self.send(self.pointer, POINTER_FRAME)
            self.roundtrip()

    def close(self):
        self.send(self.pointer, POINTER_DESTROY)
        self.roundtrip()
        self.sock.close()


def main(argv):
    path, width, height, what = argv[1], int(argv[2]), int(argv[3]), argv[4]
    if not os.path.isabs(path):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
    pointer = VirtualPointer(path, width, height)
    x, y = int(argv[5]), int(argv[6])
    if what == "click":
        pointer.click(x, y, int(argv[7]) if len(argv) > 7 else BTN_LEFT)
    elif what == "move":
        pointer.move(x, y)
    elif what == "scroll":
        pointer.move(x, y)
        pointer.scroll(int(argv[7]))
    else:
        sys.exit("unknown action " + what)
    time.sleep(0.1)
    pointer.close()


if __name__ == "__main__":
    main(sys.argv)
