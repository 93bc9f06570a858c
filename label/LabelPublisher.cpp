#include "label/LabelPublisher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/Directories.h"
#include "platform/FileWrite.h"

namespace {

// Rewrites an existing picture of ours in place, so that its directory is never touched: a changed
// directory makes toolkits in the panel read their whole icon theme again. Only a plain regular
// file of ours with one name is rewritten; anything else at the path is left to be replaced.
bool rewriteInPlace(const std::string& path, const std::vector<unsigned char>& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      info.st_nlink == 1;
    // Written over the old bytes and then cut to length: a picture of the same size (the usual case)
    // reuses the file's pages, where truncating to nothing first would free and allocate them every time.
    // Only a longer old file needs the cut.
    const auto size = static_cast<off_t>(data.size());
    const bool written =
        ours && files::write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())) &&
        (info.st_size <= size || ::ftruncate(fd, size) == 0);
    ::close(fd);
    return written;
}

// Writes a new file at `temporary` (whatever is found there, a link or another user's file, is removed,
// never followed or written through) and renames it to `target`. 0 on success; else the errno of the failed
// step, and `target` is as it was: a picture cut short by a full disk would show as a missing icon.
int replaceFile(const std::string& temporary, const std::string& target, const std::vector<unsigned char>& data) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), flags, 0644);
    }
    if (fd < 0) return errno;
    int error = 0;
    if (!files::write_all(fd, std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
        error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

}  // namespace

std::string LabelPublisher::publish(const std::string& iconPath, const std::vector<unsigned char>& data,
                                   bool freshName) {
    const std::string dir = files::directory_of(iconPath);
    // Checked before every picture: a directory that someone else owns or may write (or that a cleaner of
    // /tmp removed, then another user made anew) would show their pictures in our panel. Nothing is
    // written then, and the name shown stays.
    if (!files::ensure_private_directory(dir)) {
        if (freshName && !freshNames.empty()) return freshNames.back();
        return pictureCounter % 2 == 1 ? "Meridot_b" : "Meridot_a";
    }
    if (freshName) {
        const std::string name = "Meridot_" + std::to_string(pictureCounter + 1);
        if (!written(replaceFile(iconPath, dir + "/" + name + ".png", data), dir))
            return freshNames.empty() ? std::string() : freshNames.back();
        ++pictureCounter;
        freshNames.push_back(name);
        // The wide pair of an earlier presentation (the host was away a while) is not shown any more.
        if (widePictures) {
            ::unlink((dir + "/Meridot_a.png").c_str());
            ::unlink((dir + "/Meridot_b.png").c_str());
            widePictures = false;
        }
        // The newest is shown; the one before may still be loading in the host.
        while (freshNames.size() > 2) {
            ::unlink((dir + "/" + freshNames.front() + ".png").c_str());
            freshNames.erase(freshNames.begin());
        }
        return name;
    }
    // The file not shown now is the one written: the host may still be reading the other.
    const std::string name = pictureCounter % 2 == 0 ? "Meridot_b" : "Meridot_a";
    const std::string target = dir + "/" + name + ".png";
    // A failed rewrite in place may have cut the hidden file short; it stays hidden, and the next picture is
    // written to it again. The pictures of the other presentation stay until this one is written.
    const int error = rewriteInPlace(target, data) ? 0 : replaceFile(iconPath, target, data);
    if (!written(error, dir)) {
        if (!freshNames.empty()) return freshNames.back();
        return pictureCounter == 0 ? std::string() : pictureCounter % 2 == 1 ? "Meridot_b" : "Meridot_a";
    }
    ++pictureCounter;
    widePictures = true;
    removeFreshPictures(iconPath);
    return name;
}

bool LabelPublisher::written(int error, const std::string& dir) {
    // Said once when writing stops working and once when it works again, not every two seconds.
    if (error != 0 && !failing)
        std::fprintf(stderr, "Meridot: the label picture could not be written to %s: %s; the last one stays shown\n",
                     dir.c_str(), std::strerror(error));
    if (error == 0 && failing) std::fprintf(stderr, "Meridot: label pictures are written to %s again\n", dir.c_str());
    failing = error != 0;
    return error == 0;
}

void LabelPublisher::removePictures(const std::string& iconPath) {
    const std::string dir = files::directory_of(iconPath);
    ::unlink(iconPath.c_str());
    ::unlink((dir + "/Meridot_a.png").c_str());
    ::unlink((dir + "/Meridot_b.png").c_str());
    removeFreshPictures(iconPath);
}

void LabelPublisher::removeFreshPictures(const std::string& iconPath) {
    const std::string dir = iconPath.substr(0, iconPath.rfind('/'));
    for (const std::string& name : freshNames) ::unlink((dir + "/" + name + ".png").c_str());
    freshNames.clear();
}
