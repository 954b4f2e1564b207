#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sky {

namespace {

bool fail(std::string& why, int error) {
    why = std::strerror(error);
    return false;
}

// The file a link names, so that replacing it keeps the player's link in place.
std::string target_of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    // A link to a file not made yet: made where the link points.
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    return link.is_absolute() ? link.string()
                              : (std::filesystem::path(path).parent_path() / link).string();
}

}  // namespace

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& why) {
    namespace fs = std::filesystem;
    const std::string target = target_of(path);
    const fs::path folder = fs::path(target).parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) return why = folder.string() + ": " + ec.message(), false;
    // Only a file is replaced: renamed over a pipe or a device, the player's own would be gone.
    if (struct stat st; ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return why = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file",
               false;
    const std::string temp = target + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(why, errno);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename: otherwise a power cut can leave the new name on empty blocks.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return fail(why, error);
    }
    // The rename itself lives in the folder.
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string free_name_beside(const std::string& path, std::string_view suffix) {
    for (int n = 0; n < 1000; ++n) {
        std::string name = path + "." + std::string(suffix);
        if (n > 0) name += "." + std::to_string(n);
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return {};
}

}  // namespace sky
