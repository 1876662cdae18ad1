#pragma once

// The file operations of the state folder, on the system's own calls so that every step can be
// synced and every failure named: "cannot <do what> <file>: <reason>". Descriptors are C
// runtime descriptors on every system; file_io.cpp holds the POSIX calls, file_io_windows.cpp
// the Windows ones.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef ReplaceFile
#undef ReplaceFile  // windows.h's macro for ReplaceFileA or ReplaceFileW, not the one below
#endif

namespace vivuraz {

enum class ReadResult { Read, Missing, Failed };
enum class LockMode { Shared, Exclusive };

// Opens the file with open(2)'s flags (O_RDONLY, O_WRONLY | O_CREAT | O_EXCL, ...): never
// inherited by a child process, in binary mode, and on Windows shared for reading, writing and
// removal as POSIX files are. -1 with errno set.
int OpenFile(const std::filesystem::path& file, int flags);

// Syncs the file's content to the disk; false with errno set.
bool SyncData(int fd);

// Removes the name; false with errno set (ENOENT when there was none).
bool RemoveFile(const std::filesystem::path& file);

bool FileExists(const std::filesystem::path& file);

// Locks the whole file (flock on POSIX, LockFileEx on Windows), waiting for it unless `wait`
// is false; false with errno set (EWOULDBLOCK when it is held elsewhere and not waited for).
bool LockWholeFile(int fd, LockMode mode, bool wait);

// Closes a descriptor that holds a lock; the lock goes with it.
void CloseLockedFile(int fd);

// Closes the descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd; }
    bool Close();

  private:
    int fd;
};

// The path as text for a message: UTF-8 on Windows, whatever the code page, as it is elsewhere.
std::string PathText(const std::filesystem::path& file);

// The path that UTF-8 text names (a command-line word, a variable), whatever the code page.
std::filesystem::path PathFromText(const std::string& text);

// "cannot <what> <file>: <the reason errno gives>".
std::string Failure(std::string_view what, const std::filesystem::path& file);

// Reads bytes.size() bytes at `offset`, fewer only where the file ends first. The count read,
// or -1 with errno set.
ssize_t ReadAt(int fd, std::span<std::uint8_t> bytes, off_t offset);

// Writes all the bytes at `offset`, going on after short writes; false with errno set.
bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset);

// Syncs the folder, so that a name just made or replaced in it lasts.
void SyncFolder(const std::filesystem::path& folder);

// Reads the whole file into `bytes`.
ReadResult ReadWholeFile(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes,
                         std::string& error);

// Replaces the file in one step: writes "<file>.tmp" beside it, syncs it, renames it over the
// file and syncs the folder. When any step fails the old content stays and the temporary file
// is removed. The caller holds the folder's lock, so the temporary name is its own.
bool ReplaceFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                 std::string& error);

// Adds the text at the end of the file, creating it when missing.
bool AppendToFile(const std::filesystem::path& file, std::string_view text, std::string& error);

}  // namespace vivuraz
