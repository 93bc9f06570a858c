// sway's IPC: the workspaces' usable areas read from a GET_WORKSPACES reply,
// a command's success, and one message exchanged with a stand-in for sway's
// socket (the i3 wire format: magic, length, type, payload).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SwayIpc.h"

namespace {

// Shaped as sway 1.7 answers: a workspace's windows carry "rect" and "visible" of their own.
constexpr char kTwoOutputs[] = R"([
  { "id": 4, "type": "workspace", "rect": { "x": 0, "y": 30, "width": 1280, "height": 770 },
    "nodes": [ { "id": 7, "rect": { "x": 10, "y": 40, "width": 100, "height": 100 }, "visible": false,
                 "name": "a \"quoted\" {title}" } ],
    "floating_nodes": [ ], "name": "1", "output": "HEADLESS-1", "focused": true, "visible": true },
  { "id": 5, "type": "workspace", "visible": false, "rect": { "x": 0, "y": 30, "width": 1280, "height": 770 } },
  { "id": 6, "type": "workspace", "rect": {"x":1280,"y":0,"width":1920,"height":1050}, "visible":true }
])";

TEST(SwayIpcTest, WorkspacesAreReadAtTheirOwnDepth) {
    // The first workspace's window sits between the workspace's own rect and its own "visible", so
    // the first "visible" in the text is the window's false. Only a reader that keeps track of
    // nesting reports true here.
    const auto workspaces = sway_ipc::parse_workspaces(kTwoOutputs);
    // The checks below index up to workspaces[2], so a shorter list has to end the test here.
    ASSERT_EQ(workspaces.size(), 3u);
    // The parentheses around each std::array keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::array<int, 4>{workspaces[0].area.x, workspaces[0].area.y, workspaces[0].area.width,
                                  workspaces[0].area.height}),
              (std::array<int, 4>{0, 30, 1280, 770}))
        << "the workspace's rect, not its window's";
    EXPECT_TRUE(workspaces[0].visible) << "its window's \"visible\": false is not the workspace's";
    // Hidden workspaces are returned too, marked as not visible. This one also has "visible" ahead
    // of "rect", so key order must not matter.
    EXPECT_FALSE(workspaces[1].visible);
    EXPECT_EQ(workspaces[2].area.x, 1280) << "compact JSON";
    EXPECT_TRUE(workspaces[2].visible);

    struct Row {
        const char* json;
        const char* rule;
    };
    // Each of these replies must yield an empty list. The last one has a complete rect, yet
    // neither its string, its object nor its array is closed.
    const Row broken[] = {
        {"", "nothing"},
        {R"({"rect": {"x": 0, "y": 0, "width": 10, "height": 10}})", "an object, not an array"},
        {R"([{"visible": true}])", "no rect"},
        {R"([{"rect": {"x": 0, "y": 0, "width": 10}, "visible": true}])", "a rect without its height"},
        {R"([{"rect": {"x": 0, "y": 0, "width": 0, "height": 10}, "visible": true}])", "an empty area"},
        {R"([{"rect": {"x": 0, "y": 0, "width": 10, "height": 10}, "name": "unended)", "cut off in a string"},
    };
    for (const Row& r : broken) EXPECT_TRUE(sway_ipc::parse_workspaces(r.json).empty()) << r.rule;
}

TEST(SwayIpcTest, ACommandSucceedsOnlyWhenEveryPartDid) {
    EXPECT_TRUE(sway_ipc::command_succeeded(R"([ { "success": true } ])"));
    EXPECT_TRUE(sway_ipc::command_succeeded(R"([{"success":true},{"success":true}])"));
    // The first part succeeded and the second did not, so stopping at the first "success" would
    // give the wrong answer.
    EXPECT_FALSE(sway_ipc::command_succeeded(R"([ { "success": true }, { "success": false, "error": "x" } ])"));
    EXPECT_FALSE(sway_ipc::command_succeeded(R"([ { "success": false, "error": "No matching node." } ])"));
    // An empty string is also what request() returns once the socket is gone, as the last test
    // shows, so it has to count as failure.
    EXPECT_FALSE(sway_ipc::command_succeeded("")) << "no answer";
}

TEST(SwayIpcTest, OneMessageOverTheSocketNamedBySwaysock) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/meridot-swayipc-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/ipc.sock";
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy checks no length: the path is 36 characters plus its terminator, well within the 108
    // bytes Linux gives sun_path.
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening before the thread starts lets an early connection wait in the queue until accept
    // takes it.
    ASSERT_EQ(::listen(server, 1), 0);

    std::string seenPayload;
    // Starts at a value other than the expected 0, so a header that was never read fails the type
    // check.
    std::uint32_t seenType = 99;
    std::thread sway([&] {
        const int client = ::accept(server, nullptr, nullptr);
        char header[14];
        // MSG_WAITALL gathers all 14 bytes (6 of magic, 4 of length, 4 of type), since a stream
        // may deliver them in pieces.
        if (::recv(client, header, sizeof header, MSG_WAITALL) != 14 || std::memcmp(header, "i3-ipc", 6) != 0) {
            ::close(client);
            return;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&seenType, header + 10, 4);
        seenPayload.resize(length);
        ::recv(client, seenPayload.data(), length, MSG_WAITALL);
        const std::string reply = R"([ { "success": true } ])";
        const auto replyLength = static_cast<std::uint32_t>(reply.size());
        // The reply reuses the received header: magic and type stay, and only the length changes,
        // here from 36 to 23.
        std::memcpy(header + 6, &replyLength, 4);
        ::send(client, header, sizeof header, 0);
        ::send(client, reply.data(), reply.size(), 0);
        ::close(client);
    });
    ::setenv("SWAYSOCK", path.c_str(), 1);
    EXPECT_TRUE(sway_ipc::run_command("[id=42] move absolute position 10 20"));
    // The thread writes seenType and seenPayload by reference, so they may be read only after the
    // join.
    sway.join();
    EXPECT_EQ(seenType, 0u) << "RUN_COMMAND";
    EXPECT_EQ(seenPayload, "[id=42] move absolute position 10 20");

    // sway gone: no answer, and no wait beyond the socket's refusal.
    ::close(server);
    ::unlink(path.c_str());
    // SWAYSOCK still names the removed socket here, so this covers a failed connection and not an
    // unset variable.
    EXPECT_EQ(sway_ipc::request(1, ""), "");
    ::unsetenv("SWAYSOCK");
    EXPECT_FALSE(sway_ipc::available());
    ::rmdir(dir);
}

}  // namespace
