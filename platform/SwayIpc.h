#pragma once
// sway's IPC (the i3 protocol on the socket named by SWAYSOCK): how the popup
// asks sway to place its XWayland window. sway centres every floating X11
// window on each configure request and sets no _NET_WORKAREA, so the window's
// own position and the X work area are not enough there. Each message is the
// magic "i3-ipc", the payload's length and the message type (32 bits each, in
// the machine's byte order), then the payload; a reply has the same shape.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sway_ipc {

/// A rectangle of the layout, in pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// One workspace of a GET_WORKSPACES reply: its usable area (the output less the bars' exclusive zones).
struct Workspace {
    Rect area;
    bool visible = false;
};

/// The workspaces of a GET_WORKSPACES reply (a JSON array of objects), each with a "rect"; empty for text
/// that is not such an array. Keys of nested objects (a workspace's windows) are not the workspace's.
std::vector<Workspace> parse_workspaces(std::string_view json);

/// Whether a RUN_COMMAND reply says every command succeeded; false for an empty or malformed reply.
bool command_succeeded(std::string_view json);

/// Whether sway's socket is named in the environment (a sway session).
bool available();

/// The reply to one message of `type`, waiting at most 500 ms; "" without sway or on any error.
std::string request(std::uint32_t type, const std::string& payload);

/// Runs sway commands ("[id=…] move absolute position 10 20"); true when sway carried them all out.
bool run_command(const std::string& command);

/// The usable area of the visible workspace nearest to the layout point (x, y); false, leaving `area` as
/// it was, without sway or workspaces.
bool work_area_near(int x, int y, Rect& area);

}  // namespace sway_ipc
