#pragma once
// A small tmpfs mounted on a fresh folder, for saves onto a full or a read-only file system.
// Mounting needs the right to (root where the container allows it); tests skip without it.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class ScratchMount {
public:
    // options: tmpfs options such as "size=64k".
    explicit ScratchMount(const std::string& options) : options_(options) {
        char pattern[] = "/tmp/velmor-mount-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        path_ = pattern;
        mounted_ = ::mount("velmor-test", path_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool remountReadOnly() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
    }

private:
    std::string options_;
    std::string path_;
    bool mounted_ = false;
};
